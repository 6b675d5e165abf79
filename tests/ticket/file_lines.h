// Test helper: the bytes of a ticket file from its lines.
#pragma once

#include <initializer_list>
#include <string>

namespace testing_store {

// The lines of a ticket file, each ended by CR LF.
inline std::string FileLines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

}  // namespace testing_store
