/*
 * Holds a ticket's values purely in memory, with no file behind them. Hosts call the static table
 * functions, which lock the ticket's mutex, change the store and then notify subscribers before
 * the mutex is released. The values last until they are cleared or the object is deleted.
 */
#include "ticket/sticket_mem.h"

#include <memory>

#include "ticket/table_call.h"

STICKET_INTERFACE* STICKET_MEM::Create(TICKET_WHOAMI whoAmI) {
  // Owned by the table from here on: TICKET_Release or the container frees it.
  return (new STICKET_MEM(std::move(whoAmI)))->GetInterface();
}

STICKET_MEM::STICKET_MEM(TICKET_WHOAMI whoAmI)
    : STICKET(std::move(whoAmI)), Interface(MakeInterface()) {
  // Only the slots that change something or lock are set here; the reading slots stay as
  // MakeInterface made them, since no load has to come first.
  Interface.pfnSetParameter = TableSetParameter;
  Interface.pfnSetMultiParameter = TableSetMultiParameter;
  Interface.pfnOperation = TableOperation;
  Interface.pfnLock = TableLock;
}

// Runs under the mutex taken by TableOperation. A false answer also suppresses the notification.
bool STICKET_MEM::Operation(uint32_t code, void* option) {
  switch (code) {
    // There is nothing to write or reload, so these succeed without touching the values; an unload
    // here must not clear them, as they could not be read back.
    case STICKET_OP_SAVE:
    case STICKET_OP_UNLOAD:
    case STICKET_OP_SET_PARTIAL:  // a memory ticket keeps every key
      return true;
    case STICKET_OP_CLEAR:
      Params.Clear();
      return true;
    case STICKET_OP_DEL_NOTIF:
      if (!option) return false;
      // Adds one to the caller's counter, so a total can run over several tickets.
      ++*static_cast<uint32_t*>(option);
      return true;
    default:  // STICKET_OP_CLOSE_NOTIF is a client copy's
      // An unhandled code yields no value and so answers false.
      return SharedOperation(code, option).value_or(false);
  }
}

namespace {

// The catch line of a table function: "<name>(type, id) catch(...)".
void TraceCatch(STICKET& t, const char* format) {
  t.Trace(0, format, t.WhoAmI().iTicketType, t.WhoAmI().iTicketId);
}

}  // namespace

TICKET_BOOL STICKET_MEM::TableSetParameter(void* context, const char* key, TICKET_VTYPE type,
                                           const void* value, uint32_t index) {
  return TableCall<STICKET_MEM>(
      context,
      [&](STICKET_MEM& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        // A value the store refuses is not announced to subscribers.
        if (!t.Params.SetParameter(key, type, value, index)) return false;
        t.NotifySetParameter(key, type, value, index);
        t.AfterNotification();
        return true;
      },
      [](STICKET_MEM& t) { TraceCatch(t, "STICKET_MEM::SetParameter(%d, %d) catch(...)"); });
}

TICKET_BOOL STICKET_MEM::TableSetMultiParameter(void* context, TICKET_MULTIPAR* records) {
  return TableCall<STICKET_MEM>(
      context,
      [&](STICKET_MEM& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        // The records are announced as one notification after the store has accepted them.
        if (!t.Params.SetMultiParameter(records)) return false;
        t.NotifySetMultiParameter(records);
        t.AfterNotification();
        return true;
      },
      [](STICKET_MEM& t) { TraceCatch(t, "STICKET_MEM::SetMultiParameter(%d, %d) catch(...)"); });
}

TICKET_BOOL STICKET_MEM::TableOperation(void* context, uint32_t code, void* option) {
  return TableCall<STICKET_MEM>(
      context,
      [&](STICKET_MEM& t) {
        // The lock ends with the body, so the catch line below is traced without it.
        port::CriticalSectionLock lock(t.GetMutexInstance());
        if (!t.Operation(code, option)) return false;
        t.NotifyOperation(code, option);
        t.AfterNotification();
        return true;
      },
      [&](STICKET_MEM& t) {
        t.Trace(0, "STICKET_MEM::Operation(%d, %d, %d) catch(...)", t.WhoAmI().iTicketType,
                t.WhoAmI().iTicketId, code);
      });
}

TICKET_BOOL STICKET_MEM::TableLock(void* context, int32_t slot, uint32_t* owner,
                                   TICKET_BOOL acquire) {
  return TableCall<STICKET_MEM>(
      context,
      [&](STICKET_MEM& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        // Any nonzero acquire takes the slot and zero releases it.
        return t.Locks.Lock(slot, owner, acquire != 0);
      },
      [&](STICKET_MEM& t) {
        t.Trace(0, "STICKET_MEM::Lock(%d, %d, %d) catch(...)", t.WhoAmI().iTicketType,
                t.WhoAmI().iTicketId, slot);
      });
}
