// The remote ticket bridge: the NOTIFICATION_INTERFACE through which a
// connection's client container reaches its server. Each slot is a clSOAP
// TicketIF_ function (cl_soap.h) that turns the container's request into
// one SOAP call on the connection's pooled contexts.
#pragma once

#include <cstdint>

#include "ticketlink/ticket_tables.h"

// The bridge table of connection `connectId`: cbSize 400, version 2, the
// id as context, bClient 1, the seven bridge slots, everything else 0.
//
// A table depends only on its id, so there is one per id for the life of
// the process: a container that still holds the pointer after its entry is
// gone reaches a table whose slots find no entry and refuse. NULL only when
// the table cannot be made.
NOTIFICATION_INTERFACE* TicketIFFor(int32_t connectId);
