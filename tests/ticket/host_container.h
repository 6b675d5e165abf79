// Test helper: calls a container the way a host does, through the function
// words of its MTICKET_INTERFACE at their byte offsets.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "host_ticket.h"

namespace testing_store {

// Wraps one container table so that tests can call it with ordinary C++ arguments. A call loads a
// function word from the table and passes the context word at offset 16 as the first argument.
// Create, Delete, CreateNext, Exists and Ticket go through Operation and differ in the code and in
// what the option points to. The wrapper holds only a borrowed pointer, so the table must outlive
// it. TraceLines stands apart: a container is handed its record and calls back into its list of
// lines.
class HostContainer {
 public:
  explicit HostContainer(MTICKET_INTERFACE* table) : t_(table) {}
  MTICKET_INTERFACE* table() const { return t_; }
  void* context() const { return WordAt<void*>(t_, 16); }

  // The member named in decltype is not evaluated and only supplies the function type. The number
  // alone picks the slot, so a table member that moved would make the call land on a different
  // word.
  bool Get(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype, void* out) {
    return WordAt<decltype(t_->pfnGetParameter)>(t_, 32)(context(), type, id, key, vtype, out,
                                                         TICKET_INDEX_SINGLE);
  }
  bool Set(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype, const void* value,
           uint32_t index = TICKET_INDEX_SINGLE) {
    return WordAt<decltype(t_->pfnSetParameter)>(t_, 224)(context(), type, id, key, vtype, value,
                                                          index);
  }
  bool SetInt(int32_t type, int32_t id, const char* key, int32_t value) {
    return Set(type, id, key, TICKET_VT_INT, &value);
  }
  bool Operation(int32_t type, int32_t id, uint32_t code, void* option = nullptr) {
    return WordAt<decltype(t_->pfnOperation)>(t_, 248)(context(), type, id, code, option);
  }
  bool Create(int32_t type, int32_t id, const char* const* keys = nullptr) {
    return Operation(type, id, MTICKET_OP_CREATE, const_cast<char**>(keys));
  }
  bool Delete(int32_t type, int32_t id, bool force = false) {
    // The option goes by address, so the flag needs a variable that lives until the call returns.
    uint8_t f = force ? 1 : 0;
    return Operation(type, id, MTICKET_OP_DELETE, &f);
  }
  int32_t CreateNext(int32_t type, int32_t which = TICKET_NEXT) {
    // Operation's answer is dropped here, so a caller sees -7 when no id was written.
    int32_t id = -7;
    Operation(type, which, MTICKET_OP_CREATE_NEXT, &id);
    return id;
  }
  bool Exists(int32_t type, int32_t id) { return Operation(type, id, MTICKET_OP_EXISTS); }
  bool Lock(int32_t type, int32_t id, int32_t slot, uint32_t* owner, bool acquire) {
    return WordAt<decltype(t_->pfnLock)>(t_, 256)(context(), type, id, slot, owner, acquire);
  }
  bool SetNotification(int32_t* id, NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                       const char* const* keys = nullptr) {
    return WordAt<decltype(t_->pfnSetNotification)>(t_, 472)(context(), id, sink, types, keys);
  }
  bool SetNotificationAll(int32_t* id, NOTIFICATION_INTERFACE* sink, bool allTypes,
                          const char* const* keys = nullptr) {
    return WordAt<decltype(t_->pfnSetNotificationAll)>(t_, 424)(context(), id, sink, allTypes,
                                                                keys);
  }
  bool EnDis(int32_t type, int32_t id, int32_t notificationId, bool enable,
             const char* const* keys = nullptr) {
    return WordAt<decltype(t_->pfnEnDisNotification)>(t_, 432)(context(), type, id, notificationId,
                                                               enable, keys);
  }
  bool EnableDefault(int32_t type, int32_t id, int32_t notificationId) {
    return WordAt<decltype(t_->pfnEnableDefaultNotification)>(t_, 496)(context(), type, id,
                                                                       notificationId);
  }
  NOTIFICATION_INTERFACE* ServerSide() {
    return WordAt<decltype(t_->pfnGetNotificationInterface)>(t_, 440)(context());
  }
  STICKET_INTERFACE* Ticket(int32_t type, int32_t id) {
    // Stays null unless the operation writes a table, so callers must check the result.
    STICKET_INTERFACE* ticket = nullptr;
    Operation(type, id, MTICKET_OP_GET_TICKET, &ticket);
    return ticket;
  }

 private:
  MTICKET_INTERFACE* t_;
};

// Collects a container's trace lines.
struct TraceLines {
  std::vector<std::string> lines;
  // The record keeps the address of this object. A copy would carry a record that still points at
  // the original, so register and keep the same instance.
  MTICKET_TRACE record{Write, 0, this};
  static void Write(void* context, uint32_t level, const char* format, va_list args) {
    // Longer text is cut to 511 characters plus the NUL.
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    static_cast<TraceLines*>(context)->lines.push_back(std::to_string(level) + ":" + line);
  }
};

}  // namespace testing_store
