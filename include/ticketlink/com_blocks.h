/* Fixed-size records the host hands the entry functions: the connection
 * block, the job description, and the command block that also travels to
 * and from the job server. Little-endian; reserved bytes are neither read
 * nor written by the library. Plain C, shared by hosts and the library. */
#ifndef TICKETLINK_COM_BLOCKS_H
#define TICKETLINK_COM_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

#include "ticket_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* iBlockVersion from which pPartialTable is read. */
#define CONNECT_BLOCK_PARTIAL_TABLE_VERSION 1800u

/* The host's connection block: owned by the host, passed by pointer to the
 * create, login and destroy entries, never allocated or freed by the library.
 * Texts are NUL-terminated in the host's encoding. */
typedef struct sConnectBlock {
  /* in: CONNECT_BLOCK_PARTIAL_TABLE_VERSION or more when pPartialTable is set */
  uint32_t iBlockVersion;
  char cUserName[128];     /* in */
  char cUserPassword[260]; /* in, sent as it is */
  /* out: the listener's own URL after create; after login the callback URL
   * under which the server reaches this library */
  char cLocalEndpoint[128];
  char cServerHost[128]; /* in: host name or dotted IPv4 address */
  uint32_t iServerPort;  /* in */
  uint8_t reserved0[132];
  /* out: the object's address after create (0 on failure); after login the
   * connection id, sign-extended */
  uint64_t iConnectID;
  uint32_t iUserID;      /* in: the client product code; out: the user id the server assigned */
  uint32_t iAccessLevel; /* out: the access level the server granted */
  uint8_t reserved1[8];
  /* the communication object made by create; cleared by the asynchronous destroy */
  uint64_t pComObject;
  /* in: a key table (const char* const*) for the ticket connection, or 0 */
  uint64_t pPartialTable;
  uint8_t reserved2[4];
  uint32_t iMajorVersion; /* in: client version, sent with the login */
  uint32_t iMinorVersion;
  uint32_t iPatchVersion;
} sConnectBlock;

/* One job upload as the host describes it; read only. */
typedef struct sJobBlock {
  uint32_t reserved0;
  uint32_t iUserID;
  uint32_t iWorkflowID;
  uint32_t iTicketID;      /* the job ticket's id */
  char cUserPassword[128]; /* NUL-terminated */
  uint32_t iMultiFileMagic;
  uint32_t reserved1;
  const char* cWorkflowName; /* may be NULL */
} sJobBlock;

/* First four bytes of a command block: which order the five words are in.
 * Anything else is not a command block and travels as plain bytes. */
#define COMMAND_BLOCK_MAGIC_LITTLE "IIII"
#define COMMAND_BLOCK_MAGIC_BIG "MMMM"

/* A command's block, both directions. Exactly 540 bytes with no padding; the
 * reply to "remote.get.file" carries the file's bytes right behind it. */
typedef struct sCommandBlock {
  char cMagic[4];   /* COMMAND_BLOCK_MAGIC_LITTLE or COMMAND_BLOCK_MAGIC_BIG, no NUL */
  uint32_t iSize;   /* 540, or 540 + n with n file bytes following */
  uint32_t iParam0; /* first argument (a job or ticket id); in a reply an id */
  uint32_t iParam1; /* second argument (a ticket type or a flag) */
  uint32_t iParam2; /* third argument; in a reply the check word */
  uint32_t iParam3; /* fourth argument; in a reply the result */
  char cPath1[258]; /* NUL-terminated */
  char cPath2[258]; /* NUL-terminated; the file of "remote.get.file" and "remote.get.file.size" */
} sCommandBlock;

TL_STATIC_ASSERT(sizeof(sConnectBlock) == 840, "sConnectBlock");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iBlockVersion) == 0, "sConnectBlock.iBlockVersion");
TL_STATIC_ASSERT(offsetof(sConnectBlock, cUserName) == 4, "sConnectBlock.cUserName");
TL_STATIC_ASSERT(offsetof(sConnectBlock, cUserPassword) == 132, "sConnectBlock.cUserPassword");
TL_STATIC_ASSERT(offsetof(sConnectBlock, cLocalEndpoint) == 392, "sConnectBlock.cLocalEndpoint");
TL_STATIC_ASSERT(offsetof(sConnectBlock, cServerHost) == 520, "sConnectBlock.cServerHost");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iServerPort) == 648, "sConnectBlock.iServerPort");
TL_STATIC_ASSERT(offsetof(sConnectBlock, reserved0) == 652, "sConnectBlock.reserved0");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iConnectID) == 784, "sConnectBlock.iConnectID");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iUserID) == 792, "sConnectBlock.iUserID");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iAccessLevel) == 796, "sConnectBlock.iAccessLevel");
TL_STATIC_ASSERT(offsetof(sConnectBlock, reserved1) == 800, "sConnectBlock.reserved1");
TL_STATIC_ASSERT(offsetof(sConnectBlock, pComObject) == 808, "sConnectBlock.pComObject");
TL_STATIC_ASSERT(offsetof(sConnectBlock, pPartialTable) == 816, "sConnectBlock.pPartialTable");
TL_STATIC_ASSERT(offsetof(sConnectBlock, reserved2) == 824, "sConnectBlock.reserved2");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iMajorVersion) == 828, "sConnectBlock.iMajorVersion");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iMinorVersion) == 832, "sConnectBlock.iMinorVersion");
TL_STATIC_ASSERT(offsetof(sConnectBlock, iPatchVersion) == 836, "sConnectBlock.iPatchVersion");

TL_STATIC_ASSERT(sizeof(sJobBlock) == 160, "sJobBlock");
TL_STATIC_ASSERT(offsetof(sJobBlock, reserved0) == 0, "sJobBlock.reserved0");
TL_STATIC_ASSERT(offsetof(sJobBlock, iUserID) == 4, "sJobBlock.iUserID");
TL_STATIC_ASSERT(offsetof(sJobBlock, iWorkflowID) == 8, "sJobBlock.iWorkflowID");
TL_STATIC_ASSERT(offsetof(sJobBlock, iTicketID) == 12, "sJobBlock.iTicketID");
TL_STATIC_ASSERT(offsetof(sJobBlock, cUserPassword) == 16, "sJobBlock.cUserPassword");
TL_STATIC_ASSERT(offsetof(sJobBlock, iMultiFileMagic) == 144, "sJobBlock.iMultiFileMagic");
TL_STATIC_ASSERT(offsetof(sJobBlock, reserved1) == 148, "sJobBlock.reserved1");
TL_STATIC_ASSERT(offsetof(sJobBlock, cWorkflowName) == 152, "sJobBlock.cWorkflowName");

TL_STATIC_ASSERT(sizeof(sCommandBlock) == 540, "sCommandBlock");
TL_STATIC_ASSERT(offsetof(sCommandBlock, cMagic) == 0, "sCommandBlock.cMagic");
TL_STATIC_ASSERT(offsetof(sCommandBlock, iSize) == 4, "sCommandBlock.iSize");
TL_STATIC_ASSERT(offsetof(sCommandBlock, iParam0) == 8, "sCommandBlock.iParam0");
TL_STATIC_ASSERT(offsetof(sCommandBlock, iParam1) == 12, "sCommandBlock.iParam1");
TL_STATIC_ASSERT(offsetof(sCommandBlock, iParam2) == 16, "sCommandBlock.iParam2");
TL_STATIC_ASSERT(offsetof(sCommandBlock, iParam3) == 20, "sCommandBlock.iParam3");
TL_STATIC_ASSERT(offsetof(sCommandBlock, cPath1) == 24, "sCommandBlock.cPath1");
TL_STATIC_ASSERT(offsetof(sCommandBlock, cPath2) == 282, "sCommandBlock.cPath2");

#ifdef __cplusplus
}
#endif
#endif
