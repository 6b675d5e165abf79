// clSOAP's ticket calls: the slots of the TicketIF table and the SOAP calls
// behind them. Every call works on a context of the connection's pool and
// gives it back through sConnectEntry::releaseSoap, so each call counts once
// towards the entry's failure count. Nothing here holds a lock while the
// server runs: the client container calls in without its ticket locks, and
// the server's pushes of the change arrive on request threads meanwhile.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/client/cl_soap.h"
#include "link/connection/connect_list.h"
#include "link/base/converter_pair.h"
#include "link/client/ticket_bridge.h"
#include "link/base/trace.h"
#include "ticket/sticket_binstream.h"
#include "ticketlink/com_transfer.h"

namespace {

// What a call answers when no context could be had.
constexpr int kNoContext = SOAP_EOM;

// Identical for every setmultipar-bs call; the server does not read it.
constexpr const char* kSetMultiparId = "uuid:09233523-345b-4351-b623-5dsf35sgs5d6";
constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kSetMultiparOption = "Set_MultiPar";
constexpr uint64_t kStreamReserve = 0x10000;

// A ticket type that a type list may carry: -3 or 0..49.
constexpr int32_t kTypeListAll = -3;
constexpr int32_t kTicketTypes = 50;

// The asynchronous connect's polling: first wait, longest wait, and how long
// a server that keeps reporting progress is waited for at most.
constexpr int kPollFirstMs = 10;
constexpr int kPollMaxMs = 500;
constexpr auto kPollLimit = std::chrono::seconds(svc::kIoTimeout);

// A pooled context keeps whatever its previous call set.
void PrepareCall(soap* ctx) {
  ctx->connect_timeout = svc::kConnectTimeout;
  ctx->send_timeout = svc::kIoTimeout;
  ctx->recv_timeout = svc::kIoTimeout;
}

int32_t ConnectId(void* context) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(context)); }

// The entry of a TicketIF slot and its SOAP engine; `why` is the text of the
// refusal ("0" for no entry, "invalid" for one not registered) or NULL.
struct Bridge {
  std::shared_ptr<sConnectEntry> entry;
  std::shared_ptr<clSOAP> soap;
  const char* why = "0";
};

Bridge FindBridge(void* context) {
  Bridge b;
  b.entry = clConnectList::getInstance()->findConnectID(reinterpret_cast<intptr_t>(context));
  if (!b.entry) return b;
  if (!b.entry->bValid) {
    b.why = "invalid";
    return b;
  }
  b.soap = b.entry->pOwnerSoap.lock();
  b.why = b.soap ? nullptr : "0";
  return b;
}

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
// a pooled context, the start line, the call, the context handed back.
// `call` answers the gSOAP status. False (with the status in `status`) when
// the entry is invalid or no context could be had.
template <class Call>
bool RunCall(sConnectEntry* entry, const soap* tmpl, const char* caller, int32_t type, int32_t id,
             const KeyArray* keys, int& status, Call call) {
  status = kNoContext;
  if (!entry || entry->isInvalid()) {
    Trace(4000, "%s(%d, %d) connection invalid", caller, type, id);
    return false;
  }
  if (keys) TraceKeyCount(caller, *keys);
  svc::SoapPtr ctx;
  if (!entry->getSoap(tmpl, ctx) || !ctx) {
    entry->setFail(true);
    return true;
  }
  Trace(4000, "%s()", caller);
  PrepareCall(ctx.get());
  std::string local = entry->localEndpoint();
  status = call(ctx.get(), entry->cRemoteEndpoint.c_str(), local.data());
  entry->releaseSoap(status == SOAP_OK, std::move(ctx));
  return true;
}

// The closing line of a call whose answer is a result word.
void TraceDone(const char* caller, int32_t type, int32_t id, int status, int result, bool ok, uint32_t falseLevel) {
  const uint32_t level = ok ? 4000 : (status == SOAP_OK ? falseLevel : 0);
  Trace(level, "%s(%d, %d) done %d, %ld", caller, type, id, status, static_cast<long>(result));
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

// Whether the conversion kept every record whole: a record it dropped or a
// text it could not convert must not go out as "".
bool ConvertedWhole(const TICKET_MULTIPAR* records, const TICKET_MULTIPAR* working) {
  size_t n = 0;
  for (const TICKET_MULTIPAR* r = records; r->key; ++r) ++n;
  if (n == 0) return true;
  if (!working) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!working[i].key) return false;
    if (records[i].type == TICKET_VT_STRING && records[i].value && !working[i].value) return false;
  }
  return true;
}

}  // namespace

// ---- TicketIF slots ----

TICKET_BOOL clSOAP::TicketIF_setParameter(void* context, int32_t type, int32_t id, const char* key,
                                          TICKET_VTYPE vtype, const void* value, uint32_t index) {
  try {
    Trace(4000, "clSOAP::TicketIF_setParameter() calls..");
    TICKET_MULTIPAR records[2] = {{key, vtype, const_cast<void*>(value), index, 0}, {nullptr, 0, nullptr, 0, 0}};
    return TicketIF_setMultipar(context, type, id, records);
  } catch (...) {
    Trace(0, "clSOAP::TicketIF_setParameter() catch(...)");
    return 0;
  }
}

TICKET_BOOL clSOAP::TicketIF_setMultipar(void* context, int32_t type, int32_t id, TICKET_MULTIPAR* records) {
  try {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(4000, "clSOAP::TicketIF_setMultipar(%d %d) pConnect(%d) = %s", type, id, ConnectId(context), b.why);
      return 0;
    }
    if (!records) return 0;
    std::string stream;
    {
      const ConverterPair* pair = GetConverterPair();
      if (!pair) return 0;
      ConvertedMultipar converted = PairConvertMultipar(pair, records, 0);
      if (!ConvertedWhole(records, converted.working)) {
        Trace(0, "clSOAP::TicketIF_setMultipar(%d %d) conversion failed", type, id);
        return 0;
      }
      STICKET_BINSTREAM_WRITER writer(kStreamReserve);
      bool encoded = true;
      for (TICKET_MULTIPAR* r = converted.working; r && r->key; ++r)
        encoded = writer.Put(r->key, r->type, r->value, r->index) && encoded;
      if (!encoded || writer.failed()) {
        Trace(0, "clSOAP::TicketIF_setMultipar(%d %d) value cannot be encoded", type, id);
        return 0;
      }
      stream.swap(writer.buffer());
    }
    if (stream.empty()) return 1;
    return b.soap->Ticket_SetMultiparameter(b.entry.get(), type, id, stream.data(), stream.size()) ? 1 : 0;
  } catch (...) {
    Trace(0, "clSOAP::TicketIF_setMultipar() catch(...)");
    return 0;
  }
}

TICKET_BOOL clSOAP::TicketIF_OPERATION(void* context, int32_t type, int32_t id, uint32_t op, void* option) {
  try {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(4000, "clSOAP::TicketIF_OPERATION(%d %d %d) pConnect(%d) = %s", type, id, static_cast<int>(op),
            ConnectId(context), b.why);
      return 0;
    }
    const int opText = static_cast<int>(op);
    Trace(4000, "clSOAP::TicketIF_OPERATION(%d)", opText);
    clSOAP& s = *b.soap;
    sConnectEntry* e = b.entry.get();
    auto missing = [&] {
      Trace(0, "clSOAP::TicketIF_OPERATION(%d) option=NULL", opText);
      return false;
    };
    bool result = false;
    switch (op) {
      case STICKET_OP_CLEAR:
        result = s.Ticket_SOP_Clear(e, type, id);
        break;
      case STICKET_OP_SET_PARTIAL:
        result = s.Ticket_SOP_SetPartial(e, type, id, static_cast<const char* const*>(option));
        break;
      case STICKET_OP_DEL_NOTIF:
        result = option ? s.Ticket_SOP_DelNotif(e, type, id, static_cast<uint32_t*>(option)) : missing();
        break;
      case MTICKET_OP_CREATE:
        result = s.Ticket_MOP_Create(e, type, id, static_cast<const char* const*>(option));
        break;
      case MTICKET_OP_CREATE_NEXT:
        result = option ? s.Ticket_MOP_CreateNext(e, type, static_cast<int32_t*>(option)) : missing();
        break;
      case MTICKET_OP_CREATE_CLEAR:
        result = s.Ticket_MOP_CreateClear(e, type, id, static_cast<const char* const*>(option));
        break;
      case MTICKET_OP_DELETE:
        result = s.Ticket_MOP_Delete(e, type, id, option && *static_cast<const uint8_t*>(option) != 0);
        break;
      case MTICKET_OP_CREATE_NOTIF:
        result = option ? s.Ticket_MOP_CreateNotif(e, type, id, static_cast<uint32_t*>(option)) : missing();
        break;
      case MTICKET_OP_COLLECT_GARBAGE:
        if (option) {
          result = s.Ticket_MOP_GenericInt(e, type, id, MTICKET_OP_COLLECT_GARBAGE,
                                           static_cast<int32_t>(*static_cast<const uint32_t*>(option)));
        } else {
          Trace(0, "clSOAP::TicketIF_OPERATION(MTICKET_OP_COLLECT_GARBAGE) missing option");
        }
        break;
      default:
        // Below 2, above 113 and every code in between without a call.
        break;
    }
    Trace(4000, "clSOAP::TicketIF_OPERATION(%d)=%d done", opText, result ? 1 : 0);
    return result ? 1 : 0;
  } catch (...) {
    Trace(0, "clSOAP::TicketIF_OPERATION() catch(...)");
    return 0;
  }
}

TICKET_BOOL clSOAP::TicketIF_Lock(void* context, int32_t type, int32_t id, int32_t slot, uint32_t* owner,
                                  TICKET_BOOL acquire) {
  try {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(0, "clSOAP::TicketIF_Lock(%d %d, %d) pConnect(%d) = %s", type, id, slot, ConnectId(context), b.why);
      return 0;
    }
    if (!owner) {
      Trace(0, "clSOAP::TicketIF_Lock !owner");
      return 0;
    }
    Trace(4000, "clSOAP::TicketIF_Lock()");
    return b.soap->Ticket_Lock(b.entry.get(), type, id, slot, owner, acquire != 0) ? 1 : 0;
  } catch (...) {
    Trace(0, "clSOAP::TicketIF_Lock() catch(...)");
    return 0;
  }
}

TICKET_BOOL clSOAP::TicketIF_clientConnect(void* context, int32_t* notificationId, NOTIFICATION_INTERFACE* sink,
                                           TICKET_BOOL allTypes, const char* const* keys) {
  static const int32_t kAllTypes[] = {kTypeListAll, -1};
  return TicketIF_clientConnect2(context, notificationId, sink, allTypes ? kAllTypes : nullptr, keys);
}

TICKET_BOOL clSOAP::TicketIF_clientConnect2(void* context, int32_t* notificationId, NOTIFICATION_INTERFACE* sink,
                                            TICKET_TYPE_LIST types, const char* const* keys) {
  try {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(0, "clSOAP::TicketIF_clientConnect2 pConnect(%d) = %s", ConnectId(context), b.why);
      return 0;
    }
    Trace(4000, "clSOAP::TicketIF_clientConnect2()");
    return b.soap->Ticket_ClientConnect2(b.entry.get(), types, keys, notificationId, sink != nullptr) ? 1 : 0;
  } catch (...) {
    Trace(0, "clSOAP::TicketIF_clientConnect2() catch(...)");
    return 0;
  }
}

TICKET_BOOL clSOAP::TicketIF_clientOpenClose(void* context, int32_t type, int32_t id, int32_t notificationId,
                                             TICKET_BOOL open, const char* const* keys) {
  try {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(0, "clSOAP::TicketIF_clientOpenClose(%d %d) pConnect(%d) = %s", type, id, ConnectId(context), b.why);
      return 0;
    }
    Trace(4000, "clSOAP::TicketIF_clientOpenClose()");
    return b.soap->Ticket_ClientOpenClose(b.entry.get(), type, id, notificationId, open != 0, keys) ? 1 : 0;
  } catch (...) {
    Trace(0, "clSOAP::TicketIF_clientOpenClose() catch(...)");
    return 0;
  }
}

// ---- SOAP calls ----

bool clSOAP::Ticket_SetMultiparameter(sConnectEntry* entry, int32_t type, int32_t id, const void* data,
                                      uint64_t size) {
  constexpr const char* kCaller = "clSOAP::Ticket_SetMultiparameter";
  Trace(4000, "%s(%d, %d) entered", kCaller, type, id);
  if (!entry || entry->isInvalid()) {
    Trace(4000, "%s(%d, %d) connection invalid", kCaller, type, id);
    return false;
  }
  int status = kNoContext;
  int result = 0;
  if (data && size <= static_cast<uint64_t>(INT_MAX)) {
    svc::SoapPtr ctx;
    if (entry->getSoap(client_template_.get(), ctx) && ctx) {
      Trace(4000, "%s()", kCaller);
      PrepareCall(ctx.get());
      std::string local = entry->localEndpoint();
      xsd__base64Binary attachment;
      attachment.__ptr = static_cast<unsigned char*>(const_cast<void*>(data));
      attachment.__size = static_cast<int>(size);
      attachment.id = const_cast<char*>(kSetMultiparId);
      attachment.type = const_cast<char*>(kOctetStream);
      attachment.options = soap_dime_option(ctx.get(), DIMEOPT_SETMULTIPAR, kSetMultiparOption);
      status = attachment.options ? soap_call_nsquenlar__setmultipar_bs(ctx.get(), entry->cRemoteEndpoint.c_str(), "",
                                                                         local.data(), type, id, &attachment, result)
                                  : SOAP_EOM;
      LogSoapFault(ctx.get(), "clSOAP::Ticket_SetMultiparameter()");
      entry->releaseSoap(status == SOAP_OK, std::move(ctx));
    } else {
      entry->setFail(true);
    }
  }
  const bool ok = status == SOAP_OK && result != 0;
  TraceDone(kCaller, type, id, status, result, ok, 0);
  return ok;
}

bool clSOAP::Ticket_SOP_Clear(sConnectEntry* entry, int32_t type, int32_t id) {
  constexpr const char* kCaller = "clSOAP::Ticket_SOP_Clear";
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__s_op_clear(c, url, "", local, type, id, result);
               }))
    return false;
  const bool ok = status == SOAP_OK && result != 0;
  TraceDone(kCaller, type, id, status, result, ok, 0);
  return ok;
}

bool clSOAP::Ticket_SOP_SetPartial(sConnectEntry* entry, int32_t type, int32_t id, const char* const* keys) {
  constexpr const char* kCaller = "clSOAP::Ticket_SOP_SetPartial";
  KeyArray array(keys);
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, &array, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__s_op_set_partial(c, url, "", local, type, id, array.get(), result);
               }))
    return false;
  const bool ok = status == SOAP_OK && result != 0;
  TraceDone(kCaller, type, id, status, result, ok, 0);
  return ok;
}

bool clSOAP::Ticket_SOP_DelNotif(sConnectEntry* entry, int32_t type, int32_t id, uint32_t* hop) {
  constexpr const char* kCaller = "clSOAP::Ticket_SOP_DelNotif";
  if (!hop) return false;
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__s_op_del_notif(c, url, "", local, type, id, static_cast<int>(*hop),
                                                            result);
               }))
    return false;
  const bool ok = status == SOAP_OK;
  if (ok) *hop = static_cast<uint32_t>(result);
  Trace(ok ? 4000 : 0, "%s(%d, %d) done %d, %ld, Hop=%d", kCaller, type, id, status, 1L, static_cast<int>(*hop));
  return ok;
}

bool clSOAP::Ticket_MOP_Create(sConnectEntry* entry, int32_t type, int32_t id, const char* const* keys) {
  constexpr const char* kCaller = "clSOAP::Ticket_MOP_Create";
  KeyArray array(keys);
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, &array, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__m_op_create(c, url, "", local, type, id, array.get(), result);
               }))
    return false;
  const bool ok = status == SOAP_OK && result != 0;
  TraceDone(kCaller, type, id, status, result, ok, 0);
  return ok;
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
  RunCall(entry, client_template_.get(), kCaller, type, -1, nullptr, status,
          [&](soap* c, const char* url, char* local) {
            return soap_call_nsquenlar__m_op_createnext(c, url, "", local, type, -1, result);
          });
  const bool ok = status == SOAP_OK && static_cast<uint32_t>(result) < 0x1000000u;
  if (ok) *newId = result;
  Trace(ok ? 4000 : 0, "%s(%d, %d) done %d, ID=%d", kCaller, type, *newId, status, *newId);
  return ok;
}

bool clSOAP::Ticket_MOP_CreateClear(sConnectEntry* entry, int32_t type, int32_t id, const char* const* keys) {
  constexpr const char* kCaller = "clSOAP::Ticket_MOP_CreateClear";
  KeyArray array(keys);
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, &array, status,
               [&](soap* c, const char* url, char* local) {
                 const int rc = soap_call_nsquenlar__m_op_create_clear(c, url, "", local, type, id, array.get(), result);
                 LogSoapFault(c, "clSOAP::Ticket_MOP_CreateClear()");
                 return rc;
               }))
    return false;
  const bool ok = status == SOAP_OK && result != 0;
  TraceDone(kCaller, type, id, status, result, ok, 0);
  return ok;
}

bool clSOAP::Ticket_MOP_Delete(sConnectEntry* entry, int32_t type, int32_t id, bool force) {
  constexpr const char* kCaller = "clSOAP::Ticket_MOP_Delete";
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__m_op_delete(c, url, "", local, type, id, force, result);
               }))
    return false;
  const bool ok = status == SOAP_OK && result != 0;
  TraceDone(kCaller, type, id, status, result, ok, 3000);
  return ok;
}

bool clSOAP::Ticket_MOP_CreateNotif(sConnectEntry* entry, int32_t type, int32_t id, uint32_t* hop) {
  constexpr const char* kCaller = "clSOAP::Ticket_MOP_CreateNotif";
  if (!hop) return false;
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__m_op_create_notif(c, url, "", local, type, id, static_cast<int>(*hop),
                                                               result);
               }))
    return false;
  const bool ok = status == SOAP_OK;
  if (ok) *hop = static_cast<uint32_t>(result);
  Trace(ok ? 4000 : 0, "%s(%d, %d) done %d, %ld, Hop=%d", kCaller, type, id, status, 1L, static_cast<int>(*hop));
  return ok;
}

bool clSOAP::Ticket_MOP_GenericInt(sConnectEntry* entry, int32_t type, int32_t id, int32_t operation,
                                   int32_t option) {
  constexpr const char* kCaller = "clSOAP::Ticket_MOP_GenericInt";
  int status, result = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__m_op_generic_int(c, url, "", local, type, id, operation, option, result);
               }))
    return false;
  const bool ok = status == SOAP_OK && result != 0;
  Trace(ok ? 4000 : (status == SOAP_OK ? 1000 : 0), "%s(%d, %d, %d, %d) done %d, %ld", kCaller, type, id, operation,
        option, status, static_cast<long>(result));
  return ok;
}

bool clSOAP::Ticket_Lock(sConnectEntry* entry, int32_t type, int32_t id, int32_t slot, uint32_t* owner,
                         bool acquire) {
  constexpr const char* kCaller = "clSOAP::Ticket_Lock";
  if (!owner) return false;
  int status;
  xsd__sLockResult answer;
  answer.bSuccess = false;
  answer.iOwner = 0;
  if (!RunCall(entry, client_template_.get(), kCaller, type, id, nullptr, status,
               [&](soap* c, const char* url, char* local) {
                 return soap_call_nsquenlar__lock(c, url, "", local, type, id, slot, static_cast<int>(*owner),
                                                  acquire, answer);
               }))
    return false;
  if (status == SOAP_OK) *owner = static_cast<uint32_t>(answer.iOwner);
  const bool ok = status == SOAP_OK && answer.bSuccess;
  Trace(ok ? 4000 : (status == SOAP_OK ? 1000 : 0), "%s(%d, %d) done %d, %d, %d", kCaller, type, id, status,
        status == SOAP_OK && answer.bSuccess ? 1 : 0, static_cast<int>(*owner));
  return ok;
}

bool clSOAP::Ticket_ClientOpenClose(sConnectEntry* entry, int32_t type, int32_t id, int32_t notificationId,
                                    bool open, const char* const* keys) {
  constexpr const char* kCaller = "clSOAP::Ticket_ClientOpenClose";
  if (!entry || entry->isInvalid()) {
    Trace(4000, "%s(%d, %d) connection invalid", kCaller, type, id);
    return false;
  }
  KeyArray array(keys);
  TraceKeyCount("clSOAP::Ticket_ClientOpenClose()", array);
  int status = kNoContext;
  int result = 0;
  svc::SoapPtr ctx;
  if (entry->getSoap(client_template_.get(), ctx) && ctx) {
    Trace(4000, "%s() %s", kCaller, open ? "open" : "close");
    PrepareCall(ctx.get());
    std::string local = entry->localEndpoint();
    status = soap_call_nsquenlar__clientopenclose(ctx.get(), entry->cRemoteEndpoint.c_str(), "", local.data(), type,
                                                  id, notificationId, open, array.get(), result);
    entry->releaseSoap(status == SOAP_OK, std::move(ctx));
  } else {
    entry->setFail(true);
  }
  const bool ok = status == SOAP_OK && result != 0;
  Trace(ok ? 4000 : 0, "%s() done %d, %ld", kCaller, status, static_cast<long>(result));
  return ok;
}

bool clSOAP::Ticket_ClientConnect2(sConnectEntry* entry, TICKET_TYPE_LIST types, const char* const* keys,
                                   int32_t* notificationId, bool connect) {
  constexpr const char* kCaller = "clSOAP::Ticket_ClientConnect2";
  if (!entry || entry->isInvalid()) {
    Trace(4000, "clSOAP::Ticket_ClientConnect2 connection invalid");
    return false;
  }
  const int32_t callerId = notificationId ? *notificationId : NOTIFICATION_NEW;
  const char* state = !connect ? "disconnect" : (callerId == NOTIFICATION_NEW ? "connect" : "change");
  svc::SoapPtr ctx;
  if (!entry->getSoap(client_template_.get(), ctx) || !ctx) {
    if (!connect) entry->bValid = 0;
    entry->setFail(true);
    Trace(0, "%s() done %d, %d, nID=%d", kCaller, kNoContext, 0, callerId);
    return false;
  }
  Trace(3000, "%s() %s nID=%d", kCaller, state, callerId);
  if (!connect) entry->bValid = 0;

  std::vector<int> typeItems = TypeItems(types);
  SOAP_INT_ARRAY typeArray;
  typeArray.__ptr = typeItems.empty() ? nullptr : typeItems.data();
  typeArray.__size = static_cast<int>(typeItems.size());
  KeyArray keyArray(keys);
  TraceKeyCount(kCaller, keyArray);
  std::string local = entry->localEndpoint();
  const char* url = entry->cRemoteEndpoint.c_str();

  int status = SOAP_OK;
  bool connected = false;
  int32_t resultId = callerId;
  bool asynchronous = false;
  if (connect) {
    PrepareCall(ctx.get());
    xsd__sConnectResultB test;
    asynchronous = soap_call_nsquenlar__clientconnect2b(ctx.get(), url, "", local.data(), true, test) == SOAP_OK;
    if (!asynchronous) {
      // A faulted test closes its connection; the synchronous call opens a new one.
      soap_destroy(ctx.get());
      soap_end(ctx.get());
    }
  }
  if (asynchronous) {
    PrepareCall(ctx.get());
    soap_send_nsquenlar__clientconnect2a(ctx.get(), url, "", local.data(), callerId, connect, typeArray,
                                         keyArray.get());
    // The one-way call has no answer to wait for, but a server may still
    // write one (a fault). Closing the connection keeps that answer from
    // being read as the reply of the next call on this pooled context.
    soap_force_closesock(ctx.get());
    soap_destroy(ctx.get());
    soap_end(ctx.get());
    ctx->error = SOAP_OK;

    int waitMs = kPollFirstMs;
    const auto giveUp = std::chrono::steady_clock::now() + kPollLimit;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      waitMs = std::min(waitMs * 6 / 5, kPollMaxMs);
      svc::SoapPtr poll;
      xsd__sConnectResultB answer;
      answer.iProgress = 0;
      answer.iNotificationID = 0;
      if (entry->getSoap(client_template_.get(), poll) && poll) {
        PrepareCall(poll.get());
        status = soap_call_nsquenlar__clientconnect2b(poll.get(), url, "", local.data(), false, answer);
        entry->releaseSoap(status == SOAP_OK, std::move(poll));
      } else {
        status = kNoContext;
        entry->setFail(true);
      }
      if (status != SOAP_OK) break;
      if (answer.iProgress == 4) {
        connected = true;
        resultId = answer.iNotificationID;
        break;
      }
      if (answer.iProgress == 3) break;
      if (waitMs >= kPollMaxMs && answer.iProgress < 1) break;
      if (std::chrono::steady_clock::now() >= giveUp) {
        Trace(0, "%s() gave up waiting for the server", kCaller);
        break;
      }
    }
  } else {
    PrepareCall(ctx.get());
    xsd__sConnectResult answer;
    answer.bSuccess = false;
    answer.iNotificationID = 0;
    status = soap_call_nsquenlar__clientconnect2(ctx.get(), url, "", local.data(), callerId, connect, typeArray,
                                                 keyArray.get(), answer);
    if (status == SOAP_OK && answer.bSuccess) {
      connected = true;
      resultId = answer.iNotificationID;
    }
  }
  entry->releaseSoap(status == SOAP_OK, std::move(ctx));
  if (connected && notificationId) *notificationId = resultId;
  Trace(connected ? 3000 : 0, "%s() done %d, %d, nID=%d", kCaller, status, connected ? 1 : 0,
        notificationId ? *notificationId : resultId);
  return connected;
}

bool clSOAP::Ticket_Connect2(sConnectEntry* entry, TICKET_TYPE_LIST types, const char* const* keys) {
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
