// Test data that a cut, a lost byte or a swapped block shows in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// `size` bytes of a pseudo-random pattern of its own for each seed.
inline std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace testsupport
