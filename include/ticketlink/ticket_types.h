/* Values, addresses and multiparameter records of the ticket store. Plain C:
 * hosts compile against it, and so does the library itself, so every layout
 * exists once. */
#ifndef TICKETLINK_TICKET_TYPES_H
#define TICKETLINK_TICKET_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define TL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* A ticket function's answer: 1 true, 0 false. */
typedef uint8_t TICKET_BOOL;

/* Value type codes of every get, set, walk and multiparameter record. */
typedef uint32_t TICKET_VTYPE;
enum {
  TICKET_VT_NONE = 0,    /* set: erase (value NULL); get: u32 type of the stored value */
  TICKET_VT_POINTER = 1, /* an opaque pointer, not owned */
  TICKET_VT_INT = 2,     /* int32_t */
  TICKET_VT_DOUBLE = 3,  /* double */
  TICKET_VT_STRING = 4,  /* const char*, UTF-8 */
  TICKET_VT_BINSTR = 5,  /* TICKET_BINSTR */
  TICKET_VT_COUNT = 6,   /* get only: u64 number of values under a key */
  TICKET_VT_INT64 = 7,   /* int64_t */
  TICKET_VT_UINT32 = 8,  /* uint32_t */
  TICKET_VT_UINT64 = 9   /* uint64_t */
};

/* Value index of a set or get. */
#define TICKET_INDEX_SINGLE 0xFFFFFFFFu /* the key as one value */
#define TICKET_INDEX_APPEND 0xFFFFFFFEu /* a further value at the end */

/* Ticket addresses: type 0..49, id 0..0xFFFFFF; (0, 0) is the system ticket. */
#define TICKET_STANDALONE (-2)  /* a ticket outside any container */
#define TICKET_ALL (-3)         /* every type, or every ticket of a type */
#define TICKET_NEXT (-4)        /* tickets created later; in a create call, the next free id */
#define TICKET_NEXT_QUIET (-5)  /* create-next without telling remote sinks */
#define TICKET_MAX_TYPES 50
#define TICKET_MAX_ID 0xFFFFFF

/* A binary string: may contain zero bytes. */
typedef struct TICKET_BINSTR {
  const char* data;
  uint64_t size;
} TICKET_BINSTR;

/* One record of a multi-value call. Arrays end at a record whose key is NULL
 * (or, for the store's own multi-value calls, ""). For a set, value holds the
 * value argument; for a get, the out pointer. */
typedef struct TICKET_MULTIPAR {
  const char* key;
  TICKET_VTYPE type;
  void* value;
  uint32_t index;
  uint8_t result; /* written by the store: the outcome of this record */
} TICKET_MULTIPAR;

/* A walk's report: key and value are valid during the call only; answering
 * 0 stops the walk. */
typedef TICKET_BOOL (*TICKET_WALK_CALLBACK)(void* context, const char* key, uint32_t type,
                                            const void* value, uint32_t index);

TL_STATIC_ASSERT(sizeof(TICKET_BINSTR) == 16, "TICKET_BINSTR");
TL_STATIC_ASSERT(sizeof(TICKET_MULTIPAR) == 32, "TICKET_MULTIPAR");
TL_STATIC_ASSERT(offsetof(TICKET_MULTIPAR, key) == 0, "TICKET_MULTIPAR.key");
TL_STATIC_ASSERT(offsetof(TICKET_MULTIPAR, type) == 8, "TICKET_MULTIPAR.type");
TL_STATIC_ASSERT(offsetof(TICKET_MULTIPAR, value) == 16, "TICKET_MULTIPAR.value");
TL_STATIC_ASSERT(offsetof(TICKET_MULTIPAR, index) == 24, "TICKET_MULTIPAR.index");
TL_STATIC_ASSERT(offsetof(TICKET_MULTIPAR, result) == 28, "TICKET_MULTIPAR.result");

#ifdef __cplusplus
}
#endif
#endif
