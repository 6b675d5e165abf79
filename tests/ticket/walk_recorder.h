// Test helpers: records walk reports as text, and describes a store's whole
// content in one line, so that tests can compare stores and walks as strings.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ticket/ticket_param_map.h"
#include "ticketlink/ticket_types.h"

namespace testing_store {

// One value as text: i7 (int32), d2.5 (double), 'x' (text), b'a\0b' (binary),
// p:null / p:known / p:other (pointer), w9 (uint32), l9 (int64), u9 (uint64),
// #3 (count),
// nan (the canonical NaN), nan:<bits> (any other NaN), - (NULL value).
inline std::string Render(uint32_t type, const void* value, const void* known = nullptr) {
  if (type != TICKET_VT_POINTER && value == nullptr) return "-";
  char buf[64];
  switch (type) {
    case TICKET_VT_INT:
      std::snprintf(buf, sizeof buf, "i%d", *static_cast<const int32_t*>(value));
      return buf;
    case TICKET_VT_DOUBLE: {
      const double d = *static_cast<const double*>(value);
      const uint64_t bits = std::bit_cast<uint64_t>(d);
      if (std::isnan(d)) {
        if (bits == 0x7FF8000000000000ull) return "nan";
        std::snprintf(buf, sizeof buf, "nan:%016llx", static_cast<unsigned long long>(bits));
        return buf;
      }
      std::snprintf(buf, sizeof buf, "d%.17g", d);
      return buf;
    }
    case TICKET_VT_STRING:
      return "'" + std::string(static_cast<const char*>(value)) + "'";
    case TICKET_VT_BINSTR: {
      const auto* bin = static_cast<const TICKET_BINSTR*>(value);
      std::string out = "b'";
      for (uint64_t i = 0; i < bin->size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bin->data[i]);
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        }
      }
      return out + "'";
    }
    case TICKET_VT_POINTER:
      return value == nullptr ? "p:null" : value == known ? "p:known" : "p:other";
    case TICKET_VT_COUNT:
      return "#" + std::to_string(*static_cast<const uint64_t*>(value));
    case TICKET_VT_UINT32:
      return "w" + std::to_string(*static_cast<const uint32_t*>(value));
    case TICKET_VT_INT64:
      return "l" + std::to_string(*static_cast<const int64_t*>(value));
    case TICKET_VT_UINT64:
      return "u" + std::to_string(*static_cast<const uint64_t*>(value));
    default:
      return "?";
  }
}

struct Report {
  std::string key;
  uint32_t type;
  std::string value;
  uint32_t index;

  // key=type:value, with [index] behind the key unless it is 0xFFFFFFFF.
  std::string Text() const {
    std::string out = key;
    if (index != TICKET_INDEX_SINGLE) out += "[" + std::to_string(index) + "]";
    return out + "=" + std::to_string(type) + ":" + value;
  }
};

// Collects reports; answers 0 once stopAfter reports have been taken.
struct WalkRecorder {
  std::vector<Report> reports;
  size_t stopAfter = SIZE_MAX;
  const void* known = nullptr;

  static TICKET_BOOL Callback(void* context, const char* key, uint32_t type, const void* value,
                              uint32_t index) {
    auto* self = static_cast<WalkRecorder*>(context);
    self->reports.push_back({key, type, Render(type, value, self->known), index});
    return self->reports.size() < self->stopAfter ? 1 : 0;
  }

  std::string Joined() const {
    std::string out;
    for (const Report& r : reports) out += (out.empty() ? "" : " ") + r.Text();
    return out;
  }
};

inline std::string WalkText(const TICKET_PARAM_MAP& map, int32_t level,
                            const void* known = nullptr) {
  WalkRecorder recorder;
  recorder.known = known;
  map.WalkParameter(&WalkRecorder::Callback, &recorder, "", level);
  return recorder.Joined();
}

// The whole content: key=value for a single value, key=[v0,v1] for a list
// (key=[] for an empty one), keys separated by spaces, in walk order.
inline std::string Describe(const TICKET_PARAM_MAP& map, const void* known = nullptr) {
  WalkRecorder kinds, values;
  kinds.known = values.known = known;
  map.WalkParameter(&WalkRecorder::Callback, &kinds, "", 1);
  map.WalkParameter(&WalkRecorder::Callback, &values, "", 8000);
  std::string out;
  size_t next = 0;
  for (const Report& k : kinds.reports) {
    if (!out.empty()) out += " ";
    out += k.key + "=";
    if (k.type == TICKET_VT_COUNT) {
      out += "[";
      bool first = true;
      while (next < values.reports.size() && values.reports[next].key == k.key) {
        out += (first ? "" : ",") + values.reports[next++].value;
        first = false;
      }
      out += "]";
    } else if (next < values.reports.size() && values.reports[next].key == k.key) {
      out += values.reports[next++].value;
    }
  }
  return out;
}

}  // namespace testing_store
