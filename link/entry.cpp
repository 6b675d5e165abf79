// The library's boundary: load and unload, and the one exported function.
#include <cstdint>
#include <cstring>

namespace {

// The entry table handed to hosts: 40 words, word 0 its size in bytes.
constexpr uint64_t kTableSize = 320;
uint64_t entry_table[kTableSize / 8];

__attribute__((constructor)) void LibraryLoad() { entry_table[0] = kTableSize; }

}  // namespace

// The caller writes its buffer's capacity into the first 8 bytes; up to that
// many bytes of the table are copied and the table's full size is returned.
extern "C" __attribute__((visibility("default"))) uint64_t ComGetInterface(void* buffer) {
  if (!buffer) return kTableSize;
  uint64_t capacity;
  std::memcpy(&capacity, buffer, sizeof capacity);
  std::memcpy(buffer, entry_table, capacity < kTableSize ? capacity : kTableSize);
  return kTableSize;
}
