// Test helper: calls a ticket the way a host does, through the function
// words of its STICKET_INTERFACE at their byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/coding.h"
#include "ticketlink/ticket_tables.h"

namespace testing_store {

// Loads words from a table by byte offset and uses them to call a ticket. WordAt is the base for
// the rest: HostTicket fetches the function at a fixed offset, then calls it with the context word
// from offset 16 in front of the caller's arguments. Rec builds single records for the
// multiparameter calls. Nothing here owns a ticket, a record's value or a callback context, so
// those must stay alive for as long as they are used.
template <typename Fn>
Fn WordAt(const void* table, size_t offset) {
  return LoadUnaligned<Fn>(static_cast<const char*>(table) + offset);
}

inline uint64_t U64At(const void* table, size_t offset) { return WordAt<uint64_t>(table, offset); }

// One multiparameter record (result byte 0).
inline TICKET_MULTIPAR Rec(const char* key, TICKET_VTYPE type, const void* value,
                           uint32_t index = TICKET_INDEX_SINGLE) {
  // Zeroing first clears the result byte and whatever fields are not set below, so a later result
  // of 1 must have been written by a call.
  TICKET_MULTIPAR r{};
  r.key = key;
  r.type = type;
  // The field is a non-const pointer, hence the cast. The record borrows the value, so the
  // variable behind it must outlive the record's use.
  r.value = const_cast<void*>(value);
  r.index = index;
  return r;
}

class HostTicket {
 public:
  explicit HostTicket(STICKET_INTERFACE* table) : t_(table) {}
  STICKET_INTERFACE* table() const { return t_; }
  void* context() const { return WordAt<void*>(t_, 16); }

  bool Get(const char* key, TICKET_VTYPE type, void* out, uint32_t index = TICKET_INDEX_SINGLE) {
    return WordAt<decltype(t_->pfnGetParameter)>(t_, 24)(context(), key, type, out, index);
  }
  bool GetMulti(TICKET_MULTIPAR* records) {
    return WordAt<decltype(t_->pfnGetMultiParameter)>(t_, 32)(context(), records);
  }
  bool Walk(TICKET_WALK_CALLBACK callback, void* callbackContext, int32_t level = 8000) {
    return WordAt<decltype(t_->pfnWalkParameter)>(t_, 40)(context(), callback, callbackContext, "",
                                                          level);
  }
  bool Set(const char* key, TICKET_VTYPE type, const void* value,
           uint32_t index = TICKET_INDEX_SINGLE) {
    return WordAt<decltype(t_->pfnSetParameter)>(t_, 208)(context(), key, type, value, index);
  }
  bool SetInt(const char* key, int32_t value) { return Set(key, TICKET_VT_INT, &value); }
  // No count is passed, so the array needs an end mark; the client tests close their tables with a
  // zeroed record.
  bool SetMulti(TICKET_MULTIPAR* records) {
    return WordAt<decltype(t_->pfnSetMultiParameter)>(t_, 216)(context(), records);
  }
  bool Merge(STICKET_INTERFACE* source, const char* const* keys, bool clearFirst) {
    return WordAt<decltype(t_->pfnMergeTicket)>(t_, 224)(context(), source, keys, clearFirst);
  }
  bool Operation(uint32_t code, void* option = nullptr) {
    return WordAt<decltype(t_->pfnOperation)>(t_, 232)(context(), code, option);
  }
  bool Lock(int32_t slot, uint32_t* owner, bool acquire) {
    return WordAt<decltype(t_->pfnLock)>(t_, 240)(context(), slot, owner, acquire);
  }
  bool EnDis(int32_t notificationId, bool enable, const char* const* keys = nullptr) {
    return WordAt<decltype(t_->pfnEnDisNotification)>(t_, 408)(context(), notificationId, enable,
                                                               keys);
  }
  bool QueueAfter(TICKET_AFTER_NOTIFICATION_FN fn, void* argument) {
    return WordAt<decltype(t_->pfnQueueAfterNotification)>(t_, 416)(context(), fn, argument);
  }

 private:
  STICKET_INTERFACE* t_;
};

}  // namespace testing_store
