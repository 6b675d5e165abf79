// What the fuzz targets share: an oracle check that aborts (so libFuzzer
// keeps the input), and values in the form the ticket store promises to
// keep, for round-trip comparisons.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ticketlink/ticket_types.h"

namespace fuzz {

// An oracle failure: prints what differs and aborts, which libFuzzer reports
// as a crash with this input.
[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FUZZ ORACLE: %s\n%s\n", what, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                \
  do {                                          \
    if (!(cond)) ::fuzz::Fail(#cond, (detail)); \
  } while (0)

// One value as the store promises to keep it: numbers by their value whatever
// their type (a long double holds every int32, uint32, int64, uint64 and
// double exactly; NaN is the one canonical NaN), texts up to their NUL,
// binary strings byte for byte, and the value index.
struct Value {
  enum Kind { kNull, kNumber, kText, kBinary, kPointer, kOther };
  std::string key;
  Kind kind = kNull;
  bool nan = false;
  long double number = 0;
  std::string bytes;
  uint32_t index = 0;

  bool operator==(const Value& o) const {
    if (key != o.key || kind != o.kind || index != o.index) return false;
    if (kind == kNumber) return nan == o.nan && (nan || number == o.number);
    return bytes == o.bytes;
  }
};

inline Value MakeValue(const char* key, uint32_t type, const void* value, uint32_t index) {
  Value v;
  v.key = key ? key : "<null>";
  v.index = index;
  if (!value && type != TICKET_VT_POINTER) return v;
  v.kind = Value::kNumber;
  switch (type) {
    case TICKET_VT_INT:
      v.number = *static_cast<const int32_t*>(value);
      break;
    case TICKET_VT_UINT32:
      v.number = *static_cast<const uint32_t*>(value);
      break;
    case TICKET_VT_INT64:
      v.number = *static_cast<const int64_t*>(value);
      break;
    case TICKET_VT_UINT64:
      v.number = *static_cast<const uint64_t*>(value);
      break;
    case TICKET_VT_DOUBLE: {
      const double d = *static_cast<const double*>(value);
      v.nan = std::isnan(d) || std::isinf(d);
      v.number = d;
      break;
    }
    case TICKET_VT_STRING:
      v.kind = Value::kText;
      v.bytes = static_cast<const char*>(value);
      break;
    case TICKET_VT_BINSTR: {
      v.kind = Value::kBinary;
      const auto* bin = static_cast<const TICKET_BINSTR*>(value);
      if (bin->data) v.bytes.assign(bin->data, bin->size);
      break;
    }
    case TICKET_VT_POINTER:
      v.kind = Value::kPointer;
      break;
    default:
      v.kind = Value::kOther;
      v.number = type;
      break;
  }
  return v;
}

inline std::string Render(const Value& v) {
  std::string out = v.key + "[" + std::to_string(static_cast<int32_t>(v.index)) + "]=";
  char buf[64];
  switch (v.kind) {
    case Value::kNull:
      return out + "null";
    case Value::kNumber:
      if (v.nan) return out + "nan";
      std::snprintf(buf, sizeof buf, "%.21Lg", v.number);
      return out + buf;
    case Value::kPointer:
      return out + "pointer";
    case Value::kOther:
      std::snprintf(buf, sizeof buf, "type %.0Lf", v.number);
      return out + buf;
    default:
      break;
  }
  out += v.kind == Value::kText ? "'" : "b'";
  for (unsigned char c : v.bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "'";
}

inline std::string Render(const std::vector<Value>& values) {
  std::string out;
  for (const Value& v : values) out += "  " + Render(v) + "\n";
  return out;
}

// The records of a TICKET_MULTIPAR array up to its NULL key.
inline std::vector<Value> ValuesOf(const TICKET_MULTIPAR* records) {
  std::vector<Value> out;
  for (const TICKET_MULTIPAR* r = records; r && r->key; ++r)
    out.push_back(MakeValue(r->key, r->type, r->value, r->index));
  return out;
}

// Two lists of values, and where they part.
inline void ExpectSame(const char* what, const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a == b) return;
  Fail(what, "first:\n" + Render(a) + "second:\n" + Render(b));
}

// A walk callback that appends each report to a std::vector<Value>.
inline TICKET_BOOL CollectWalk(void* context, const char* key, uint32_t type, const void* value,
                               uint32_t index) {
  static_cast<std::vector<Value>*>(context)->push_back(MakeValue(key, type, value, index));
  return 1;
}

// A folder of the process's own under the temporary folder, made on first
// use and removed at exit (the path is never destroyed, so the exit handler
// can still name it). A crashed run leaves it behind.
inline const std::filesystem::path& TempFolder() {
  static const std::filesystem::path* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tl_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    auto* path = new std::filesystem::path(pattern);
    std::atexit([] { std::filesystem::remove_all(TempFolder()); });
    return path;
  }();
  return *folder;
}

}  // namespace fuzz
