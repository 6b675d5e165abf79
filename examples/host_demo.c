/* A host of the library: loads it with dlopen, as a client application does,
 * and shows what the entry table holds. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

typedef uint64_t (*GetInterfaceFn)(void* buffer);

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : TICKETLINK_LIBRARY;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  GetInterfaceFn get_interface = (GetInterfaceFn)dlsym(library, "ComGetInterface");
  if (!get_interface) {
    fprintf(stderr, "no ComGetInterface in %s\n", path);
    return 1;
  }
  uint64_t table[40];
  memset(table, 0, sizeof table);
  table[0] = sizeof table;
  uint64_t size = get_interface(table);
  printf("ComGetInterface returned %" PRIu64 "; table word 0 = %" PRIu64 "\n", size, table[0]);
  int filled = 0;
  for (int i = 1; i < 40; ++i) filled += table[i] != 0;
  printf("%d of 39 entry words filled\n", filled);
  dlclose(library);
  return size == 320 ? 0 : 1;
}
