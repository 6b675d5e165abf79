// The two factory descriptors through which hosts make tickets and
// containers without knowing their classes, and the one release function.
#pragma once

#include "ticket/sticket.h"
#include "ticketlink/ticket_tables.h"

// The static descriptors; never copied or freed.
const STICKET_FACTORY* SticketFactory();
const MTICKET_FACTORY* MticketFactory();

// A ticket a container opens with its own identity: kept in the XML file
// `fileName`, or in memory for NULL. NULL when it cannot be made.
STICKET_INTERFACE* STICKET_CreateTicket(const char* fileName, TICKET_WHOAMI whoAmI);

// pfnCreate: a stand-alone ticket (type and id TICKET_STANDALONE, its own
// mutex).
STICKET_INTERFACE* STICKET_CreateStandalone(const char* fileName);

// pfnRelease: `table` is the address of a variable holding a table pointer
// of the ticket store (a ticket's or a container's). Frees the object behind
// it and sets the variable to NULL; NULL variables are left alone.
void TICKET_Release(void* table);
