/* The library's entry: the function a host looks up, the entry table it
 * hands out, the status codes the entry functions return, and the host
 * callbacks with their events. Plain C, shared by hosts and the library.
 *
 * A host loads the library, writes its buffer's capacity into the first
 * 8 bytes and calls ComGetInterface; the table is copied up to that
 * capacity and its full size returned. New entries are only ever appended,
 * so a host built against an older, shorter sComInterface gets the words it
 * knows. A word whose entry is not available is zero.
 *
 * Besides ComGetInterface the library exports the callbacks that the gSOAP
 * runtime (libgsoap++) looks up by name in its binding (namespaces,
 * soap_getelement, soap_putfault, ...). A process holds one binding only: a
 * host that carries a gSOAP binding of its own cannot load this library.
 *
 * Threads and locks of the host callbacks. Each connection has one pair of
 * callbacks (ComSetGUINotification, ComSetGUI2Notification); they are
 * called from the library's threads, possibly several at once, and must
 * return without waiting for another of the library's threads:
 *   - ticket events (1, 4, 5): on the listener's request thread that serves
 *     the server's push. Events 1 and 4 run with that ticket's lock held (a
 *     recursive lock: the callback may read or write the same ticket on its
 *     own thread; a callback that waits for another thread using that
 *     ticket deadlocks). Event 5 runs after the ticket has gone, with no
 *     lock of the library held.
 *   - arrived files (6, 7, 15, 20) and the server's restart (10): on the
 *     request thread that serves the server's sendjob or command, no lock
 *     held.
 *   - file transfer ends (9, 18): on the transfer's own thread, or on the
 *     caller's thread for ComGetFileSync and ComPutFileSync; no lock held.
 *   - job upload events (16, 17, 19, 11): on the send queue's worker that
 *     runs the upload, no lock held; 19 for a job that ComCancelJob takes
 *     out of the queue before it started, on the thread that called it.
 * No library lock is held while any callback runs except the ticket's own
 * lock named above. */
#ifndef TICKETLINK_COM_INTERFACE_H
#define TICKETLINK_COM_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "com_blocks.h"
#include "ticket_tables.h"
#include "ticket_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Entry status codes. Success is 0 or a non-negative result; no other
 * negative code between -2001 and -2039 is produced, but an operation may
 * pass on a result of its own (such as -1). */
enum {
  /* The size does not match the record type (or is not 4 for a count). */
  COM_ERROR_RECORD_SIZE = -2001,
  /* The record type is unknown. */
  COM_ERROR_RECORD_TYPE = -2002,
  /* The record operation is unknown. */
  COM_ERROR_RECORD_OPERATION = -2003,
  /* The server does not resolve or answer; or the ticket connect after a
   * login, or the info call, failed. */
  COM_ERROR_NOT_ALIVE = -2005,
  /* The communication object could not start its listener. */
  COM_ERROR_CREATE = -2006,
  /* Internal: no ticket behind a record; reported as a read or write error. */
  COM_ERROR_NO_TICKET = -2008,
  /* Listing the ids of a record type failed. */
  COM_ERROR_RECORD_LIST = -2009,
  /* Reading a record from its ticket failed. */
  COM_ERROR_RECORD_READ = -2011,
  /* Writing a record to its ticket failed. */
  COM_ERROR_RECORD_WRITE = -2012,
  /* Connection id 0, unknown or no longer valid, or a connection without tickets. */
  COM_ERROR_CONNECTION = -2015,
  /* Creating the ticket of a new record failed. */
  COM_ERROR_RECORD_CREATE = -2016,
  /* Deleting the ticket of a record failed. */
  COM_ERROR_RECORD_DELETE = -2019,
  /* Internal: no listener port could be bound; reported as COM_ERROR_CREATE. */
  COM_ERROR_NO_PORT = -2034,
  /* A valid connection to that server host and port exists already. */
  COM_ERROR_ALREADY_CONNECTED = -2039,
  /* Internal: no ticket to list; reported as COM_ERROR_RECORD_LIST. */
  COM_ERROR_NO_TICKETS = -2100
};

/* Events of the host callbacks; no other codes are raised. */
enum {
  /* Ticket values changed: the value form once per value, the record form
   * once with the changed records. */
  GUINOTIFICATION_SETPARAMETER = 1,
  /* A ticket was created (kind 3, no records). */
  GUINOTIFICATION_CREATE = 4,
  /* A ticket was deleted (kind 3, no records). */
  GUINOTIFICATION_DELETE = 5,
  /* A preview file arrived: "Filename", "PageNumber". */
  GUINOTIFICATION_GETPREVIEW = 6,
  /* A JDF file arrived: "Output/Jdf/FileName". */
  GUINOTIFICATION_GETJDF = 7,
  /* A download ended: "Filename", "ErrorCode", "ErrorCodeMessage". */
  GUINOTIFICATION_GETFILE = 9,
  /* The server restarts: "Command" with "server.restart". */
  GUINOTIFICATION_SERVER_RESTART = 10,
  /* A job upload ended: "Filename". */
  GUINOTIFICATION_SENDJOB_DONE = 11,
  /* A thumbnail arrived: "Filename", "PageNumber". */
  GUINOTIFICATION_GETTHUMBNAIL = 15,
  /* A job upload started: "Filename". */
  GUINOTIFICATION_SENDJOB_START = 16,
  /* Record form only: a job upload's progress, "Filename", "Percentage". */
  GUINOTIFICATION_SENDJOB_PROGRESS = 17,
  /* An upload ended: "Filename", "ErrorCode", "ErrorCodeMessage". */
  GUINOTIFICATION_PUTFILE = 18,
  /* Record form only: a job was removed from the queue or cancelled, "Filename". */
  GUINOTIFICATION_SENDJOB_CANCELLED = 19,
  /* A low-resolution preview arrived: "Filename", "PageNumber". */
  GUINOTIFICATION_GETLOWRES_PREVIEW = 20
};

/* Host callback, value form (pGUINotification): one call per changed value
 * or per event. kind is 2 for a value or a file, 3 for a ticket operation;
 * ticketId is -1 for file and job events; valueType is the TICKET_VTYPE of
 * what text names; text is the changed value's key path, a file name, or ""
 * for an operation, never the value. Called from the library's threads,
 * possibly several at once (the threads and locks at the top of this file);
 * the library ignores the result. */
typedef void (*GUI_NOTIFICATION_FN)(void* pUser, int32_t event, int32_t kind, int32_t connectId,
                                    int32_t ticketId, int32_t ticketType, int32_t valueType,
                                    const char* text);

/* Host callback, record form (pGUI2Notification): one call per event with
 * the records it carries, ending at a NULL key (NULL for ticket operations).
 * The records and what they point to are valid during the call only. Its
 * threads and locks are those of the value form; for a changed value it
 * runs right after the value form, on the same thread. */
typedef void (*GUI2_NOTIFICATION_FN)(void* pUser, int32_t event, int32_t connectId,
                                     int32_t ticketId, int32_t ticketType,
                                     const TICKET_MULTIPAR* records);

/* The entry functions, one type per word of sComInterface. A connection id
 * is the id ComLogin wrote into iConnectID; one that does not fit int32_t
 * names no connection. */

/* Creates a communication object and starts its listener; fills the block's
 * cLocalEndpoint, iConnectID and pComObject. 0 or COM_ERROR_CREATE. */
typedef int32_t (*COM_CREATE_FN)(sConnectBlock* block);
/* Whether a server answers at host:port. 0 or COM_ERROR_NOT_ALIVE. */
typedef int32_t (*COM_IS_ALIVE_FN)(const char* host, uint32_t port);
/* Logs in to cServerHost:iServerPort with the block's object and connects
 * its tickets; fills iConnectID, iUserID, iAccessLevel and cLocalEndpoint.
 * 0, COM_ERROR_NOT_ALIVE or the login's negative result. */
typedef int32_t (*COM_LOGIN_FN)(sConnectBlock* block);
/* Logs the connection out. Always 0. */
typedef int32_t (*COM_LOGOUT_FN)(int64_t connectId);
/* Destroys the block's communication object on this thread: stops its
 * listener and its send queue (queued uploads are dropped, running ones
 * cancelled) and waits for both. Called from a host callback on one of the
 * object's own threads, it starts the destroy as COM_DESTROY_ASYNC_FN does
 * and returns without waiting (pComObject stays as it is); callbacks of
 * that object may still arrive until the destroying thread ends. A job,
 * file or command entry called for the object while it is being destroyed
 * fails at once. Always 0. */
typedef int32_t (*COM_DESTROY_FN)(sConnectBlock* block);
/* Reads legacy records: operation 0 count (into a uint32_t, *size 4),
 * 1 list of ids (*size bytes in, bytes used out), 3 one record by index. */
typedef int32_t (*COM_GET_RECORD_FN)(int64_t connectId, uint32_t recordType, uint32_t operation,
                                     uint32_t index, uint32_t* size, void* data);
/* Writes legacy records: operation 10 create, 11 write, 12 delete. */
typedef int32_t (*COM_CHANGE_RECORD_FN)(int64_t connectId, uint32_t recordType, uint32_t operation,
                                        uint32_t index, uint32_t* size, void* data);
/* Sets the value-form callback and its user pointer. 0. */
typedef int32_t (*COM_SET_GUI_NOTIFICATION_FN)(int64_t connectId, void* pUser,
                                               GUI_NOTIFICATION_FN pGUINotification);
/* Runs a command: "local." settings here, others on the server with data as
 * an sCommandBlock of `argument` bytes. With id 0 only "local.connect",
 * which takes the object from the first 8 bytes of data and writes the new
 * connection id (uint32_t) there. */
typedef int32_t (*COM_COMMAND_FN)(int64_t connectId, const char* command, uint32_t argument,
                                  void* data);
/* Uploads a local file (or standard input, "&") to a remote name on a
 * thread of its own; GUINOTIFICATION_PUTFILE at the end. 0 or -1. */
typedef int32_t (*COM_PUT_FILE_FN)(int64_t connectId, const char* localPath,
                                   const char* remotePath);
/* Downloads a remote file on a thread of its own; GUINOTIFICATION_GETFILE at the end. 0. */
typedef int32_t (*COM_GET_FILE_FN)(int64_t connectId, const char* localPath,
                                   const char* remotePath);
/* Queues a job upload; GUINOTIFICATION_SENDJOB_* events follow. */
typedef int32_t (*COM_SEND_JOB_FN)(int64_t connectId, const sJobBlock* job, const char* localPath,
                                   const char* remotePath);
/* This machine's IPv4 address as the server at host:port sees it, first
 * octet in the highest byte; 0 when the call failed. */
typedef int32_t (*COM_ECHO_FN)(const char* host, uint32_t port);
/* The connection's ticket container; NULL for an unknown connection. */
typedef MTICKET_INTERFACE* (*COM_GET_TICKET_INTERFACE_FN)(int64_t connectId);
/* As COM_PUT_FILE_FN on the caller's thread. */
typedef int32_t (*COM_PUT_FILE_SYNC_FN)(int64_t connectId, const char* localPath,
                                        const char* remotePath);
/* Sets the record-form callback and its user pointer; the connection's
 * notification id is written to *iGUINotificationID when it is not NULL. 0. */
typedef int32_t (*COM_SET_GUI2_NOTIFICATION_FN)(int64_t connectId, void* pUser,
                                                GUI2_NOTIFICATION_FN pGUI2Notification,
                                                uint32_t* iGUINotificationID);
/* As COM_GET_FILE_FN on the caller's thread. */
typedef int32_t (*COM_GET_FILE_SYNC_FN)(int64_t connectId, const char* localPath,
                                        const char* remotePath);
/* Destroys the block's object on a thread of its own and clears pComObject
 * at once; callbacks of the object may arrive until that thread ends. The
 * library's unload waits for such threads. Always 0. */
typedef int32_t (*COM_DESTROY_ASYNC_FN)(sConnectBlock* block);
/* The server's application type, or COM_ERROR_NOT_ALIVE. */
typedef int32_t (*COM_IS_ALIVE2_FN)(const char* host, uint32_t port);
/* Connects the connection's tickets for the types and keys given; non-zero
 * on success. ComLogin connects them already: on connected tickets this
 * disconnects them first, which ends the connection's registration (its
 * server's pushes are refused from then on); a host logs in again instead. */
typedef int32_t (*COM_TICKET_CONNECT2_FN)(int64_t connectId, TICKET_TYPE_LIST types,
                                          const char* const* keys);
/* Cancels a queued or running job upload by its number: 1 found, 0 not. */
typedef int32_t (*COM_CANCEL_JOB_FN)(int64_t connectId, const char* jobNumber);
/* As COM_CREATE_FN, and from then on host text is UTF-8 for the whole process. */
typedef int32_t (*COM_CREATE_UTF8_FN)(sConnectBlock* block);
/* Reads the server's information ticket into `ticket`; `unused` is not
 * looked at. 0 or COM_ERROR_NOT_ALIVE. */
typedef int32_t (*COM_GET_INFO_FN)(const char* host, uint32_t port, uint32_t unused,
                                   STICKET_INTERFACE* ticket);
/* Sends a command with the whole input ticket; the reply's values go into
 * the output ticket. */
typedef int32_t (*COM_SEND_COMMAND2_FN)(int64_t connectId, const char* command,
                                        STICKET_INTERFACE* input, STICKET_INTERFACE* output);

/* The entry table: 40 words, word 0 its size in bytes. */
typedef struct sComInterface {
  uint64_t cbSize; /* 320 */
  COM_CREATE_FN ComCreate;
  COM_IS_ALIVE_FN ComIsAlive;
  COM_LOGIN_FN ComLogin;
  COM_LOGOUT_FN ComLogout;
  COM_DESTROY_FN ComDestroy;
  COM_GET_RECORD_FN ComGetRecord;
  COM_CHANGE_RECORD_FN ComChangeRecord;
  COM_SET_GUI_NOTIFICATION_FN ComSetGUINotification;
  COM_COMMAND_FN ComCommand;
  COM_PUT_FILE_FN ComPutFile;
  COM_GET_FILE_FN ComGetFile;
  COM_SEND_JOB_FN ComSendJob;
  COM_ECHO_FN ComEcho;
  const STICKET_FACTORY* ComSTICKETFactory; /* data, not a function */
  const MTICKET_FACTORY* ComMTICKETFactory; /* data, not a function */
  COM_GET_TICKET_INTERFACE_FN ComGetTicketInterface;
  COM_PUT_FILE_SYNC_FN ComPutFileSync;
  COM_SET_GUI2_NOTIFICATION_FN ComSetGUI2Notification;
  COM_GET_FILE_SYNC_FN ComGetFileSync;
  COM_DESTROY_ASYNC_FN ComDestroyAsync;
  COM_IS_ALIVE2_FN ComIsAlive2;
  COM_TICKET_CONNECT2_FN ComTicketConnect2;
  COM_CANCEL_JOB_FN ComCancelJob;
  COM_CREATE_UTF8_FN ComCreateUTF8;
  COM_GET_INFO_FN ComGetInfo;
  COM_SEND_COMMAND2_FN ComSendCommand2;
  uint64_t reserved[13];
} sComInterface;

/* The entry a host looks up. `buffer` starts with its capacity in bytes
 * (uint64_t); min(capacity, sizeof(sComInterface)) bytes of the table are
 * copied over it, and the table's full size is returned. A capacity of 0
 * asks for the size only. */
uint64_t ComGetInterface(void* buffer);
/* Its type, for hosts that look it up with dlsym. */
typedef uint64_t (*COM_GET_INTERFACE_FN)(void* buffer);

TL_STATIC_ASSERT(sizeof(sComInterface) == 320, "sComInterface");
TL_STATIC_ASSERT(offsetof(sComInterface, cbSize) == 0, "sComInterface.cbSize");
TL_STATIC_ASSERT(offsetof(sComInterface, ComCreate) == 8, "sComInterface.ComCreate");
TL_STATIC_ASSERT(offsetof(sComInterface, ComIsAlive) == 16, "sComInterface.ComIsAlive");
TL_STATIC_ASSERT(offsetof(sComInterface, ComLogin) == 24, "sComInterface.ComLogin");
TL_STATIC_ASSERT(offsetof(sComInterface, ComLogout) == 32, "sComInterface.ComLogout");
TL_STATIC_ASSERT(offsetof(sComInterface, ComDestroy) == 40, "sComInterface.ComDestroy");
TL_STATIC_ASSERT(offsetof(sComInterface, ComGetRecord) == 48, "sComInterface.ComGetRecord");
TL_STATIC_ASSERT(offsetof(sComInterface, ComChangeRecord) == 56, "sComInterface.ComChangeRecord");
TL_STATIC_ASSERT(offsetof(sComInterface, ComSetGUINotification) == 64,
                 "sComInterface.ComSetGUINotification");
TL_STATIC_ASSERT(offsetof(sComInterface, ComCommand) == 72, "sComInterface.ComCommand");
TL_STATIC_ASSERT(offsetof(sComInterface, ComPutFile) == 80, "sComInterface.ComPutFile");
TL_STATIC_ASSERT(offsetof(sComInterface, ComGetFile) == 88, "sComInterface.ComGetFile");
TL_STATIC_ASSERT(offsetof(sComInterface, ComSendJob) == 96, "sComInterface.ComSendJob");
TL_STATIC_ASSERT(offsetof(sComInterface, ComEcho) == 104, "sComInterface.ComEcho");
TL_STATIC_ASSERT(offsetof(sComInterface, ComSTICKETFactory) == 112,
                 "sComInterface.ComSTICKETFactory");
TL_STATIC_ASSERT(offsetof(sComInterface, ComMTICKETFactory) == 120,
                 "sComInterface.ComMTICKETFactory");
TL_STATIC_ASSERT(offsetof(sComInterface, ComGetTicketInterface) == 128,
                 "sComInterface.ComGetTicketInterface");
TL_STATIC_ASSERT(offsetof(sComInterface, ComPutFileSync) == 136, "sComInterface.ComPutFileSync");
TL_STATIC_ASSERT(offsetof(sComInterface, ComSetGUI2Notification) == 144,
                 "sComInterface.ComSetGUI2Notification");
TL_STATIC_ASSERT(offsetof(sComInterface, ComGetFileSync) == 152, "sComInterface.ComGetFileSync");
TL_STATIC_ASSERT(offsetof(sComInterface, ComDestroyAsync) == 160, "sComInterface.ComDestroyAsync");
TL_STATIC_ASSERT(offsetof(sComInterface, ComIsAlive2) == 168, "sComInterface.ComIsAlive2");
TL_STATIC_ASSERT(offsetof(sComInterface, ComTicketConnect2) == 176,
                 "sComInterface.ComTicketConnect2");
TL_STATIC_ASSERT(offsetof(sComInterface, ComCancelJob) == 184, "sComInterface.ComCancelJob");
TL_STATIC_ASSERT(offsetof(sComInterface, ComCreateUTF8) == 192, "sComInterface.ComCreateUTF8");
TL_STATIC_ASSERT(offsetof(sComInterface, ComGetInfo) == 200, "sComInterface.ComGetInfo");
TL_STATIC_ASSERT(offsetof(sComInterface, ComSendCommand2) == 208, "sComInterface.ComSendCommand2");
TL_STATIC_ASSERT(offsetof(sComInterface, reserved) == 216, "sComInterface.reserved");

#ifdef __cplusplus
}
#endif
#endif
