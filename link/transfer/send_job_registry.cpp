/*
 * Lets one thread cancel transfers that others run, by setting flags on records found by endpoint
 * and job number. One mutex guards the records and the set of stopping owners. The registry holds
 * bare pointers, so a record must be removed before it is freed, with its key fields unchanged
 * since Add().
 */
#include "link/transfer/send_job_registry.h"

#include "common/no_destructor.h"
#include "link/transfer/transfer_progress.h"

SendJobRegistry& SendJobRegistry::Instance() {
  static NoDestructor<SendJobRegistry> registry;
  return *registry;
}

void SendJobRegistry::Add(sTransferProgress* record) {
  std::lock_guard<std::mutex> lock(lock_);
  records_.emplace(Key(record->cRemoteEndpoint_, record->iJobNumber), record);
  // A transfer that registers after StopOwner() has made its pass starts out cancelled.
  if (record->pOwner_ && stopping_.count(record->pOwner_)) record->bCancelled = true;
}

void SendJobRegistry::Remove(const sTransferProgress* record) {
  std::lock_guard<std::mutex> lock(lock_);
  auto [first, last] = records_.equal_range(Key(record->cRemoteEndpoint_, record->iJobNumber));
  for (auto it = first; it != last; ++it) {
    // Records can share a key, so the pointer decides which entry goes.
    if (it->second == record) {
      records_.erase(it);
      return;
    }
  }
}

bool SendJobRegistry::Cancel(const std::string& remoteEndpoint, int32_t jobNumber) {
  std::lock_guard<std::mutex> lock(lock_);
  auto [first, last] = records_.equal_range(Key(remoteEndpoint, jobNumber));
  for (auto it = first; it != last; ++it) it->second->bCancelled = true;
  return first != last;
}

bool SendJobRegistry::IsTransferCancelled(const std::string& remoteEndpoint, int32_t jobNumber) {
  std::lock_guard<std::mutex> lock(lock_);
  auto [first, last] = records_.equal_range(Key(remoteEndpoint, jobNumber));
  for (auto it = first; it != last; ++it)
    if (it->second->bCancelled) return true;
  return false;
}

void SendJobRegistry::StopOwner(const void* owner) {
  std::lock_guard<std::mutex> lock(lock_);
  stopping_.insert(owner);
  for (auto& [key, record] : records_) {
    if (record->pOwner_ != owner) continue;
    record->bCancelled = true;
    // The lock is still held, so Remove() cannot take the record out before this call returns.
    record->ShutdownCall();
  }
}

void SendJobRegistry::ForgetOwner(const void* owner) {
  std::lock_guard<std::mutex> lock(lock_);
  stopping_.erase(owner);
}

size_t SendJobRegistry::Size() {
  std::lock_guard<std::mutex> lock(lock_);
  return records_.size();
}
