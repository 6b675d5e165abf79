// What the contexts of a communication object know of the object that owns
// them. The listener names its owner in every served context's transfer
// record (link/transfer/transfer_record.h), and the request handlers and the contexts' hooks reach
// the object only through this interface, never through the communication object's class, which
// stands above them.
//
// The listening thread and every request thread hold a share of the owner,
// so an owner outlives every request that can still reach it.
#pragma once

#include <cstdint>

class clFOLDER_VARIABLES;

class IContextOwner {
 public:
  virtual ~IContextOwner() = default;

  // The application type that this library answers an is-alive with.
  virtual uint32_t GetApplicationType() const = 0;
  // The owner's folder variables, through which received file names are
  // resolved; NULL when the owner has none.
  virtual clFOLDER_VARIABLES* FolderVariables() const = 0;
};
