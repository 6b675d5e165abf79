// clSOAP's ticket calls: the SOAP calls behind the slots of the TicketIF
// table (ticket_bridge.cpp). Every call is a counted SoapCall on the
// connection's pool, so each counts once towards the entry's failure count.
// Nothing here holds a lock while the server runs: the client container
// calls in without its ticket locks, and the server's pushes of the change
// arrive on request threads meanwhile.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/base/trace.h"
#include "link/client/cl_soap.h"
#include "link/client/ticket_bridge.h"
#include "ticketlink/com_transfer.h"

namespace {

// Identical for every setmultipar-bs call; the server does not read it.
constexpr const char* kSetMultiparId = "uuid:09233523-345b-4351-b623-5dsf35sgs5d6";
constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kSetMultiparOption = "Set_MultiPar";

// A ticket type that a type list may carry: -3 or 0..49.
constexpr int32_t kTypeListAll = -3;
constexpr int32_t kTicketTypes = 50;

// The asynchronous connect's polling: first wait, longest wait, and how long
// a server that keeps reporting progress is waited for at most.
constexpr int kPollFirstMs = 10;
constexpr int kPollMaxMs = 500;
constexpr auto kPollLimit = std::chrono::seconds(svc::kIoTimeout);

// A key table as a request array; the runtime only reads the items.
class KeyArray {
 public:
  explicit KeyArray(const char* const* keys) {
    for (const char* const* k = keys; k && *k; ++k) items_.push_back(const_cast<char*>(*k));
    array_.__ptr = items_.empty() ? nullptr : items_.data();
    array_.__size = static_cast<int>(items_.size());
  }
  const SOAP_STRING_ARRAY& get() const { return array_; }
  int count() const { return array_.__size; }

 private:
  std::vector<char*> items_;
  SOAP_STRING_ARRAY array_;
};

void TraceKeyCount(const char* caller, const KeyArray& keys) {
  if (keys.count() > 0) Trace(3000, "%s: partialTable %d elements", caller, keys.count());
}

// The steps every ticket call shares: the invalid check, the key count line,
// a counted context, the start line, the call. `call` answers the gSOAP
// status. False (with the status in `status`) when the entry is invalid.
template <class Call>
bool RunCall(sConnectEntry* entry, const soap* tmpl, const char* caller, int32_t type, int32_t id,
             const KeyArray* keys, int& status, Call call) {
  status = kNoContext;
  if (!entry || entry->isInvalid()) {
    Trace(4000, "%s(%d, %d) connection invalid", caller, type, id);
    return false;
  }
  if (keys) TraceKeyCount(caller, *keys);
  status = SoapCall::Counted(*entry, tmpl).Run([&](soap* ctx, const char* url, char* local) {
    Trace(4000, "%s()", caller);
    return call(ctx, url, local);
  });
  return true;
}

// The outcome and closing line of a call whose answer is a result word:
// true when the call succeeded and the word is not 0. `falseLevel` is the
// line's level when the server answered 0.
bool ResultDone(const char* caller, int32_t type, int32_t id, int status, int result,
                uint32_t falseLevel) {
  const bool ok = status == SOAP_OK && result != 0;
  const uint32_t level = ok ? 4000 : (status == SOAP_OK ? falseLevel : 0);
  Trace(level, "%s(%d, %d) done %d, %ld", caller, type, id, status, static_cast<long>(result));
  return ok;
}

// A ticket call (RunCall) whose answer is a result word, and its outcome
// (ResultDone). `call(ctx, url, local, result)` answers the gSOAP status.
template <class Call>
bool RunResultCall(sConnectEntry* entry, const soap* tmpl, const char* caller, int32_t type,
                   int32_t id, const KeyArray* keys, uint32_t falseLevel, Call call) {
  int status, result = 0;
  if (!RunCall(
          entry, tmpl, caller, type, id, keys, status,
          [&](soap* ctx, const char* url, char* local) { return call(ctx, url, local, result); }))
    return false;
  return ResultDone(caller, type, id, status, result, falseLevel);
}

// A notification call: `*hop` goes to the server, which answers the next
// one. `call(ctx, url, local, hop, result)` answers the gSOAP status.
template <class Call>
bool RunHopCall(sConnectEntry* entry, const soap* tmpl, const char* caller, int32_t type,
                int32_t id, uint32_t* hop, Call call) {
  if (!hop) return false;
  int status, result = 0;
  if (!RunCall(entry, tmpl, caller, type, id, nullptr, status,
               [&](soap* ctx, const char* url, char* local) {
                 return call(ctx, url, local, static_cast<int>(*hop), result);
               }))
    return false;
  const bool ok = status == SOAP_OK;
  if (ok) *hop = static_cast<uint32_t>(result);
  Trace(ok ? 4000 : 0, "%s(%d, %d) done %d, %ld, Hop=%d", caller, type, id, status, 1L,
        static_cast<int>(*hop));
  return ok;
}

// The type list as it travels: up to the first type that is neither -3 nor 0..49.
std::vector<int> TypeItems(TICKET_TYPE_LIST types) {
  std::vector<int> items;
  for (const int32_t* t = types; t; ++t) {
    if (*t != kTypeListAll && (*t < 0 || *t >= kTicketTypes)) break;
    items.push_back(*t);
  }
  return items;
}

// Polls a one-way connect until the server reports it done (progress 4:
// connected, *resultId its notification id), failed (3), idle too long, or
// kPollLimit passes. Each poll is a call of its own. The status of the last
// poll.
int PollConnect(sConnectEntry& entry, const soap* tmpl, bool& connected, int32_t& resultId) {
  int status = SOAP_OK;
  int waitMs = kPollFirstMs;
  const auto giveUp = std::chrono::steady_clock::now() + kPollLimit;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    waitMs = std::min(waitMs * 6 / 5, kPollMaxMs);
    xsd__sConnectResultB answer;
    answer.iProgress = 0;
    answer.iNotificationID = 0;
    status = SoapCall::Counted(entry, tmpl).Run([&](soap* ctx, const char* url, char* local) {
      return soap_call_nsquenlar__clientconnect2b(ctx, url, "", local, false, answer);
    });
    if (status != SOAP_OK) break;
    if (answer.iProgress == 4) {
      connected = true;
      resultId = answer.iNotificationID;
      break;
    }
    if (answer.iProgress == 3) break;
    if (waitMs >= kPollMaxMs && answer.iProgress < 1) break;
    if (std::chrono::steady_clock::now() >= giveUp) {
      Trace(0, "clSOAP::Ticket_ClientConnect2() gave up waiting for the server");
      break;
    }
  }
  return status;
}

}  // namespace

// ---- SOAP calls ----

bool clSOAP::Ticket_SetMultiparameter(sConnectEntry* entry, int32_t type, int32_t id,
                                      const void* data, uint64_t size) {
  constexpr const char* kCaller = "clSOAP::Ticket_SetMultiparameter";
  Trace(4000, "%s(%d, %d) entered", kCaller, type, id);
  if (!entry || entry->isInvalid()) {
    Trace(4000, "%s(%d, %d) connection invalid", kCaller, type, id);
    return false;
  }
  int status = kNoContext;
  int result = 0;
  if (data && size <= static_cast<uint64_t>(INT_MAX)) {
    status = SoapCall::Counted(*entry, ClientTemplate())
                 .LogFaultAs("clSOAP::Ticket_SetMultiparameter()")
                 .Run([&](soap* ctx, const char* url, char* local) {
                   Trace(4000, "%s()", kCaller);
                   xsd__base64Binary attachment;
                   attachment.__ptr = static_cast<unsigned char*>(const_cast<void*>(data));
                   attachment.__size = static_cast<int>(size);
                   attachment.id = const_cast<char*>(kSetMultiparId);
                   attachment.type = const_cast<char*>(kOctetStream);
                   attachment.options =
                       soap_dime_option(ctx, DIMEOPT_SETMULTIPAR, kSetMultiparOption);
                   if (!attachment.options) return SOAP_EOM;
                   return soap_call_nsquenlar__setmultipar_bs(ctx, url, "", local, type, id,
                                                              &attachment, result);
                 });
  }
  return ResultDone(kCaller, type, id, status, result, 0);
}

bool clSOAP::Ticket_SOP_Clear(sConnectEntry* entry, int32_t type, int32_t id) {
  return RunResultCall(entry, ClientTemplate(), "clSOAP::Ticket_SOP_Clear", type, id, nullptr, 0,
                       [&](soap* c, const char* url, char* local, int& result) {
                         return soap_call_nsquenlar__s_op_clear(c, url, "", local, type, id,
                                                                result);
                       });
}

bool clSOAP::Ticket_SOP_SetPartial(sConnectEntry* entry, int32_t type, int32_t id,
                                   const char* const* keys) {
  KeyArray array(keys);
  return RunResultCall(entry, ClientTemplate(), "clSOAP::Ticket_SOP_SetPartial", type, id, &array,
                       0, [&](soap* c, const char* url, char* local, int& result) {
                         return soap_call_nsquenlar__s_op_set_partial(c, url, "", local, type, id,
                                                                      array.get(), result);
                       });
}

bool clSOAP::Ticket_SOP_DelNotif(sConnectEntry* entry, int32_t type, int32_t id, uint32_t* hop) {
  return RunHopCall(entry, ClientTemplate(), "clSOAP::Ticket_SOP_DelNotif", type, id, hop,
                    [&](soap* c, const char* url, char* local, int hopIn, int& result) {
                      return soap_call_nsquenlar__s_op_del_notif(c, url, "", local, type, id, hopIn,
                                                                 result);
                    });
}

bool clSOAP::Ticket_MOP_Create(sConnectEntry* entry, int32_t type, int32_t id,
                               const char* const* keys) {
  KeyArray array(keys);
  return RunResultCall(entry, ClientTemplate(), "clSOAP::Ticket_MOP_Create", type, id, &array, 0,
                       [&](soap* c, const char* url, char* local, int& result) {
                         return soap_call_nsquenlar__m_op_create(c, url, "", local, type, id,
                                                                 array.get(), result);
                       });
}

bool clSOAP::Ticket_MOP_CreateNext(sConnectEntry* entry, int32_t type, int32_t* newId) {
  constexpr const char* kCaller = "clSOAP::Ticket_MOP_CreateNext";
  if (!newId) return false;
  if (!entry || entry->isInvalid()) {
    Trace(4000, "%s(%d, %d) connection invalid", kCaller, type, *newId);
    return false;
  }
  *newId = -1;
  int status, result = 0;
  RunCall(entry, ClientTemplate(), kCaller, type, -1, nullptr, status,
          [&](soap* c, const char* url, char* local) {
            return soap_call_nsquenlar__m_op_createnext(c, url, "", local, type, -1, result);
          });
  const bool ok = status == SOAP_OK && static_cast<uint32_t>(result) < 0x1000000u;
  if (ok) *newId = result;
  Trace(ok ? 4000 : 0, "%s(%d, %d) done %d, ID=%d", kCaller, type, *newId, status, *newId);
  return ok;
}

bool clSOAP::Ticket_MOP_CreateClear(sConnectEntry* entry, int32_t type, int32_t id,
                                    const char* const* keys) {
  KeyArray array(keys);
  return RunResultCall(entry, ClientTemplate(), "clSOAP::Ticket_MOP_CreateClear", type, id, &array,
                       0, [&](soap* c, const char* url, char* local, int& result) {
                         const int rc = soap_call_nsquenlar__m_op_create_clear(
                             c, url, "", local, type, id, array.get(), result);
                         LogSoapFault(c, "clSOAP::Ticket_MOP_CreateClear()");
                         return rc;
                       });
}

bool clSOAP::Ticket_MOP_Delete(sConnectEntry* entry, int32_t type, int32_t id, bool force) {
  return RunResultCall(entry, ClientTemplate(), "clSOAP::Ticket_MOP_Delete", type, id, nullptr,
                       3000, [&](soap* c, const char* url, char* local, int& result) {
                         return soap_call_nsquenlar__m_op_delete(c, url, "", local, type, id, force,
                                                                 result);
                       });
}

bool clSOAP::Ticket_MOP_CreateNotif(sConnectEntry* entry, int32_t type, int32_t id, uint32_t* hop) {
  return RunHopCall(entry, ClientTemplate(), "clSOAP::Ticket_MOP_CreateNotif", type, id, hop,
                    [&](soap* c, const char* url, char* local, int hopIn, int& result) {
                      return soap_call_nsquenlar__m_op_create_notif(c, url, "", local, type, id,
                                                                    hopIn, result);
                    });
}

bool clSOAP::Ticket_MOP_GenericInt(sConnectEntry* entry, int32_t type, int32_t id,
                                   int32_t operation, int32_t option) {
  constexpr const char* kCaller = "clSOAP::Ticket_MOP_GenericInt";
  int status, result = 0;
  if (!RunCall(entry, ClientTemplate(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__m_op_generic_int(c, url, "", local, type, id,
                                                              operation, option, result);
               }))
    return false;
  const bool ok = status == SOAP_OK && result != 0;
  Trace(ok ? 4000 : (status == SOAP_OK ? 1000 : 0), "%s(%d, %d, %d, %d) done %d, %ld", kCaller,
        type, id, operation, option, status, static_cast<long>(result));
  return ok;
}

bool clSOAP::Ticket_Lock(sConnectEntry* entry, int32_t type, int32_t id, int32_t slot,
                         uint32_t* owner, bool acquire) {
  constexpr const char* kCaller = "clSOAP::Ticket_Lock";
  if (!owner) return false;
  int status;
  xsd__sLockResult answer;
  answer.bSuccess = false;
  answer.iOwner = 0;
  if (!RunCall(entry, ClientTemplate(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__lock(c, url, "", local, type, id, slot,
                                                  static_cast<int>(*owner), acquire, answer);
               }))
    return false;
  if (status == SOAP_OK) *owner = static_cast<uint32_t>(answer.iOwner);
  const bool ok = status == SOAP_OK && answer.bSuccess;
  Trace(ok ? 4000 : (status == SOAP_OK ? 1000 : 0), "%s(%d, %d) done %d, %d, %d", kCaller, type, id,
        status, status == SOAP_OK && answer.bSuccess ? 1 : 0, static_cast<int>(*owner));
  return ok;
}

bool clSOAP::Ticket_ClientOpenClose(sConnectEntry* entry, int32_t type, int32_t id,
                                    int32_t notificationId, bool open, const char* const* keys) {
  constexpr const char* kCaller = "clSOAP::Ticket_ClientOpenClose";
  if (!entry || entry->isInvalid()) {
    Trace(4000, "%s(%d, %d) connection invalid", kCaller, type, id);
    return false;
  }
  KeyArray array(keys);
  TraceKeyCount("clSOAP::Ticket_ClientOpenClose()", array);
  int result = 0;
  const int status =
      SoapCall::Counted(*entry, ClientTemplate()).Run([&](soap* ctx, const char* url, char* local) {
        Trace(4000, "%s() %s", kCaller, open ? "open" : "close");
        return soap_call_nsquenlar__clientopenclose(ctx, url, "", local, type, id, notificationId,
                                                    open, array.get(), result);
      });
  const bool ok = status == SOAP_OK && result != 0;
  Trace(ok ? 4000 : 0, "%s() done %d, %ld", kCaller, status, static_cast<long>(result));
  return ok;
}

bool clSOAP::Ticket_ClientConnect2(sConnectEntry* entry, TICKET_TYPE_LIST types,
                                   const char* const* keys, int32_t* notificationId, bool connect) {
  constexpr const char* kCaller = "clSOAP::Ticket_ClientConnect2";
  if (!entry || entry->isInvalid()) {
    Trace(4000, "clSOAP::Ticket_ClientConnect2 connection invalid");
    return false;
  }
  const int32_t callerId = notificationId ? *notificationId : NOTIFICATION_NEW;
  const char* state =
      !connect ? "disconnect" : (callerId == NOTIFICATION_NEW ? "connect" : "change");
  // A disconnect unregisters at once, whether or not the server is reached.
  if (!connect) entry->bValid = 0;

  std::vector<int> typeItems = TypeItems(types);
  SOAP_INT_ARRAY typeArray;
  typeArray.__ptr = typeItems.empty() ? nullptr : typeItems.data();
  typeArray.__size = static_cast<int>(typeItems.size());
  KeyArray keyArray(keys);
  bool connected = false;
  int32_t resultId = callerId;

  SoapCall call = SoapCall::Counted(*entry, ClientTemplate());
  const int status = call.Run([&](soap* ctx, const char* url, char* local) {
    Trace(3000, "%s() %s nID=%d", kCaller, state, callerId);
    TraceKeyCount(kCaller, keyArray);
    bool asynchronous = false;
    if (connect) {
      xsd__sConnectResultB test;
      asynchronous =
          soap_call_nsquenlar__clientconnect2b(ctx, url, "", local, true, test) == SOAP_OK;
      if (!asynchronous) {
        // A faulted test closes its connection; the synchronous call opens a new one.
        soap_destroy(ctx);
        soap_end(ctx);
      }
    }
    if (!asynchronous) {
      SoapCall::Prepare(ctx, svc::kConnectTimeout);
      xsd__sConnectResult answer;
      answer.bSuccess = false;
      answer.iNotificationID = 0;
      const int rc = soap_call_nsquenlar__clientconnect2(ctx, url, "", local, callerId, connect,
                                                         typeArray, keyArray.get(), answer);
      if (rc == SOAP_OK && answer.bSuccess) {
        connected = true;
        resultId = answer.iNotificationID;
      }
      return rc;
    }
    SoapCall::Prepare(ctx, svc::kConnectTimeout);
    soap_send_nsquenlar__clientconnect2a(ctx, url, "", local, callerId, connect, typeArray,
                                         keyArray.get());
    // The one-way call has no answer to wait for, but a server may still
    // write one (a fault). Closing the connection keeps that answer from
    // being read as the reply of the next call on this pooled context.
    soap_force_closesock(ctx);
    soap_destroy(ctx);
    soap_end(ctx);
    ctx->error = SOAP_OK;
    return PollConnect(*entry, ClientTemplate(), connected, resultId);
  });
  if (!call.HadContext()) {
    Trace(0, "%s() done %d, %d, nID=%d", kCaller, kNoContext, 0, callerId);
    return false;
  }
  if (connected && notificationId) *notificationId = resultId;
  Trace(connected ? 3000 : 0, "%s() done %d, %d, nID=%d", kCaller, status, connected ? 1 : 0,
        notificationId ? *notificationId : resultId);
  return connected;
}

bool clSOAP::Ticket_Connect2(sConnectEntry* entry, TICKET_TYPE_LIST types,
                             const char* const* keys) {
  if (!entry) return false;
  std::shared_ptr<MTICKET_INTERFACE> container = entry->ticketClient();
  if (!container) return false;
  bool result = false;
  NOTIFICATION_INTERFACE* bridge = TicketIFFor(entry->iConnectID);
  if (bridge && container->bClient && container->pfnConnect2)
    result = container->pfnConnect2(container->context, bridge, types, keys) != 0;
  Trace(3000, "clSOAP::Ticket_Connect2() done.");
  return result;
}
