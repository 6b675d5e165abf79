// The host's notification table: a NOTIFICATION_INTERFACE sink that the
// connection's client container tells of every change reaching its copies,
// and that passes each change on to the host's callbacks of the connection
// (sConnectEntry::hostCallbacks). A callback that is not set is skipped;
// the callbacks run without any lock of this table held.
#pragma once

#include <cstdint>

#include "ticketlink/ticket_tables.h"

namespace GuiNotify {

// A value changed: the value form once (event 1, kind 2, the key path as
// text), then the record form with a one-record array. False only when no
// connection has the id.
TICKET_BOOL setParameter(void* context, int32_t type, int32_t id, const char* key,
                         TICKET_VTYPE vtype, const void* value, uint32_t index);
// Several values changed: with a value callback, each record up to the
// first NULL key gets result 1 and one value-form call; then the record form
// once with the whole array. False only when no connection has the id.
TICKET_BOOL setMultipar(void* context, int32_t type, int32_t id, TICKET_MULTIPAR* records);
// A container operation: MTICKET_OP_DELETE raises event 5, MTICKET_OP_CREATE_NOTIF
// event 4 (kind 3, text "", no records); other codes raise nothing. False
// only when no connection has the id.
TICKET_BOOL op(void* context, int32_t type, int32_t id, uint32_t code, void* option);

}  // namespace GuiNotify

// The table for connection `connectId`: cbSize 400, version 2, the id as
// context, bClient 0, the three GuiNotify slots, everything else 0. The
// ticket store copies it when it subscribes it.
NOTIFICATION_INTERFACE MakeGuiNotify(int32_t connectId);
