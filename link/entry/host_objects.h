// The communication objects that the host holds. The host names an object
// only through the pointer that a create entry wrote into its block; the
// library keeps the object's share under that pointer until a destroy entry
// lets it go, so a pointer that is not (or no longer) an object of this
// library is refused instead of followed.
#pragma once

#include <cstdint>
#include <memory>

#include "link/com/com_object.h"

namespace entry {

// The handle that the host's block carries for `object`.
uint64_t HandleOf(const clCOMSOAP* object);
// Keeps the host's share of `object` under its handle.
void AddHostObject(std::shared_ptr<clCOMSOAP> object);
// The object under `handle`; NULL for 0 or a handle that names none.
std::shared_ptr<clCOMSOAP> HostObject(uint64_t handle);
// Takes the host's share of the object under `handle` away; NULL as above.
std::shared_ptr<clCOMSOAP> TakeHostObject(uint64_t handle);

// A call on a connection: its entry, looked up once, and the object that
// carries the call out on that entry.
struct sConnectionCall {
  ConnectEntryPtr entry;
  std::shared_ptr<clCOMSOAP> object;
};
// The call on connection `connectId`: the valid entry with that id and the
// object that made it, or, once that is gone, a throw-away object, whose
// operations work on the entry alone. The object is NULL when no valid
// connection has the id.
sConnectionCall ConnectionCall(int64_t connectId);

}  // namespace entry
