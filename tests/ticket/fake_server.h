// Test helper: a ticket server behind a NOTIFICATION_INTERFACE that records
// every request as a line of text and can push changes back into a client
// container's server side, on its own thread as a real server does.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording_sink.h"

namespace testing_store {

// The table carries this object's address as its context, and each callback turns that back into
// the object. Callbacks may run on any thread; the mutex covers the recorded lines only, so change
// the switches and counters while no request is running.
class FakeServer {
 public:
  // Entries not assigned here stay zero, because the table's own initializer runs before this
  // body.
  FakeServer() {
    table.cbSize = sizeof table;
    table.nVersion = NOTIFICATION_INTERFACE_VERSION;
    table.context = this;
    table.bClient = 1;
    table.pfnMSetParameter = SetParameter;
    table.pfnMSetMultiParameter = SetMultiParameter;
    table.pfnMOperation = Operation;
    table.pfnMLock = Lock;
    table.pfnMClientConnect = ClientConnect;
    table.pfnMClientOpenClose = ClientOpenClose;
    table.pfnMClientConnect2 = ClientConnect2;
  }

  NOTIFICATION_INTERFACE table{};
  // Set by a successful connect and null again after a disconnect. The push methods use it
  // unchecked, so connect a client before calling them.
  NOTIFICATION_INTERFACE* client = nullptr;  // the registered client's server side
  int32_t nextNotificationId = 7;
  bool answer = true;         // what requests answer
  // Takes effect only while `answer` is true; a refused write is never echoed.
  bool echoWrites = false;    // push every write back, from another thread
  // Also needs `answer` to be true and a client to be connected.
  bool answerOpens = true;    // an open pushes create-clear and one value
  int32_t nextTicketId = 40;  // what create-next hands out

  // Returns a copy made under the lock, so a test can look through it while other threads go on
  // recording.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
  }

  // Pushes into the client as a request thread would.
  void PushOperation(int32_t type, int32_t id, uint32_t code, void* option) {
    // Runs on the calling thread; wrap the call in OnOtherThread to have it arrive from elsewhere.
    client->pfnMOperation(client->context, type, id, code, option);
  }
  bool PushValue(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype, const void* value,
                 uint32_t index = TICKET_INDEX_SINGLE) {
    return client->pfnMSetParameter(client->context, type, id, key, vtype, value, index) != 0;
  }
  bool PushValues(int32_t type, int32_t id, TICKET_MULTIPAR* records) {
    return client->pfnMSetMultiParameter(client->context, type, id, records) != 0;
  }
  // Runs fn on another thread and waits for it.
  static void OnOtherThread(const std::function<void()>& fn) { std::thread(fn).join(); }

 private:
  void Record(std::string line) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(line));
  }
  // Type 3 and id 12 give "3/12".
  static std::string Address(int32_t type, int32_t id) {
    return std::to_string(type) + "/" + std::to_string(id);
  }
  // A null list and an empty one stay distinguishable: null gives " keys=null", an empty list
  // gives nothing, and {"a", "b", nullptr} gives " a b".
  static std::string Keys(const char* const* keys) {
    if (!keys) return " keys=null";
    std::string out;
    for (; *keys; ++keys) out += std::string(" ") + *keys;
    return out;
  }
  static FakeServer* Self(void* context) { return static_cast<FakeServer*>(context); }

  static TICKET_BOOL SetParameter(void* c, int32_t type, int32_t id, const char* key,
                                  TICKET_VTYPE vtype, const void* value, uint32_t index) {
    FakeServer* s = Self(c);
    s->Record("set " + Address(type, id) + " " + key + "=" + Render(vtype, value) +
              RecordingSink::Index(index));
    if (s->echoWrites && s->answer) {
      // Strings are echoed from a copy, so the client gets a different pointer from the one it
      // sent; other types go back through the caller's own pointer.
      std::string text = vtype == TICKET_VT_STRING ? static_cast<const char*>(value) : "";
      // The thread is joined before the request returns, which keeps the captured references and
      // the caller's value alive. It also means that a client holding a lock which the push needs
      // would wait forever.
      OnOtherThread([&] {
        s->PushValue(type, id, key, vtype, vtype == TICKET_VT_STRING ? text.c_str() : value, index);
      });
    }
    return s->answer;
  }
  static TICKET_BOOL SetMultiParameter(void* c, int32_t type, int32_t id,
                                       TICKET_MULTIPAR* records) {
    FakeServer* s = Self(c);
    std::string line = "multi " + Address(type, id);
    // The record without a key ends the array and is not recorded.
    for (TICKET_MULTIPAR* r = records; r->key; ++r) {
      line += " " + std::string(r->key) + "=" + Render(r->type, r->value) +
              RecordingSink::Index(r->index);
      // Results are filled in before the echo, which hands the client this same array.
      r->result = s->answer;
    }
    s->Record(line);
    if (s->echoWrites && s->answer) OnOtherThread([&] { s->PushValues(type, id, records); });
    return s->answer;
  }
  static TICKET_BOOL Operation(void* c, int32_t type, int32_t id, uint32_t code, void* option) {
    FakeServer* s = Self(c);
    s->Record("op " + Address(type, id) + " " + std::to_string(code));
    // Ids are handed out in sequence, 40 and then 41 by default. A refused request uses none up.
    if (code == MTICKET_OP_CREATE_NEXT && option && s->answer)
      *static_cast<int32_t*>(option) = s->nextTicketId++;
    return s->answer;
  }
  static TICKET_BOOL Lock(void* c, int32_t type, int32_t id, int32_t slot, uint32_t* owner,
                          TICKET_BOOL acquire) {
    // Only records the request: no lock state is kept and `owner` is not written, so a second
    // acquire of the same slot gets the same answer as the first.
    Self(c)->Record("lock " + Address(type, id) + " slot=" + std::to_string(slot) + " owner=" +
                    std::to_string(owner ? *owner : 0) + (acquire ? " acquire" : " release"));
    return Self(c)->answer;
  }
  static TICKET_BOOL Connect(FakeServer* s, int32_t* id, NOTIFICATION_INTERFACE* sink,
                             const std::string& what, const char* const* keys) {
    // The id is recorded as the client passed it in, before a successful connect overwrites it.
    s->Record(std::string(sink ? "connect " : "disconnect ") + std::to_string(*id) + what +
              Keys(keys));
    // A null sink means disconnect, which succeeds even while `answer` is false.
    if (!sink) {
      s->client = nullptr;
      return 1;
    }
    // A refused connect is on record but leaves the id and any earlier client as they were.
    if (!s->answer) return 0;
    s->client = sink;
    *id = s->nextNotificationId;
    return 1;
  }
  static TICKET_BOOL ClientConnect(void* c, int32_t* id, NOTIFICATION_INTERFACE* sink,
                                   TICKET_BOOL allTypes, const char* const* keys) {
    return Connect(Self(c), id, sink, allTypes ? " all" : " none", keys);
  }
  static TICKET_BOOL ClientConnect2(void* c, int32_t* id, NOTIFICATION_INTERFACE* sink,
                                    TICKET_TYPE_LIST types, const char* const* keys) {
    std::string what = " types";
    // The list ends at -1, and any other value outside -3 to 49 ends it too. {0, 5, -1} gives "
    // types 0 5", a null list just " types".
    for (const int32_t* t = types; t && *t >= -3 && *t < 50 && *t != -1; ++t)
      what += " " + std::to_string(*t);
    return Connect(Self(c), id, sink, what, keys);
  }
  static TICKET_BOOL ClientOpenClose(void* c, int32_t type, int32_t id, int32_t notification,
                                     TICKET_BOOL open, const char* const* keys) {
    FakeServer* s = Self(c);
    s->Record(std::string(open ? "open " : "close ") + Address(type, id) + " as " +
              std::to_string(notification) + Keys(keys));
    // The push happens inside the open request, so the client already has the ticket's first value
    // when its open returns.
    if (open && s->answer && s->answerOpens && s->client) {
      OnOtherThread([&] {
        // The client's own key list travels back as the option of the create-clear; the cast only
        // fits it to the untyped parameter.
        s->PushOperation(type, id, MTICKET_OP_CREATE_CLEAR, const_cast<char**>(keys));
        const int32_t value = 1;
        s->PushValue(type, id, "Job/Opened", TICKET_VT_INT, &value);
      });
    }
    return s->answer;
  }

  std::mutex lock_;
  std::vector<std::string> calls_;
};

}  // namespace testing_store
