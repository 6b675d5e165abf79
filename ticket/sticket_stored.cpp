#include "ticket/sticket_stored.h"

#include <cassert>

#include "ticket/table_call.h"

STICKET_STORED::STICKET_STORED(TICKET_WHOAMI whoAmI)
    : STICKET(std::move(whoAmI)), Interface(MakeInterface()) {
  Interface.pfnSetParameter = TableSetParameter;
  Interface.pfnSetMultiParameter = TableSetMultiParameter;
  Interface.pfnOperation = TableOperation;
  Interface.pfnLock = TableLock;
}

bool STICKET_STORED::Operation(uint32_t code, void* option) {
  assert(MutexHeld());
  if (std::optional<bool> answer = KindOperation(code, option)) return *answer;
  switch (code) {
    case STICKET_OP_DEL_NOTIF:
      if (!option) return false;
      ++*static_cast<uint32_t*>(option);
      return true;
    default:  // STICKET_OP_CLOSE_NOTIF is a client copy's
      return SharedOperation(code, option).value_or(false);
  }
}

template <typename Apply, typename Tell>
TICKET_BOOL STICKET_STORED::Change(void* context, bool write, const char* function,
                                   std::optional<int32_t> detail, Apply&& apply, Tell&& tell) {
  return TableCall<STICKET_STORED>(
      context,
      [&](STICKET_STORED& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        if (write) t.BeforeWrite();
        if (!apply(t)) return false;
        tell(t);
        t.AfterNotification();
        return true;
      },
      [&](STICKET_STORED& t) {
        if (detail)
          t.TraceCatch(function, *detail);
        else
          t.TraceCatch(function);
      });
}

TICKET_BOOL STICKET_STORED::TableSetParameter(void* context, const char* key, TICKET_VTYPE type,
                                              const void* value, uint32_t index) {
  return Change(
      context, true, "SetParameter", std::nullopt,
      [&](STICKET_STORED& t) { return t.Params.SetParameter(key, type, value, index); },
      [&](STICKET_STORED& t) { t.NotifySetParameter(key, type, value, index); });
}

TICKET_BOOL STICKET_STORED::TableSetMultiParameter(void* context, TICKET_MULTIPAR* records) {
  return Change(
      context, true, "SetMultiParameter", std::nullopt,
      [&](STICKET_STORED& t) { return t.Params.SetMultiParameter(records); },
      [&](STICKET_STORED& t) { t.NotifySetMultiParameter(records); });
}

TICKET_BOOL STICKET_STORED::TableOperation(void* context, uint32_t code, void* option) {
  return Change(
      context, false, "Operation", static_cast<int32_t>(code),
      [&](STICKET_STORED& t) { return t.Operation(code, option); },
      [&](STICKET_STORED& t) { t.NotifyOperation(code, option); });
}

TICKET_BOOL STICKET_STORED::TableLock(void* context, int32_t slot, uint32_t* owner,
                                      TICKET_BOOL acquire) {
  return TableCall<STICKET_STORED>(
      context,
      [&](STICKET_STORED& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.Locks.Lock(slot, owner, acquire != 0);
      },
      [&](STICKET_STORED& t) { t.TraceCatch("Lock", slot); });
}
