/* A host of the library: loads it with dlopen, as a client application does,
 * takes the entry table, keeps a ticket in memory and tickets in a folder,
 * and, given a job server, logs in to it, waits for the server to push a
 * ticket value, sends the server a command with a command block and prints
 * the reply block's words, and logs out again.
 *
 *   host_demo [library [server-host server-port]]
 *
 * After the login it prints "logged in, callback URL <url>" and waits up to
 * TICKETLINK_DEMO_WAIT seconds (default 5) for a value callback; each value
 * that arrives is printed, read through the connection's ticket container.
 * No value arriving counts as a failure. The command is
 * "remote.demo.status"; a reply whose result the library did not accept
 * (its check word wrong, or no reply block) counts as a failure too.
 *
 * The login's user name and password come from TICKETLINK_DEMO_USER
 * (default "admin") and TICKETLINK_DEMO_PASSWORD (default empty), not from
 * the command line, where other users could read them. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "ticketlink/ticketlink.h"

/* What the value callback needs and what it found; it runs on the library's
 * threads. */
typedef struct PushState {
  MTICKET_INTERFACE* tickets;
  atomic_int values;
  /* The first value's address and key, for the read-back after the wait. */
  atomic_int ticket_type, ticket_id, value_type;
  char key[256];
} PushState;

/* Sends "remote.demo.status" through the command entry and prints the reply
 * block's words. 1 when the library took the reply's result, else 0. */
static int CommandDemo(const sComInterface* com, int64_t id) {
  if (!com->ComCommand) {
    fprintf(stderr, "the entry table has no command entry\n");
    return 0;
  }
  sCommandBlock command;
  memset(&command, 0, sizeof command);
  memcpy(command.cMagic, "IIII", 4);
  command.iSize = sizeof command;
  command.iParam0 = 1;
  snprintf(command.cPath1, sizeof command.cPath1, "%s", "status of job 1");
  const int32_t result = com->ComCommand(id, "remote.demo.status", sizeof command, &command);
  printf("ComCommand(remote.demo.status): %d\n", result);
  printf(
      "reply block: cMagic \"%.4s\", iSize %u, iParam0 %u, iParam1 %u, iParam2 0x%X, "
      "iParam3 %u, cPath1 \"%.257s\"\n",
      command.cMagic, command.iSize, command.iParam0, command.iParam1, command.iParam2,
      command.iParam3, command.cPath1);
  return memcmp(command.cMagic, "IIII", 4) == 0 && (uint32_t)result == command.iParam3;
}

/* Prints a value of ticket (type, id) as the container holds it now. */
static void PrintValue(MTICKET_INTERFACE* tickets, int32_t type, int32_t id, const char* key,
                       int32_t value_type) {
  const char* text = NULL;
  int32_t number = 0;
  double real = 0;
  switch (value_type) {
    case TICKET_VT_STRING:
      if (tickets->pfnGetParameter(tickets->context, type, id, key, TICKET_VT_STRING, &text,
                                   TICKET_INDEX_SINGLE))
        printf("\"%s\"", text ? text : "");
      else
        printf("(not found)");
      break;
    case TICKET_VT_INT:
      if (tickets->pfnGetParameter(tickets->context, type, id, key, TICKET_VT_INT, &number,
                                   TICKET_INDEX_SINGLE))
        printf("%d", number);
      else
        printf("(not found)");
      break;
    case TICKET_VT_DOUBLE:
      if (tickets->pfnGetParameter(tickets->context, type, id, key, TICKET_VT_DOUBLE, &real,
                                   TICKET_INDEX_SINGLE))
        printf("%g", real);
      else
        printf("(not found)");
      break;
    default:
      printf("(a value of type %d)", value_type);
  }
}

/* The value form of the host callback: a changed value's key, never its
 * value, which the host reads from the connection's container. */
static void OnNotification(void* user, int32_t event, int32_t kind, int32_t connectId,
                           int32_t ticketId, int32_t ticketType, int32_t valueType,
                           const char* text) {
  PushState* state = (PushState*)user;
  if (event != GUINOTIFICATION_SETPARAMETER || kind != 2 || !text) {
    const char* what = event == GUINOTIFICATION_CREATE   ? " (ticket created)"
                       : event == GUINOTIFICATION_DELETE ? " (ticket deleted)"
                                                         : "";
    printf("notification: event %d%s, kind %d, ticket (%d, %d)\n", event, what, kind, ticketType,
           ticketId);
    return;
  }
  printf("notification: connection %d, ticket (%d, %d), %s = ", connectId, ticketType, ticketId,
         text);
  PrintValue(state->tickets, ticketType, ticketId, text, valueType);
  printf("\n");
  /* The first value is kept for the read-back: the main thread reads it once
   * the count is up, and nothing writes it again. */
  if (atomic_load(&state->values) == 0) {
    snprintf(state->key, sizeof state->key, "%s", text);
    atomic_store(&state->ticket_type, ticketType);
    atomic_store(&state->ticket_id, ticketId);
    atomic_store(&state->value_type, valueType);
  }
  atomic_fetch_add(&state->values, 1);
}

/* Waits up to `seconds` for the first value callback; whether one came. */
static int WaitForValue(PushState* state, int seconds) {
  const struct timespec tick = {0, 10 * 1000 * 1000};
  for (int i = 0; i < seconds * 100 && atomic_load(&state->values) == 0; ++i)
    nanosleep(&tick, NULL);
  return atomic_load(&state->values) != 0;
}

/* Creates a communication object, logs in to host:port, looks at the
 * connection's ticket container, waits for a pushed value, logs out and
 * destroys the object. 0 on success. */
static int LoginDemo(const sComInterface* com, const char* host, const char* port) {
  if (!com->ComCreate || !com->ComLogin || !com->ComLogout || !com->ComDestroy ||
      !com->ComGetTicketInterface || !com->ComSetGUINotification) {
    fprintf(stderr, "the entry table has no login entries\n");
    return 1;
  }
  const char* user = getenv("TICKETLINK_DEMO_USER");
  const char* password = getenv("TICKETLINK_DEMO_PASSWORD");
  sConnectBlock block;
  memset(&block, 0, sizeof block);
  block.iBlockVersion = CONNECT_BLOCK_PARTIAL_TABLE_VERSION;
  snprintf(block.cUserName, sizeof block.cUserName, "%s", user ? user : "admin");
  snprintf(block.cUserPassword, sizeof block.cUserPassword, "%s", password ? password : "");
  snprintf(block.cServerHost, sizeof block.cServerHost, "%s", host);
  block.iServerPort = (uint32_t)strtoul(port, NULL, 10);
  block.iMajorVersion = 1;

  int32_t status = com->ComCreate(&block);
  printf("ComCreate: %d, listener %s\n", status, block.cLocalEndpoint);
  if (status != 0) return 1;
  status = com->ComLogin(&block);
  memset(block.cUserPassword, 0, sizeof block.cUserPassword);
  printf("ComLogin to %s:%u: %d, connection %" PRId64 ", user %u, access level %u, callback %s\n",
         host, block.iServerPort, status, (int64_t)block.iConnectID, block.iUserID,
         block.iAccessLevel, block.cLocalEndpoint);
  int ok = status == 0;
  if (ok) {
    const int64_t id = (int64_t)block.iConnectID;
    MTICKET_INTERFACE* tickets = com->ComGetTicketInterface(id);
    printf("connection %" PRId64 " has its ticket container: %s\n", id, tickets ? "yes" : "no");
    ok = tickets != NULL;
    if (ok) {
      static PushState state;
      state.tickets = tickets;
      printf("ComSetGUINotification: %d\n", com->ComSetGUINotification(id, &state, OnNotification));
      const char* wait = getenv("TICKETLINK_DEMO_WAIT");
      const int seconds = wait ? atoi(wait) : 5;
      printf("logged in, callback URL %s\n", block.cLocalEndpoint);
      ok = WaitForValue(&state, seconds);
      if (ok) {
        /* The callback has returned by now: the value stays in the container. */
        printf("read back after the push: ticket (%d, %d), %s = ", atomic_load(&state.ticket_type),
               atomic_load(&state.ticket_id), state.key);
        PrintValue(tickets, atomic_load(&state.ticket_type), atomic_load(&state.ticket_id),
                   state.key, atomic_load(&state.value_type));
        printf("\n");
      } else {
        printf("no value was pushed within %d seconds\n", seconds);
      }
      if (!CommandDemo(com, id)) ok = 0;
    }
    printf("ComLogout: %d\n", com->ComLogout(id));
    printf("ticket container after logout: %s\n",
           com->ComGetTicketInterface(id) ? "still there" : "gone");
  }
  printf("ComDestroy: %d\n", com->ComDestroy(&block));
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  /* Line by line even into a pipe: scripts/demo waits for the login line. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  const char* path = argc > 1 ? argv[1] : TICKETLINK_LIBRARY;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  COM_GET_INTERFACE_FN get_interface = (COM_GET_INTERFACE_FN)dlsym(library, "ComGetInterface");
  if (!get_interface) {
    fprintf(stderr, "no ComGetInterface in %s\n", path);
    return 1;
  }
  sComInterface com;
  memset(&com, 0, sizeof com);
  com.cbSize = sizeof com;
  uint64_t size = get_interface(&com);
  printf("ComGetInterface returned %" PRIu64 "; table word 0 = %" PRIu64 "\n", size, com.cbSize);

  const STICKET_FACTORY* factory = com.ComSTICKETFactory;
  if (!factory || factory->cbSize < sizeof *factory) {
    fprintf(stderr, "no ticket factory in the entry table\n");
    return 1;
  }
  STICKET_INTERFACE* ticket = factory->pfnCreate(NULL);
  if (!ticket) {
    fprintf(stderr, "cannot create a memory ticket\n");
    return 1;
  }
  int32_t copies = 2;
  ticket->pfnSetParameter(ticket->context, "Job/Identification/Status", TICKET_VT_STRING, "Ready",
                          TICKET_INDEX_SINGLE);
  ticket->pfnSetParameter(ticket->context, "Job/Copies", TICKET_VT_INT, &copies,
                          TICKET_INDEX_SINGLE);
  const char* status = NULL;
  int32_t read_copies = 0;
  ticket->pfnGetParameter(ticket->context, "Job/Identification/Status", TICKET_VT_STRING, &status,
                          TICKET_INDEX_SINGLE);
  ticket->pfnGetParameter(ticket->context, "Job/Copies", TICKET_VT_INT, &read_copies,
                          TICKET_INDEX_SINGLE);
  printf("memory ticket: Job/Identification/Status = %s, Job/Copies = %d\n", status ? status : "?",
         read_copies);
  factory->pfnRelease(&ticket);
  printf("ticket released: %s\n", ticket == NULL ? "yes" : "no");

  /* A local container keeps its persisted tickets as XML files in a folder:
   * release it, make it again over the same folder, and the ticket is back. */
  const MTICKET_FACTORY* containers = com.ComMTICKETFactory;
  char folder[] = "/tmp/ticketlink-demo-XXXXXX";
  if (!containers || !mkdtemp(folder)) {
    fprintf(stderr, "no container factory or temporary folder\n");
    return 1;
  }
  char base[64];
  snprintf(base, sizeof base, "%s/", folder);
  const char* types = "SYS,JOB";
  MTICKET_INTERFACE* local = containers->pfnCreateLocal(base, types);
  int32_t id = -1;
  STICKET_INTERFACE* job = local ? local->pfnCreateNextTicket(local->context, 1, &id) : NULL;
  if (!job) {
    fprintf(stderr, "cannot create a container ticket\n");
    return 1;
  }
  job->pfnSetParameter(job->context, "Job/Identification/Status", TICKET_VT_STRING, "Printing",
                       TICKET_INDEX_SINGLE);
  containers->pfnRelease(&local);
  local = containers->pfnCreateLocal(base, types);
  const char* again = NULL;
  int found = local && local->pfnGetParameter(local->context, 1, id, "Job/Identification/Status",
                                              TICKET_VT_STRING, &again, TICKET_INDEX_SINGLE);
  printf("local container in %s: ticket (1, %d) came back with Job/Identification/Status = %s\n",
         base, id, found && again ? again : "?");
  containers->pfnRelease(&local);
  char file[96];
  snprintf(file, sizeof file, "%sJOB_%04d.xml", base, id);
  remove(file);
  rmdir(folder);

  int login = 0;
  if (argc > 3) login = LoginDemo(&com, argv[2], argv[3]);

  dlclose(library);
  return size == sizeof com && read_copies == copies && found && login == 0 ? 0 : 1;
}
