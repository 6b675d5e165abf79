// The request handlers through which a server changes what a connection's
// client container mirrors: pushed values (setmultipar-bs), ticket and
// container operations, lock and open-close. Each finds the caller's
// connection by the connection rule and applies the change through the
// container's notification interface, which takes the container's own
// locks and tells its subscribers (the host among them) on this thread.
#include <cstdint>
#include <memory>
#include <optional>

#include "link/base/trace.h"
#include "link/server/handler_support.h"
#include "link/server/received_multipar.h"
#include "ticket/mticket_binstream.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"
#include "ticketlink/ticket_tables.h"

namespace {

using handler::CallerConnection;
using handler::KeyTable;
using handler::Serve;

// The container operations that m-op-generic-int passes on: those of its
// range whose option is absent or one scalar.
bool GenericOperationAllowed(int operation) {
  // An allow-list: an operation number sent by a peer reaches the container only when it is named
  // here. The caller passes the address of a single int as the option, so an operation that
  // expects a key table, such as MTICKET_OP_CREATE_CLEAR, must not be added; the container would
  // take that int for pointers.
  switch (operation) {
    case MTICKET_OP_CREATE_NEXT:
    case MTICKET_OP_DELETE:
    case MTICKET_OP_CREATE_NOTIF:
    case MTICKET_OP_COLLECT_GARBAGE:
    case 101:
    case 107:
    case 109:
      return true;
    default:
      return false;
  }
}

// pfnMOperation of the connection's container: its answer, or nothing when
// the connection has no container (the caller keeps its starting value).
std::optional<bool> Operate(sConnectEntry& entry, int32_t type, int32_t id, uint32_t op,
                            void* option) {
  // The local share holds the interface until the call has returned, even if the entry lets go of
  // it meanwhile.
  std::shared_ptr<NOTIFICATION_INTERFACE> container = entry.notificationInterface();
  // An empty optional says that nobody was asked, which is not the same as an answer of false. The
  // two hop handlers and nsquenlar__m_op_generic_int depend on the difference.
  if (!container || !container->pfnMOperation) return std::nullopt;
  return container->pfnMOperation(container->context, type, id, op, option) != 0;
}

// An operation that answers its bool, with its start and done lines.
int SimpleOperation(soap* ctx, char* endpoint, int32_t type, int32_t id, uint32_t op, void* option,
                    const char* start, const char* done, const char* noConnection, int& result) {
  // Set before the lookup, so that the answer is defined on every way out. Further down, a
  // connection without a container and a container that answers false both end as 0.
  result = 0;
  Trace(4000, "%s", start);
  std::shared_ptr<sConnectEntry> entry = CallerConnection(ctx, endpoint, noConnection);
  if (!entry) return RefuseRequest(ctx);
  result = Operate(*entry, type, id, op, option).value_or(false) ? 1 : 0;
  // The caller's text is itself the format string, so it must hold exactly one %d and no other
  // conversion: "nsquenlar__s_op_clear()=%d done." with result 1 traces "nsquenlar__s_op_clear()=1
  // done."
  Trace(4000, done, result);
  return SOAP_OK;
}

}  // namespace

// Applies a binary stream of one of two forms. A STICKET stream holds values for the one ticket
// that the request names. An MTICKET stream is a sequence of records, each with its own type, id
// and operation; the request's type and id then serve for traces only. An unknown caller, an
// unrecognised form or a stream that breaks off is refused, while absent data is answered normally
// with result 0.
int nsquenlar__setmultipar_bs(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                              xsd__base64Binary* data, int& result) {
  return Serve(ctx, "nsquenlar__setmultipar_bs() catch(...)", [&]() -> int {
    result = 0;
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__setmultipar_bs(), no connection");
    if (!entry) return RefuseRequest(ctx);
    if (!data) {
      Trace(1000, "nsquenlar__setmultipar_bs(), no data, done");
      return SOAP_OK;
    }
    const void* bytes = data->__ptr;
    // A null pointer or a negative length counts as size 0. Cast directly, a length of -1 would
    // become 2^64-1 and send the readers far past the buffer.
    const uint64_t size = data->__ptr && data->__size > 0 ? static_cast<uint64_t>(data->__size) : 0;
    TICKET_PARAM_COLLECTOR values(true);
    switch (TICKET_DetectStream(bytes, size)) {
      case MTICKET_BINSTREAM::eDetectSTICKET:
        if (!STICKET_BINSTREAM::Read(&values, bytes, size, false)) {
          Trace(0, "nsquenlar__setmultipar_bs(), STICKET_BINSTREAM::Read fail");
          return RefuseRequest(ctx);
        }
        result = ApplyReceivedMultipar(*entry, iTicketType, iTicketId, values);
        return SOAP_OK;
      // The only case that leaves the switch without returning; the record loop below takes over.
      case MTICKET_BINSTREAM::eDetectMTICKET:
        break;
      default:
        Trace(0, "nsquenlar__setmultipar_bs(), MTICKET_BINSTREAM::eDetectNone");
        return RefuseRequest(ctx);
    }
    MTICKET_BINSTREAM reader(bytes, size, 0);
    uint32_t type, id, kind;
    MTICKET_BINSTREAM::eGetTicketResult got;
    // Ends on the first result other than OK, be it the end of the stream or an error; the check
    // after the loop tells them apart. A record that cannot be used is skipped with continue, so
    // the later ones still get their turn.
    while ((got = reader.GetTicket(&type, &id, &kind)) == MTICKET_BINSTREAM::eGetTicketOK) {
      const int32_t t = static_cast<int32_t>(type);
      const int32_t i = static_cast<int32_t>(id);
      // Values go through the same conversion as a STICKET stream, but under the record's own type
      // and id. GetMultipar gives 0 on success, and after a failed read the container is not
      // called.
      if (kind == TICKET_OP_SET_MULTIPAR) {
        if (reader.GetMultipar(&values) == 0 && ApplyReceivedMultipar(*entry, t, i, values))
          result = 1;
        continue;
      }
      std::shared_ptr<NOTIFICATION_INTERFACE> container = entry->notificationInterface();
      if (!container || !container->pfnMOperation) continue;
      char** keys = nullptr;
      // These two kinds carry a key table, which is read before the operation runs; other kinds go
      // on with a null option. A record whose table cannot be read is skipped, because going on
      // with a null table would mean every key.
      if (kind == STICKET_OP_SET_PARTIAL || kind == MTICKET_OP_CREATE_CLEAR) {
        if (reader.GetPartial(&keys) != 0) continue;
      }
      const bool done = container->pfnMOperation(container->context, t, i, kind, keys) != 0;
      Trace(4000, "nsquenlar__setmultipar_bs Operation_%d(%d %d)=%d done", static_cast<int>(kind),
            iTicketType, iTicketId, result);
      // One success is enough, and nothing sets the result back: records answered 0, 1 and 0 give
      // 1.
      if (done) result = 1;
    }
    // Records before the break have been applied by now and are not undone, so a fault from here
    // does not tell the peer that nothing changed.
    if (got != MTICKET_BINSTREAM::eGetTicketEOF) {
      Trace(0, "nsquenlar__setmultipar_bs(), MTICKET_BINSTREAM::eGetTicketEOF != getResult");
      return RefuseRequest(ctx);
    }
    return SOAP_OK;
  });
}

int nsquenlar__s_op_clear(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                          int& result) {
  return Serve(ctx, "nsquenlar__s_op_clear() catch(...)", [&] {
    return SimpleOperation(ctx, cRemoteEndpoint, iTicketType, iTicketId, STICKET_OP_CLEAR, nullptr,
                           "nsquenlar__s_op_clear()", "nsquenlar__s_op_clear()=%d done.",
                           "nsquenlar__s_op_clear(), no connection", result);
  });
}

int nsquenlar__s_op_set_partial(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                SOAP_STRING_ARRAY ssaPartialTable, int& result) {
  return Serve(ctx, "nsquenlar__s_op_set_partial() catch(...)", [&] {
    // The pointer from get() leads into this object's vector, so the object is a local that lives
    // until SimpleOperation has returned.
    KeyTable keys(ssaPartialTable);
    return SimpleOperation(ctx, cRemoteEndpoint, iTicketType, iTicketId, STICKET_OP_SET_PARTIAL,
                           keys.get(), "nsquenlar__s_op_set_partial()",
                           "nsquenlar__s_op_set_partial()=%d done.",
                           "nsquenlar__s_op_set_partial(), no connection", result);
  });
}

int nsquenlar__s_op_del_notif(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                              int hop, int& result) {
  return Serve(ctx, "nsquenlar__s_op_del_notif() catch(...)", [&]() -> int {
    result = hop;
    Trace(4000, "nsquenlar__s_op_del_notif()");
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__s_op_del_notif(), no connection");
    if (!entry) return RefuseRequest(ctx);
    // The container gets the address of a copy and may write a new hop count into it.
    int count = hop;
    // Tests whether a container was asked, not what it answered, so the count is taken over even
    // after an answer of false. With hop 3 and a container that writes 2 the result is 2; without
    // a container it stays 3.
    if (Operate(*entry, iTicketType, iTicketId, STICKET_OP_DEL_NOTIF, &count)) result = count;
    Trace(4000, "nsquenlar__s_op_del_notif(),hop=%d done.", result);
    return SOAP_OK;
  });
}

int nsquenlar__m_op_create_notif(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                 int hop, int& result) {
  return Serve(ctx, "nsquenlar__m_op_create_notif() catch(...)", [&]() -> int {
    result = hop;
    Trace(4000, "nsquenlar__m_op_create_notif()");
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__m_op_create_notif(), no connection");
    if (!entry) return RefuseRequest(ctx);
    int count = hop;
    // The same exchange as in nsquenlar__s_op_del_notif: any answer from the container, true or
    // false, makes its count the result, and only a missing container leaves the received hop.
    if (Operate(*entry, iTicketType, iTicketId, MTICKET_OP_CREATE_NOTIF, &count)) result = count;
    Trace(4000, "nsquenlar__m_op_create_notif(),hop=%d done.", result);
    return SOAP_OK;
  });
}

int nsquenlar__m_op_create(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                           SOAP_STRING_ARRAY ssaPartialTable, int& result) {
  // The request names the id here and the answer is just 0 or 1, unlike
  // nsquenlar__m_op_createnext, which answers an id.
  return Serve(ctx, "nsquenlar__m_op_create() catch(...)", [&] {
    KeyTable keys(ssaPartialTable);
    return SimpleOperation(ctx, cRemoteEndpoint, iTicketType, iTicketId, MTICKET_OP_CREATE,
                           keys.get(), "nsquenlar__m_op_create()",
                           "nsquenlar__m_op_create()=%d done",
                           "nsquenlar__m_op_create(), no connection", result);
  });
}

int nsquenlar__m_op_createnext(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                               int& result) {
  return Serve(ctx, "nsquenlar__m_op_createnext() catch(...)", [&]() -> int {
    // Means that there is no new id. The peer gets it when the connection has no container or the
    // container answers false.
    result = -1;
    Trace(4000, "nsquenlar__m_op_createnext(%d %d)", iTicketType, iTicketId);
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__m_op_create_next(), no connection");
    if (!entry) return RefuseRequest(ctx);
    int32_t newId = -1;
    // Unlike the hop handlers, this one needs a true answer before it uses the written value. A
    // container that writes 17 gives 17 when it answers true, and -1 when it answers false.
    if (Operate(*entry, iTicketType, iTicketId, MTICKET_OP_CREATE_NEXT, &newId).value_or(false))
      result = newId;
    Trace(4000, "nsquenlar__m_op_createnext(%d %d),NewTicketID=%d done", iTicketType, iTicketId,
          result);
    return SOAP_OK;
  });
}

int nsquenlar__m_op_delete(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                           bool bForce, int& result) {
  return Serve(ctx, "nsquenlar__m_op_delete() catch(...)", [&] {
    // The operation takes its flag through a pointer to one byte, 0 or 1. The local outlives the
    // call that reads it.
    uint8_t force = bForce ? 1 : 0;
    return SimpleOperation(ctx, cRemoteEndpoint, iTicketType, iTicketId, MTICKET_OP_DELETE, &force,
                           "nsquenlar__m_op_delete()", "nsquenlar__m_op_delete()=%d done",
                           "nsquenlar__m_op_delete(), no connection", result);
  });
}

int nsquenlar__m_op_create_clear(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                 SOAP_STRING_ARRAY ssaPartialTable, int& result) {
  // Follows the same steps as SimpleOperation but is written out, since its trace lines carry the
  // type and id, and the done text there is given the result alone.
  return Serve(ctx, "nsquenlar__m_op_create_clear() catch(...)", [&]() -> int {
    result = 0;
    Trace(4000, "nsquenlar__m_op_create_clear(%d %d)", iTicketType, iTicketId);
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__m_op_create_clear(), no connection");
    if (!entry) return RefuseRequest(ctx);
    KeyTable keys(ssaPartialTable);
    result =
        Operate(*entry, iTicketType, iTicketId, MTICKET_OP_CREATE_CLEAR, keys.get()).value_or(false)
            ? 1
            : 0;
    Trace(4000, "nsquenlar__m_op_create_clear(%d %d)=%d done", iTicketType, iTicketId, result);
    return SOAP_OK;
  });
}

int nsquenlar__m_op_generic_int(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                int operation, int option, int& result) {
  // An operation that is not allowed, a missing container and an answer of false all reach the
  // peer as result 0 without a fault; only the traces tell them apart. An unknown caller is
  // refused.
  return Serve(ctx, "nsquenlar__m_op_generic_int() catch(...)", [&]() -> int {
    result = 0;
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__m_op_generic_int(), no connection");
    if (!entry) return RefuseRequest(ctx);
    // The container gets the address of this copy. What it may write there is not sent back, as
    // the answer has room for its yes or no only.
    int word = option;
    std::optional<bool> done;
    // The assignment in the second condition tests whether a container was asked, not its answer.
    // A container that answers false therefore passes both branches untraced, and leaves false in
    // done; the two failures traced here leave it empty.
    if (!GenericOperationAllowed(operation)) {
      Trace(0, "nsquenlar__m_op_generic_int(%d %d %d %d) -- illegal op", iTicketType, iTicketId,
            operation, option);
    } else if (!(done = Operate(*entry, iTicketType, iTicketId, static_cast<uint32_t>(operation),
                                &word))) {
      Trace(0, "nsquenlar__m_op_generic_int(%d %d %d %d) -- no container", iTicketType, iTicketId,
            operation, option);
    }
    result = done.value_or(false) ? 1 : 0;
    // A result of 0 is traced at level 0, like the failures above, and a success at 4000 with the
    // routine lines.
    Trace(result ? 4000 : 0, "nsquenlar__m_op_generic_int(%d %d %d %d)=%d done", iTicketType,
          iTicketId, operation, option, result);
    return SOAP_OK;
  });
}

int nsquenlar__lock(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId, int iLockId,
                    int iOwner, bool bLock, xsd__sLockResult& result) {
  return Serve(ctx, "nsquenlar__lock() catch(...)", [&]() -> int {
    result.bSuccess = false;
    result.iOwner = iOwner;
    Trace(4000, "nsquenlar__lock()");
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__lock(), no connection");
    if (!entry) return RefuseRequest(ctx);
    std::shared_ptr<NOTIFICATION_INTERFACE> container = entry->notificationInterface();
    // Refused, where nsquenlar__clientopenclose answers 0: the fault keeps a missing container
    // apart from a lock that the container denied, which is answered with bSuccess false.
    if (!container || !container->pfnMLock) {
      Trace(0, "nsquenlar__lock(), no pfnMLock");
      return RefuseRequest(ctx);
    }
    // Goes in as the requested owner and comes back as whatever the container leaves there. It is
    // copied to the result whether or not the lock succeeded.
    uint32_t owner = static_cast<uint32_t>(iOwner);
    result.bSuccess = container->pfnMLock(container->context, iTicketType, iTicketId, iLockId,
                                          &owner, bLock) != 0;
    result.iOwner = static_cast<int>(owner);
    Trace(4000, "nsquenlar__lock()=%d done.", result.bSuccess ? 1 : 0);
    return SOAP_OK;
  });
}

int nsquenlar__clientopenclose(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                               int iNotificationID, bool bEnable, SOAP_STRING_ARRAY ssaPartialTable,
                               int& result) {
  return Serve(ctx, "nsquenlar__clientopenclose() catch(...)", [&]() -> int {
    result = 0;
    Trace(4000, "nsquenlar__clientopenclose()");
    std::shared_ptr<sConnectEntry> entry =
        CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__clientopenclose(), no connection");
    if (!entry) return RefuseRequest(ctx);
    std::shared_ptr<NOTIFICATION_INTERFACE> container = entry->notificationInterface();
    // Without a container the request is still answered normally, with result 0. The key table is
    // built only when it is needed and lives past the call that reads it.
    if (container && container->pfnMClientOpenClose) {
      KeyTable keys(ssaPartialTable);
      result = container->pfnMClientOpenClose(container->context, iTicketType, iTicketId,
                                              iNotificationID, bEnable, keys.get())
                   ? 1
                   : 0;
    }
    Trace(4000, "nsquenlar__clientopenclose()=%d done", result);
    return SOAP_OK;
  });
}
