// Folder variables and the text converters. The input gives the system
// ticket's switch word and folder values (loaded through a container's
// system ticket), variables set at run time and paths (the format is at
// LLVMFuzzerTestOneInput); every conversion
// runs on the paths, with oracles that follow from the documented rules:
//   - expansion with '\\' separators is expansion with '/' ones, '/' made '\\';
//   - an encoded path expands back to the path with '/' separators;
//   - an encoding by key path is the path unchanged or the encoding by the
//     row's name;
//   - a rewritten multiparameter array holds each text's conversion, and its
//     result bytes go back to the caller's array;
// and, for the converters, valid UTF-8 survives UTF-16, the copy, buffer and
// owned forms agree, and the converter pairs convert as their encoders do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "fuzz/fuzz_support.h"
#include "link/base/converter_pair.h"
#include "platform/codepage.h"
#include "ticket/folder_variables.h"
#include "ticket/folder_variables_imp.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/ticket_tables.h"

namespace {

// A container that has nothing but its system ticket, which Load asks for.
struct SystemOnly {
  STICKET_INTERFACE* ticket = STICKET_CreateStandalone(nullptr);
  MTICKET_INTERFACE table{};

  SystemOnly() {
    table.cbSize = sizeof table;
    table.nVersion = MTICKET_INTERFACE_VERSION;
    table.context = this;
    table.pfnOperation = Operation;
  }
  ~SystemOnly() { TICKET_Release(&ticket); }
  static TICKET_BOOL Operation(void* context, int32_t type, int32_t id, uint32_t code,
                               void* option) {
    if (type != 0 || id != 0 || code != MTICKET_OP_GET_TICKET || !option) return 0;
    *static_cast<STICKET_INTERFACE**>(option) = static_cast<SystemOnly*>(context)->ticket;
    return 1;
  }
};

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

// A text for a failure line: quoted, bytes outside printable ASCII in hex.
std::string Quote(const std::string& text) {
  std::string out = " '";
  char buf[8];
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "'";
}

void CheckPath(clFOLDER_VARIABLES& fv, const std::string& path, int32_t flags, bool clean) {
  const std::string forward = fv.ExpandPath(path, false);
  const std::string back = fv.ExpandPath(path, true);
  const std::string detail = Quote(path) + Quote(forward) + Quote(back);
  if (flags & 1) {
    if (path.size() >= 4 && path.starts_with("$(")) {
      // A name that is missing, empty or unknown leaves the text as it is.
      FUZZ_CHECK((forward == path && back == path) || back == Replaced(forward, '/', '\\'), detail);
    } else {
      FUZZ_CHECK(forward == Replaced(path, '\\', '/') && back == Replaced(path, '/', '\\'), detail);
    }
  } else {
    FUZZ_CHECK(forward == path && back == path, Quote(path));
  }
  const std::string encoded = fv.EncodePath(path);
  if (!(flags & 2)) FUZZ_CHECK(encoded == path, Quote(path) + Quote(encoded));
  if ((flags & 3) == 3 && clean && encoded != path) {
    const std::string expanded = fv.ExpandPath(encoded, false);
    FUZZ_CHECK(expanded == Replaced(path, '\\', '/'),
               Quote(path) + Quote(encoded) + Quote(expanded));
  }
  for (const FolderVariableRow& row : FolderVariableRows()) {
    const std::string byKey = fv.EncodeKeyPath(row.keyPath, path);
    const std::string byName = fv.EncodeNamePath(row.name, path);
    FUZZ_CHECK(byKey == path || byKey == byName, Quote(path) + Quote(byKey) + Quote(byName));
    if (!(flags & 2)) FUZZ_CHECK(byName == path, Quote(path) + Quote(byName));
  }
  FUZZ_CHECK(fv.EncodeKeyPath(nullptr, path) == path, Quote(path));
}

void CheckMultipar(clFOLDER_VARIABLES& fv, const std::vector<std::string>& paths, bool encode) {
  std::vector<TICKET_MULTIPAR> records;
  const int32_t number = 7;
  for (const std::string& p : paths) {
    records.push_back({"Job/Path", TICKET_VT_STRING, const_cast<char*>(p.c_str()), 0, 0});
    records.push_back({"Job/N", TICKET_VT_INT, const_cast<int32_t*>(&number), 0, 0});
  }
  records.push_back({nullptr, 0, nullptr, 0, 0});
  const std::vector<TICKET_MULTIPAR> before = records;
  std::unique_ptr<clSETMULTIPAR_FOLDER_VARIABLES> rewrite =
      fv.CreateSetMultipar(records.data(), encode);
  FUZZ_CHECK(rewrite != nullptr, "no rewrite");
  TICKET_MULTIPAR* array = rewrite->array();
  bool changed = false;
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    FUZZ_CHECK(array[i].key == before[i].key && array[i].type == before[i].type &&
                   array[i].index == before[i].index,
               "a record changed");
    if (before[i].type != TICKET_VT_STRING) {
      FUZZ_CHECK(array[i].value == before[i].value, "a number was rewritten");
      continue;
    }
    const std::string text = static_cast<const char*>(before[i].value);
    const std::string want = text.empty() ? text
                             : encode     ? fv.EncodePath(text)
                                          : fv.ExpandPath(text, false);
    const std::string got = static_cast<const char*>(array[i].value);
    FUZZ_CHECK(got == want, Quote(text) + Quote(got) + Quote(want));
    changed |= got != text;
  }
  FUZZ_CHECK(array[records.size() - 1].key == nullptr, "the end record");
  FUZZ_CHECK((array != records.data()) == changed, "a copy without a change, or none with one");
  for (size_t i = 0; i + 1 < records.size(); ++i) array[i].result = static_cast<uint8_t>(i + 1);
  rewrite->CopyResults();
  for (size_t i = 0; i + 1 < records.size(); ++i)
    FUZZ_CHECK(records[i].result == static_cast<uint8_t>(i + 1), "a result byte not copied");
  for (size_t i = 0; i < records.size(); ++i)
    FUZZ_CHECK(records[i].key == before[i].key && records[i].value == before[i].value,
               "the caller's array was written");
  clSETMULTIPAR_FOLDER_VARIABLES none(nullptr, records.data(), encode);
  FUZZ_CHECK(none.array() == records.data(), "a rewrite without variables made a copy");
}

void CheckText(const std::string& text) {
  const char* t = text.c_str();
  const std::string cut(t);  // conversions work up to the first NUL
  if (std::optional<std::u16string> wide = port::Utf8ToUtf16(text))
    FUZZ_CHECK(port::Utf16ToUtf8(*wide) == text, Quote(text));

  const std::string utf8 = AnsiToUtf8(text);
  const std::string ansi = Utf8ToAnsi(text);
  if (!NeedsConversion(t)) FUZZ_CHECK(utf8 == cut && ansi == cut, Quote(text));
  for (int direction : {kAnsiToUtf8, kUtf8ToAnsi}) {
    const std::string& owned = direction == kAnsiToUtf8 ? utf8 : ansi;
    char* dup = ConvertDup(t, direction);
    if (dup) FUZZ_CHECK(owned == dup, Quote(text) + Quote(owned) + Quote(dup));
    std::vector<char> buffer(ConvertBufferSize(t), 'x');
    char* in_buffer = direction == kAnsiToUtf8 ? AnsiToUtf8Buffer(buffer.data(), t, buffer.size())
                                               : Utf8ToAnsiBuffer(buffer.data(), t, buffer.size());
    FUZZ_CHECK(buffer[0] == '\0' || in_buffer, "a failed conversion left text in the buffer");
    FUZZ_CHECK(!in_buffer == !dup, Quote(text) + " converts in one form only");
    // Every byte of the code page has a character.
    if (direction == kAnsiToUtf8) FUZZ_CHECK(dup != nullptr, Quote(text));
    if (in_buffer) FUZZ_CHECK(owned == in_buffer, Quote(text) + Quote(in_buffer));
    std::free(dup);
  }
  const std::string back = WideToAnsi(AnsiToWide(cut));
  if (!NeedsConversion(t)) FUZZ_CHECK(back == cut, Quote(text) + Quote(back));

  for (const ConverterPair* pair : {&AnsiConverterPair(), &Utf8ConverterPair()}) {
    std::string encoded;
    EncodeString(pair, encoded, cut);
    std::string direct;
    pair->encoder->encode(direct, cut);
    FUZZ_CHECK(encoded == direct, Quote(text));
    if (pair == &Utf8ConverterPair()) FUZZ_CHECK(encoded == cut, Quote(text));
    char* dup = EncodeStringDup(pair, t);
    if (dup) FUZZ_CHECK(encoded == dup, Quote(text));
    std::free(dup);

    for (uint32_t direction : {0u, 1u}) {
      const int32_t n = 3;
      TICKET_MULTIPAR records[] = {{"A", TICKET_VT_STRING, const_cast<char*>(t), 0, 0},
                                   {"B", TICKET_VT_INT, const_cast<int32_t*>(&n), 0, 0},
                                   {nullptr, 0, nullptr, 0, 0}};
      ConvertedMultipar converted = PairConvertMultipar(pair, records, direction);
      FUZZ_CHECK(converted.working != nullptr, "no records");
      const bool whole = ConvertedWhole(records, converted.working);
      const char* got = static_cast<const char*>(converted.working[0].value);
      char* want = pair == &Utf8ConverterPair() ? nullptr : ConvertDup(t, direction);
      if (pair == &Utf8ConverterPair()) {
        FUZZ_CHECK(converted.working == records && whole, "the UTF-8 pair converted");
      } else if (want) {
        FUZZ_CHECK(whole && got && std::strcmp(got, want) == 0, Quote(text));
      } else {
        FUZZ_CHECK(!whole, Quote(text) + " did not convert but counts as whole");
      }
      std::free(want);
      FUZZ_CHECK(converted.working[1].value == records[1].value, "a number was converted");
    }
  }
}

}  // namespace

// The input is lines of commands, applied in order (a text form, so that
// seeds are written by hand):
//   F<number>      the system ticket's "System/UseFolderVariables"
//   R<NAME>=<path> the system-ticket folder of the row named NAME
//   S<name>=<path> a variable set at run time (after the load)
//   D<name>        a variable removed at run time
//   P<path>        a path to convert
// Other lines are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SystemOnly system;
  STICKET_INTERFACE* t = system.ticket;
  std::vector<std::string> lines;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  int32_t flags = 0;
  bool on = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const std::string rest = line.substr(1);
    if (line[0] == 'F') {
      flags = static_cast<int32_t>(std::strtol(rest.c_str(), nullptr, 10));
      on = t->pfnSetParameter(t->context, "System/UseFolderVariables", TICKET_VT_INT, &flags,
                              TICKET_INDEX_SINGLE) != 0;
    } else if (line[0] == 'R') {
      const size_t eq = rest.find('=');
      if (eq == std::string::npos) continue;
      for (const FolderVariableRow& row : FolderVariableRows())
        if (rest.compare(0, eq, row.name) == 0 && std::strlen(row.name) == eq)
          t->pfnSetParameter(t->context, row.keyPath, TICKET_VT_STRING, rest.c_str() + eq + 1,
                             TICKET_INDEX_SINGLE);
    }
  }
  std::unique_ptr<clFOLDER_VARIABLES> fv = clFOLDER_VARIABLES_IMP::Create(&system.table);
  FUZZ_CHECK(fv != nullptr, "no folder variables");
  const int32_t active = on ? (flags & 3) : 0;
  FUZZ_CHECK(fv->IsActive() == (active != 0), "IsActive");

  // Names that end early at a ')' or are empty cannot come back from an
  // encoding; the round-trip oracle leaves them out.
  bool clean = true;
  std::vector<std::string> paths;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const std::string rest = line.substr(1);
    if (line[0] == 'S') {
      const size_t eq = rest.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = rest.substr(0, eq);
      fv->SetVariable(name.c_str(), rest.c_str() + eq + 1);
      if (name.empty() || name.find(')') != std::string::npos) clean = false;
    } else if (line[0] == 'D') {
      fv->SetVariable(rest.c_str(), nullptr);
    } else if (line[0] == 'P' && paths.size() < 16) {
      paths.push_back(rest.c_str());
    }
  }
  fv->SetVariable(nullptr, "x");

  for (const std::string& path : paths) {
    CheckPath(*fv, path, active, clean);
    CheckText(path);
  }
  CheckMultipar(*fv, paths, true);
  CheckMultipar(*fv, paths, false);

  // Without a container both directions are on and there are no variables.
  std::unique_ptr<clFOLDER_VARIABLES> bare = clFOLDER_VARIABLES_IMP::Create(nullptr);
  FUZZ_CHECK(bare && bare->IsActive(), "a bare object is off");
  for (const std::string& path : paths) {
    FUZZ_CHECK(bare->EncodePath(path) == path, Quote(path));
    CheckPath(*bare, path, 3, true);
  }
  return 0;
}
