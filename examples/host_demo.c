/* A host of the library: loads it with dlopen, as a client application does,
 * takes the entry table, keeps a ticket in memory and tickets in a folder. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ticketlink/ticketlink.h"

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
  ticket->pfnSetParameter(ticket->context, "Job/Copies", TICKET_VT_INT, &copies, TICKET_INDEX_SINGLE);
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

  dlclose(library);
  return size == sizeof com && read_copies == copies && found ? 0 : 1;
}
