// Values for ticket files of a chosen size, as a job ticket holds them: key
// paths of a few segments ("Job/Part0001/Identification/Status"), every type a
// file keeps, texts with the bytes that need escaping, and some lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ticketlink/ticket_types.h"

namespace bench {

struct FileValue {
  std::string key;
  uint32_t type;  // TICKET_VT_INT, _DOUBLE, _STRING, _BINSTR, _INT64 or _UINT64
  int64_t integer = 0;
  double number = 0;
  std::string bytes;
  uint32_t index = TICKET_INDEX_SINGLE;  // TICKET_INDEX_APPEND for list elements

  // The value as pfnSetParameter takes it. REQUIRES: binary outlives the call.
  const void* SetArgument(TICKET_BINSTR& binary, int32_t& i32) const {
    switch (type) {
      case TICKET_VT_INT:
        i32 = static_cast<int32_t>(integer);
        return &i32;
      case TICKET_VT_DOUBLE:
        return &number;
      case TICKET_VT_STRING:
        return bytes.c_str();
      case TICKET_VT_BINSTR:
        binary = {bytes.data(), bytes.size()};
        return &binary;
      default:
        return &integer;  // int64 and uint64 share the bits
    }
  }
};

// About `count` values (list elements counted one by one), in parts of 16.
inline std::vector<FileValue> MakeFileValues(size_t count) {
  static const char* const kStatus[] = {"Printing", "Waiting for paper", "Done", "Held"};
  std::vector<FileValue> values;
  values.reserve(count + 16);
  uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (size_t part = 0; values.size() < count; ++part) {
    char name[32];
    std::snprintf(name, sizeof name, "Job/Part%05zu/", part);
    const std::string p = name;
    const auto add = [&](const std::string& key, uint32_t type) -> FileValue& {
      FileValue& v = values.emplace_back();
      v.key = p + key;
      v.type = type;
      return v;
    };
    add("Identification/Status", TICKET_VT_STRING).bytes = kStatus[next() % 4];
    add("Identification/Name", TICKET_VT_STRING).bytes =
        "Brochure <spring> & summer " + std::to_string(part);
    add("Identification/Path", TICKET_VT_STRING).bytes =
        "C:\\jobs\\" + std::to_string(next() % 100000) + "\\front page.pdf";
    add("Identification/Id", TICKET_VT_UINT64).integer = static_cast<int64_t>(next());
    add("Copies", TICKET_VT_INT).integer = static_cast<int64_t>(next() % 5000);
    add("Media/Width", TICKET_VT_DOUBLE).number = 210.0 + static_cast<double>(next() % 100) / 8;
    add("Media/Height", TICKET_VT_DOUBLE).number = 297.25;
    add("Media/Weight", TICKET_VT_DOUBLE).number = static_cast<double>(next() % 100000) / 7.0;
    add("Counters/Sheets", TICKET_VT_INT64).integer = static_cast<int64_t>(next() >> 8);
    add("Counters/Offset", TICKET_VT_INT).integer = -static_cast<int64_t>(next() % 1000);
    FileValue& data = add("Data", TICKET_VT_BINSTR);
    for (int i = 0; i < 12; ++i) data.bytes += static_cast<char>(next() & 0xFF);
    for (const char* bin : {"Top", "Side", "Booklet maker"}) {
      FileValue& v = add("Output/Bins", TICKET_VT_STRING);
      v.bytes = bin;
      v.index = TICKET_INDEX_APPEND;
    }
    for (int page = 0; page < 2; ++page) {
      FileValue& v = add("Output/Pages", TICKET_VT_INT);
      v.integer = static_cast<int64_t>(next() % 400);
      v.index = TICKET_INDEX_APPEND;
    }
  }
  return values;
}

}  // namespace bench
