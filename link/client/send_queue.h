// The send queue of one SOAP engine: job uploads wait here in arrival order
// and three workers run them (clSOAP::SendJobThread), at most three at a
// time. A queued job can be taken out again (a cancel); stopping the queue
// drops the jobs still waiting without any event, cancels the running ones
// (their sockets are shut down, so a server that holds its answer cannot
// keep them) and joins the workers. No thread is ever killed.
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
  // it). REQUIRES: `work` stays callable until Stop has returned.
  SendQueue(const void* owner, Work work);
  ~SendQueue();
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // Queues `item`; false (the item is dropped) once the queue has stopped.
  bool Push(std::unique_ptr<sFileOpParams> item);
  // Takes the oldest queued job of the connection with `jobNumber` out;
  // NULL when none waits.
  std::unique_ptr<sFileOpParams> RemoveQueued(const std::string& remoteEndpoint, int32_t jobNumber);
  // Stops for good (see above); returns once every worker has ended. Must
  // not run on one of the workers.
  void Stop();

 private:
  const void* const owner_;
  std::mutex lock_;  // guards pool_; held while Stop joins
  std::unique_ptr<ThreadPool<sFileOpParams>> pool_;
};
