// STICKET: what every single ticket shares: its identity, its parameter
// store, its mutex, the subscriptions of a container's notifications with
// the delivery of every change to them, the after-notification queue, the
// merge of another ticket, and the trace.
//
// Users reach a ticket only through its STICKET_INTERFACE. Every table
// function takes the ticket's mutex (recursive: a sink or a queued function
// may call back into the ticket on the same thread) and holds it while the
// change is delivered and the queue drained.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/sync.h"
#include "ticket/ticket_notification.h"
#include "ticket/ticket_object.h"
#include "ticket/ticket_param_map.h"
#include "ticket/ticket_partial.h"
#include "ticketlink/ticket_tables.h"

class clFOLDER_VARIABLES;

// Who a ticket is. A stand-alone ticket has no container and
// TICKET_STANDALONE as type and id; it makes its own mutex when none is given.
struct TICKET_WHOAMI {
  ITicketContainer* pContainer = nullptr;
  int32_t iTicketType = TICKET_STANDALONE;
  int32_t iTicketId = TICKET_STANDALONE;
  clFOLDER_VARIABLES* pFolderVariables = nullptr;
  // Shared with the container, which keeps a ticket's mutex alive while
  // anyone uses it.
  std::shared_ptr<port::CriticalSection> pMutex;
};

class STICKET : public TICKET_OBJECT {
 public:
  explicit STICKET(TICKET_WHOAMI whoAmI);
  ~STICKET() override = default;

  // The ticket's table for its users.
  virtual STICKET_INTERFACE* GetInterface() = 0;
  // The class name that catch lines of the table functions carry.
  virtual const char* KindName() const = 0;
  // The table through which a server updates a client copy; NULL otherwise.
  virtual STICKET_SERVER_INTERFACE* GetServerInterface() { return nullptr; }

  const TICKET_WHOAMI& WhoAmI() const { return WhoAmI_; }

  // The ticket's mutex; throws when there is none.
  port::CriticalSection& GetMutexInstance();

  // Subscribes (enable) or unsubscribes the container's notification
  // `notificationId` for `keys`. NOTIFICATION_ALL without enable drops every
  // subscription. A new or changed subscription is sent the ticket at once,
  // and that sync's result is the answer. False for other negative ids and
  // stand-alone tickets.
  // REQUIRES: the ticket's mutex held.
  bool DoEnDisNotification(int32_t notificationId, bool enable, const char* const* keys);

  // Reads from the store under the mutex, for the kinds that keep their
  // values in memory.
  static TICKET_BOOL TableGetParameter(void* context, const char* key, TICKET_VTYPE type, void* out,
                                       uint32_t index);
  static TICKET_BOOL TableGetMultiParameter(void* context, TICKET_MULTIPAR* records);
  static TICKET_BOOL TableWalkParameter(void* context, TICKET_WALK_CALLBACK callback,
                                        void* callbackContext, const char* prefix, int32_t level);

  // The three table functions that every kind of ticket shares.
  static TICKET_BOOL TableMergeTicket(void* context, STICKET_INTERFACE* source,
                                      const char* const* keys, TICKET_BOOL clearFirst);
  static TICKET_BOOL TableEnDisNotification(void* context, int32_t notificationId,
                                            TICKET_BOOL enable, const char* const* keys);
  static TICKET_BOOL TableQueueAfterNotification(void* context, TICKET_AFTER_NOTIFICATION_FN fn,
                                                 void* argument);

  // The object behind a table's context.
  static STICKET* FromContext(void* context) {
    return static_cast<STICKET*>(static_cast<TICKET_OBJECT*>(context));
  }

  void Trace(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The level-0 line of a table function that caught an exception:
  // "<kind>::<function>(type, id) catch(...)", with detail (a code, a slot)
  // as a third number.
  void TraceCatch(const char* function);
  void TraceCatch(const char* function, int32_t detail);

 protected:
  // A table with the header, the shared slots and the reads filled, every
  // other slot zero; the kind fills in its own functions.
  STICKET_INTERFACE MakeInterface();

  // Delivery of a change to every subscription whose filter lets it through,
  // in ascending notification id, on the caller's thread, under the mutex.
  // A subscription whose notification is gone, or whose sink throws, is
  // dropped. Sinks' results are not looked at.
  void NotifySetParameter(const char* key, TICKET_VTYPE type, const void* value, uint32_t index);
  // Delivers the records the store applied (result byte set), each with its
  // result cleared.
  void NotifySetMultiParameter(const TICKET_MULTIPAR* records);
  // Delivers STICKET_OP_CLEAR, STICKET_OP_DEL_NOTIF and STICKET_OP_CLOSE_NOTIF
  // to every subscription; other codes to none.
  void NotifyOperation(uint32_t code, void* option);
  // Runs the queued functions, including those queued meanwhile.
  void AfterNotification();
  // Sends a subscriber the ticket: a create-clear with its keys, then the
  // values its filter lets through.
  bool SyncNotification(int32_t notificationId);

  // The operations every kind answers alike: counts (4, 5), resend (6),
  // folder variables (10), identity (11) and factory (12); nullopt for any
  // other code.
  // REQUIRES: the ticket's mutex held.
  std::optional<bool> SharedOperation(uint32_t code, void* option);

  // For assertions of the REQUIRES above.
  bool MutexHeld() const { return WhoAmI_.pMutex && WhoAmI_.pMutex->HeldByThisThread(); }

  TICKET_WHOAMI WhoAmI_;
  TICKET_PARAM_MAP Params;

 private:
  struct AfterEntry {
    TICKET_AFTER_NOTIFICATION_FN fn;
    void* argument;
  };

  bool MergeTicket(STICKET_INTERFACE* source, const char* const* keys, bool clearFirst);
  TICKET_NOTIFICATION_REF FindSink(int32_t notificationId);
  // The record to deliver one change through (null: the notification is
  // gone), taken out of the ticket's kept records when it is there and
  // current, and handed back with KeepSink after the delivery. Moving it
  // out and back leaves the record's use count alone, which every ticket
  // of the container shares: delivery then writes nothing that threads of
  // other tickets read.
  TICKET_NOTIFICATION_REF TakeSink(int32_t notificationId, uint64_t* epoch);
  void KeepSink(int32_t notificationId, TICKET_NOTIFICATION_REF sink, uint64_t epoch);
  // Calls the sink of one subscription. A subscription whose notification
  // is gone is dropped; so is one whose sink throws (after onCatch traced it).
  template <typename Call, typename OnCatch>
  void Deliver(int32_t notificationId, Call&& call, OnCatch&& onCatch);

  std::map<int32_t, TICKET_PARTIAL> Subscriptions;
  // Records of subscribed notifications, current while the container's
  // notification epoch reads SinksEpoch. A slot is empty while its record is
  // out for a delivery.
  std::map<int32_t, TICKET_NOTIFICATION_REF> Sinks;
  uint64_t SinksEpoch = 0;
  std::deque<AfterEntry> AfterQueue;
};
