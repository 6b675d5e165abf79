// The process-wide send-job registry: the progress records of the running
// uploads, keyed by connection (the server's URL) and job number, so that a
// host thread can cancel a running upload. Two uploads with one number are
// both kept, and a record leaves by identity. Records are only pointed to:
// each upload removes its own before it ends.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

struct sTransferProgress;

class SendJobRegistry {
 public:
  static SendJobRegistry& Instance();

  // Enters `record` under its connection and number. A record of an owner
  // that is stopping is cancelled at once.
  void Add(sTransferProgress* record);
  // Takes `record` out; nothing when it is not there.
  void Remove(const sTransferProgress* record);
  // Sets the cancel flag of every running upload of the connection with
  // `jobNumber`: true when there was one.
  bool Cancel(const std::string& remoteEndpoint, int32_t jobNumber);
  // Whether a running upload of the connection with the number was cancelled.
  bool IsTransferCancelled(const std::string& remoteEndpoint, int32_t jobNumber);
  // Cancels every upload of `owner`, running or yet to register, and shuts
  // down the sockets of their calls in flight; until ForgetOwner.
  void StopOwner(const void* owner);
  void ForgetOwner(const void* owner);
  // How many records are entered (for tests).
  size_t Size();

 private:
  using Key = std::pair<std::string, int32_t>;
  std::mutex lock_;  // guards both members; never held while the host runs
  std::multimap<Key, sTransferProgress*> records_;
  std::set<const void*> stopping_;
};
