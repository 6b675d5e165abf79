// What a connection entry knows of the communication object that made it:
// only that it is one. The entry names its object through this interface
// (sConnectEntry::pOwnerCOM), since the object's class stands above the
// connection folder; the object's own layer turns it back into the object.
#pragma once

class IConnectionOwner {
 public:
  virtual ~IConnectionOwner() = default;
};
