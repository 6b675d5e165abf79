// STICKET_1 against plain ways of moving the same parameters: encoding and
// decoding 10k ticket-like records (key paths of 20 to 40 bytes in key order,
// some lists, mixed value types), next to a memcpy of the stream's bytes and
// to a length-prefixed format written here (u8 key length, key, u8 type,
// value; texts and binary strings with a u32 length). Decoding is measured
// into a collector (against the length-prefixed decoder that owns what it
// read) and into a memory ticket (against that decoder plus std::map
// inserts).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "common/coding.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_factory.h"
#include "ticket/ticket_param_collector.h"

namespace {

// The key generator, the buffers in Records, the read-back check and the ns-per-record factor all
// scale with this count.
constexpr size_t kRecords = 10000;
constexpr int kRounds = 41;

// ---- the records ----

struct Records {
  // The records in array point into the containers above it and own nothing. Those containers must
  // not grow or be rewritten once array is filled, and a copied Records would still point into its
  // source.
  std::vector<std::string> keys;
  std::vector<std::string> texts;
  std::vector<int32_t> ints;
  std::vector<double> doubles;
  std::vector<int64_t> wides;
  std::vector<uint32_t> unsigneds;
  std::vector<TICKET_BINSTR> binaries;
  std::string binary_bytes;
  std::vector<TICKET_MULTIPAR> array;  // ended by an all-zero record
};

// A linear congruential step modulo 2^32. The low bits of such a generator repeat quickly, so the
// shift drops eight of them and results stay below 2^24 = 16777216.
uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

Records MakeRecords() {
  static const char* const kTop[] = {"Job", "Device", "Media", "Finishing", "Color", "Layout"};
  static const char* const kMid[] = {"Identification", "Settings", "Sheet",  "Output",
                                     "Input",          "Queue",    "Profile"};
  static const char* const kLeaf[] = {"Status",  "Name",   "Priority", "Copies",    "Width",
                                      "Height",  "Owner",  "Created",  "Comment",   "Inks",
                                      "Weight",  "Margin", "Angle",    "Threshold", "Mode",
                                      "Counter", "Id",     "Path"};
  Records r;
  // The fixed seed gives every run of one build the same records, so sizes and timings can be
  // compared between runs.
  uint32_t state = 12345;
  // Distinct key paths in key order, a tenth of them lists of three values.
  std::map<std::string, int> paths;
  // This asks for 100000 / 12 = 8333 distinct paths. The word lists and the number allow 6 * 7 *
  // 40 * 18 = 30240 combinations before the length filter. Raising kRecords beyond what passes
  // that filter would keep this loop running forever.
  while (paths.size() < kRecords * 10 / 12) {
    std::string key = std::string(kTop[Next(state) % 6]) + "/" + kMid[Next(state) % 7] +
                      std::to_string(Next(state) % 40) + "/" + kLeaf[Next(state) % 18];
    if (key.size() < 20 || key.size() > 40) continue;
    // A duplicate path leaves the map's size unchanged, so the loop simply draws again.
    paths.emplace(key, 0);
  }
  size_t n = 0;
  for (auto& [key, values] : paths) {
    // n counts records, not paths. Within ten records, positions 0, 1, 2, 6, 7, 8 and 9 are single
    // values and position 3 starts a list covering 3 to 5, so eight paths give ten records. The
    // 8333 paths would yield 10417 records, enough to fill kRecords.
    values = (n % 10 == 3) ? 3 : 1;
    n += static_cast<size_t>(values);
  }
  r.keys.reserve(kRecords);
  for (const auto& [key, values] : paths) {
    // Equal keys end up next to each other, which the list detection further down relies on. The
    // size test cuts off the surplus.
    for (int i = 0; i < values && r.keys.size() < kRecords; ++i) r.keys.push_back(key);
  }
  while (r.keys.size() < kRecords) r.keys.push_back(r.keys.back());
  // Each record gets a slot in every value container, though it uses at most one. Sizing them all
  // before the loop keeps the addresses stored in rec.value valid.
  r.texts.resize(kRecords);
  r.ints.resize(kRecords);
  r.doubles.resize(kRecords);
  r.wides.resize(kRecords);
  r.unsigneds.resize(kRecords);
  r.binaries.resize(kRecords);
  for (size_t i = 0; i < kRecords; ++i) r.binary_bytes += static_cast<char>(Next(state));
  r.array.resize(kRecords + 1);
  for (size_t i = 0; i < kRecords; ++i) {
    TICKET_MULTIPAR& rec = r.array[i];
    // Start as a single record without a value. Picks of 98 and 99 match no branch below and keep
    // this state.
    rec = TICKET_MULTIPAR{r.keys[i].c_str(), TICKET_VT_NONE, nullptr, TICKET_INDEX_SINGLE, 0};
    // A record belongs to a list when either neighbour has the same key. Looking ahead is what
    // marks the first element, which has no equal key before it.
    const bool list_element =
        (i > 0 && r.keys[i] == r.keys[i - 1]) || (i + 1 < kRecords && r.keys[i] == r.keys[i + 1]);
    if (list_element) {
      // The first element gets 0 and each later one its predecessor's index plus one, so a list of
      // three is numbered 0, 1, 2.
      rec.index = (i > 0 && r.keys[i] == r.keys[i - 1]) ? r.array[i - 1].index + 1 : 0;
    }
    // Out of 100 picks, 38 give texts, 28 ints, 16 doubles, 6 int64, 5 uint32, 5 binary strings
    // and 2 no value.
    const uint32_t pick = Next(state) % 100;
    if (pick < 38) {
      static const char* const kWords[] = {"cyan",
                                           "magenta",
                                           "Completed",
                                           "A4 landscape",
                                           "Spooling",
                                           "Heidelberg Speedmaster",
                                           "//share/jobs/incoming/0001.pdf",
                                           "off"};
      r.texts[i] = kWords[Next(state) % 8];
      // The suffix must be added before c_str() is taken below, since appending can move the text
      // to another buffer.
      if (Next(state) % 2) r.texts[i] += " " + std::to_string(Next(state) % 1000);
      rec.type = TICKET_VT_STRING;
      rec.value = const_cast<char*>(r.texts[i].c_str());
    } else if (pick < 66) {
      const uint32_t size = Next(state) % 4;
      // Four equally likely bands vary the magnitude: below 100, below 30000, from -8000000 to
      // 8777215, and the record's own index.
      r.ints[i] = size == 0   ? static_cast<int32_t>(Next(state) % 100)
                  : size == 1 ? static_cast<int32_t>(Next(state) % 30000)
                  : size == 2 ? static_cast<int32_t>(Next(state)) - 8000000
                              : static_cast<int32_t>(i);
      rec.type = TICKET_VT_INT;
      rec.value = &r.ints[i];
    } else if (pick < 82) {
      // Half are multiples of 0.25 up to 99.75, which a double holds exactly. The others are
      // thousandths, most of which have no exact binary form.
      r.doubles[i] = (Next(state) % 2) ? 0.25 * (Next(state) % 400) : 0.001 * Next(state);
      rec.type = TICKET_VT_DOUBLE;
      rec.value = &r.doubles[i];
    } else if (pick < 88) {
      // Values from 2^58 upwards cannot fit in 32 bits.
      r.wides[i] = (int64_t{1} << 58) + static_cast<int64_t>(Next(state));
      rec.type = TICKET_VT_INT64;
      rec.value = &r.wides[i];
    } else if (pick < 93) {
      // The range 3000000000 to 3016777215 lies above the int32 maximum but does not wrap in 32
      // unsigned bits.
      r.unsigneds[i] = 3000000000u + Next(state);
      rec.type = TICKET_VT_UINT32;
      rec.value = &r.unsigneds[i];
    } else if (pick < 98) {
      const size_t size = 8 + Next(state) % 56;
      // The slice points into binary_bytes without copying, and slices may overlap. The largest
      // offset is 9935 and the largest size 63, so the last slice ends by 9998, within the 10000
      // bytes.
      r.binaries[i] = TICKET_BINSTR{r.binary_bytes.data() + Next(state) % (kRecords - 64), size};
      rec.type = TICKET_VT_BINSTR;
      rec.value = &r.binaries[i];
    }  // else a NONE value
  }
  // The null key of this extra record is what stops the loop in LpEncode.
  r.array[kRecords] = TICKET_MULTIPAR{};
  // Returning moves or elides r, so the heap buffers stay in place and the pointers in array
  // remain valid.
  return r;
}

// ---- the length-prefixed format ----

void PutLp32(std::string& out, uint32_t v) {
  // Bytes go out in the machine's own order, and LpDecode loads them the same way, so the stream
  // suits only a matching machine.
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

void PutLp64(std::string& out, uint64_t v) {
  char b[8];
  std::memcpy(b, &v, 8);
  out.append(b, 8);
}

// The index is not written, so a list appears only as consecutive records with the same key.
void LpEncode(std::string* out, const TICKET_MULTIPAR* records) {
  std::string buffer;
  buffer.reserve(1 << 16);
  for (const TICKET_MULTIPAR* r = records; r->key; ++r) {
    const size_t length = std::strlen(r->key);
    // One byte limits a key to 255 bytes; the generated ones have 20 to 40.
    buffer.push_back(static_cast<char>(length));
    buffer.append(r->key, length);
    buffer.push_back(static_cast<char>(r->type));
    switch (r->type) {
      case TICKET_VT_INT:
      case TICKET_VT_UINT32:
        PutLp32(buffer, LoadUnaligned<uint32_t>(r->value));
        break;
      case TICKET_VT_DOUBLE:
      case TICKET_VT_INT64:
      case TICKET_VT_UINT64:
        // A double travels as its raw 64-bit pattern, without conversion.
        PutLp64(buffer, LoadUnaligned<uint64_t>(r->value));
        break;
      case TICKET_VT_STRING: {
        const auto* text = static_cast<const char*>(r->value);
        const size_t size = std::strlen(text);
        PutLp32(buffer, static_cast<uint32_t>(size));
        buffer.append(text, size);
        break;
      }
      case TICKET_VT_BINSTR: {
        const auto* bin = static_cast<const TICKET_BINSTR*>(r->value);
        PutLp32(buffer, static_cast<uint32_t>(bin->size));
        buffer.append(bin->data, bin->size);
        break;
      }
      // A record without a value ends after its type byte.
      default:
        break;
    }
  }
  // The result replaces whatever out held, and the old contents are freed with buffer. Every call
  // therefore allocates afresh.
  out->swap(buffer);
}

struct LpValue {
  uint8_t type = 0;
  // 32-bit numbers are zero-extended, so an int of -1 is held as 4294967295. Doubles are held as
  // their bit pattern; type tells how to read the field.
  uint64_t bits = 0;  // numbers
  std::string bytes;  // texts and binary strings
};

struct LpRecord {
  std::string key;
  LpValue value;
};

// Owns everything it read. False on a malformed stream.
bool LpDecode(const std::string& in, std::vector<LpRecord>* out) {
  const char* p = in.data();
  const char* end = p + in.size();
  while (p < end) {
    // The cast keeps lengths above 127 from turning negative where char is signed.
    const auto length = static_cast<uint8_t>(*p++);
    // The extra byte is the type: a key of 20 bytes needs 21 more in the stream.
    if (end - p < length + 1) return false;
    // The record is appended before its value is checked, so after a false return out can end with
    // a partly filled one. Earlier contents of out are kept.
    LpRecord& r = out->emplace_back();
    r.key.assign(p, length);
    p += length;
    r.value.type = static_cast<uint8_t>(*p++);
    switch (r.value.type) {
      case TICKET_VT_INT:
      case TICKET_VT_UINT32:
        if (end - p < 4) return false;
        r.value.bits = LoadUnaligned<uint32_t>(p);
        p += 4;
        break;
      case TICKET_VT_DOUBLE:
      case TICKET_VT_INT64:
      case TICKET_VT_UINT64:
        if (end - p < 8) return false;
        r.value.bits = LoadUnaligned<uint64_t>(p);
        p += 8;
        break;
      case TICKET_VT_STRING:
      case TICKET_VT_BINSTR: {
        if (end - p < 4) return false;
        const uint32_t size = LoadUnaligned<uint32_t>(p);
        p += 4;
        // Comparing the remaining byte count avoids forming a pointer past the end from a huge
        // size.
        if (static_cast<uint64_t>(end - p) < size) return false;
        r.value.bytes.assign(p, size);
        p += size;
        break;
      }
      default:
        break;
    }
  }
  return true;
}

// ---- measuring ----

// A sink the compiler cannot see through.
volatile uint64_t g_sink = 0;

// Returns a callable that runs its own copy of body the given number of times. The bodies in main
// capture by reference, so the locals they use must outlive it.
template <typename Body>
auto Repeat(int times, Body body) {
  return [times, body] {
    for (int i = 0; i < times; ++i) body();
  };
}

}  // namespace

int main() {
  Records records = MakeRecords();
  std::string stream;
  STICKET_BINSTREAM::WriteTable(&stream, records.array.data(), 1 << 16);
  std::string lp;
  LpEncode(&lp, records.array.data());
  {
    std::vector<LpRecord> check;
    TICKET_PARAM_COLLECTOR collector(true);
    // Both streams must give back kRecords records before anything is timed. The decode bodies
    // rely on this when they index record kRecords / 2 and ignore the results of the readers.
    if (!LpDecode(lp, &check) || check.size() != kRecords ||
        !STICKET_BINSTREAM::Read(&collector, stream.data(), stream.size(), false) ||
        collector.count() != kRecords) {
      std::fprintf(stderr, "the streams do not read back\n");
      return 1;
    }
  }
  std::printf("%zu records: STICKET_1 %zu bytes, length-prefixed %zu bytes\n", kRecords,
              stream.size(), lp.size());

  constexpr int kBatch = 8;
  // Separate from stream and lp, so that timing the encoders never alters the input of the
  // decoders.
  std::string out;
  // Allocated once here, which leaves only the copying inside the timed body.
  std::vector<char> copy(stream.size());
  const auto sticket_encode = Repeat(kBatch, [&] {
    STICKET_BINSTREAM::WriteTable(&out, records.array.data(), 1 << 16);
    g_sink = g_sink + out.size();
  });
  const auto lp_encode = Repeat(kBatch, [&] {
    LpEncode(&out, records.array.data());
    g_sink = g_sink + out.size();
  });
  const auto copy_bytes = Repeat(kBatch, [&] {
    std::memcpy(copy.data(), stream.data(), stream.size());
    // Reading one copied byte into the volatile sink keeps the copy from being optimised away.
    g_sink = g_sink + static_cast<unsigned char>(copy[copy.size() / 2]);
  });
  const auto sticket_decode = Repeat(kBatch, [&] {
    TICKET_PARAM_COLLECTOR collector(true);
    STICKET_BINSTREAM::Read(&collector, stream.data(), stream.size(), false);
    g_sink = g_sink + collector.GetTable(false)[kRecords / 2].index;
  });
  const auto lp_decode = Repeat(kBatch, [&] {
    std::vector<LpRecord> decoded;
    LpDecode(lp, &decoded);
    g_sink = g_sink + decoded[kRecords / 2].value.bits;
  });
  const auto sticket_to_ticket = Repeat(kBatch, [&] {
    // Creating and releasing the ticket is part of the measured time, just as building and
    // destroying the vector and map is in lp_to_map.
    STICKET_INTERFACE* ticket = STICKET_CreateStandalone(nullptr);
    STICKET_BINSTREAM::ReadToTicket(ticket, stream.data(), stream.size(), false);
    TICKET_Release(&ticket);
  });
  const auto lp_to_map = Repeat(kBatch, [&] {
    std::vector<LpRecord> decoded;
    LpDecode(lp, &decoded);
    std::map<std::string, LpValue> map;
    // A later list element overwrites the earlier one under the same key. With eight paths per ten
    // records, the map ends with 8000 entries.
    for (LpRecord& r : decoded) map.insert_or_assign(std::move(r.key), std::move(r.value));
    g_sink = g_sink + map.size();
  });

  // Warm the allocator and caches once.
  sticket_decode();
  lp_decode();
  sticket_to_ticket();
  lp_to_map();

  // Converts the seconds of one batch into nanoseconds per record. The factor is 1e9 / 80000 =
  // 12500, so a batch of 0.008 s means 100 ns per record.
  const double ns = 1e9 / (kBatch * static_cast<double>(kRecords));
  std::printf(
      "ns per record (one run, noisy): encode %.1f / %.1f, decode %.1f / %.1f, "
      "into a ticket %.1f / %.1f\n",
      bench::Seconds(sticket_encode) * ns, bench::Seconds(lp_encode) * ns,
      bench::Seconds(sticket_decode) * ns, bench::Seconds(lp_decode) * ns,
      bench::Seconds(sticket_to_ticket) * ns, bench::Seconds(lp_to_map) * ns);

  // Both sides of each ratio run kBatch times over the same records, so the batch size cancels out
  // and no scaling is needed.
  bench::PrintRatio("STICKET_1 encode 10k records / memcpy of the stream",
                    bench::MedianRatio(kRounds, sticket_encode, copy_bytes), 0);
  bench::PrintRatio("STICKET_1 encode 10k records / length-prefixed encode",
                    bench::MedianRatio(kRounds, sticket_encode, lp_encode), 0);
  bench::PrintRatio("STICKET_1 decode 10k records / memcpy of the stream",
                    bench::MedianRatio(kRounds, sticket_decode, copy_bytes), 0);
  bench::PrintRatio("STICKET_1 decode 10k records into a collector / length-prefixed owning decode",
                    bench::MedianRatio(kRounds, sticket_decode, lp_decode), 2.0);
  bench::PrintRatio(
      "STICKET_1 decode 10k records into a memory ticket / length-prefixed decode + std::map",
      bench::MedianRatio(kRounds, sticket_to_ticket, lp_to_map), 1.5);
  return 0;
}
