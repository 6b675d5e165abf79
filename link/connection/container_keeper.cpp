#include "link/connection/container_keeper.h"

#include <utility>

void ContainerKeeper::Keep(std::shared_ptr<MTICKET_INTERFACE> container) {
  if (!container) return;
  std::lock_guard<std::mutex> hold(lock_);
  kept_.push_back(std::move(container));
}

size_t ContainerKeeper::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return kept_.size();
}
