// Prints what the ticket file code makes of random input, so that two builds
// of the library can be compared byte for byte (scripts/check_ticket_files):
//   - random tickets set through a file ticket's table, saved: the file bytes;
//     the saved file loaded into a new ticket: its walk at level 8000;
//   - random value texts of every type in hand-made files: the reader's
//     reports.
// Usage: ticket_file_dump <folder> <seeds> <values per ticket>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ticket/ticket_factory.h"
#include "ticket/ticket_xml_reader.h"

namespace {

// One generator per seed decides everything printed for that seed, so the order of draws is part
// of the output: a draw added or dropped changes all that follows it. For each seed, main fills a
// ticket with RandomKey and SetRandomValue, saves and releases it, and prints its file. A second
// ticket on the same path is then walked, and a hand-made text goes to the reader. Both report
// through PutReport to Put, which writes key, index, type and value.
struct Random {
  uint64_t state;
  // Shift and xor steps map zero to zero, so a zero state would yield zeros forever. A state that
  // starts nonzero never becomes zero.
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // REQUIRES: n > 0, as the modulo divides by it. The result is 0 to n - 1.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }
};

void Fail(const char* what) {
  std::fprintf(stderr, "failed: %s\n", what);
  std::exit(1);
}

// Of eight draws, one gives an empty text, one a single space, one up to 39 raw bytes (NUL
// included) and five up to 11 pieces. Zero pieces also give an empty text.
std::string RandomBytes(Random& r) {
  static const char* const kPieces[] = {
      " ",  "  ",   "a",        "Job", "\\", "\\x",        "\\x4",    "<", ">",    "&amp;", "\r\n",
      "\t", "\x7F", "\xC3\xA4", "\"",  "'",  "$(PREVIEW)", "C:\\tmp", "0", "\x01", "x20"};
  std::string text;
  switch (r.Below(8)) {
    case 0:
      return "";
    case 1:
      return " ";
    case 2:
      for (size_t i = r.Below(40); i > 0; --i) text += static_cast<char>(r.Next() & 0xFF);
      return text;
    default:
      for (size_t i = r.Below(12); i > 0; --i) text += r.Pick(kPieces);
      return text;
  }
}

std::string RandomKey(Random& r) {
  static const char* const kSegments[] = {"Job",  "Media", "A",   "A-B",    "A.B",  "A0", "Bins",
                                          "_x",   "ns:x",  "Z",   "ticket", "Path", "a",  "B",
                                          "Job2", "Job-1", "A_B", "9bad",   "",     "x y"};
  std::string key;
  // The inner draw picks the limit first: three times in four the key has 1 to 3 segments,
  // otherwise 1 to 6.
  const size_t depth = 1 + r.Below(r.Below(4) == 0 ? 6 : 3);
  for (size_t i = 0; i < depth; ++i) {
    if (i) key += '/';
    // Rarely a segment that the writer refuses (or a trailing '/').
    const char* segment = r.Pick(kSegments);
    // An empty segment, one with a space or one starting with '9' survives one time in eight. The
    // extra draw happens for these segments only.
    if ((!*segment || std::strchr(segment, ' ') || segment[0] == '9') && r.Below(8)) segment = "Q";
    key += segment;
  }
  return key;
}

void SetRandomValue(Random& r, STICKET_INTERFACE* t, const std::string& key) {
  const uint32_t index = r.Below(3) == 0 ? TICKET_INDEX_APPEND : TICKET_INDEX_SINGLE;
  const std::string bytes = RandomBytes(r);
  int32_t i32 = static_cast<int32_t>(r.Next());
  // A shift of 0 to 63 spreads the values over all magnitudes and keeps the sign; 63 leaves 0 or
  // -1.
  int64_t i64 = static_cast<int64_t>(r.Next()) >> r.Below(64);
  double d = 0;
  static const double kDoubles[] = {0.5, 1e300, -2.5e-7, 3e9, 1.0 / 3, 123456789.125, -0.0, 1e-310};
  // The divisor is 1 to 1000, never zero.
  d = r.Below(2) ? kDoubles[r.Below(8)] : static_cast<double>(i64) / (1 + r.Below(1000));
  // Borrows the buffer of bytes, which lives until the set below returns. The size keeps NUL bytes
  // in the value, whereas the string case ends at the first one.
  const TICKET_BINSTR binary{bytes.data(), bytes.size()};
  const void* value = nullptr;
  TICKET_VTYPE type = TICKET_VT_INT;
  switch (r.Below(6)) {
    case 0:
      type = TICKET_VT_INT;
      value = &i32;
      break;
    case 1:
      type = TICKET_VT_DOUBLE;
      value = &d;
      break;
    case 2:
      type = TICKET_VT_STRING;
      value = bytes.c_str();
      break;
    case 3:
      type = TICKET_VT_BINSTR;
      value = &binary;
      break;
    case 4:
      type = TICKET_VT_INT64;
      value = &i64;
      break;
    default:
      type = TICKET_VT_UINT64;
      // Same bits read as unsigned: -1 is passed as 18446744073709551615.
      value = &i64;
  }
  // The result is dropped, so a refused value does not stop the run.
  t->pfnSetParameter(t->context, key.c_str(), type, value, index);
}

std::string ReadAll(const std::string& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file becomes text in the output, where a comparison shows it.
  if (!f) return "<no file>";
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

void Put(std::FILE* out, const char* key, uint32_t type, const void* value, uint32_t index) {
  std::fprintf(out, "%s #%u t%u ", key, index, type);
  switch (type) {
    case TICKET_VT_INT:
      std::fprintf(out, "%d", *static_cast<const int32_t*>(value));
      break;
    case TICKET_VT_DOUBLE: {
      // The bits tell apart what the decimal text may not, such as NaN payloads. -0.0 prints as
      // "-0 8000000000000000".
      uint64_t bits;
      std::memcpy(&bits, value, 8);
      std::fprintf(out, "%.17g %016" PRIx64, *static_cast<const double*>(value), bits);
      break;
    }
    case TICKET_VT_STRING:
      std::fprintf(out, "'%s'", static_cast<const char*>(value));
      break;
    case TICKET_VT_BINSTR: {
      const auto* b = static_cast<const TICKET_BINSTR*>(value);
      // Without the cast to unsigned char, a byte like C3 could be sign-extended and print as
      // ffffffc3.
      for (size_t i = 0; i < b->size; ++i)
        std::fprintf(out, "%02x", static_cast<unsigned char>(b->data[i]));
      break;
    }
    case TICKET_VT_INT64:
      std::fprintf(out, "%" PRId64, *static_cast<const int64_t*>(value));
      break;
    case TICKET_VT_UINT64:
      std::fprintf(out, "%" PRIu64, *static_cast<const uint64_t*>(value));
      break;
    default:
      break;
  }
  std::fputc('\n', out);
}

TICKET_BOOL PutReport(void* context, const char* key, uint32_t type, const void* value,
                      uint32_t index) {
  Put(static_cast<std::FILE*>(context), key, type, value, index);
  // Nonzero asks for the next report.
  return 1;
}

// Number texts and the bytes around them, for the reader's number rules.
std::string RandomNumberText(Random& r) {
  // Some pieces sit at the limits: the largest int64, one above the largest uint64 and one above
  // the largest int32. "1" with "e400" overflows a double, and with "e-330" it underflows.
  static const char* const kPieces[] = {"0",
                                        "1",
                                        "7",
                                        "9",
                                        "00",
                                        "123456789",
                                        "-",
                                        "+",
                                        ".",
                                        "e",
                                        "E",
                                        "x",
                                        " ",
                                        "\t",
                                        "#",
                                        "1.#QNAN",
                                        "INF",
                                        "9223372036854775807",
                                        "18446744073709551616",
                                        "2147483648",
                                        "e-3",
                                        "e+308",
                                        "e400",
                                        "e-330",
                                        ",",
                                        "a"};
  std::string text;
  for (size_t i = 1 + r.Below(6); i > 0; --i) text += r.Pick(kPieces);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: ticket_file_dump <folder> <seeds> <values per ticket>");
  const std::string folder = argv[1];
  const int seeds = std::atoi(argv[2]);
  const size_t count = static_cast<size_t>(std::atol(argv[3]));
  std::FILE* out = stdout;

  for (int seed = 1; seed <= seeds; ++seed) {
    // The multiplier is odd, so no nonzero seed gives a zero state. Each seed starts afresh: its
    // data does not depend on how many seeds run.
    Random r{0x9E3779B97F4A7C15u * static_cast<uint64_t>(seed)};
    const std::string path = folder + "/t" + std::to_string(seed) + ".xml";
    STICKET_INTERFACE* t = SticketFactory()->pfnCreate(path.c_str());
    if (!t) Fail("make a file ticket");
    std::vector<std::string> keys;
    for (size_t i = 0; i < count; ++i) {
      // Often a key near one set before, so that lists and deeper keys meet.
      std::string key = keys.empty() || r.Below(3) == 0 ? RandomKey(r) : keys[r.Below(keys.size())];
      // Extended keys join the list and can be extended again, so depths may pass RandomKey's six
      // segments.
      if (r.Below(4) == 0) key += "/" + RandomKey(r);
      SetRandomValue(r, t, key);
      keys.push_back(std::move(key));
    }
    if (!t->pfnOperation(t->context, STICKET_OP_SAVE, nullptr)) Fail("save");
    // Released before the reload, so that the walk below shows what the file gives back.
    SticketFactory()->pfnRelease(&t);
    const std::string bytes = ReadAll(path);
    std::fprintf(out, "== ticket %d: %zu bytes\n", seed, bytes.size());
    // fwrite with the length, as the bytes need not be a C string.
    std::fwrite(bytes.data(), 1, bytes.size(), out);

    std::fprintf(out, "== loaded %d\n", seed);
    t = SticketFactory()->pfnCreate(path.c_str());
    t->pfnWalkParameter(t->context, PutReport, out, "", 8000);
    SticketFactory()->pfnRelease(&t);

    std::fprintf(out, "== numbers %d\n", seed);
    static const char* const kTypes[] = {"int", "int64", "uint64", "double", "string", "binstr"};
    std::string text = "<ticket>";
    for (int i = 0; i < 200; ++i) {
      const char* type = r.Pick(kTypes);
      text += std::string("<V type=\"") + type + "\">";
      // The first letter is enough: only "string" and "binstr" start with 's' or 'b'. A raw '&' or
      // control byte stays in the text, so the reader meets those too.
      std::string value = type[0] == 's' || type[0] == 'b' ? RandomBytes(r) : RandomNumberText(r);
      // Markup and NUL bytes would end the reading here.
      for (char& c : value)
        if (c == '<' || c == '\0') c = '?';
      text += value;
      text += "</V>";
    }
    text += "</ticket>";
    // Goes straight to the reader, with no ticket or file between.
    TICKET_ReadXmlText(text, PutReport, out);
  }
  return 0;
}
