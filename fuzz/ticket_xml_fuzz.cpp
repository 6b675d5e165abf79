// Ticket files: the XML reader on any text, then the round trip text ->
// ticket -> text -> ticket as a file ticket loads and saves (the reader's
// reports appended to a store, the store's walk written back). Both stores
// must hold the same values, except under the keys that the writer refuses
// (segments that are no element names) and for the spaces at the ends of
// texts that the format trims (below).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ticket/ticket_param_map.h"
#include "ticket/ticket_xml_reader.h"
#include "ticket/ticket_xml_writer.h"

namespace {

TICKET_BOOL Store(void* context, const char* key, uint32_t type, const void* value,
                  uint32_t index) {
  static_cast<TICKET_PARAM_MAP*>(context)->SetParameter(key, type, value, index);
  return 1;
}

// The writer's own rule for keys, [A-Za-z_:][A-Za-z0-9._:-]* per segment.
bool IsWritableKey(std::string_view key) {
  if (key.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = key.find('/', start);
    const std::string_view segment =
        key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty()) return false;
    for (size_t i = 0; i < segment.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(segment[i]);
      const bool start_char =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
      if (!(start_char || (i > 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.'))))
        return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// A text or binary value as a file gives it back. The writer escapes every
// space that follows a literal space, and the reader trims the literal ones
// at both ends: the first byte when it is a space, and the last when the
// run of spaces it ends is of odd length. A text of one space is written
// escaped, so that its key cannot vanish.
std::string AfterFile(std::string text) {
  if (text == " ") return text;
  size_t run = 0;
  while (run < text.size() && text[text.size() - 1 - run] == ' ') ++run;
  if (run % 2 == 1) text.pop_back();
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

std::vector<fuzz::Value> Walk(const TICKET_PARAM_MAP& store) {
  std::vector<fuzz::Value> values;
  store.WalkParameter(fuzz::CollectWalk, &values, "", 8000);
  return values;
}

std::string Write(const TICKET_PARAM_MAP& store) {
  TICKET_XML_WRITER writer(nullptr, [](const std::string&) {});
  store.WalkParameter(TICKET_XML_WRITER::SaveCallback, &writer, "", 8000);
  std::string text;
  writer.WriteTo(text);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TICKET_PARAM_MAP first;
  TICKET_ReadXmlText(text, Store, &first);

  const std::string written = Write(first);
  std::string reread = written;
  TICKET_PARAM_MAP second;
  TICKET_ReadXmlText(reread, Store, &second);

  std::vector<fuzz::Value> expected;
  for (fuzz::Value& v : Walk(first)) {
    if (!IsWritableKey(v.key)) continue;
    if (v.kind == fuzz::Value::kText || v.kind == fuzz::Value::kBinary)
      v.bytes = AfterFile(std::move(v.bytes));
    expected.push_back(std::move(v));
  }
  if (expected != Walk(second))
    fuzz::Fail("values after a write and a read", "expected:\n" + fuzz::Render(expected) +
                                                      "read back:\n" + fuzz::Render(Walk(second)) +
                                                      "from the text:\n" + written);
  return 0;
}
