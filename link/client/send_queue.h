// The send queue of one SOAP engine: job uploads wait here in arrival order
// and three workers run them (clSOAP::SendJobThread), at most three at a
// time. A queued job can be taken out again (a cancel); stopping the queue
// drops the jobs still waiting without any event, cancels the running ones
// (their sockets are shut down, so a server that holds its answer cannot
// keep them) and joins the workers. No thread is ever killed. The workers
// call the host, and the host may call back into the queue from there while
// it stops: no lock is held while the workers are joined, and a stopping
// queue answers every call at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/list.h"
#include "link/transfer/file_op_params.h"

class SendQueue {
 public:
  using Work = std::function<void(std::unique_ptr<sFileOpParams>)>;
  static constexpr int32_t kWorkers = 3;

  // `owner` tags the uploads that Stop cancels (their progress records name
  // it) and marks the workers as its threads (OwnThreadMark). REQUIRES:
  // `work` stays callable until Stop has returned.
  SendQueue(const void* owner, Work work);
  ~SendQueue();
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // Queues `item`; false (the item is dropped) once the queue is stopping.
  bool Push(std::unique_ptr<sFileOpParams> item);
  // Takes the oldest queued job of the connection with `jobNumber` out;
  // NULL when none waits or the queue is stopping.
  std::unique_ptr<sFileOpParams> RemoveQueued(const std::string& remoteEndpoint, int32_t jobNumber);
  // Whether Stop has begun.
  bool Stopping();
  // Stops for good (see above); the first call returns once every worker
  // has ended, a later one at once. Must not run on one of the workers.
  void Stop();

 private:
  const void* const owner_;
  std::mutex lock_;  // guards pool_; never held while the workers are joined
  // NULL once Stop has begun: Stop takes it out and joins its workers.
  std::unique_ptr<ThreadPool<sFileOpParams>> pool_;
};
