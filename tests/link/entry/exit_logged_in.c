/* A host that logs in and then exits without logging out, as one that quits
 * or is stopped might: the library's unload must log it out.
 *
 *   exit_logged_in library server-port
 *
 * Exits 0 once logged in; 2 for bad arguments, 3 when a step failed. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ticketlink/ticketlink.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) return 3;
  COM_GET_INTERFACE_FN get = (COM_GET_INTERFACE_FN)dlsym(library, "ComGetInterface");
  if (!get) return 3;
  sComInterface com;
  memset(&com, 0, sizeof com);
  com.cbSize = sizeof com;
  get(&com);
  sConnectBlock block;
  memset(&block, 0, sizeof block);
  block.iBlockVersion = CONNECT_BLOCK_PARTIAL_TABLE_VERSION;
  snprintf(block.cUserName, sizeof block.cUserName, "%s", "operator");
  snprintf(block.cServerHost, sizeof block.cServerHost, "%s", "127.0.0.1");
  block.iServerPort = (uint32_t)strtoul(argv[2], NULL, 10);
  if (com.ComCreate(&block) != 0) return 3;
  if (com.ComLogin(&block) != 0) return 3;
  printf("logged in as user %u\n", block.iUserID);
  return 0;
}
