// A container's notification: a subscriber's sink with the keys and types
// that its tickets are subscribed with by default.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "ticket/ticket_partial.h"
#include "ticketlink/ticket_tables.h"

struct TICKET_NOTIFICATION {
  NOTIFICATION_INTERFACE Sink{};  // the subscriber's table, copied when it was set
  std::array<TICKET_PARTIAL, TICKET_MAX_TYPES> DefaultKeys;
  uint32_t iCountdown = 10;  // collections left once inactive
  std::array<uint8_t, TICKET_MAX_TYPES> bDefault{};
  bool bActive = true;
};

// Holding the pointer keeps the record, and so the copied sink, alive.
using TICKET_NOTIFICATION_REF = std::shared_ptr<const TICKET_NOTIFICATION>;

// What a ticket needs of the container that holds it.
class ITicketContainer {
 public:
  // The container's own table.
  virtual MTICKET_INTERFACE* GetInterface() = 0;
  // The record of an active notification, or null. Takes the container's
  // notification lock for the look-up only.
  virtual TICKET_NOTIFICATION_REF FindActiveNotification(int32_t notificationId) = 0;
  // Rises whenever a notification stops being active or its record is
  // replaced. While it reads as it did before FindActiveNotification gave a
  // record, that record is still the one to deliver through, so a ticket may
  // keep it instead of looking it up (under the container's lock) for every
  // change.
  virtual uint64_t NotificationEpoch() const = 0;
  // Writes a line through the container's trace callback, if one is set.
  virtual void TraceV(uint32_t level, const char* format, va_list args) = 0;

 protected:
  ~ITicketContainer() = default;
};
