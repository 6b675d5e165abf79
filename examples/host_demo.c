/* A host of the library: loads it with dlopen, as a client application does,
 * takes the entry table, keeps a ticket in memory and tickets in a folder,
 * and, given a job server, logs in to it and out again.
 *
 *   host_demo [library [server-host server-port]]
 *
 * The login's user name and password come from TICKETLINK_DEMO_USER
 * (default "admin") and TICKETLINK_DEMO_PASSWORD (default empty), not from
 * the command line, where other users could read them. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ticketlink/ticketlink.h"

/* Creates a communication object, logs in to host:port, looks at the
 * connection's ticket container, logs out and destroys the object.
 * 0 on success. */
static int LoginDemo(const sComInterface* com, const char* host, const char* port) {
  if (!com->ComCreate || !com->ComLogin || !com->ComLogout || !com->ComDestroy ||
      !com->ComGetTicketInterface) {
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
    printf("ComLogout: %d\n", com->ComLogout(id));
    printf("ticket container after logout: %s\n",
           com->ComGetTicketInterface(id) ? "still there" : "gone");
  }
  printf("ComDestroy: %d\n", com->ComDestroy(&block));
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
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
