#include "link/entry/host_objects.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/no_destructor.h"
#include "link/connection/connect_list.h"

namespace entry {
namespace {

// Never destroyed: host threads may call in while the process ends.
std::mutex host_lock;
// Callers hold host_lock while they use the returned reference.
std::vector<std::shared_ptr<clCOMSOAP>>& HostObjects() {
  static NoDestructor<std::vector<std::shared_ptr<clCOMSOAP>>> objects;
  return *objects;
}

}  // namespace

uint64_t HandleOf(const clCOMSOAP* object) { return reinterpret_cast<uintptr_t>(object); }

void AddHostObject(std::shared_ptr<clCOMSOAP> object) {
  std::lock_guard<std::mutex> lock(host_lock);
  HostObjects().push_back(std::move(object));
}

std::shared_ptr<clCOMSOAP> HostObject(uint64_t handle) {
  if (handle == 0) return nullptr;
  std::lock_guard<std::mutex> lock(host_lock);
  for (const auto& object : HostObjects())
    if (HandleOf(object.get()) == handle) return object;
  return nullptr;
}

std::shared_ptr<clCOMSOAP> TakeHostObject(uint64_t handle) {
  if (handle == 0) return nullptr;
  std::lock_guard<std::mutex> lock(host_lock);
  auto& objects = HostObjects();
  auto it = std::find_if(objects.begin(), objects.end(),
                         [handle](const auto& object) { return HandleOf(object.get()) == handle; });
  if (it == objects.end()) return nullptr;
  // Moved out before the erase, which destroys the slot; the caller then decides when this share
  // is dropped, outside the lock.
  std::shared_ptr<clCOMSOAP> object = std::move(*it);
  objects.erase(it);
  return object;
}

sConnectionCall ConnectionCall(int64_t connectId) {
  ConnectEntryPtr entry = clConnectList::getInstance()->findConnectID(connectId);
  if (!entry) return {};
  std::shared_ptr<clCOMSOAP> object = clCOMSOAP::OwnerOf(*entry);
  if (!object) object = clCOMSOAP::Create(true);
  return {std::move(entry), std::move(object)};
}

}  // namespace entry
