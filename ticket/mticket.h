// MTICKET: what every ticket container shares. It holds the tickets by type
// and id with their open counts, hands out one mutex per ticket, allocates
// ids, keeps the notifications (subscribed sinks with their default keys and
// types) and delivers container operations to them, walks the tickets and
// carries the container's trace callback.
//
// Lock order: a ticket's mutex, then a type lock, then the mutex maps' lock;
// a ticket's mutex before the notification lock. Type, notification and
// mutex-map locks are held for map work only, never while a sink, a ticket's
// table or a callback runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/sync.h"
#include "ticket/folder_variables.h"
#include "ticket/ticket_mutex_maps.h"
#include "ticket/ticket_notification.h"
#include "ticket/ticket_object.h"
#include "ticketlink/ticket_tables.h"

// A ticket's table together with a share in the object behind it: whoever
// holds one may use the table after leaving the ticket's mutex, while
// another thread deletes the ticket from its container.
struct TICKET_REF {
  STICKET_INTERFACE* table = nullptr;
  std::shared_ptr<TICKET_OBJECT> owner;
  explicit operator bool() const { return table != nullptr; }
};

// One ticket of a container. Every access to a ticket reads the entries on
// its way through the tree: on cache lines of their own, apart from what
// the tickets' threads write.
struct alignas(64) TICKET_ENTRY {
  STICKET_INTERFACE* pTicket = nullptr;         // NULL while only reserved
  STICKET_SERVER_INTERFACE* pServer = nullptr;  // a client copy's server side
  uint32_t iOpenCount = 1;                      // never above kMaxOpenCount
  uint8_t bClosing = 0;                         // the last reference is being dropped
  std::shared_ptr<TICKET_OBJECT> owner;         // the object behind pTicket

  static constexpr uint32_t kMaxOpenCount = 1000;

  TICKET_ENTRY() = default;
  // An entry owns its ticket, so it is never copied.
  TICKET_ENTRY(const TICKET_ENTRY&) = delete;
  TICKET_ENTRY& operator=(const TICKET_ENTRY&) = delete;
  // Takes over a ticket that a create function handed out.
  void Adopt(STICKET_INTERFACE* ticket, STICKET_SERVER_INTERFACE* server = nullptr);
  TICKET_REF Ref() const { return {pTicket, owner}; }
};

// A ticket's mutex, entered, handed from the code that reserved a new id to
// the code that opens it.
struct TICKET_LOCK_HOLDER {
  TICKET_MUTEX mutex;
  std::unique_lock<port::CriticalSection> lock;
};

inline bool TICKET_ValidType(int32_t type) {
  return static_cast<uint32_t>(type) < TICKET_MAX_TYPES;
}
inline bool TICKET_Valid(int32_t type, int32_t id) {
  return TICKET_ValidType(type) && static_cast<uint32_t>(id) <= TICKET_MAX_ID;
}
// An address of every ticket, of one type (type, TICKET_ALL) or of all
// (TICKET_ALL, TICKET_ALL).
inline bool TICKET_ValidAll(int32_t type, int32_t id) {
  return id == TICKET_ALL && (type == TICKET_ALL || TICKET_ValidType(type));
}

struct TICKET_WHOAMI;

class MTICKET : public TICKET_OBJECT, public ITicketContainer {
 public:
  MTICKET();
  // Deactivates every notification and releases every ticket.
  ~MTICKET() override;

  // ---- what tickets use of their container ----
  MTICKET_INTERFACE* GetInterface() override = 0;
  // The class name that catch lines of the table functions carry.
  virtual const char* KindName() const = 0;
  TICKET_NOTIFICATION_REF FindActiveNotification(int32_t notificationId) override;
  uint64_t NotificationEpoch() const override {
    return notificationEpoch_.value.load(std::memory_order_acquire);
  }
  void TraceV(uint32_t level, const char* format, va_list args) override;
  void Trace(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // ---- tickets ----
  // The ticket's mutex, made on demand; throws for an invalid address.
  TICKET_MUTEX GetMutexInstance(int32_t type, int32_t id);
  // The ticket's table; NULL for an invalid address or a missing or reserved
  // entry. Call with the ticket's mutex held to use the table.
  STICKET_INTERFACE* GetTicket(int32_t type, int32_t id);
  // The same with a share that keeps the ticket alive.
  TICKET_REF GetTicketRef(int32_t type, int32_t id);
  // The entry, under the type lock; NULL when missing. The pointer stays
  // valid while the caller holds the ticket's mutex.
  TICKET_ENTRY* FindEntry(int32_t type, int32_t id);
  // The entry, inserted as {NULL, NULL, 1, 0} when missing; in counter mode
  // the type's counter rises past id.
  TICKET_ENTRY* GetOrInsertEntry(int32_t type, int32_t id);
  // Reserves the next free id of a type and enters its mutex into *holder;
  // -1 when no id is free.
  int32_t InsertNextEntry(int32_t type, TICKET_LOCK_HOLDER* holder);
  // Removes the entry, releasing its ticket.
  void EraseEntry(int32_t type, int32_t id);
  // An entry's tables and open count change under the type lock: look-ups
  // and operation 109 reach them without the ticket's mutex.
  void AdoptTicket(int32_t type, int32_t id, STICKET_INTERFACE* ticket,
                   STICKET_SERVER_INTERFACE* server = nullptr);
  // An entry holding a ticket opens once more (at most kMaxOpenCount).
  bool RaiseOpenCount(int32_t type, int32_t id);
  // One reference less (force: none left); the count left, -1 when missing.
  int64_t LowerOpenCount(int32_t type, int32_t id, bool force);
  // 0 when missing.
  uint32_t OpenCount(int32_t type, int32_t id);
  // Operation 109: delta in, old count out.
  bool AddOpenCount(int32_t type, int32_t id, int32_t* option);
  // Operation 112: copies the record (NULL clears it).
  void SetTrace(const MTICKET_TRACE* trace);
  // Operation 114: 1 = highest id + 1, 0 = counter; counters recomputed.
  bool SetIdMode(uint8_t mode);
  // Operation 113 for one type (outside 0..49 nothing) or for all.
  bool CollectGarbage(int32_t type, uint32_t threshold);
  bool CollectGarbageAll(uint32_t threshold);

  // Calls fn(type, id, ticket) for the tickets of one type (or of all, for
  // TICKET_ALL) in ascending id order, with the ticket's mutex held (locked)
  // or after releasing it. Tickets made during the walk are not visited,
  // removed ones are skipped. fn answering false ends the walk. False for a
  // type outside 0..49 that is not TICKET_ALL.
  using TicketVisitor = std::function<bool(int32_t type, int32_t id, STICKET_INTERFACE* ticket)>;
  bool WalkTickets(int32_t type, const TicketVisitor& fn, bool locked = true);

  // ---- notifications ----
  // Subscribes a newly opened or created ticket to the notifications that
  // subscribe its type by default, tells the sinks (MTICKET_OP_CREATE_NOTIF,
  // remote sinks only with includeRemote) and sets its keys.
  void SubscribeNewTicket(int32_t type, int32_t id, STICKET_INTERFACE* ticket,
                          const char* const* keys, bool includeRemote);
  // Delivers container operations 106, 108 and 113 to the active sinks;
  // remote sinks only when forced.
  void NotifyOperation(int32_t type, int32_t id, uint32_t code, void* option, bool force);

  // The folder-variables object, or NULL.
  clFOLDER_VARIABLES* FolderVariables() const { return pFolderVariables.get(); }

 protected:
  // The header and the core's own slots of a container table.
  void FillCoreSlots(MTICKET_INTERFACE& table);
  // The core's slots of the container's server-side table.
  void FillCoreServerSlots(NOTIFICATION_INTERFACE& table);

  // The kind's answers to the per-ticket writes, operations and locks; the
  // core's table slots catch and trace around them.
  virtual bool SetParameter(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype,
                            const void* value, uint32_t index) = 0;
  virtual bool SetMultiParameter(int32_t type, int32_t id, TICKET_MULTIPAR* records) = 0;
  virtual bool Operation(int32_t type, int32_t id, uint32_t code, void* option) = 0;
  virtual bool Lock(int32_t type, int32_t id, int32_t slot, uint32_t* owner, bool acquire) = 0;

  static TICKET_BOOL TableSetParameter(void* context, int32_t type, int32_t id, const char* key,
                                       TICKET_VTYPE vtype, const void* value, uint32_t index);
  static TICKET_BOOL TableSetMultiParameter(void* context, int32_t type, int32_t id,
                                            TICKET_MULTIPAR* records);
  static TICKET_BOOL TableMergeTicket(void* context, int32_t type, int32_t id,
                                      STICKET_INTERFACE* source, const char* const* keys,
                                      TICKET_BOOL clearFirst);
  static TICKET_BOOL TableOperation(void* context, int32_t type, int32_t id, uint32_t code,
                                    void* option);
  static TICKET_BOOL TableLock(void* context, int32_t type, int32_t id, int32_t slot,
                               uint32_t* owner, TICKET_BOOL acquire);

  // A merge in every kind: the source's values are copied, the ticket
  // cleared through Operation when asked, and the copies written through
  // SetMultiParameter.
  bool MergeTicket(int32_t type, int32_t id, STICKET_INTERFACE* source, const char* const* keys,
                   bool clearFirst);
  // The operations every kind answers alike: the ticket factory (12) at any
  // address, open counts (109), folder variables (110), the container
  // factory (111) and the trace (112); nullopt for any other code.
  std::optional<bool> SharedOperation(int32_t type, int32_t id, uint32_t code, void* option);
  // Operation 113 for one type or for all; false without a threshold.
  bool CollectGarbageOperation(int32_t type, const void* option);
  // Who a new ticket (type, id) of the container is: its container, its
  // address, its mutex and, but for the system ticket, the folder variables
  // once they are active.
  TICKET_WHOAMI NewTicketIdentity(int32_t type, int32_t id, TICKET_MUTEX mutex);

  // Releases every ticket; derived containers call it first in their
  // destructors, while the whole object still stands.
  void ReleaseAllTickets();

  static MTICKET* FromContext(void* context) {
    return static_cast<MTICKET*>(static_cast<TICKET_OBJECT*>(context));
  }

  // Runs fn(ticket table) with the ticket's mutex held; false for an invalid
  // address or a missing ticket.
  template <typename Fn>
  bool WithTicket(int32_t type, int32_t id, Fn&& fn) {
    if (!TICKET_Valid(type, id)) return false;
    TICKET_MUTEX mutex = GetMutexInstance(type, id);
    port::CriticalSectionLock lock(*mutex);
    STICKET_INTERFACE* ticket = GetTicket(type, id);
    return ticket && fn(ticket);
  }

  std::unique_ptr<clFOLDER_VARIABLES> pFolderVariables;

 private:
  using NotificationPtr = std::shared_ptr<TICKET_NOTIFICATION>;

  // REQUIRES: TypeLock[type] held.
  int32_t NextId(int32_t type);
  bool DoSetNotification(int32_t* notificationId, NOTIFICATION_INTERFACE* sink,
                         TICKET_TYPE_LIST types, const char* const* keys, bool clientConnect);
  void ApplyNotification(int32_t notificationId, const char* const* keys, bool clientConnect);
  bool EnDisNotification(int32_t type, int32_t id, int32_t notificationId, bool enable,
                         const char* const* keys);
  bool EnableDefaultNotification(int32_t type, int32_t id, int32_t notificationId);
  // REQUIRES: NotificationLock held.
  void DeactivateNotification(int32_t notificationId);
  // Tells the tickets that a record they kept may be stale.
  // REQUIRES: NotificationLock held.
  void RaiseNotificationEpoch();
  std::vector<int32_t> GetActiveNotifications();
  // Takes and releases every ticket's mutex in turn: once it returns, no
  // delivery that began before is still running.
  void PassAllTickets();
  // Subscribes (or unsubscribes) one ticket.
  // REQUIRES: the ticket's mutex held.
  static bool SubscribeTicket(STICKET_INTERFACE* ticket, int32_t notificationId, bool enable,
                              const char* const* keys);

  STICKET_INTERFACE* CreateTicket(int32_t type, int32_t id, const char* const* keys);
  STICKET_INTERFACE* CreateNextTicket(int32_t type, int32_t* id);

  // The core's table functions.
  static TICKET_BOOL TableSetNotificationAll(void* context, int32_t* notificationId,
                                             NOTIFICATION_INTERFACE* sink, TICKET_BOOL allTypes,
                                             const char* const* keys);
  static TICKET_BOOL TableSetNotification(void* context, int32_t* notificationId,
                                          NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                          const char* const* keys);
  static TICKET_BOOL TableClientConnect(void* context, int32_t* notificationId,
                                        NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                        const char* const* keys);
  static TICKET_BOOL TableEnDisNotification(void* context, int32_t type, int32_t id,
                                            int32_t notificationId, TICKET_BOOL enable,
                                            const char* const* keys);
  static TICKET_BOOL TableEnableDefaultNotification(void* context, int32_t type, int32_t id,
                                                    int32_t notificationId);
  static STICKET_INTERFACE* TableCreateTicket(void* context, int32_t type, int32_t id,
                                              const char* const* keys);
  static STICKET_INTERFACE* TableCreateNextTicket(void* context, int32_t type, int32_t* id);
  static TICKET_BOOL TableQueueAfterNotification(void* context, int32_t type, int32_t id,
                                                 TICKET_AFTER_NOTIFICATION_FN fn, void* fnContext);
  // Reads answered by the ticket under its mutex, in every kind alike.
  static TICKET_BOOL TableGetParameter(void* context, int32_t type, int32_t id, const char* key,
                                       TICKET_VTYPE vtype, void* out, uint32_t index);
  static TICKET_BOOL TableGetMultiParameter(void* context, int32_t type, int32_t id,
                                            TICKET_MULTIPAR* records);
  static TICKET_BOOL TableWalkParameter(void* context, int32_t type, int32_t id,
                                        TICKET_WALK_CALLBACK callback, void* callbackContext,
                                        const char* prefix, int32_t level);
  static TICKET_BOOL TableWalkTickets(void* context, MTICKET_WALK_CALLBACK callback,
                                      void* callbackContext, int32_t type);

  std::mutex trace_lock_;
  MTICKET_TRACE TraceRecord{};
  TICKET_MUTEX_MAPS MutexMaps;
  std::array<std::map<int32_t, TICKET_ENTRY>, TICKET_MAX_TYPES> Tickets;
  // Shared for look-ups (every ticket access), exclusive to change a map.
  std::array<port::SharedSection, TICKET_MAX_TYPES> TypeLock;
  std::array<uint8_t, TICKET_MAX_TYPES> bIdWrapped{};
  std::array<int32_t, TICKET_MAX_TYPES> iIdCounter{};
  std::atomic<uint8_t> bIdMode{1};
  port::CriticalSection NotificationLock;
  int32_t iNextNotificationId = 0;
  std::map<int32_t, NotificationPtr> Notifications;
  // Read by every delivery on every thread, written rarely: a cache line of
  // its own, so that writes to the fields around it do not disturb readers.
  struct alignas(64) Epoch {
    std::atomic<uint64_t> value{0};
  };
  Epoch notificationEpoch_;
};
