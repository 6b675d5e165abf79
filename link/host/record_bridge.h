// The legacy record bridge: serves the record entries of older hosts (count,
// list, read, create, write and delete the fixed-size records of
// ticketlink/com_records.h) from the tickets of a connection's client
// container, moving values between record fields and ticket keys as the key
// dictionary says; and subscribes the host's notification table, at login,
// for the dictionary's notification keys.
//
// Every function takes the container (the connection's ticket client) first
// and keeps no state: each call works on the tickets as they are then.
// Tickets are read and written through the container's per-ticket functions,
// which hold the ticket while they run, so a ticket that the server deletes
// meanwhile is never used once it is gone. Record buffers are the host's
// bytes, read and written at byte offsets without any alignment assumed. No
// function throws; every slot of a table is checked before it is called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ticketlink/ticket_tables.h"

// The size of a record type: 544 (1), 10512 (2 and 8), 12040 (3) and 3168
// (7); -1 for a type without a record.
int32_t GetRecordSize(int32_t recordType) noexcept;

// The number of tickets of `type` (TICKET_ALL: of every type), nested job
// tickets left out: a type-3 ticket is nested when its "General/ParentID" is
// there and not -1 while its "Nesting/Child" is 0 or missing.
uint32_t CountRecordTickets(MTICKET_INTERFACE* container, int32_t type) noexcept;

// The ids of the same tickets, in walk order: the first min(*capacity, found)
// go to `ids` and their number to *capacity (0 for a capacity below 1 or a
// NULL `ids`); 0. COM_ERROR_NO_TICKETS, with nothing written, when there are
// none.
int32_t ListRecordTickets(MTICKET_INTERFACE* container, int32_t type, int32_t* capacity,
                          uint32_t* ids) noexcept;

// Creates the ticket of a new record. *id below 1 (as a signed number) asks
// for the next free id, which is stored to *id (-1 when there is none);
// any other id opens that ticket, creating it when missing. 0, or
// COM_ERROR_RECORD_CREATE.
int32_t CreateRecordTicket(MTICKET_INTERFACE* container, int32_t type, uint32_t* id) noexcept;

// Deletes ticket *id of `type`, not forced. 0, or COM_ERROR_RECORD_DELETE.
int32_t DeleteRecordTicket(MTICKET_INTERFACE* container, int32_t type, uint32_t* id) noexcept;

// Fill a record from its ticket: every named field is overwritten, with 0,
// 0.0 or "" where the ticket has no value, a text cut to its field. 0, or
// COM_ERROR_NO_TICKET with the record untouched when ticket `id` of the
// record's type is not there.
//   ReadUserRecord: an sUserRecord from a type-1 ticket.
//   ReadPrinterRecord: an sPrinterRecord from a type-7 ticket.
//   ReadWorkflowRecord: an sWorkflowRecord from a ticket of `type` 2 or 8;
//     for type 2 the two counts are the numbers of int values under
//     "Workflow/ConnectedUser/ID" and "Workflow/ConnectedPrinter/ID", for
//     type 8 they are 0.
//   ReadJobRecord: an sJobRecord from a type-3 ticket, with its caller
//     arrays (see the record's layout).
int32_t ReadUserRecord(MTICKET_INTERFACE* container, int32_t id, void* record) noexcept;
int32_t ReadPrinterRecord(MTICKET_INTERFACE* container, int32_t id, void* record) noexcept;
int32_t ReadWorkflowRecord(MTICKET_INTERFACE* container, int32_t type, int32_t id,
                           void* record) noexcept;
int32_t ReadJobRecord(MTICKET_INTERFACE* container, int32_t id, void* record) noexcept;

// Sends the written-back fields of a record of `type` (8 uses the layout of
// 2) to ticket `id` in one multi-value set, each as the key's single value,
// a text up to its NUL or the end of its field. For a client container the
// ticket's copy changes only when the server pushes the values back. 0;
// COM_ERROR_NO_TICKET without the ticket; COM_ERROR_RECORD_WRITE when the
// ticket refuses the values.
int32_t RecordToTicket(MTICKET_INTERFACE* container, int32_t type, int32_t id,
                       const void* record) noexcept;

// Subscribes `sink` to the container for every ticket type that has
// notification keys, with one key filter of all of them: a change of any
// notification key in a ticket of any of those types reaches the sink.
// *notificationId is as the container's pfnSetNotification takes it
// (NOTIFICATION_NEW: the new id is written back). The container's answer;
// false for a NULL argument or slot.
bool RegisterGUINotification(MTICKET_INTERFACE* container, int32_t* notificationId,
                             NOTIFICATION_INTERFACE* sink) noexcept;

// Every value of `key` in ticket (type, id), in index order (a single value
// counts as the only one), leaving out values that cannot be read as an
// int32 (GetIntValues) or are no text (GetStringValues). False, with
// `values` empty, when none is left.
bool GetIntValues(MTICKET_INTERFACE* container, int32_t type, int32_t id, const char* key,
                  std::vector<int32_t>& values) noexcept;
bool GetStringValues(MTICKET_INTERFACE* container, int32_t type, int32_t id, const char* key,
                     std::vector<std::string>& values) noexcept;

// The communication object's record operations once it has found the
// connection, on the connection's container; COM_ERROR_CONNECTION for a
// NULL container.
// GetRecord:
//   COM_RECORD_OP_COUNT: *size must be 4; the count goes to data as a uint32_t.
//   COM_RECORD_OP_LIST: up to *size / 4 ids go to data; *size becomes the
//     bytes used. COM_ERROR_RECORD_LIST, *size untouched, when there is no
//     ticket.
//   COM_RECORD_OP_READ: *size must be the type's record size; the record of
//     ticket recordId goes to data. COM_ERROR_RECORD_READ when it cannot.
//   Any other operation: COM_ERROR_RECORD_OPERATION.
// ChangeRecord: COM_ERROR_RECORD_TYPE for a type without a record first, then
//   COM_RECORD_OP_CREATE: size check as for a read; a ticket is created
//     (recordId 0: the next free id) and gets the record. The new id is not
//     reported. COM_ERROR_RECORD_CREATE or COM_ERROR_RECORD_WRITE.
//   COM_RECORD_OP_WRITE: size check; ticket recordId gets the record, else
//     COM_ERROR_RECORD_WRITE.
//   COM_RECORD_OP_DELETE: ticket recordId is deleted, else
//     COM_ERROR_RECORD_DELETE. size is not read.
//   Any other operation: COM_ERROR_RECORD_OPERATION.
// A size that does not match, a NULL size, or NULL data where the operation
// needs them, gives COM_ERROR_RECORD_SIZE.
int32_t GetRecord(MTICKET_INTERFACE* container, uint32_t recordType, uint32_t operation,
                  uint32_t recordId, uint32_t* size, void* data) noexcept;
int32_t ChangeRecord(MTICKET_INTERFACE* container, uint32_t recordType, uint32_t operation,
                     uint32_t recordId, uint32_t* size, const void* data) noexcept;
