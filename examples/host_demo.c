/* A host of the library: loads it with dlopen, as a client application does,
 * takes the entry table and keeps a ticket in memory through it. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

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
  dlclose(library);
  return size == sizeof com && read_copies == copies ? 0 : 1;
}
