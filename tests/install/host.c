/* A host built against the installed library: it links libticketlink and
 * takes the entry table, as a host developer's program would. */
#include <stdio.h>
#include <string.h>

#include "ticketlink/ticketlink.h"

int main(void) {
  sComInterface com;
  memset(&com, 0, sizeof com);
  com.cbSize = sizeof com;
  const uint64_t size = ComGetInterface(&com);
  if (size != sizeof com || !com.ComCreate || !com.ComSTICKETFactory) return 1;
  printf("entry table %llu bytes\n", (unsigned long long)size);
  return 0;
}
