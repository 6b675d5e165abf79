#include "link/client/send_queue.h"

#include <utility>

#include "link/base/own_thread.h"
#include "link/transfer/send_job_registry.h"

SendQueue::SendQueue(const void* owner, Work work) : owner_(owner) {
  pool_ = std::make_unique<ThreadPool<sFileOpParams>>(
      [owner, work = std::move(work)](sFileOpParams* item) {
        OwnThreadMark mark(owner);
        work(std::unique_ptr<sFileOpParams>(item));
      },
      kWorkers);
}

SendQueue::~SendQueue() { Stop(); }

bool SendQueue::Push(std::unique_ptr<sFileOpParams> item) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!pool_ || !item) return false;
  if (!pool_->queue().push(item.get())) return false;
  item.release();  // the queue owns it now
  return true;
}

std::unique_ptr<sFileOpParams> SendQueue::RemoveQueued(const std::string& remoteEndpoint,
                                                       int32_t jobNumber) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!pool_) return nullptr;
  sFileOpParams* out = nullptr;
  pool_->queue().removeIf(
      &out, jobNumber,
      [&remoteEndpoint](const sFileOpParams& item, int32_t n) {
        return item.sJobIdent.iTicketID == n && item.cRemoteEndpoint == remoteEndpoint;
      },
      false);
  return std::unique_ptr<sFileOpParams>(out);
}

bool SendQueue::Stopping() {
  std::lock_guard<std::mutex> lock(lock_);
  return !pool_;
}

void SendQueue::Stop() {
  std::unique_ptr<ThreadPool<sFileOpParams>> pool;
  {
    std::lock_guard<std::mutex> lock(lock_);
    pool = std::move(pool_);
  }
  if (!pool) return;
  pool->queue().clear();  // waiting jobs go without events
  SendJobRegistry& registry = SendJobRegistry::Instance();
  registry.StopOwner(owner_);
  // Without the lock: a worker's host callback that calls Push or
  // RemoveQueued meanwhile is answered at once instead of waiting for it.
  pool.reset();  // closes the queue and joins the workers
  registry.ForgetOwner(owner_);
}
