/*
 * Keeps tickets in one ordered map per type and passes calls from a C function table on to them. A
 * table function goes through TableCall to a method, which looks up the entry under the type's
 * lock and works on the ticket under the ticket's own mutex. Subscribers are records in a separate
 * map under NotificationLock; DoSetNotification and SubscribeNewTicket tie them to existing and
 * new tickets. A ticket's mutex comes before a type lock or NotificationLock, so the code copies
 * what it needs under those, leaves them, and only then enters a mutex or calls a subscriber.
 */
#include "ticket/mticket.h"

#include <cassert>
#include <cstring>
#include <stdexcept>

#include "common/table_header.h"
#include "ticket/sticket.h"
#include "ticket/table_call.h"
#include "ticket/ticket_factory.h"
#include "ticket/ticket_param_collector.h"

namespace {

// Every slot of a sink answers true until the subscriber's table is copied
// over it.
TICKET_BOOL NoSetParameter(void*, int32_t, int32_t, const char*, TICKET_VTYPE, const void*,
                           uint32_t) {
  return 1;
}
TICKET_BOOL NoSetMultiParameter(void*, int32_t, int32_t, TICKET_MULTIPAR*) { return 1; }
TICKET_BOOL NoOperation(void*, int32_t, int32_t, uint32_t, void*) { return 1; }
TICKET_BOOL NoLock(void*, int32_t, int32_t, int32_t, uint32_t*, TICKET_BOOL) { return 1; }
TICKET_BOOL NoClientConnect(void*, int32_t*, NOTIFICATION_INTERFACE*, TICKET_BOOL,
                            const char* const*) {
  return 1;
}
TICKET_BOOL NoClientOpenClose(void*, int32_t, int32_t, int32_t, TICKET_BOOL, const char* const*) {
  return 1;
}
TICKET_BOOL NoClientConnect2(void*, int32_t*, NOTIFICATION_INTERFACE*, TICKET_TYPE_LIST,
                             const char* const*) {
  return 1;
}

const NOTIFICATION_INTERFACE& SinkTemplate() {
  // Built once, on the first call, and only read afterwards. Fields not set here stay zero or
  // NULL.
  static const NOTIFICATION_INTERFACE sink = [] {
    NOTIFICATION_INTERFACE t{};
    FillTableHeader(t, NOTIFICATION_INTERFACE_VERSION);
    t.pfnMSetParameter = NoSetParameter;
    t.pfnMSetMultiParameter = NoSetMultiParameter;
    t.pfnMOperation = NoOperation;
    t.pfnMLock = NoLock;
    t.pfnMClientConnect = NoClientConnect;
    t.pfnMClientOpenClose = NoClientOpenClose;
    t.pfnMClientConnect2 = NoClientConnect2;
    return t;
  }();
  return sink;
}

// The template with the subscriber's table copied over it, as far as the
// subscriber says its table reaches.
NOTIFICATION_INTERFACE CopySink(const NOTIFICATION_INTERFACE* sink) {
  NOTIFICATION_INTERFACE copy = SinkTemplate();
  // A subscriber with a shorter table keeps the stubs in the slots it does not reach, and a longer
  // table is cut off. A slot within cbSize that is NULL does replace its stub, which is why
  // NotifyOperation still tests pfnMOperation.
  const uint64_t size = sink->cbSize < sizeof copy ? sink->cbSize : sizeof copy;
  std::memcpy(&copy, sink, size);
  return copy;
}

// Turns a type list into one flag per type. The list {5, 7, -1} sets the flags of 5 and 7 only;
// {TICKET_ALL, 3, -1} sets all flags except that of 3. A NULL list leaves every flag clear.
void ApplyTypeList(std::array<uint8_t, TICKET_MAX_TYPES>& flags, TICKET_TYPE_LIST types) {
  flags.fill(0);
  if (!types) return;
  const int32_t* p = types;
  uint8_t set = 1;
  if (*p == TICKET_ALL) {
    flags.fill(1);
    set = 0;
    ++p;
  }
  // The first value that is no valid type ends the list, so a list must carry such an end mark.
  // The same test keeps the index inside flags.
  for (; TICKET_ValidType(*p); ++p) flags[*p] = set;
}

const int32_t kAllTypes[] = {TICKET_ALL, -1};

}  // namespace

// ---- entries ----

void TICKET_ENTRY::Adopt(STICKET_INTERFACE* ticket, STICKET_SERVER_INTERFACE* server) {
  pTicket = ticket;
  pServer = server;
  // Takes ownership of the ticket; the context of its table must therefore point to its
  // TICKET_OBJECT. Adopting a ticket that an entry already owns would give it two independent
  // owners and delete it too early.
  owner.reset(ticket ? static_cast<TICKET_OBJECT*>(ticket->context) : nullptr);
}

// ---- construction ----

MTICKET::MTICKET()
    : MutexMaps([this](uint32_t level, int32_t type, int32_t id) {
        Trace(level, "TICKET_MUTEX_MAPS deleting Maps[%d, %d]", type, id);
      }) {}

MTICKET::~MTICKET() {
  {
    // DeactivateNotification asserts that this lock is held. It is left again before the tickets
    // go, because their release may run code that looks up subscribers.
    port::CriticalSectionLock lock(NotificationLock);
    DeactivateNotification(NOTIFICATION_ALL);
  }
  ReleaseAllTickets();
  // Goes after the tickets, since NewTicketIdentity gives them a plain pointer to the folder
  // variables.
  pFolderVariables.reset();
}

void MTICKET::ReleaseAllTickets() {
  for (int32_t type = 0; type < TICKET_MAX_TYPES; ++type) {
    std::map<int32_t, TICKET_ENTRY> gone;
    {
      port::SharedSectionLock lock(TypeLock[type]);
      gone.swap(Tickets[type]);
    }
    // Tickets are released outside the type lock: a file ticket saves now.
  }
}

void MTICKET::FillCoreSlots(MTICKET_INTERFACE& table) {
  FillTableHeader(table, MTICKET_INTERFACE_VERSION);
  // The cast matters: a void pointer must be turned back into the same type it was made from, and
  // the tickets' contexts are read as TICKET_OBJECT pointers too.
  table.context = static_cast<TICKET_OBJECT*>(this);
  table.pfnGetParameter = TableGetParameter;
  table.pfnGetMultiParameter = TableGetMultiParameter;
  table.pfnWalkParameter = TableWalkParameter;
  table.pfnWalkTickets = TableWalkTickets;
  table.pfnSetParameter = TableSetParameter;
  table.pfnSetMultiParameter = TableSetMultiParameter;
  table.pfnMergeTicket = TableMergeTicket;
  table.pfnOperation = TableOperation;
  table.pfnLock = TableLock;
  table.pfnSetNotificationAll = TableSetNotificationAll;
  table.pfnEnDisNotification = TableEnDisNotification;
  table.pfnCreateTicket = TableCreateTicket;
  table.pfnCreateNextTicket = TableCreateNextTicket;
  table.pfnSetNotification = TableSetNotification;
  table.pfnQueueAfterNotification = TableQueueAfterNotification;
  table.pfnEnableDefaultNotification = TableEnableDefaultNotification;
}

// Fills only the connection slots; the data slots are left to the caller. pfnMClientConnect ends
// in DoSetNotification with clientConnect false, and only pfnMClientConnect2 passes true, which
// adds the system ticket with all its keys.
void MTICKET::FillCoreServerSlots(NOTIFICATION_INTERFACE& table) {
  FillTableHeader(table, NOTIFICATION_INTERFACE_VERSION);
  table.context = static_cast<TICKET_OBJECT*>(this);
  table.pfnMClientConnect = TableSetNotificationAll;
  table.pfnMClientOpenClose = TableEnDisNotification;
  table.pfnMClientConnect2 = TableClientConnect;
}

// ---- trace ----

void MTICKET::SetTrace(const MTICKET_TRACE* trace) {
  std::lock_guard<std::mutex> guard(trace_lock_);
  // A NULL trace leaves a record without a function, and TraceV then returns early.
  TraceRecord = trace ? *trace : MTICKET_TRACE{};
}

void MTICKET::TraceV(uint32_t level, const char* format, va_list args) {
  MTICKET_TRACE record;
  {
    std::lock_guard<std::mutex> guard(trace_lock_);
    // The record is copied so that the callback runs without trace_lock_. A callback that traced
    // or called SetTrace itself would otherwise block on this non-recursive mutex.
    record = TraceRecord;
  }
  if (!record.pfnTrace) return;
  try {
    va_list copy;
    // The callback gets its own copy, because reading a va_list uses it up and args still belongs
    // to the caller.
    va_copy(copy, args);
    record.pfnTrace(record.context, level, format, copy);
    va_end(copy);
  } catch (...) {
  }
}

void MTICKET::Trace(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TraceV(level, format, args);
  va_end(args);
}

// ---- tickets ----

TICKET_MUTEX MTICKET::GetMutexInstance(int32_t type, int32_t id) {
  return MutexMaps.GetMutexInstance(type, id);
}

// The pointer outlives the lock taken here. Inserting other ids does not move a map node, but
// erasing this id destroys it, so the caller must make sure that the entry stays while it uses the
// pointer.
TICKET_ENTRY* MTICKET::FindEntry(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id)) return nullptr;
  port::SharedSectionReadLock lock(TypeLock[type]);
  auto it = Tickets[type].find(id);
  return it == Tickets[type].end() ? nullptr : &it->second;
}

STICKET_INTERFACE* MTICKET::GetTicket(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id)) return nullptr;
  // Read under the type lock: without the ticket's mutex the entry may be
  // erased at any moment.
  port::SharedSectionReadLock lock(TypeLock[type]);
  auto it = Tickets[type].find(id);
  return it == Tickets[type].end() ? nullptr : it->second.pTicket;
}

TICKET_REF MTICKET::GetTicketRef(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id)) return {};
  port::SharedSectionReadLock lock(TypeLock[type]);
  auto it = Tickets[type].find(id);
  return it == Tickets[type].end() ? TICKET_REF{} : it->second.Ref();
}

// Throws on an invalid type or id, unlike the look-ups above, which answer with nothing. A new
// entry has no ticket until AdoptTicket gives it one.
TICKET_ENTRY* MTICKET::GetOrInsertEntry(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id))
    throw std::invalid_argument("MTICKET::GetOrInsertEntry !TICKET_Valid");
  port::SharedSectionLock lock(TypeLock[type]);
  TICKET_ENTRY& entry = Tickets[type][id];
  // Keeps the counter above ids chosen by callers: after an insert of id 9 the next automatic id
  // is at least 10. In id mode the counter is not consulted, so it is left alone.
  if (!bIdMode.load() && iIdCounter[type] <= id) iIdCounter[type] = id + 1;
  return &entry;
}

// Picks a free id without reserving it, so the caller must hold the type's lock exclusively until
// it has inserted the entry. Returns -1 when every id is taken.
int32_t MTICKET::NextId(int32_t type) {
  assert(TypeLock[type].HeldByThisThread());
  auto& map = Tickets[type];
  if (!bIdWrapped[type]) {
    // Id mode continues after the highest id present, the other mode after the highest id the
    // counter has seen. If ids 0 to 7 were given out and 5 to 7 erased, id mode gives 5 and the
    // counter gives 8.
    const int64_t candidate =
        bIdMode.load() ? (map.empty() ? 0 : int64_t{map.rbegin()->first} + 1) : iIdCounter[type];
    if (candidate <= TICKET_MAX_ID) return static_cast<int32_t>(candidate);
    bIdWrapped[type] = 1;
  }
  // Once the range was used up, the lowest gap is taken. The map is sorted, so the first key that
  // differs from its expected position marks it: keys 0, 1, 3 give 2.
  int32_t expected = 0;
  for (const auto& entry : map) {
    if (entry.first != expected) return expected;
    ++expected;
  }
  return expected <= TICKET_MAX_ID ? expected : -1;
}

// Reserves an id and returns with that ticket's mutex held in the holder, so that the caller can
// create the ticket before others get in. Returns -1 for an invalid type, a NULL holder or when no
// id is free.
int32_t MTICKET::InsertNextEntry(int32_t type, TICKET_LOCK_HOLDER* holder) {
  if (!TICKET_ValidType(type) || !holder) return -1;
  for (;;) {
    int32_t id;
    {
      // The reservation and the counter move together, so that concurrent
      // callers never get one id twice.
      port::SharedSectionLock lock(TypeLock[type]);
      id = NextId(type);
      if (id < 0) return -1;
      // The empty entry is the reservation: NextId sees its key as taken although there is no
      // ticket yet.
      Tickets[type][id];
      if (iIdCounter[type] <= id) iIdCounter[type] = id + 1;
    }
    // The mutex is entered after the type lock is left (mutex before type
    // lock), then the reservation is checked again.
    holder->mutex = GetMutexInstance(type, id);
    holder->lock = std::unique_lock<port::CriticalSection>(*holder->mutex);
    {
      port::SharedSectionReadLock lock(TypeLock[type]);
      auto it = Tickets[type].find(id);
      // Between the two locks another thread may have erased the reservation or put a ticket
      // there. Either way the id is no longer ours, and the loop tries the next one.
      if (it != Tickets[type].end() && !it->second.pTicket) return id;
    }
    // The lock must be released before the mutex reference is dropped, because it still points to
    // that mutex.
    holder->lock = {};
    holder->mutex.reset();
  }
}

void MTICKET::EraseEntry(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id)) return;
  std::shared_ptr<TICKET_OBJECT> gone;
  {
    port::SharedSectionLock lock(TypeLock[type]);
    auto it = Tickets[type].find(id);
    if (it == Tickets[type].end()) return;
    // Moving the owner out keeps the ticket alive while its entry is erased, so its destructor
    // does not run under the type lock.
    gone = std::move(it->second.owner);
    Tickets[type].erase(it);
  }
  // The ticket goes here, outside the type lock (or later, with the last
  // caller that still holds a share in it).
}

// Creates the entry when there is none. The type is used as an index unchecked, so callers must
// have validated it.
void MTICKET::AdoptTicket(int32_t type, int32_t id, STICKET_INTERFACE* ticket,
                          STICKET_SERVER_INTERFACE* server) {
  port::SharedSectionLock lock(TypeLock[type]);
  Tickets[type][id].Adopt(ticket, server);
}

// Only an entry with a ticket can be opened; a bare reservation answers false. At kMaxOpenCount
// the count stays put and the call still succeeds.
bool MTICKET::RaiseOpenCount(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id)) return false;
  port::SharedSectionLock lock(TypeLock[type]);
  auto it = Tickets[type].find(id);
  if (it == Tickets[type].end() || !it->second.pTicket) return false;
  if (it->second.iOpenCount < TICKET_ENTRY::kMaxOpenCount) ++it->second.iOpenCount;
  return true;
}

// Returns the count that remains, or -1 when there is no entry, so that 0 means the last user has
// gone. A count of 0 is not lowered further, and force drops it to 0 at once.
int64_t MTICKET::LowerOpenCount(int32_t type, int32_t id, bool force) {
  if (!TICKET_Valid(type, id)) return -1;
  port::SharedSectionLock lock(TypeLock[type]);
  auto it = Tickets[type].find(id);
  if (it == Tickets[type].end()) return -1;
  uint32_t& count = it->second.iOpenCount;
  if (force)
    count = 0;
  else if (count > 0)
    --count;
  return count;
}

uint32_t MTICKET::OpenCount(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id)) return 0;
  port::SharedSectionReadLock lock(TypeLock[type]);
  auto it = Tickets[type].find(id);
  return it == Tickets[type].end() ? 0 : it->second.iOpenCount;
}

// Changes the open count by *option and gives back the count from before the change. It returns
// false when there is no such entry, in which case *option becomes 0.
bool MTICKET::AddOpenCount(int32_t type, int32_t id, int32_t* option) {
  if (!option) return false;
  if (!TICKET_Valid(type, id)) {
    *option = 0;
    return false;
  }
  port::SharedSectionLock lock(TypeLock[type]);
  auto it = Tickets[type].find(id);
  if (it == Tickets[type].end()) {
    *option = 0;
    return false;
  }
  TICKET_ENTRY& entry = it->second;
  // Once closing has begun the count no longer changes, and callers read 0 although the entry
  // still exists.
  if (entry.bClosing) {
    *option = 0;
    return true;
  }
  const int64_t old = entry.iOpenCount, delta = *option;
  if (delta > 0) {
    entry.iOpenCount =
        static_cast<uint32_t>(std::min<int64_t>(old + delta, TICKET_ENTRY::kMaxOpenCount));
  } else if (delta < 0) {
    // Lowering never stores 0: a count of 1 or less marks the entry as closing and stays as it is,
    // while a higher one stops at 1. With count 3, a delta of -5 leaves 1; with count 1, a delta
    // of -1 sets bClosing and reports 1.
    if (old <= 1)
      entry.bClosing = 1;
    else
      entry.iOpenCount = static_cast<uint32_t>(std::max<int64_t>(old + delta, 1));
  }
  *option = static_cast<int32_t>(old);
  return true;
}

bool MTICKET::SetIdMode(uint8_t mode) {
  bIdMode.store(mode ? 1 : 0);
  for (int32_t type = 0; type < TICKET_MAX_TYPES; ++type) {
    port::SharedSectionLock lock(TypeLock[type]);
    // Restarts the counter behind the highest id still present, so ids above it that were given
    // out and erased can come back.
    iIdCounter[type] = Tickets[type].empty() ? 0 : Tickets[type].rbegin()->first + 1;
  }
  return true;
}

bool MTICKET::CollectGarbage(int32_t type, uint32_t threshold) {
  if (!TICKET_ValidType(type)) return true;
  std::set<int32_t> live;
  {
    port::SharedSectionReadLock lock(TypeLock[type]);
    // The ids are copied first, so that MutexMaps does its work without this type's lock held.
    for (const auto& entry : Tickets[type]) live.insert(entry.first);
  }
  MutexMaps.CollectGarbage(type, live, threshold);
  return true;
}

bool MTICKET::CollectGarbageAll(uint32_t threshold) {
  for (int32_t type = 0; type < TICKET_MAX_TYPES; ++type) CollectGarbage(type, threshold);
  return true;
}

bool MTICKET::CollectGarbageOperation(int32_t type, const void* option) {
  if (!option) return false;
  const uint32_t threshold = *static_cast<const uint32_t*>(option);
  return type == TICKET_ALL ? CollectGarbageAll(threshold) : CollectGarbage(type, threshold);
}

// Handles the codes that need nothing but this class. No value means the code is not one of these
// and the caller must deal with it; false means it was recognised but failed, as with a NULL
// option where a result is expected.
std::optional<bool> MTICKET::SharedOperation(int32_t type, int32_t id, uint32_t code,
                                             void* option) {
  switch (code) {
    case STICKET_OP_GET_FACTORY:
      if (!option) return false;
      *static_cast<const STICKET_FACTORY**>(option) = SticketFactory();
      return true;
    case MTICKET_OP_ADD_OPEN_COUNT:
      return option && AddOpenCount(type, id, static_cast<int32_t*>(option));
    case MTICKET_OP_GET_FOLDER_VARIABLES:
      if (!option) return false;
      *static_cast<clFOLDER_VARIABLES**>(option) = FolderVariables();
      return true;
    case MTICKET_OP_GET_FACTORY:
      if (!option) return false;
      *static_cast<const MTICKET_FACTORY**>(option) = MticketFactory();
      return true;
    case MTICKET_OP_SET_TRACE:
      // A NULL option is allowed here, unlike in the other cases, and turns tracing off.
      SetTrace(static_cast<const MTICKET_TRACE*>(option));
      return true;
    default:
      return std::nullopt;
  }
}

bool MTICKET::MergeTicket(int32_t type, int32_t id, STICKET_INTERFACE* source,
                          const char* const* keys, bool clearFirst) {
  if (!source || !source->pfnWalkParameter || !TICKET_Valid(type, id)) return false;
  // Copied first: the source may be the target itself.
  TICKET_PARAM_COLLECTOR values =
      TICKET_PARAM_COLLECTOR::FromTicket(source->pfnWalkParameter, source->context, keys, true);
  // Clearing comes after the copy. When source and target are the same ticket, clearing first
  // would leave nothing to merge.
  if (clearFirst && !Operation(type, id, STICKET_OP_CLEAR, nullptr)) return false;
  return SetMultiParameter(type, id, values.GetTable(false));
}

TICKET_WHOAMI MTICKET::NewTicketIdentity(int32_t type, int32_t id, TICKET_MUTEX mutex) {
  TICKET_WHOAMI who;
  who.pContainer = this;
  who.iTicketType = type;
  who.iTicketId = id;
  clFOLDER_VARIABLES* variables = FolderVariables();
  // The system ticket (0, 0) gets no folder variables, as they are loaded from that very ticket.
  // Other tickets get them only if expansion or encoding is on when the ticket is made.
  if (!(type == 0 && id == 0) && variables && variables->IsActive())
    who.pFolderVariables = variables;
  who.pMutex = std::move(mutex);
  return who;
}

// Calls fn for each ticket until it returns false. A stopped walk over one type returns false, but
// a walk over TICKET_ALL returns true even when stopped, so callers that need to know must record
// it in fn, as ApplyNotification does.
bool MTICKET::WalkTickets(int32_t type, const TicketVisitor& fn, bool locked) {
  if (type == TICKET_ALL) {
    for (int32_t t = 0; t < TICKET_MAX_TYPES; ++t)
      if (!WalkTickets(t, fn, locked)) break;
    return true;
  }
  if (!TICKET_ValidType(type)) return false;
  std::vector<int32_t> ids;
  {
    port::SharedSectionReadLock lock(TypeLock[type]);
    ids.reserve(Tickets[type].size());
    // A snapshot of the ids lets fn create or delete tickets during the walk. Tickets added after
    // this point are not visited.
    for (const auto& entry : Tickets[type]) ids.push_back(entry.first);
  }
  for (int32_t id : ids) {
    TICKET_MUTEX mutex = GetMutexInstance(type, id);
    std::unique_lock<port::CriticalSection> lock(*mutex);
    STICKET_INTERFACE* ticket = GetTicket(type, id);
    // The ticket may have been deleted since the snapshot, or the entry may be a mere reservation;
    // both are skipped.
    if (!ticket) continue;
    if (!locked) lock.unlock();
    if (!fn(type, id, ticket)) return false;
  }
  return true;
}

// ---- notifications ----

TICKET_NOTIFICATION_REF MTICKET::FindActiveNotification(int32_t notificationId) {
  port::CriticalSectionLock lock(NotificationLock);
  auto it = Notifications.find(notificationId);
  if (it == Notifications.end() || !it->second->bActive) return nullptr;
  // The caller gets a share in the record, so it can go on delivering through the sink even if the
  // notification is deactivated or replaced meanwhile.
  return it->second;
}

// Only marks records; they stay in the map until GetActiveNotifications has counted them down. An
// unknown id changes nothing and does not raise the epoch.
void MTICKET::DeactivateNotification(int32_t notificationId) {
  assert(NotificationLock.HeldByThisThread());
  if (notificationId == NOTIFICATION_ALL) {
    for (auto& entry : Notifications) entry.second->bActive = false;
  } else if (notificationId >= 0) {
    auto it = Notifications.find(notificationId);
    if (it == Notifications.end()) return;
    it->second->bActive = false;
  } else {
    return;
  }
  RaiseNotificationEpoch();
}

void MTICKET::RaiseNotificationEpoch() {
  assert(NotificationLock.HeldByThisThread());
  // With release order, a thread that reads the new epoch with acquire order also sees the changes
  // made before it.
  notificationEpoch_.value.fetch_add(1, std::memory_order_release);
}

// Besides listing the active ids, each call counts every inactive record down by one and erases it
// at zero. A record with iCountdown 3 thus goes on the third call after its deactivation.
std::vector<int32_t> MTICKET::GetActiveNotifications() {
  std::vector<int32_t> ids;
  port::CriticalSectionLock lock(NotificationLock);
  for (auto it = Notifications.begin(); it != Notifications.end();) {
    if (it->second->bActive) {
      ids.push_back(it->first);
      ++it;
    } else if (--it->second->iCountdown == 0) {
      it = Notifications.erase(it);
    } else {
      ++it;
    }
  }
  return ids;
}

// Enters and leaves each ticket's mutex once. A thread that was inside a ticket when a subscriber
// was deactivated has left that mutex by the time this returns, so DoSetNotification calls it
// before it reports an unsubscription as done.
void MTICKET::PassAllTickets() {
  WalkTickets(TICKET_ALL, [](int32_t, int32_t, STICKET_INTERFACE*) { return true; });
}

bool MTICKET::SubscribeTicket(STICKET_INTERFACE* ticket, int32_t notificationId, bool enable,
                              const char* const* keys) {
  return STICKET::FromContext(ticket->context)->DoEnDisNotification(notificationId, enable, keys);
}

// Registers, changes or ends a subscription, depending on *notificationId: NOTIFICATION_NEW with a
// sink makes a new one, an id from 0 up gets a new sink or, with a NULL sink, ends, and
// NOTIFICATION_ALL with a NULL sink ends them all. Other combinations return false.
bool MTICKET::DoSetNotification(int32_t* notificationId, NOTIFICATION_INTERFACE* sink,
                                TICKET_TYPE_LIST types, const char* const* keys,
                                bool clientConnect) {
  if (!notificationId) return false;
  const int32_t id = *notificationId;
  if (id == NOTIFICATION_NEW) {
    if (!sink) {
      *notificationId = NOTIFICATION_NONE;
      return false;
    }
    auto record = std::make_shared<TICKET_NOTIFICATION>();
    record->Sink = CopySink(sink);
    if (keys)
      for (TICKET_PARTIAL& partial : record->DefaultKeys) partial.Apply(keys);
    ApplyTypeList(record->bDefault, types);
    int32_t new_id;
    {
      port::CriticalSectionLock lock(NotificationLock);
      new_id = iNextNotificationId++;
      // The record is complete before it enters the map, since other threads can find it as soon
      // as the lock is left.
      Notifications[new_id] = record;
    }
    *notificationId = new_id;
    // The caller has the new id before any ticket is subscribed. The result is true even if
    // subscribing stops early.
    ApplyNotification(new_id, keys, clientConnect);
    return true;
  }
  if (id >= 0) {
    {
      port::CriticalSectionLock lock(NotificationLock);
      auto it = Notifications.find(id);
      if (it == Notifications.end() || !it->second->bActive) return false;
      if (!sink) {
        DeactivateNotification(id);
      } else {
        // A new record: threads still delivering through the old one keep it.
        auto record = std::make_shared<TICKET_NOTIFICATION>(*it->second);
        record->Sink = CopySink(sink);
        // NULL keys are applied as well here, because the copied record still carries the key
        // lists of the earlier subscription.
        for (TICKET_PARTIAL& partial : record->DefaultKeys) partial.Apply(keys);
        ApplyTypeList(record->bDefault, types);
        it->second = record;
        RaiseNotificationEpoch();
      }
    }
    if (!sink) {
      // Must run without NotificationLock. SubscribeNewTicket takes that lock while it holds a
      // ticket's mutex, so entering the mutexes under it could deadlock.
      PassAllTickets();
      return true;
    }
    ApplyNotification(id, keys, false);
    return true;
  }
  if (id == NOTIFICATION_ALL && !sink) {
    {
      port::CriticalSectionLock lock(NotificationLock);
      DeactivateNotification(NOTIFICATION_ALL);
    }
    PassAllTickets();
    return true;
  }
  return false;
}

// Subscribes existing tickets of the flagged types. On a client connect the system ticket (0, 0)
// is always included with all its keys: a list with type 3 alone subscribes the type 3 tickets
// with the given keys and (0, 0) with NULL.
void MTICKET::ApplyNotification(int32_t notificationId, const char* const* keys,
                                bool clientConnect) {
  for (int32_t type = 0; type < TICKET_MAX_TYPES; ++type) {
    bool flagged;
    {
      port::CriticalSectionLock lock(NotificationLock);
      auto it = Notifications.find(notificationId);
      // Tested again for each type, because the subscriber may be deactivated while tickets of an
      // earlier type are being worked on.
      if (it == Notifications.end() || !it->second->bActive) return;
      flagged = it->second->bDefault[type] != 0;
    }
    const bool system_all_keys = clientConnect && type == 0;
    if (flagged) {
      bool failed = false;
      WalkTickets(type, [&](int32_t, int32_t id, STICKET_INTERFACE* ticket) {
        const char* const* ticket_keys = system_all_keys && id == 0 ? nullptr : keys;
        if (SubscribeTicket(ticket, notificationId, true, ticket_keys)) return true;
        failed = true;
        return false;
      });
      // One ticket that refuses ends the whole pass; later types are not tried.
      if (failed) return;
    } else if (system_all_keys) {
      WithTicket(0, 0, [&](STICKET_INTERFACE* ticket) {
        return SubscribeTicket(ticket, notificationId, true, nullptr);
      });
    }
  }
}

bool MTICKET::EnDisNotification(int32_t type, int32_t id, int32_t notificationId, bool enable,
                                const char* const* keys) {
  // TICKET_NEXT changes only the defaults used for tickets created later, TICKET_ALL changes those
  // defaults and the existing tickets as well. Any real id leaves the defaults alone and goes to
  // that one ticket.
  if (id == TICKET_NEXT || id == TICKET_ALL) {
    if (type != TICKET_ALL && !TICKET_ValidType(type)) return false;
    {
      port::CriticalSectionLock lock(NotificationLock);
      auto it = Notifications.find(notificationId);
      if (it == Notifications.end() || !it->second->bActive) return false;
      for (int32_t t = 0; t < TICKET_MAX_TYPES; ++t) {
        if (type != TICKET_ALL && t != type) continue;
        it->second->DefaultKeys[t].Apply(keys);
        it->second->bDefault[t] = enable ? 1 : 0;
      }
    }
    if (id == TICKET_NEXT) return true;
    bool result = true;
    WalkTickets(type, [&](int32_t, int32_t, STICKET_INTERFACE* ticket) {
      result = enable ? SubscribeTicket(ticket, notificationId, true, keys)
                      : (SubscribeTicket(ticket, notificationId, false, nullptr), true);
      return true;
    });
    return result;
  }
  return WithTicket(type, id, [&](STICKET_INTERFACE* ticket) {
    return ticket->pfnEnDisNotification &&
           ticket->pfnEnDisNotification(ticket->context, notificationId, enable, keys) != 0;
  });
}

bool MTICKET::EnableDefaultNotification(int32_t type, int32_t id, int32_t notificationId) {
  const char* scope = "all";
  bool result = false;
  if (TICKET_Valid(type, id)) {
    TICKET_PARTIAL_LIST keys;
    {
      port::CriticalSectionLock lock(NotificationLock);
      auto it = Notifications.find(notificationId);
      if (it == Notifications.end() || !it->second->bActive) {
        Trace(0, "MTICKET::EnableDefaultNotification(%d, %d, %d) invalid notificationID", type, id,
              notificationId);
        return false;
      }
      // The key list is copied out here so that WithTicket runs after NotificationLock is left,
      // and keys must live until the ticket has been called.
      keys = it->second->DefaultKeys[type].GetList();
    }
    if (keys.partialTable()) scope = "partial";
    result = WithTicket(type, id, [&](STICKET_INTERFACE* ticket) {
      return ticket->pfnEnDisNotification &&
             ticket->pfnEnDisNotification(ticket->context, notificationId, true,
                                          keys.partialTable()) != 0;
    });
  }
  if (result)
    Trace(4000, "MTICKET::EnableDefaultNotification(%d, %d, %d, %s) success", type, id,
          notificationId, scope);
  else
    Trace(0, "MTICKET::EnableDefaultNotification(%d, %d, %d, %s) fail", type, id, notificationId,
          scope);
  return result;
}

// Connects a newly created ticket to the subscribers that have its type in their defaults, then
// announces it. With includeRemote false, sinks marked as remote are set to disabled for this
// ticket and get no announcement.
void MTICKET::SubscribeNewTicket(int32_t type, int32_t id, STICKET_INTERFACE* ticket,
                                 const char* const* keys, bool includeRemote) {
  if (!ticket || !TICKET_Valid(type, id)) return;
  struct Pending {
    int32_t id;
    TICKET_PARTIAL_LIST keys;
    bool enable;
  };
  std::vector<Pending> pending;
  {
    port::CriticalSectionLock lock(NotificationLock);
    for (const auto& [notification_id, record] : Notifications) {
      if (!record->bDefault[type]) continue;
      const bool enable = includeRemote || record->Sink.bRemoteSink != 1;
      pending.push_back({notification_id, record->DefaultKeys[type].GetList(), enable});
    }
  }
  // Under the ticket's mutex, so that the ticket cannot go away meanwhile.
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  port::CriticalSectionLock lock(*mutex);
  // Another thread may have deleted or replaced the ticket before the mutex was entered, so the
  // pointer must not be used unless it is still the current one.
  if (GetTicket(type, id) != ticket) return;
  for (const Pending& p : pending) SubscribeTicket(ticket, p.id, p.enable, p.keys.partialTable());
  // NotifyOperation raises this by one before it calls the sinks, so a subscriber reads 1 for a
  // ticket created here.
  uint32_t hops = 0;
  NotifyOperation(type, id, MTICKET_OP_CREATE_NOTIF, &hops, includeRemote);
  if (keys && ticket->pfnOperation)
    ticket->pfnOperation(ticket->context, STICKET_OP_SET_PARTIAL, const_cast<char**>(keys));
}

// Tells subscribers about a deletion, a creation or a garbage collection; other codes are ignored.
// Sinks marked as remote are left out unless force is set.
void MTICKET::NotifyOperation(int32_t type, int32_t id, uint32_t code, void* option, bool force) {
  if (code != MTICKET_OP_DELETE && code != MTICKET_OP_CREATE_NOTIF &&
      code != MTICKET_OP_COLLECT_GARBAGE)
    return;
  const std::vector<int32_t> ids = GetActiveNotifications();
  if (ids.empty()) return;
  if (code == MTICKET_OP_DELETE) option = nullptr;
  if (code == MTICKET_OP_CREATE_NOTIF && option) ++*static_cast<uint32_t*>(option);
  for (int32_t notification_id : ids) {
    // Looked up afresh for each id, since an earlier sink may have ended this subscription. The
    // reference keeps the sink alive while it is called without NotificationLock.
    TICKET_NOTIFICATION_REF record = FindActiveNotification(notification_id);
    if (!record || !record->Sink.pfnMOperation) continue;
    if (!force && record->Sink.bRemoteSink == 1) continue;
    try {
      record->Sink.pfnMOperation(record->Sink.context, type, id, code, option);
    } catch (...) {
      Trace(0, "MTICKET::NotifyOperation(%d, %d, %d, %d) catch(...)", type, id, code,
            notification_id);
      port::CriticalSectionLock lock(NotificationLock);
      // A subscriber that throws is dropped, so that it does not disturb later notices, and the
      // loop goes on to the remaining ones.
      DeactivateNotification(notification_id);
    }
  }
}

// ---- table functions of the core ----

STICKET_INTERFACE* MTICKET::CreateTicket(int32_t type, int32_t id, const char* const* keys) {
  // Creates the ticket through the container's own table, so that whatever operation function is
  // installed there does the work. The new ticket is then fetched by a second operation and stays
  // NULL if that one fails.
  MTICKET_INTERFACE* table = GetInterface();
  if (!table->pfnOperation(table->context, type, id, MTICKET_OP_CREATE, const_cast<char**>(keys)))
    return nullptr;
  STICKET_INTERFACE* ticket = nullptr;
  table->pfnOperation(table->context, type, id, MTICKET_OP_GET_TICKET, &ticket);
  return ticket;
}

STICKET_INTERFACE* MTICKET::CreateNextTicket(int32_t type, int32_t* idOut) {
  int32_t local = -1;
  // Callers may pass NULL for the id. It is needed here in any case, because the second operation
  // has to know which ticket was created.
  int32_t* id = idOut ? idOut : &local;
  *id = -1;
  MTICKET_INTERFACE* table = GetInterface();
  if (!table->pfnOperation(table->context, type, TICKET_NEXT, MTICKET_OP_CREATE_NEXT, id))
    return nullptr;
  STICKET_INTERFACE* ticket = nullptr;
  table->pfnOperation(table->context, type, *id, MTICKET_OP_GET_TICKET, &ticket);
  return ticket;
}

TICKET_BOOL MTICKET::TableSetNotificationAll(void* context, int32_t* notificationId,
                                             NOTIFICATION_INTERFACE* sink, TICKET_BOOL allTypes,
                                             const char* const* keys) {
  // A zero allTypes gives a NULL list, which flags no type: the subscriber is registered but gets
  // no tickets until it enables some.
  return TableSetNotification(context, notificationId, sink, allTypes ? kAllTypes : nullptr, keys);
}

TICKET_BOOL MTICKET::TableSetNotification(void* context, int32_t* notificationId,
                                          NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                          const char* const* keys) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) { return c.DoSetNotification(notificationId, sink, types, keys, false); },
      [&](MTICKET& c) {
        c.Trace(0, "MTICKET::SetNotification(%d) catch(...)",
                notificationId ? *notificationId : -1);
      });
}

TICKET_BOOL MTICKET::TableClientConnect(void* context, int32_t* notificationId,
                                        NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                        const char* const* keys) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) { return c.DoSetNotification(notificationId, sink, types, keys, true); },
      [&](MTICKET& c) {
        c.Trace(0, "MTICKET::ClientConnect(%d) catch(...)", notificationId ? *notificationId : -1);
      });
}

TICKET_BOOL MTICKET::TableEnDisNotification(void* context, int32_t type, int32_t id,
                                            int32_t notificationId, TICKET_BOOL enable,
                                            const char* const* keys) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) { return c.EnDisNotification(type, id, notificationId, enable != 0, keys); },
      [&](MTICKET& c) {
        c.Trace(0, "MTICKET::EnDisNotification(%d, %d, %d, %s) catch(...)", type, id,
                notificationId, enable ? "en" : "ds");
      });
}

TICKET_BOOL MTICKET::TableEnableDefaultNotification(void* context, int32_t type, int32_t id,
                                                    int32_t notificationId) {
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.EnableDefaultNotification(type, id, notificationId); },
      [&](MTICKET& c) {
        c.Trace(0, "MTICKET::EnableDefaultNotification(%d, %d, %d) catch(...)", type, id,
                notificationId);
      });
}

STICKET_INTERFACE* MTICKET::TableCreateTicket(void* context, int32_t type, int32_t id,
                                              const char* const* keys) {
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.CreateTicket(type, id, keys); },
      [&](MTICKET& c) { c.Trace(0, "MTICKET::CreateTicket(%d, %d) catch(...)", type, id); });
}

STICKET_INTERFACE* MTICKET::TableCreateNextTicket(void* context, int32_t type, int32_t* id) {
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.CreateNextTicket(type, id); },
      [&](MTICKET& c) { c.Trace(0, "MTICKET::CreateNextTicket(%d) catch(...)", type); });
}

TICKET_BOOL MTICKET::TableQueueAfterNotification(void* context, int32_t type, int32_t id,
                                                 TICKET_AFTER_NOTIFICATION_FN fn, void* fnContext) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) {
        // The slot is optional, and a ticket without it answers false.
        return c.WithTicket(type, id, [&](STICKET_INTERFACE* ticket) {
          return ticket->pfnQueueAfterNotification &&
                 ticket->pfnQueueAfterNotification(ticket->context, fn, fnContext) != 0;
        });
      },
      [&](MTICKET& c) {
        c.Trace(0, "MTICKET::QueueAfterNotification(%d, %d) catch(...)", type, id);
      });
}

TICKET_BOOL MTICKET::TableGetParameter(void* context, int32_t type, int32_t id, const char* key,
                                       TICKET_VTYPE vtype, void* out, uint32_t index) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) {
        return c.WithTicket(type, id, [&](STICKET_INTERFACE* t) {
          // Called without a NULL test, so every ticket's table must fill this slot; the same
          // holds for the two read functions that follow.
          return t->pfnGetParameter(t->context, key, vtype, out, index) != 0;
        });
      },
      [&](MTICKET& c) {
        c.Trace(0, "%s::GetParameter(%d, %d) catch(...)", c.KindName(), type, id);
      });
}

TICKET_BOOL MTICKET::TableGetMultiParameter(void* context, int32_t type, int32_t id,
                                            TICKET_MULTIPAR* records) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) {
        return c.WithTicket(type, id, [&](STICKET_INTERFACE* t) {
          return t->pfnGetMultiParameter(t->context, records) != 0;
        });
      },
      [&](MTICKET& c) {
        c.Trace(0, "%s::GetMultiParameter(%d, %d) catch(...)", c.KindName(), type, id);
      });
}

TICKET_BOOL MTICKET::TableWalkParameter(void* context, int32_t type, int32_t id,
                                        TICKET_WALK_CALLBACK callback, void* callbackContext,
                                        const char* prefix, int32_t level) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) {
        return c.WithTicket(type, id, [&](STICKET_INTERFACE* t) {
          return t->pfnWalkParameter(t->context, callback, callbackContext, prefix, level) != 0;
        });
      },
      [&](MTICKET& c) {
        c.Trace(0, "%s::WalkParameter(%d, %d) catch(...)", c.KindName(), type, id);
      });
}

TICKET_BOOL MTICKET::TableWalkTickets(void* context, MTICKET_WALK_CALLBACK callback,
                                      void* callbackContext, int32_t type) {
  return TableCall<MTICKET>(
      context,
      [&](MTICKET& c) {
        // A NULL callback fails before any ticket's mutex is entered.
        if (!callback) return false;
        return c.WalkTickets(type, [&](int32_t t, int32_t i, STICKET_INTERFACE* ticket) {
          return callback(callbackContext, t, i, ticket) != 0;
        });
      },
      [&](MTICKET& c) { c.Trace(0, "%s::WalkTickets(%d) catch(...)", c.KindName(), type); });
}

TICKET_BOOL MTICKET::TableSetParameter(void* context, int32_t type, int32_t id, const char* key,
                                       TICKET_VTYPE vtype, const void* value, uint32_t index) {
  // Writes go to the container's SetParameter, whereas the read functions above call the ticket's
  // table directly.
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.SetParameter(type, id, key, vtype, value, index); },
      [&](MTICKET& c) {
        c.Trace(0, "%s::SetParameter(%d, %d) catch(...)", c.KindName(), type, id);
      });
}

TICKET_BOOL MTICKET::TableSetMultiParameter(void* context, int32_t type, int32_t id,
                                            TICKET_MULTIPAR* records) {
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.SetMultiParameter(type, id, records); },
      [&](MTICKET& c) {
        c.Trace(0, "%s::SetMultiParameter(%d, %d) catch(...)", c.KindName(), type, id);
      });
}

TICKET_BOOL MTICKET::TableMergeTicket(void* context, int32_t type, int32_t id,
                                      STICKET_INTERFACE* source, const char* const* keys,
                                      TICKET_BOOL clearFirst) {
  // TICKET_BOOL may hold any number, so a flag is compared with 0 instead of being tested for 1.
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.MergeTicket(type, id, source, keys, clearFirst != 0); },
      [&](MTICKET& c) {
        c.Trace(0, "%s::MergeTicket(%d, %d) catch(...)", c.KindName(), type, id);
      });
}

TICKET_BOOL MTICKET::TableOperation(void* context, int32_t type, int32_t id, uint32_t code,
                                    void* option) {
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.Operation(type, id, code, option); },
      [&](MTICKET& c) {
        c.Trace(0, "%s::Operation(%d, %d, %d) catch(...)", c.KindName(), type, id, code);
      });
}

TICKET_BOOL MTICKET::TableLock(void* context, int32_t type, int32_t id, int32_t slot,
                               uint32_t* owner, TICKET_BOOL acquire) {
  return TableCall<MTICKET>(
      context, [&](MTICKET& c) { return c.Lock(type, id, slot, owner, acquire != 0); },
      [&](MTICKET& c) {
        c.Trace(0, "%s::Lock(%d, %d, %d) catch(...)", c.KindName(), type, id, slot);
      });
}
