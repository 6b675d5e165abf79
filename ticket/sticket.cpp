#include "ticket/sticket.h"

#include <cassert>
#include <stdexcept>
#include <vector>

#include "common/table_header.h"
#include "ticket/table_call.h"
#include "ticket/ticket_factory.h"
#include "ticket/ticket_param_collector.h"

namespace {

// Delivered texts are never NULL: a NULL string value goes out as "".
const void* DeliveredValue(TICKET_VTYPE type, const void* value) {
  return type == TICKET_VT_STRING && !value ? "" : value;
}

}  // namespace

STICKET::STICKET(TICKET_WHOAMI whoAmI) : WhoAmI_(std::move(whoAmI)) {
  if (!WhoAmI_.pContainer && !WhoAmI_.pMutex)
    WhoAmI_.pMutex = std::make_shared<port::CriticalSection>();
}

port::CriticalSection& STICKET::GetMutexInstance() {
  if (!WhoAmI_.pMutex) throw std::logic_error("STICKET without mutex");
  return *WhoAmI_.pMutex;
}

STICKET_INTERFACE STICKET::MakeInterface() {
  STICKET_INTERFACE table{};
  FillTableHeader(table, STICKET_INTERFACE_VERSION);
  table.context = static_cast<TICKET_OBJECT*>(this);
  table.pfnGetParameter = TableGetParameter;
  table.pfnGetMultiParameter = TableGetMultiParameter;
  table.pfnWalkParameter = TableWalkParameter;
  table.pfnMergeTicket = TableMergeTicket;
  table.pfnEnDisNotification = TableEnDisNotification;
  table.pfnQueueAfterNotification = TableQueueAfterNotification;
  return table;
}

void STICKET::Trace(uint32_t level, const char* format, ...) {
  if (!WhoAmI_.pContainer) return;
  va_list args;
  va_start(args, format);
  WhoAmI_.pContainer->TraceV(level, format, args);
  va_end(args);
}

void STICKET::TraceCatch(const char* function) {
  Trace(0, "%s::%s(%d, %d) catch(...)", KindName(), function, WhoAmI_.iTicketType,
        WhoAmI_.iTicketId);
}

void STICKET::TraceCatch(const char* function, int32_t detail) {
  Trace(0, "%s::%s(%d, %d, %d) catch(...)", KindName(), function, WhoAmI_.iTicketType,
        WhoAmI_.iTicketId, detail);
}

TICKET_NOTIFICATION_REF STICKET::FindSink(int32_t notificationId) {
  return WhoAmI_.pContainer ? WhoAmI_.pContainer->FindActiveNotification(notificationId) : nullptr;
}

std::optional<bool> STICKET::SharedOperation(uint32_t code, void* option) {
  assert(MutexHeld());
  switch (code) {
    case STICKET_OP_GET_COUNT:
    case STICKET_OP_GET_LOADED_COUNT:
      if (!option) return false;
      *static_cast<uint32_t*>(option) = static_cast<uint32_t>(Params.CountValues());
      return true;
    case STICKET_OP_RESEND_NOTIF:
      return option && SyncNotification(*static_cast<int32_t*>(option));
    case STICKET_OP_GET_FOLDER_VARIABLES:
      if (!option) return false;
      *static_cast<clFOLDER_VARIABLES**>(option) = WhoAmI_.pFolderVariables;
      return true;
    case STICKET_OP_GET_IDENTITY: {
      if (!option) return false;
      auto* identity = static_cast<TICKET_IDENTITY*>(option);
      identity->pContainerInterface =
          WhoAmI_.pContainer ? WhoAmI_.pContainer->GetInterface() : nullptr;
      identity->iTicketType = WhoAmI_.iTicketType;
      identity->iTicketId = WhoAmI_.iTicketId;
      return true;
    }
    case STICKET_OP_GET_FACTORY:
      if (!option) return false;
      *static_cast<const STICKET_FACTORY**>(option) = SticketFactory();
      return true;
    default:
      return std::nullopt;
  }
}

// ---- subscriptions ----

bool STICKET::DoEnDisNotification(int32_t notificationId, bool enable, const char* const* keys) {
  assert(MutexHeld());
  if (notificationId == NOTIFICATION_ALL) {
    if (enable) return false;
    Subscriptions.clear();
    Sinks.clear();
    return true;
  }
  if (notificationId < 0 || !WhoAmI_.pContainer) return false;
  if (enable && FindSink(notificationId)) {
    auto [it, added] = Subscriptions.try_emplace(notificationId);
    // A new filter starts empty (all keys); NULL keys clear an old one.
    if (added) {
      if (keys) it->second.Apply(keys);
    } else {
      it->second.Apply(keys);
    }
    return SyncNotification(notificationId);
  }
  Subscriptions.erase(notificationId);
  Sinks.erase(notificationId);
  return true;
}

bool STICKET::SyncNotification(int32_t notificationId) {
  auto subscription = Subscriptions.find(notificationId);
  if (subscription == Subscriptions.end()) return false;
  STICKET_INTERFACE* self = GetInterface();
  // Copies of the values: the sink may change this ticket while it is told.
  TICKET_PARAM_COLLECTOR values = TICKET_PARAM_COLLECTOR::FromFilteredTicket(
      self->pfnWalkParameter, self->context, &subscription->second, true);
  TICKET_PARTIAL_LIST keys = subscription->second.GetList();
  TICKET_NOTIFICATION_REF sink = FindSink(notificationId);
  if (!sink || !sink->Sink.pfnMOperation) return false;
  if (!sink->Sink.pfnMOperation(sink->Sink.context, WhoAmI_.iTicketType, WhoAmI_.iTicketId,
                                MTICKET_OP_CREATE_CLEAR, const_cast<char**>(keys.partialTable())))
    return false;
  if (values.count() == 0) return true;
  sink = FindSink(notificationId);
  if (!sink || !sink->Sink.pfnMSetMultiParameter) return false;
  return sink->Sink.pfnMSetMultiParameter(sink->Sink.context, WhoAmI_.iTicketType,
                                          WhoAmI_.iTicketId, values.GetTable(false)) != 0;
}

// ---- delivery ----

TICKET_NOTIFICATION_REF STICKET::TakeSink(int32_t notificationId, uint64_t* epoch) {
  // Read before the look-up: a record replaced after this reading is
  // dropped by the next delivery, never kept as current.
  *epoch = WhoAmI_.pContainer ? WhoAmI_.pContainer->NotificationEpoch() : 0;
  if (*epoch != SinksEpoch) {
    Sinks.clear();
    SinksEpoch = *epoch;
  }
  auto it = Sinks.find(notificationId);
  // An empty slot: an outer delivery on this thread has the record out.
  if (it != Sinks.end() && it->second) return std::move(it->second);
  return FindSink(notificationId);
}

void STICKET::KeepSink(int32_t notificationId, TICKET_NOTIFICATION_REF sink, uint64_t epoch) {
  // The sink may have unsubscribed meanwhile.
  if (!Subscriptions.count(notificationId)) {
    Sinks.erase(notificationId);
    return;
  }
  // A nested delivery found the epoch changed: the record may be stale.
  if (epoch != SinksEpoch) return;
  TICKET_NOTIFICATION_REF& slot = Sinks[notificationId];
  if (!slot) slot = std::move(sink);
}

template <typename Call, typename OnCatch>
void STICKET::Deliver(int32_t notificationId, Call&& call, OnCatch&& onCatch) {
  uint64_t epoch;
  TICKET_NOTIFICATION_REF sink = TakeSink(notificationId, &epoch);
  if (!sink) {
    Subscriptions.erase(notificationId);
    Sinks.erase(notificationId);
    return;
  }
  try {
    call(sink->Sink);
  } catch (...) {
    onCatch();
    Subscriptions.erase(notificationId);
  }
  KeepSink(notificationId, std::move(sink), epoch);
}

namespace {

// The subscription ids of a moment: sinks may subscribe and unsubscribe
// while they are told, so delivery walks a copy.
std::vector<int32_t> SubscriptionIds(const std::map<int32_t, TICKET_PARTIAL>& subscriptions) {
  std::vector<int32_t> ids;
  ids.reserve(subscriptions.size());
  for (const auto& entry : subscriptions) ids.push_back(entry.first);
  return ids;
}

}  // namespace

void STICKET::NotifySetParameter(const char* key, TICKET_VTYPE type, const void* value,
                                 uint32_t index) {
  if (Subscriptions.empty()) return;
  const void* delivered = DeliveredValue(type, value);
  for (int32_t id : SubscriptionIds(Subscriptions)) {
    auto it = Subscriptions.find(id);
    if (it == Subscriptions.end() || !it->second.IsAllowedOrEmpty(key)) continue;
    Deliver(
        id,
        [&](const NOTIFICATION_INTERFACE& sink) {
          if (sink.pfnMSetParameter)
            sink.pfnMSetParameter(sink.context, WhoAmI_.iTicketType, WhoAmI_.iTicketId, key, type,
                                  delivered, index);
        },
        [&] {
          Trace(0, "STICKET::NotifySetParameter(%d, %d, %d) catch(...)", WhoAmI_.iTicketType,
                WhoAmI_.iTicketId, id);
        });
  }
}

void STICKET::NotifySetMultiParameter(const TICKET_MULTIPAR* records) {
  if (Subscriptions.empty() || !records || !records[0].key) return;
  // The records the store applied; it stops at the first NULL or "" key, so
  // nothing after that can have changed.
  std::vector<TICKET_MULTIPAR> changed;
  const TICKET_MULTIPAR* r = records;
  for (; r->key && r->key[0]; ++r) {
    if (!r->result) continue;
    TICKET_MULTIPAR copy = *r;
    copy.result = 0;
    copy.value = const_cast<void*>(DeliveredValue(copy.type, copy.value));
    changed.push_back(copy);
  }
  if (changed.empty()) return;
  TICKET_MULTIPAR terminator{};
  const size_t count = changed.size();
  changed.push_back(terminator);

  std::vector<TICKET_MULTIPAR> filtered;
  for (int32_t id : SubscriptionIds(Subscriptions)) {
    auto it = Subscriptions.find(id);
    if (it == Subscriptions.end()) continue;
    std::vector<TICKET_MULTIPAR>* out = &changed;
    if (!it->second.IsEmpty()) {
      filtered.clear();
      const char* last_key = nullptr;
      bool allowed = false;
      for (size_t i = 0; i < count; ++i) {
        // Consecutive records of one key (a list) share one decision.
        if (changed[i].key != last_key) {
          last_key = changed[i].key;
          allowed = it->second.IsAllowed(last_key);
        }
        if (allowed) filtered.push_back(changed[i]);
      }
      if (filtered.empty()) continue;
      filtered.push_back(terminator);
      out = &filtered;
    }
    // Each subscriber gets a fresh copy: a sink may write result bytes.
    std::vector<TICKET_MULTIPAR> call_records = *out;
    Deliver(
        id,
        [&](const NOTIFICATION_INTERFACE& sink) {
          if (sink.pfnMSetMultiParameter)
            sink.pfnMSetMultiParameter(sink.context, WhoAmI_.iTicketType, WhoAmI_.iTicketId,
                                       call_records.data());
        },
        [&] {
          Trace(0, "STICKET::NotifySetMultiParameter(%d, %d, %d) catch(...)", WhoAmI_.iTicketType,
                WhoAmI_.iTicketId, id);
        });
  }
}

void STICKET::NotifyOperation(uint32_t code, void* option) {
  if (code != STICKET_OP_CLEAR && code != STICKET_OP_DEL_NOTIF && code != STICKET_OP_CLOSE_NOTIF)
    return;
  for (int32_t id : SubscriptionIds(Subscriptions)) {
    if (!Subscriptions.count(id)) continue;
    Deliver(
        id,
        [&](const NOTIFICATION_INTERFACE& sink) {
          if (sink.pfnMOperation)
            sink.pfnMOperation(sink.context, WhoAmI_.iTicketType, WhoAmI_.iTicketId, code, option);
        },
        [&] {
          Trace(0, "STICKET::NotifyOperation(%d, %d, %d, %d) catch(...)", WhoAmI_.iTicketType,
                WhoAmI_.iTicketId, code, id);
        });
  }
}

void STICKET::AfterNotification() {
  while (!AfterQueue.empty()) {
    AfterEntry entry = AfterQueue.front();
    AfterQueue.pop_front();
    try {
      entry.fn(entry.argument);
    } catch (...) {
      Trace(0, "STICKET::AfterNotification(%d, %d) catch(...)", WhoAmI_.iTicketType,
            WhoAmI_.iTicketId);
    }
  }
}

// ---- shared table functions ----

bool STICKET::MergeTicket(STICKET_INTERFACE* source, const char* const* keys, bool clearFirst) {
  if (!source || !source->pfnWalkParameter) return false;
  // The values are copied before this ticket changes: the source may be
  // this very ticket, and a clear would take its values away.
  TICKET_PARAM_COLLECTOR values =
      TICKET_PARAM_COLLECTOR::FromTicket(source->pfnWalkParameter, source->context, keys, true);
  STICKET_INTERFACE* self = GetInterface();
  if (clearFirst && !self->pfnOperation(self->context, STICKET_OP_CLEAR, nullptr)) return false;
  return self->pfnSetMultiParameter(self->context, values.GetTable(false)) != 0;
}

TICKET_BOOL STICKET::TableGetParameter(void* context, const char* key, TICKET_VTYPE type, void* out,
                                       uint32_t index) {
  return TableCall<STICKET>(
      context,
      [&](STICKET& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.Params.GetParameter(key, type, out, index);
      },
      [](STICKET& t) { t.TraceCatch("GetParameter"); });
}

TICKET_BOOL STICKET::TableGetMultiParameter(void* context, TICKET_MULTIPAR* records) {
  return TableCall<STICKET>(
      context,
      [&](STICKET& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.Params.GetMultiParameter(records);
      },
      [](STICKET& t) { t.TraceCatch("GetMultiParameter"); });
}

TICKET_BOOL STICKET::TableWalkParameter(void* context, TICKET_WALK_CALLBACK callback,
                                        void* callbackContext, const char* prefix, int32_t level) {
  return TableCall<STICKET>(
      context,
      [&](STICKET& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.Params.WalkParameter(callback, callbackContext, prefix, level);
      },
      [](STICKET& t) { t.TraceCatch("WalkParameter"); });
}

TICKET_BOOL STICKET::TableMergeTicket(void* context, STICKET_INTERFACE* source,
                                      const char* const* keys, TICKET_BOOL clearFirst) {
  return TableCall<STICKET>(
      context, [&](STICKET& t) { return t.MergeTicket(source, keys, clearFirst != 0); },
      [](STICKET& t) {
        t.Trace(0, "STICKET::MergeTicket(%d, %d) catch(...)", t.WhoAmI_.iTicketType,
                t.WhoAmI_.iTicketId);
      });
}

TICKET_BOOL STICKET::TableEnDisNotification(void* context, int32_t notificationId,
                                            TICKET_BOOL enable, const char* const* keys) {
  return TableCall<STICKET>(
      context,
      [&](STICKET& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.DoEnDisNotification(notificationId, enable != 0, keys);
      },
      [&](STICKET& t) {
        t.Trace(0, "STICKET::EnDisNotification(%d, %d, %d, %s) catch(...)", t.WhoAmI_.iTicketType,
                t.WhoAmI_.iTicketId, notificationId, enable ? "en" : "ds");
      });
}

TICKET_BOOL STICKET::TableQueueAfterNotification(void* context, TICKET_AFTER_NOTIFICATION_FN fn,
                                                 void* argument) {
  return TableCall<STICKET>(
      context,
      [&](STICKET& t) {
        if (!fn) return false;
        port::CriticalSectionLock lock(t.GetMutexInstance());
        t.AfterQueue.push_back({fn, argument});
        return true;
      },
      [](STICKET& t) {
        t.Trace(0, "STICKET::QueueAfterNotification(%d, %d) catch(...)", t.WhoAmI_.iTicketType,
                t.WhoAmI_.iTicketId);
      });
}
