/* Everything a host compiles against, in one include. */
#ifndef TICKETLINK_TICKETLINK_H
#define TICKETLINK_TICKETLINK_H

#include "com_blocks.h"
#include "com_interface.h"
#include "com_records.h"
#include "com_transfer.h"
#include "ticket_tables.h"
#include "ticket_types.h"

#endif
