// The library's boundary: load and unload, and the one exported function.
#include <cstring>

#include "common/coding.h"
#include "link/base/boundary.h"
#include "link/entry/entry_functions.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/com_interface.h"

namespace {

// Filled once when the library is loaded, read-only afterwards.
sComInterface entry_table;

__attribute__((constructor)) void LibraryLoad() {
  entry_table = sComInterface{};
  entry_table.cbSize = sizeof(sComInterface);
  entry_table.ComSTICKETFactory = SticketFactory();
  entry_table.ComMTICKETFactory = MticketFactory();
  entry::FillEntryTable(entry_table);
}

// The library stays mapped (-z nodelete), so this runs at process exit: the
// connections still logged in log out before the process goes.
__attribute__((destructor)) void LibraryUnload() { entry::UnloadLibrary(); }

}  // namespace

// The caller writes its buffer's capacity into the first 8 bytes; up to that
// many bytes of the table are copied, and the table's full size is returned.
extern "C" __attribute__((visibility("default"))) uint64_t ComGetInterface(void* buffer) {
  return Boundary(nullptr).Run(sizeof(sComInterface), [&]() -> uint64_t {
    if (!buffer) return sizeof(sComInterface);
    const uint64_t capacity = LoadUnaligned<uint64_t>(buffer);
    const uint64_t size = capacity < sizeof(sComInterface) ? capacity : sizeof(sComInterface);
    std::memcpy(buffer, &entry_table, size);
    return sizeof(sComInterface);
  });
}
