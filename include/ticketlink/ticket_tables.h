/* The function tables of the ticket store: a single ticket's table, the
 * client copy's server-side table, the container's table, the notification
 * table, the container's trace record and the two factory descriptors.
 *
 * Every table starts with its size in bytes and a version; a newer library
 * only appends slots, so a host that knows fewer slots reads the ones it
 * knows and checks cbSize before it calls anything past them. Unused slots
 * are zero. Every function takes the table's context first and answers a
 * TICKET_BOOL (1 true, 0 false) unless its slot says otherwise; a NULL
 * context answers false. Plain C, shared by hosts and the library. */
#ifndef TICKETLINK_TICKET_TABLES_H
#define TICKETLINK_TICKET_TABLES_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "ticket_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct STICKET_INTERFACE STICKET_INTERFACE;
typedef struct STICKET_SERVER_INTERFACE STICKET_SERVER_INTERFACE;
typedef struct MTICKET_INTERFACE MTICKET_INTERFACE;
typedef struct NOTIFICATION_INTERFACE NOTIFICATION_INTERFACE;
typedef struct STICKET_FACTORY STICKET_FACTORY;
typedef struct MTICKET_FACTORY MTICKET_FACTORY;

/* Versions written into nVersion by this library. */
#define STICKET_INTERFACE_VERSION 2u
#define STICKET_SERVER_INTERFACE_VERSION 1u
#define MTICKET_INTERFACE_VERSION 3u
#define NOTIFICATION_INTERFACE_VERSION 2u
#define STICKET_FACTORY_VERSION 1u
#define MTICKET_FACTORY_VERSION 1u
/* iExtra of both factory descriptors: published, never read. */
#define TICKET_FACTORY_EXTRA 4u

/* Notification ids: non-negative ids come from a per-container counter and
 * are never reused. */
#define NOTIFICATION_NEW (-3)  /* create a notification; its id is written back */
#define NOTIFICATION_ALL (-2)  /* every notification */
#define NOTIFICATION_NONE (-1) /* none, or failure */

/* Lock slots of one ticket (pfnLock). Owner ids are the callers' own. */
#define TICKET_LOCK_SLOTS 20
#define TICKET_LOCK_FREE 0xFFFFFFFFu  /* owner of a free slot */
#define TICKET_LOCK_FORCE 0xFFFFFFFEu /* owner -2: release whoever holds the slot */
#define TICKET_LOCK_ALL (-2)          /* slot: every slot (release only) */

/* Ticket operations (pfnOperation, below 100) and container operations
 * (101..114). Each code takes an option of a fixed type, given first. */
enum {
  /* int32_t* seconds, or NULL: save now, else changes older than that. */
  STICKET_OP_SAVE = 0,
  /* int32_t* seconds, or NULL: unload a file ticket now, else once idle that long. */
  STICKET_OP_UNLOAD = 1,
  /* No option: remove every value. */
  STICKET_OP_CLEAR = 2,
  /* Key table: the keys this ticket keeps (or, for a client copy, may write). */
  STICKET_OP_SET_PARTIAL = 3,
  /* uint32_t*: receives the number of values. */
  STICKET_OP_GET_COUNT = 4,
  /* uint32_t*: the same, without loading a file ticket first. */
  STICKET_OP_GET_LOADED_COUNT = 5,
  /* int32_t* notification id: that subscriber is sent the ticket again. */
  STICKET_OP_RESEND_NOTIF = 6,
  /* uint32_t* hop counter: the ticket is about to be deleted. */
  STICKET_OP_DEL_NOTIF = 7,
  /* uint32_t* hop counter: a client copy is being closed. */
  STICKET_OP_CLOSE_NOTIF = 8,
  /* void**: receives the folder-variables object, or NULL. */
  STICKET_OP_GET_FOLDER_VARIABLES = 10,
  /* TICKET_IDENTITY*: receives the container, type and id. */
  STICKET_OP_GET_IDENTITY = 11,
  /* const STICKET_FACTORY**: receives the factory. */
  STICKET_OP_GET_FACTORY = 12,

  /* No option: whether ticket (type, id) exists. */
  MTICKET_OP_EXISTS = 101,
  /* STICKET_INTERFACE**: receives the ticket's table, or NULL. */
  MTICKET_OP_GET_TICKET = 102,
  /* Key table or NULL: opens the ticket, creating it when missing. */
  MTICKET_OP_CREATE = 103,
  /* int32_t*: receives the new id (-1 when none); the id argument is
   * TICKET_NEXT or TICKET_NEXT_QUIET. */
  MTICKET_OP_CREATE_NEXT = 104,
  /* Key table or NULL: clears the ticket or creates it, then sets its keys. */
  MTICKET_OP_CREATE_CLEAR = 105,
  /* uint8_t* force, or NULL: deletes the ticket. */
  MTICKET_OP_DELETE = 106,
  /* uint8_t* force, or NULL: closes a client copy and tells the server. */
  MTICKET_OP_CLOSE = 107,
  /* uint32_t* hop counter: sent to sinks when a ticket was opened; never accepted. */
  MTICKET_OP_CREATE_NOTIF = 108,
  /* int32_t*: the delta in, the old open count out. */
  MTICKET_OP_ADD_OPEN_COUNT = 109,
  /* void**: receives the folder-variables object. */
  MTICKET_OP_GET_FOLDER_VARIABLES = 110,
  /* const MTICKET_FACTORY**: receives the factory. */
  MTICKET_OP_GET_FACTORY = 111,
  /* const MTICKET_TRACE*, or NULL to stop tracing: the record is copied. */
  MTICKET_OP_SET_TRACE = 112,
  /* uint32_t* threshold: drops idle ticket mutexes of the type (TICKET_ALL: all). */
  MTICKET_OP_COLLECT_GARBAGE = 113,
  /* uint8_t*: non-zero, new ids are the highest in use + 1; zero, a counter. */
  MTICKET_OP_SET_ID_MODE = 114
};

/* A list of ticket types: int32_t values ending at the first one outside
 * 0..49 (callers write -1). A leading TICKET_ALL selects every type except
 * those that follow; NULL selects none. */
typedef const int32_t* TICKET_TYPE_LIST;

/* Key tables ("partialTable"): const char* const*, a NULL-terminated array
 * of UTF-8 key paths, where a path ending in "*" stands for its subtree and
 * a leading "" turns the list into keys to remove; NULL means every key. */

/* A container walk's report; answering 0 stops the walk. */
typedef TICKET_BOOL (*MTICKET_WALK_CALLBACK)(void* context, int32_t type, int32_t id,
                                             STICKET_INTERFACE* ticket);

/* Queued work that runs once a ticket has told all its subscribers of a change. */
typedef void (*TICKET_AFTER_NOTIFICATION_FN)(void* context);

/* A container's trace output: level 0 errors, up to 4000 for detail; format
 * and arguments as vprintf takes them. */
typedef void (*MTICKET_TRACE_FN)(void* context, uint32_t level, const char* format, va_list args);

/* What STICKET_OP_GET_IDENTITY answers. */
typedef struct TICKET_IDENTITY {
  MTICKET_INTERFACE* pContainerInterface; /* NULL for a stand-alone ticket */
  int32_t iTicketType;
  int32_t iTicketId;
} TICKET_IDENTITY;

/* Handed to a container with MTICKET_OP_SET_TRACE; the container copies it. */
typedef struct MTICKET_TRACE {
  MTICKET_TRACE_FN pfnTrace; /* NULL: nothing is traced */
  uint64_t reserved;         /* copied with the record, never read */
  void* context;             /* first argument of pfnTrace */
} MTICKET_TRACE;

/* One ticket: stand-alone, in a container, or a client copy of a server's. */
struct STICKET_INTERFACE {
  uint64_t cbSize;   /* 576 */
  uint32_t nVersion; /* STICKET_INTERFACE_VERSION */
  uint32_t reserved0;
  void* context; /* the ticket object */

  /* Reads value `index` (TICKET_INDEX_SINGLE for the key as one value) of
   * `key` as `type` into *out; with out NULL, tests that the key or element
   * exists. Strings and binary strings point into the ticket. */
  TICKET_BOOL (*pfnGetParameter)(void* context, const char* key, TICKET_VTYPE type, void* out,
                                 uint32_t index);
  /* Reads every record up to the first with a NULL or empty key; each
   * record's result byte tells its outcome. */
  TICKET_BOOL (*pfnGetMultiParameter)(void* context, TICKET_MULTIPAR* records);
  /* Reports every value to the callback; prefix does not narrow the walk;
   * level 8000 reports list elements one by one with their values. */
  TICKET_BOOL (*pfnWalkParameter)(void* context, TICKET_WALK_CALLBACK callback,
                                  void* callbackContext, const char* prefix, int32_t level);
  void* reserved1[20];

  /* Sets value `index` of `key` (TICKET_INDEX_SINGLE replaces, TICKET_INDEX_APPEND
   * adds); TICKET_VT_NONE with value NULL erases. Subscribers are told. */
  TICKET_BOOL (*pfnSetParameter)(void* context, const char* key, TICKET_VTYPE type,
                                 const void* value, uint32_t index);
  /* Sets every record up to the first with a NULL or empty key, writing each
   * result byte; subscribers get the records that changed. */
  TICKET_BOOL (*pfnSetMultiParameter)(void* context, TICKET_MULTIPAR* records);
  /* Copies source's values under `keys` (NULL: all) into this ticket,
   * clearing it first when clearFirst is set; false when nothing was copied. */
  TICKET_BOOL (*pfnMergeTicket)(void* context, STICKET_INTERFACE* source, const char* const* keys,
                                TICKET_BOOL clearFirst);
  /* Runs a STICKET_OP_* code with its option. */
  TICKET_BOOL (*pfnOperation)(void* context, uint32_t code, void* option);
  /* Acquires or releases lock slot 0..19 (or TICKET_LOCK_ALL to release)
   * for *owner; on refusal *owner receives the holder, after a release the
   * slot's owner or TICKET_LOCK_FREE. */
  TICKET_BOOL (*pfnLock)(void* context, int32_t slot, uint32_t* owner, TICKET_BOOL acquire);
  void* reserved2[20];

  /* Subscribes (enable) or unsubscribes the container's notification
   * `notificationId` to this ticket for `keys` (NULL: all); a new
   * subscriber is sent the ticket at once. */
  TICKET_BOOL (*pfnEnDisNotification)(void* context, int32_t notificationId, TICKET_BOOL enable,
                                      const char* const* keys);
  /* Queues fn(argument) to run after the ticket next finishes telling its
   * subscribers of a change. */
  TICKET_BOOL (*pfnQueueAfterNotification)(void* context, TICKET_AFTER_NOTIFICATION_FN fn,
                                           void* argument);
  void* reserved3[19];
};

/* The table through which a client container hands a server's pushes to one
 * of its client copies; internal to the library, but laid out as the rest. */
struct STICKET_SERVER_INTERFACE {
  uint64_t cbSize;   /* 208 */
  uint32_t nVersion; /* STICKET_SERVER_INTERFACE_VERSION */
  uint32_t reserved0;
  void* context; /* the client copy */

  /* Stores a pushed value and tells the copy's subscribers. */
  TICKET_BOOL (*pfnServerSetParameter)(void* context, const char* key, TICKET_VTYPE type,
                                       const void* value, uint32_t index);
  /* Stores pushed values and tells the subscribers; result bytes are written. */
  TICKET_BOOL (*pfnServerSetMultiParameter)(void* context, TICKET_MULTIPAR* records);
  /* Applies a pushed STICKET_OP_CLEAR, STICKET_OP_SET_PARTIAL,
   * STICKET_OP_DEL_NOTIF or STICKET_OP_CLOSE_NOTIF. */
  TICKET_BOOL (*pfnServerOperation)(void* context, uint32_t code, void* option);
  void* reserved1[20];
};

/* A container of tickets addressed by (type 0..49, id 0..0xFFFFFF): local
 * (kept in a folder) or a client mirroring a server. */
struct MTICKET_INTERFACE {
  uint64_t cbSize;   /* 632 */
  uint32_t nVersion; /* MTICKET_INTERFACE_VERSION */
  uint32_t reserved0;
  void* context;   /* the container object */
  uint8_t bClient; /* 1 for a client container, 0 for a local one */
  uint8_t reserved1[7];

  /* As the ticket's pfnGetParameter, on ticket (type, id). */
  TICKET_BOOL (*pfnGetParameter)(void* context, int32_t type, int32_t id, const char* key,
                                 TICKET_VTYPE vtype, void* out, uint32_t index);
  /* As the ticket's pfnGetMultiParameter, on ticket (type, id). */
  TICKET_BOOL (*pfnGetMultiParameter)(void* context, int32_t type, int32_t id,
                                      TICKET_MULTIPAR* records);
  /* As the ticket's pfnWalkParameter, on ticket (type, id). */
  TICKET_BOOL (*pfnWalkParameter)(void* context, int32_t type, int32_t id,
                                  TICKET_WALK_CALLBACK callback, void* callbackContext,
                                  const char* prefix, int32_t level);
  /* Reports every ticket of `type` (TICKET_ALL: of every type) in ascending id order. */
  TICKET_BOOL (*pfnWalkTickets)(void* context, MTICKET_WALK_CALLBACK callback,
                                void* callbackContext, int32_t type);
  void* reserved2[20];

  /* As the ticket's pfnSetParameter, on ticket (type, id); a client
   * container sends it to the server and changes its copy when the server
   * pushes it back. */
  TICKET_BOOL (*pfnSetParameter)(void* context, int32_t type, int32_t id, const char* key,
                                 TICKET_VTYPE vtype, const void* value, uint32_t index);
  /* As the ticket's pfnSetMultiParameter, on ticket (type, id). */
  TICKET_BOOL (*pfnSetMultiParameter)(void* context, int32_t type, int32_t id,
                                      TICKET_MULTIPAR* records);
  /* As the ticket's pfnMergeTicket, into ticket (type, id). */
  TICKET_BOOL (*pfnMergeTicket)(void* context, int32_t type, int32_t id, STICKET_INTERFACE* source,
                                const char* const* keys, TICKET_BOOL clearFirst);
  /* Runs a STICKET_OP_* code on ticket (type, id) or an MTICKET_OP_* code on the container. */
  TICKET_BOOL (*pfnOperation)(void* context, int32_t type, int32_t id, uint32_t code, void* option);
  /* As the ticket's pfnLock, on ticket (type, id). */
  TICKET_BOOL (*pfnLock)(void* context, int32_t type, int32_t id, int32_t slot, uint32_t* owner,
                         TICKET_BOOL acquire);
  void* reserved3[20];

  /* Creates (*notificationId NOTIFICATION_NEW, id written back), replaces
   * (an id and a sink) or removes (an id or NOTIFICATION_ALL, sink NULL) a
   * notification; allTypes subscribes every type by default with `keys`. */
  TICKET_BOOL (*pfnSetNotificationAll)(void* context, int32_t* notificationId,
                                       NOTIFICATION_INTERFACE* sink, TICKET_BOOL allTypes,
                                       const char* const* keys);
  /* Subscribes or unsubscribes a notification for ticket (type, id); id
   * TICKET_NEXT changes only the defaults for later tickets, TICKET_ALL
   * also every existing ticket of the type (or of every type). */
  TICKET_BOOL (*pfnEnDisNotification)(void* context, int32_t type, int32_t id,
                                      int32_t notificationId, TICKET_BOOL enable,
                                      const char* const* keys);
  /* Answers the container's server-side table (a client container's takes
   * the server's pushes). */
  NOTIFICATION_INTERFACE* (*pfnGetNotificationInterface)(void* context);
  /* Client only: connects to `server` for every type or none by default. */
  TICKET_BOOL (*pfnConnect)(void* context, NOTIFICATION_INTERFACE* server, TICKET_BOOL allTypes,
                            const char* const* keys);
  /* Opens ticket (type, id), creating it when missing; NULL on failure. */
  STICKET_INTERFACE* (*pfnCreateTicket)(void* context, int32_t type, int32_t id,
                                        const char* const* keys);
  /* Creates a ticket of `type` with the next free id, written to *id (-1 on failure). */
  STICKET_INTERFACE* (*pfnCreateNextTicket)(void* context, int32_t type, int32_t* id);
  /* As pfnSetNotificationAll with a type list for the default subscriptions. */
  TICKET_BOOL (*pfnSetNotification)(void* context, int32_t* notificationId,
                                    NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                    const char* const* keys);
  /* Client only: as pfnConnect with a type list. */
  TICKET_BOOL (*pfnConnect2)(void* context, NOTIFICATION_INTERFACE* server, TICKET_TYPE_LIST types,
                             const char* const* keys);
  /* As the ticket's pfnQueueAfterNotification, on ticket (type, id). */
  TICKET_BOOL (*pfnQueueAfterNotification)(void* context, int32_t type, int32_t id,
                                           TICKET_AFTER_NOTIFICATION_FN fn, void* fnContext);
  /* Subscribes notification `notificationId` to ticket (type, id) with the
   * type's default keys. */
  TICKET_BOOL (*pfnEnableDefaultNotification)(void* context, int32_t type, int32_t id,
                                              int32_t notificationId);
  void* reserved4[16];
};

/* One shape for four roles: a container's server side, a subscriber (sink)
 * told of changes, the bridge that carries a client container's requests to
 * a remote server, and the table that forwards changes to the host. A
 * sink's unused slots may be zero. */
struct NOTIFICATION_INTERFACE {
  uint64_t cbSize;   /* 400 */
  uint32_t nVersion; /* NOTIFICATION_INTERFACE_VERSION */
  uint32_t reserved0;
  void* context;   /* the owner; the bridge and the host table hold a connection id here */
  uint8_t bClient; /* 1 for a client container's own table and for the server bridge */
  uint8_t reserved1[7];

  /* Server side: set one value of ticket (type, id). Sink: it changed. */
  TICKET_BOOL (*pfnMSetParameter)(void* context, int32_t type, int32_t id, const char* key,
                                  TICKET_VTYPE vtype, const void* value, uint32_t index);
  /* Server side: set several values. Sink: they changed (records up to a NULL key). */
  TICKET_BOOL (*pfnMSetMultiParameter)(void* context, int32_t type, int32_t id,
                                       TICKET_MULTIPAR* records);
  /* Server side: apply an operation. Sink: it happened. */
  TICKET_BOOL (*pfnMOperation)(void* context, int32_t type, int32_t id, uint32_t code,
                               void* option);
  /* Server side: a lock slot of the ticket, as pfnLock. Unused by sinks. */
  TICKET_BOOL (*pfnMLock)(void* context, int32_t type, int32_t id, int32_t slot, uint32_t* owner,
                          TICKET_BOOL acquire);
  /* 1 when a remote peer registered this sink: it gets container operations
   * only when they are forced. Not a function. */
  uint64_t bRemoteSink;
  void* reserved2[19];

  /* Server side: register a client's sink (NULL: unregister) for every
   * type or none by default. */
  TICKET_BOOL (*pfnMClientConnect)(void* context, int32_t* notificationId,
                                   NOTIFICATION_INTERFACE* sink, TICKET_BOOL allTypes,
                                   const char* const* keys);
  /* Server side: a client opens (subscribes to) or closes ticket (type, id). */
  TICKET_BOOL (*pfnMClientOpenClose)(void* context, int32_t type, int32_t id,
                                     int32_t notificationId, TICKET_BOOL open,
                                     const char* const* keys);
  /* Server side: as pfnMClientConnect with a type list. */
  TICKET_BOOL (*pfnMClientConnect2)(void* context, int32_t* notificationId,
                                    NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                    const char* const* keys);
  void* reserved3[19];
};

/* Makes stand-alone tickets. Static data of the library, never freed. No
 * context: its functions take no owner. */
struct STICKET_FACTORY {
  uint64_t cbSize;   /* 192 */
  uint64_t nVersion; /* STICKET_FACTORY_VERSION */
  /* A ticket kept in the XML file `fileName` (UTF-8), or in memory for NULL;
   * NULL when it cannot be made. Free it with pfnRelease. */
  STICKET_INTERFACE* (*pfnCreate)(const char* fileName);
  /* `table` is the address of the caller's STICKET_INTERFACE* or
   * MTICKET_INTERFACE* variable: frees the object behind it and sets the
   * variable to NULL; a variable already NULL is left alone. */
  void (*pfnRelease)(void* table);
  uint64_t iExtra; /* TICKET_FACTORY_EXTRA */
  uint64_t reserved[19];
};

/* Makes containers. Static data of the library, never freed. */
struct MTICKET_FACTORY {
  uint64_t cbSize;   /* 200 */
  uint64_t nVersion; /* MTICKET_FACTORY_VERSION */
  /* A local container over `folder` (UTF-8); `types` describes ticket
   * types 0, 1, ... in comma-separated elements (NULL: every type in memory). */
  MTICKET_INTERFACE* (*pfnCreateLocal)(const char* folder, const char* types);
  /* A client container, not yet connected. */
  MTICKET_INTERFACE* (*pfnCreateClient)(void);
  /* As STICKET_FACTORY's pfnRelease. */
  void (*pfnRelease)(void* table);
  uint64_t iExtra; /* TICKET_FACTORY_EXTRA */
  uint64_t reserved[19];
};

TL_STATIC_ASSERT(sizeof(TICKET_IDENTITY) == 16, "TICKET_IDENTITY");
TL_STATIC_ASSERT(offsetof(TICKET_IDENTITY, pContainerInterface) == 0,
                 "TICKET_IDENTITY.pContainerInterface");
TL_STATIC_ASSERT(offsetof(TICKET_IDENTITY, iTicketType) == 8, "TICKET_IDENTITY.iTicketType");
TL_STATIC_ASSERT(offsetof(TICKET_IDENTITY, iTicketId) == 12, "TICKET_IDENTITY.iTicketId");

TL_STATIC_ASSERT(sizeof(MTICKET_TRACE) == 24, "MTICKET_TRACE");
TL_STATIC_ASSERT(offsetof(MTICKET_TRACE, pfnTrace) == 0, "MTICKET_TRACE.pfnTrace");
TL_STATIC_ASSERT(offsetof(MTICKET_TRACE, reserved) == 8, "MTICKET_TRACE.reserved");
TL_STATIC_ASSERT(offsetof(MTICKET_TRACE, context) == 16, "MTICKET_TRACE.context");

TL_STATIC_ASSERT(sizeof(STICKET_INTERFACE) == 576, "STICKET_INTERFACE");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, cbSize) == 0, "STICKET_INTERFACE.cbSize");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, nVersion) == 8, "STICKET_INTERFACE.nVersion");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, reserved0) == 12, "STICKET_INTERFACE.reserved0");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, context) == 16, "STICKET_INTERFACE.context");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnGetParameter) == 24,
                 "STICKET_INTERFACE.pfnGetParameter");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnGetMultiParameter) == 32,
                 "STICKET_INTERFACE.pfnGetMultiParameter");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnWalkParameter) == 40,
                 "STICKET_INTERFACE.pfnWalkParameter");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, reserved1) == 48, "STICKET_INTERFACE.reserved1");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnSetParameter) == 208,
                 "STICKET_INTERFACE.pfnSetParameter");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnSetMultiParameter) == 216,
                 "STICKET_INTERFACE.pfnSetMultiParameter");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnMergeTicket) == 224,
                 "STICKET_INTERFACE.pfnMergeTicket");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnOperation) == 232,
                 "STICKET_INTERFACE.pfnOperation");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnLock) == 240, "STICKET_INTERFACE.pfnLock");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, reserved2) == 248, "STICKET_INTERFACE.reserved2");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnEnDisNotification) == 408,
                 "STICKET_INTERFACE.pfnEnDisNotification");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, pfnQueueAfterNotification) == 416,
                 "STICKET_INTERFACE.pfnQueueAfterNotification");
TL_STATIC_ASSERT(offsetof(STICKET_INTERFACE, reserved3) == 424, "STICKET_INTERFACE.reserved3");

TL_STATIC_ASSERT(sizeof(STICKET_SERVER_INTERFACE) == 208, "STICKET_SERVER_INTERFACE");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, cbSize) == 0,
                 "STICKET_SERVER_INTERFACE.cbSize");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, nVersion) == 8,
                 "STICKET_SERVER_INTERFACE.nVersion");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, reserved0) == 12,
                 "STICKET_SERVER_INTERFACE.reserved0");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, context) == 16,
                 "STICKET_SERVER_INTERFACE.context");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, pfnServerSetParameter) == 24,
                 "STICKET_SERVER_INTERFACE.pfnServerSetParameter");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, pfnServerSetMultiParameter) == 32,
                 "STICKET_SERVER_INTERFACE.pfnServerSetMultiParameter");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, pfnServerOperation) == 40,
                 "STICKET_SERVER_INTERFACE.pfnServerOperation");
TL_STATIC_ASSERT(offsetof(STICKET_SERVER_INTERFACE, reserved1) == 48,
                 "STICKET_SERVER_INTERFACE.reserved1");

TL_STATIC_ASSERT(sizeof(MTICKET_INTERFACE) == 632, "MTICKET_INTERFACE");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, cbSize) == 0, "MTICKET_INTERFACE.cbSize");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, nVersion) == 8, "MTICKET_INTERFACE.nVersion");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, reserved0) == 12, "MTICKET_INTERFACE.reserved0");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, context) == 16, "MTICKET_INTERFACE.context");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, bClient) == 24, "MTICKET_INTERFACE.bClient");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, reserved1) == 25, "MTICKET_INTERFACE.reserved1");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnGetParameter) == 32,
                 "MTICKET_INTERFACE.pfnGetParameter");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnGetMultiParameter) == 40,
                 "MTICKET_INTERFACE.pfnGetMultiParameter");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnWalkParameter) == 48,
                 "MTICKET_INTERFACE.pfnWalkParameter");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnWalkTickets) == 56,
                 "MTICKET_INTERFACE.pfnWalkTickets");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, reserved2) == 64, "MTICKET_INTERFACE.reserved2");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnSetParameter) == 224,
                 "MTICKET_INTERFACE.pfnSetParameter");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnSetMultiParameter) == 232,
                 "MTICKET_INTERFACE.pfnSetMultiParameter");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnMergeTicket) == 240,
                 "MTICKET_INTERFACE.pfnMergeTicket");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnOperation) == 248,
                 "MTICKET_INTERFACE.pfnOperation");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnLock) == 256, "MTICKET_INTERFACE.pfnLock");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, reserved3) == 264, "MTICKET_INTERFACE.reserved3");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnSetNotificationAll) == 424,
                 "MTICKET_INTERFACE.pfnSetNotificationAll");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnEnDisNotification) == 432,
                 "MTICKET_INTERFACE.pfnEnDisNotification");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnGetNotificationInterface) == 440,
                 "MTICKET_INTERFACE.pfnGetNotificationInterface");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnConnect) == 448, "MTICKET_INTERFACE.pfnConnect");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnCreateTicket) == 456,
                 "MTICKET_INTERFACE.pfnCreateTicket");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnCreateNextTicket) == 464,
                 "MTICKET_INTERFACE.pfnCreateNextTicket");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnSetNotification) == 472,
                 "MTICKET_INTERFACE.pfnSetNotification");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnConnect2) == 480, "MTICKET_INTERFACE.pfnConnect2");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnQueueAfterNotification) == 488,
                 "MTICKET_INTERFACE.pfnQueueAfterNotification");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, pfnEnableDefaultNotification) == 496,
                 "MTICKET_INTERFACE.pfnEnableDefaultNotification");
TL_STATIC_ASSERT(offsetof(MTICKET_INTERFACE, reserved4) == 504, "MTICKET_INTERFACE.reserved4");

TL_STATIC_ASSERT(sizeof(NOTIFICATION_INTERFACE) == 400, "NOTIFICATION_INTERFACE");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, cbSize) == 0, "NOTIFICATION_INTERFACE.cbSize");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, nVersion) == 8,
                 "NOTIFICATION_INTERFACE.nVersion");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, reserved0) == 12,
                 "NOTIFICATION_INTERFACE.reserved0");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, context) == 16, "NOTIFICATION_INTERFACE.context");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, bClient) == 24, "NOTIFICATION_INTERFACE.bClient");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, reserved1) == 25,
                 "NOTIFICATION_INTERFACE.reserved1");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, pfnMSetParameter) == 32,
                 "NOTIFICATION_INTERFACE.pfnMSetParameter");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, pfnMSetMultiParameter) == 40,
                 "NOTIFICATION_INTERFACE.pfnMSetMultiParameter");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, pfnMOperation) == 48,
                 "NOTIFICATION_INTERFACE.pfnMOperation");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, pfnMLock) == 56,
                 "NOTIFICATION_INTERFACE.pfnMLock");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, bRemoteSink) == 64,
                 "NOTIFICATION_INTERFACE.bRemoteSink");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, reserved2) == 72,
                 "NOTIFICATION_INTERFACE.reserved2");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, pfnMClientConnect) == 224,
                 "NOTIFICATION_INTERFACE.pfnMClientConnect");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, pfnMClientOpenClose) == 232,
                 "NOTIFICATION_INTERFACE.pfnMClientOpenClose");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, pfnMClientConnect2) == 240,
                 "NOTIFICATION_INTERFACE.pfnMClientConnect2");
TL_STATIC_ASSERT(offsetof(NOTIFICATION_INTERFACE, reserved3) == 248,
                 "NOTIFICATION_INTERFACE.reserved3");

TL_STATIC_ASSERT(sizeof(STICKET_FACTORY) == 192, "STICKET_FACTORY");
TL_STATIC_ASSERT(offsetof(STICKET_FACTORY, cbSize) == 0, "STICKET_FACTORY.cbSize");
TL_STATIC_ASSERT(offsetof(STICKET_FACTORY, nVersion) == 8, "STICKET_FACTORY.nVersion");
TL_STATIC_ASSERT(offsetof(STICKET_FACTORY, pfnCreate) == 16, "STICKET_FACTORY.pfnCreate");
TL_STATIC_ASSERT(offsetof(STICKET_FACTORY, pfnRelease) == 24, "STICKET_FACTORY.pfnRelease");
TL_STATIC_ASSERT(offsetof(STICKET_FACTORY, iExtra) == 32, "STICKET_FACTORY.iExtra");
TL_STATIC_ASSERT(offsetof(STICKET_FACTORY, reserved) == 40, "STICKET_FACTORY.reserved");

TL_STATIC_ASSERT(sizeof(MTICKET_FACTORY) == 200, "MTICKET_FACTORY");
TL_STATIC_ASSERT(offsetof(MTICKET_FACTORY, cbSize) == 0, "MTICKET_FACTORY.cbSize");
TL_STATIC_ASSERT(offsetof(MTICKET_FACTORY, nVersion) == 8, "MTICKET_FACTORY.nVersion");
TL_STATIC_ASSERT(offsetof(MTICKET_FACTORY, pfnCreateLocal) == 16, "MTICKET_FACTORY.pfnCreateLocal");
TL_STATIC_ASSERT(offsetof(MTICKET_FACTORY, pfnCreateClient) == 24,
                 "MTICKET_FACTORY.pfnCreateClient");
TL_STATIC_ASSERT(offsetof(MTICKET_FACTORY, pfnRelease) == 32, "MTICKET_FACTORY.pfnRelease");
TL_STATIC_ASSERT(offsetof(MTICKET_FACTORY, iExtra) == 40, "MTICKET_FACTORY.iExtra");
TL_STATIC_ASSERT(offsetof(MTICKET_FACTORY, reserved) == 48, "MTICKET_FACTORY.reserved");

#ifdef __cplusplus
}
#endif
#endif
