// The remote ticket bridge: the TicketIF slots, each of which finds its
// connection and turns the container's request into one ticket call of
// clSOAP (cl_soap_ticket.cpp), and the one table per connection id.
#include "link/client/ticket_bridge.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/no_destructor.h"
#include "common/table_header.h"
#include "link/base/boundary.h"
#include "link/base/converter_pair.h"
#include "link/base/trace.h"
#include "link/client/cl_soap.h"
#include "link/connection/connect_list.h"
#include "ticket/sticket_binstream.h"

namespace {

constexpr uint64_t kStreamReserve = 0x10000;
// "All types", as a type list carries it.
constexpr int32_t kTypeListAll = -3;

// Undoes the cast that MakeTicketIF used to store the id, for the refusal traces only. FindBridge
// looks the entry up with the whole pointer-sized value instead.
int32_t ConnectId(void* context) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(context));
}

// The entry of a TicketIF slot and its SOAP engine; `why` is the text of the
// refusal ("0" for no entry, "invalid" for one not registered) or NULL.
struct Bridge {
  // Shared ownership keeps the entry alive until the slot returns, even if the connection list
  // drops it while the remote call is still running.
  std::shared_ptr<sConnectEntry> entry;
  std::shared_ptr<clSOAP> soap;
  // Starts out as a refusal, so a return before the last step of FindBridge can't be taken for a
  // usable bridge.
  const char* why = "0";
};

// Every slot comes through here before its remote call and tests only `why`. It is NULL only when
// both `entry` and `soap` are set, so past that test a slot may dereference both.
Bridge FindBridge(void* context) {
  Bridge b;
  b.entry = clConnectList::getInstance()->findConnectID(reinterpret_cast<intptr_t>(context));
  if (!b.entry) return b;
  if (!b.entry->bValid) {
    b.why = "invalid";
    return b;
  }
  // The entry doesn't keep its engine alive, so the engine may be gone while the entry is still
  // valid. That case reads "0", the same as a missing entry. A successful lock holds the engine
  // for the length of the call.
  b.soap = b.entry->pOwnerSoap.lock();
  b.why = b.soap ? nullptr : "0";
  return b;
}

NOTIFICATION_INTERFACE MakeTicketIF(int32_t connectId) {
  // Zeroed first, so a slot that isn't assigned below stays NULL.
  NOTIFICATION_INTERFACE table{};
  FillTableHeader(table, NOTIFICATION_INTERFACE_VERSION);
  // Widened through intptr_t so that the id survives the trip through a pointer: FindBridge casts
  // it back to the same value, sign included.
  table.context = reinterpret_cast<void*>(static_cast<intptr_t>(connectId));
  table.bClient = 1;
  table.pfnMSetParameter = clSOAP::TicketIF_setParameter;
  table.pfnMSetMultiParameter = clSOAP::TicketIF_setMultipar;
  table.pfnMOperation = clSOAP::TicketIF_OPERATION;
  table.pfnMLock = clSOAP::TicketIF_Lock;
  table.bRemoteSink = 0;
  table.pfnMClientConnect = clSOAP::TicketIF_clientConnect;
  table.pfnMClientOpenClose = clSOAP::TicketIF_clientOpenClose;
  table.pfnMClientConnect2 = clSOAP::TicketIF_clientConnect2;
  return table;
}

}  // namespace

NOTIFICATION_INTERFACE* TicketIFFor(int32_t connectId) {
  // Never destroyed: library threads may use a table until the process ends.
  static NoDestructor<std::mutex> lock;
  // The map holds pointers, so a table handed out earlier keeps its address when tables for other
  // ids are added.
  static NoDestructor<std::map<int32_t, std::unique_ptr<NOTIFICATION_INTERFACE>>> tables;
  return Boundary(nullptr).Run(nullptr, [&]() -> NOTIFICATION_INTERFACE* {
    std::lock_guard<std::mutex> guard(*lock.get());
    // The look-up inserts an empty slot for a new id. If making the table then throws, the slot
    // stays empty and the next call for that id tries again.
    std::unique_ptr<NOTIFICATION_INTERFACE>& slot = (*tables.get())[connectId];
    if (!slot) slot = std::make_unique<NOTIFICATION_INTERFACE>(MakeTicketIF(connectId));
    return slot.get();
  });
}

// A single value travels as a table of one record, so it gets the same conversion, encoding and
// refusals as TicketIF_setMultipar.
TICKET_BOOL clSOAP::TicketIF_setParameter(void* context, int32_t type, int32_t id, const char* key,
                                          TICKET_VTYPE vtype, const void* value, uint32_t index) {
  return Boundary("clSOAP::TicketIF_setParameter() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    Trace(4000, "clSOAP::TicketIF_setParameter() calls..");
    // The second record, with its NULL key, ends the table: the encoding loop stops there. Both
    // records live on this stack frame, so they are valid only until the call returns.
    TICKET_MULTIPAR records[2] = {{key, vtype, const_cast<void*>(value), index, 0},
                                  {nullptr, 0, nullptr, 0, 0}};
    return TicketIF_setMultipar(context, type, id, records);
  });
}

TICKET_BOOL clSOAP::TicketIF_setMultipar(void* context, int32_t type, int32_t id,
                                         TICKET_MULTIPAR* records) {
  return Boundary("clSOAP::TicketIF_setMultipar() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(4000, "clSOAP::TicketIF_setMultipar(%d %d) pConnect(%d) = %s", type, id,
            ConnectId(context), b.why);
      return 0;
    }
    // A NULL table is refused, whereas a table without any record to send is answered with success
    // further down.
    if (!records) return 0;
    std::string stream;
    {
      const ConverterPair* pair = GetConverterPair();
      if (!pair) return 0;
      ConvertedMultipar converted = PairConvertMultipar(pair, records, 0);
      // A table that was converted only in part is refused as a whole, so the server never gets
      // some of the values while the container believes all were set.
      if (!ConvertedWhole(records, converted.working)) {
        Trace(0, "clSOAP::TicketIF_setMultipar(%d %d) conversion failed", type, id);
        return 0;
      }
      STICKET_BINSTREAM_WRITER writer(kStreamReserve);
      // Put runs before the && in the loop, so the remaining records are still written after a
      // failure, but one failed Put leaves this false for good and nothing is sent.
      bool encoded = true;
      // Up to the first NULL or empty key, as every multi-value call of the
      // store reads a table: a stream never carries an empty key.
      for (TICKET_MULTIPAR* r = converted.working; r && r->key && *r->key; ++r)
        encoded = writer.Put(r->key, r->type, r->value, r->index) && encoded;
      if (!encoded || writer.failed()) {
        Trace(0, "clSOAP::TicketIF_setMultipar(%d %d) value cannot be encoded", type, id);
        return 0;
      }
      // Takes the bytes out of the writer without copying them. The writer and the converted table
      // are then freed at the closing brace, before the remote call, and aren't held while it
      // waits for the server.
      stream.swap(writer.buffer());
    }
    // No record came before the first NULL or empty key: there is nothing to set, which counts as
    // success without a call to the server.
    if (stream.empty()) return 1;
    return b.soap->Ticket_SetMultiparameter(b.entry.get(), type, id, stream.data(), stream.size())
               ? 1
               : 0;
  });
}

// What `option` points to depends on `op`: a key list, a 32-bit number, a single byte or nothing.
// A new case must cast it to the type its callers pass, as nothing here can check it.
TICKET_BOOL clSOAP::TicketIF_OPERATION(void* context, int32_t type, int32_t id, uint32_t op,
                                       void* option) {
  return Boundary("clSOAP::TicketIF_OPERATION() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(4000, "clSOAP::TicketIF_OPERATION(%d %d %d) pConnect(%d) = %s", type, id,
            static_cast<int>(op), ConnectId(context), b.why);
      return 0;
    }
    const int opText = static_cast<int>(op);
    Trace(4000, "clSOAP::TicketIF_OPERATION(%d)", opText);
    clSOAP& s = *b.soap;
    sConnectEntry* e = b.entry.get();
    // Serves the operations that need `option` to point to a number: it traces the missing pointer
    // and gives the false that becomes the result, so no call goes out.
    auto missing = [&] {
      Trace(0, "clSOAP::TicketIF_OPERATION(%d) option=NULL", opText);
      return false;
    };
    // Only a cast, made for every operation but used just by those that take keys. It must not be
    // read before the switch has settled what `option` is.
    const auto* keys = static_cast<const char* const*>(option);
    bool result = false;
    switch (op) {
      case STICKET_OP_CLEAR:
        result = s.Ticket_SOP_Clear(e, type, id);
        break;
      case STICKET_OP_SET_PARTIAL:
        result = s.Ticket_SOP_SetPartial(e, type, id, keys);
        break;
      case STICKET_OP_DEL_NOTIF:
        result =
            option ? s.Ticket_SOP_DelNotif(e, type, id, static_cast<uint32_t*>(option)) : missing();
        break;
      case MTICKET_OP_CREATE:
        result = s.Ticket_MOP_Create(e, type, id, keys);
        break;
      case MTICKET_OP_CREATE_NEXT:
        // `id` isn't passed on here; the number behind `option` goes to the call in its place.
        result =
            option ? s.Ticket_MOP_CreateNext(e, type, static_cast<int32_t*>(option)) : missing();
        break;
      case MTICKET_OP_CREATE_CLEAR:
        result = s.Ticket_MOP_CreateClear(e, type, id, keys);
        break;
      case MTICKET_OP_DELETE:
        // `option` may be NULL here, which means false. Otherwise just one byte is read, and any
        // value but 0 means true.
        result =
            s.Ticket_MOP_Delete(e, type, id, option && *static_cast<const uint8_t*>(option) != 0);
        break;
      case MTICKET_OP_CREATE_NOTIF:
        result = option ? s.Ticket_MOP_CreateNotif(e, type, id, static_cast<uint32_t*>(option))
                        : missing();
        break;
      case MTICKET_OP_COLLECT_GARBAGE:
        // The number is read unsigned and passed on signed, so 0xFFFFFFFF goes out as -1. Without
        // `option` the result keeps its initial false.
        if (option) {
          result =
              s.Ticket_MOP_GenericInt(e, type, id, MTICKET_OP_COLLECT_GARBAGE,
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
  });
}

TICKET_BOOL clSOAP::TicketIF_Lock(void* context, int32_t type, int32_t id, int32_t slot,
                                  uint32_t* owner, TICKET_BOOL acquire) {
  return Boundary("clSOAP::TicketIF_Lock() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(0, "clSOAP::TicketIF_Lock(%d %d, %d) pConnect(%d) = %s", type, id, slot,
            ConnectId(context), b.why);
      return 0;
    }
    // Checked only after the connection, so a call that lacks both is traced as a connection
    // refusal.
    if (!owner) {
      Trace(0, "clSOAP::TicketIF_Lock !owner");
      return 0;
    }
    Trace(4000, "clSOAP::TicketIF_Lock()");
    return b.soap->Ticket_Lock(b.entry.get(), type, id, slot, owner, acquire != 0) ? 1 : 0;
  });
}

// Turns the flag into a type list and leaves the rest, refusals included, to
// TicketIF_clientConnect2. A flag of 0 passes NULL as the list, so only `keys` then says what is
// wanted.
TICKET_BOOL clSOAP::TicketIF_clientConnect(void* context, int32_t* notificationId,
                                           NOTIFICATION_INTERFACE* sink, TICKET_BOOL allTypes,
                                           const char* const* keys) {
  // Static, so the list stays valid after this function has returned.
  static const int32_t kAllTypes[] = {kTypeListAll, -1};
  return TicketIF_clientConnect2(context, notificationId, sink, allTypes ? kAllTypes : nullptr,
                                 keys);
}

TICKET_BOOL clSOAP::TicketIF_clientConnect2(void* context, int32_t* notificationId,
                                            NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                            const char* const* keys) {
  return Boundary("clSOAP::TicketIF_clientConnect2() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(0, "clSOAP::TicketIF_clientConnect2 pConnect(%d) = %s", ConnectId(context), b.why);
      return 0;
    }
    Trace(4000, "clSOAP::TicketIF_clientConnect2()");
    // Only whether there is a sink goes into the call, not its address.
    return b.soap->Ticket_ClientConnect2(b.entry.get(), types, keys, notificationId,
                                         sink != nullptr)
               ? 1
               : 0;
  });
}

TICKET_BOOL clSOAP::TicketIF_clientOpenClose(void* context, int32_t type, int32_t id,
                                             int32_t notificationId, TICKET_BOOL open,
                                             const char* const* keys) {
  return Boundary("clSOAP::TicketIF_clientOpenClose() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    Bridge b = FindBridge(context);
    if (b.why) {
      Trace(0, "clSOAP::TicketIF_clientOpenClose(%d %d) pConnect(%d) = %s", type, id,
            ConnectId(context), b.why);
      return 0;
    }
    Trace(4000, "clSOAP::TicketIF_clientOpenClose()");
    // TICKET_BOOL is a number, so any value but 0 opens and 0 closes.
    return b.soap->Ticket_ClientOpenClose(b.entry.get(), type, id, notificationId, open != 0, keys)
               ? 1
               : 0;
  });
}
