// Test helpers: a NOTIFICATION_INTERFACE sink that records every call as a
// line of text, and a container stand-in that answers a ticket's questions
// (which notifications are active, where traces go).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ticket/sticket.h"
#include "ticket/ticket_notification.h"
#include "walk_recorder.h"

namespace testing_store {

// The table hands out `this` as its context, and the static callbacks turn that pointer back into
// the object. A copy of a sink would therefore still record into the original, and the object must
// stay in place for as long as somebody may call its table. Nothing locks the list of calls, so
// calls from several threads need a lock outside.
class RecordingSink {
 public:
  RecordingSink() {
    table.cbSize = sizeof table;
    table.nVersion = NOTIFICATION_INTERFACE_VERSION;
    table.context = this;
    table.pfnMSetParameter = SetParameter;
    table.pfnMSetMultiParameter = SetMultiParameter;
    table.pfnMOperation = Operation;
  }

  NOTIFICATION_INTERFACE table{};
  std::vector<std::string> calls;
  // Runs inside every call, before it is recorded (may throw).
  std::function<void()> during;

  // "set 3/7 key=value[index]", "multi 3/7 k=v[i] k=v[i]", "op 3/7 code keys..."
  static std::string Index(uint32_t index) {
    if (index == TICKET_INDEX_SINGLE) return "";
    if (index == TICKET_INDEX_APPEND) return "[+]";
    return "[" + std::to_string(index) + "]";
  }

 private:
  static std::string Address(int32_t type, int32_t id) {
    return std::to_string(type) + "/" + std::to_string(id);
  }
  static TICKET_BOOL SetParameter(void* context, int32_t type, int32_t id, const char* key,
                                  TICKET_VTYPE vtype, const void* value, uint32_t index) {
    auto* self = static_cast<RecordingSink*>(context);
    // Comes first so that a throw leaves the list of calls as it was and passes on to the caller.
    if (self->during) self->during();
    self->calls.push_back("set " + Address(type, id) + " " + key + "=" + Render(vtype, value) +
                          Index(index));
    return 1;
  }
  static TICKET_BOOL SetMultiParameter(void* context, int32_t type, int32_t id,
                                       TICKET_MULTIPAR* records) {
    auto* self = static_cast<RecordingSink*>(context);
    if (self->during) self->during();
    std::string line = "multi " + Address(type, id);
    for (TICKET_MULTIPAR* r = records; r->key; ++r) {
      line += " " + std::string(r->key) + "=" + Render(r->type, r->value) + Index(r->index);
      // A record that arrives with its result already set is marked, so a comparison of lines
      // shows it.
      if (r->result) line += "!result";
    }
    self->calls.push_back(line);
    return 1;
  }
  static TICKET_BOOL Operation(void* context, int32_t type, int32_t id, uint32_t code,
                               void* option) {
    auto* self = static_cast<RecordingSink*>(context);
    if (self->during) self->during();
    std::string line = "op " + Address(type, id) + " " + std::to_string(code);
    if (code == MTICKET_OP_CREATE_CLEAR) {
      // For this code the option is a list of keys that ends with a null pointer; a null option
      // counts as an empty list.
      for (auto* key = static_cast<const char* const*>(option); key && *key; ++key)
        line += std::string(" ") + *key;
    } else if (option && (code == STICKET_OP_DEL_NOTIF || code == STICKET_OP_CLOSE_NOTIF ||
                          code == MTICKET_OP_CREATE_NOTIF)) {
      // Only for these three codes is the option read as a uint32_t. For other codes the line
      // shows the code alone, because the option may point to something else.
      line += " hop=" + std::to_string(*static_cast<uint32_t*>(option));
    }
    self->calls.push_back(line);
    return 1;
  }
};

// Answers FindActiveNotification from a map the test fills; keeps traces.
class FakeContainer : public ITicketContainer {
 public:
  // The record gets a copy of the table, while the context inside still points to the caller's
  // sink, which must outlive the record. Activating an id again puts a new record in place of the
  // old one, which lives on while somebody holds it.
  void Activate(int32_t id, const NOTIFICATION_INTERFACE& sink) {
    auto record = std::make_shared<TICKET_NOTIFICATION>();
    record->Sink = sink;
    active[id] = record;
    ++epoch;
  }
  void Deactivate(int32_t id) {
    active.erase(id);
    // Rises even when the id was not active, so an epoch that did not move means an unchanged map.
    ++epoch;
  }

  // Who ticket (type, id) of this container is, with a mutex of its own.
  TICKET_WHOAMI Who(int32_t type = 3, int32_t id = 7) {
    TICKET_WHOAMI who;
    // A plain pointer back to this object: the container must outlive the user of this answer.
    who.pContainer = this;
    who.iTicketType = type;
    who.iTicketId = id;
    who.pMutex = std::make_shared<port::CriticalSection>();
    return who;
  }

  MTICKET_INTERFACE* GetInterface() override { return &table; }
  TICKET_NOTIFICATION_REF FindActiveNotification(int32_t id) override {
    auto it = active.find(id);
    return it == active.end() ? nullptr : it->second;
  }
  uint64_t NotificationEpoch() const override { return epoch; }
  void TraceV(uint32_t level, const char* format, va_list args) override {
    char line[512];
    // Cuts a trace after 511 characters and still ends it with a zero byte.
    std::vsnprintf(line, sizeof line, format, args);
    traces.push_back(std::to_string(level) + ":" + line);
  }

  MTICKET_INTERFACE table{};
  std::map<int32_t, std::shared_ptr<TICKET_NOTIFICATION>> active;
  std::vector<std::string> traces;
  uint64_t epoch = 0;
};

}  // namespace testing_store
