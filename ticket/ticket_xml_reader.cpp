#include "ticket/ticket_xml_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/numeric.h"
#include "common/unique_handles.h"
#include "platform/file.h"
#include "ticket/ticket_xml_escape.h"
#include "ticket/ticket_xml_number.h"

namespace {

// Every node kind that the format's own kit makes: the value of a comment or
// processing instruction that comes first in a value element is its text.
// No entity decoding and no line-end conversion: text keeps its bytes.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_doctype;

constexpr size_t kBlockSize = 4095;

bool IsBlank(unsigned char c) { return c >= 0x01 && c <= 0x20; }
bool Collapses(unsigned char c) { return c < 0x21 || c > 0x7F; }

// Trims and collapses the text node of size bytes where it stands; answers
// its new size.
size_t Collapse(char* text, size_t size) {
  size_t i = 0;
  while (i < size && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  size_t out = 0;
  bool inRun = false;
  for (; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (Collapses(c)) {
      if (!inRun) text[out++] = ' ';
      inRun = true;
    } else {
      text[out++] = static_cast<char>(c);
      inRun = false;
    }
  }
  while (out > 0 && IsBlank(static_cast<unsigned char>(text[out - 1]))) --out;
  return out;
}

}  // namespace

xml_outline::xml_outline(TICKET_WALK_CALLBACK callback, void* context)
    : Callback(callback), Context(context) {}

void xml_outline::Report(const std::string& key, FileType type, char* text, size_t size) {
  if (!Callback) return;
  const char* k = key.c_str();
  const std::string_view view(text, size);
  switch (type) {
    case FileType::kInt: {
      const int32_t v = TICKET_XmlReadInt32(view);
      Callback(Context, k, TICKET_VT_INT, &v, TICKET_INDEX_APPEND);
      break;
    }
    case FileType::kDouble: {
      const double v = view == "1.#QNAN" ? kCanonicalNan : TICKET_XmlReadDouble(view);
      Callback(Context, k, TICKET_VT_DOUBLE, &v, TICKET_INDEX_APPEND);
      break;
    }
    case FileType::kInt64: {
      const int64_t v = TICKET_XmlReadInt64(view);
      Callback(Context, k, TICKET_VT_INT64, &v, TICKET_INDEX_APPEND);
      break;
    }
    case FileType::kUint64: {
      const uint64_t v = TICKET_XmlReadUint64(view);
      Callback(Context, k, TICKET_VT_UINT64, &v, TICKET_INDEX_APPEND);
      break;
    }
    case FileType::kString:
    case FileType::kBinstr: {
      // The unescaped text is never longer: it goes where the text stood.
      // A text of size 0 may be the parser's shared empty text: not written.
      if (size > 0) {
        size = TICKET_XmlUnescapeInPlace(text, size);
        text[size] = '\0';
      }
      if (type == FileType::kString) {
        Callback(Context, k, TICKET_VT_STRING, size > 0 ? text : "", TICKET_INDEX_APPEND);
      } else {
        const TICKET_BINSTR v{size > 0 ? text : "", size};
        Callback(Context, k, TICKET_VT_BINSTR, &v, TICKET_INDEX_APPEND);
      }
      break;
    }
    case FileType::kNone:
      break;
  }
}

bool xml_outline::OnNode(const pugi::xml_node& node) {
  const size_t d = static_cast<size_t>(depth());
  if (PathAtDepth.size() < d + 2) PathAtDepth.resize(d + 2);
  const size_t prefix = PathAtDepth[d];
  PathAtDepth[d + 1] = prefix;
  if (node.type() != pugi::node_element) return true;

  const std::string_view name = node.name();
  Path.resize(prefix);
  if (prefix) Path += '/';
  Path += name;
  // "ticket" and nameless elements lead no key, at any level.
  if (!name.empty() && name != "ticket") PathAtDepth[d + 1] = Path.size();

  const pugi::xml_attribute attribute = node.first_attribute();
  if (!attribute || std::strcmp(attribute.name(), "type") != 0) return true;
  const std::string_view typeName = attribute.value();
  FileType type = FileType::kNone;
  if (typeName == "int")
    type = FileType::kInt;
  else if (typeName == "double")
    type = FileType::kDouble;
  else if (typeName == "string")
    type = FileType::kString;
  else if (typeName == "binstr")
    type = FileType::kBinstr;
  else if (typeName == "int64")
    type = FileType::kInt64;
  else if (typeName == "uint64")
    type = FileType::kUint64;
  else
    return true;
  const pugi::xml_node child = node.first_child();
  if (!child) return true;
  // The document was parsed in place from a text of ours: its values may be
  // changed where they stand.
  char* text = nullptr;
  size_t size = 0;
  if (child.type() != pugi::node_element) {
    text = const_cast<char*>(child.value());
    size = std::strlen(text);
    if (child.type() == pugi::node_pcdata) size = Collapse(text, size);
  }
  Report(Path, type, text, size);
  return true;
}

namespace {

// Parses text in place and reports its values; the parser's reason when the
// markup does not parse, else "".
std::string ParseAndReport(std::string& text, TICKET_WALK_CALLBACK callback, void* context) {
  pugi::xml_document document;
  // A parse error keeps the tree built so far: its values are read.
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  xml_outline outline(callback, context);
  document.traverse(outline);
  if (parsed) return {};
  return std::string(parsed.description()) + " (offset " +
         std::to_string(static_cast<long long>(parsed.offset)) + ")";
}

}  // namespace

std::string TICKET_ReadXmlText(std::string& text, TICKET_WALK_CALLBACK callback, void* context) {
  if (text.empty()) return {};
  return ParseAndReport(text, callback, context);
}

TicketFileRead TICKET_ReadXmlFile(const std::string& path, TICKET_WALK_CALLBACK callback,
                                  void* context, const std::function<void(size_t)>& onText,
                                  std::string* reason) {
  // A FIFO would block the open or the read, and a device may never end.
  bool notRegular = false;
  UniqueFile file(port::OpenRegularFile(path, &notRegular));
  if (!file) return notRegular ? TicketFileRead::kNotRegular : TicketFileRead::kNoFile;
  // Read straight into the document text, in large reads.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  const long long size = port::FileSize(file.get());
  std::string text(size > 0 ? static_cast<size_t>(size) + 1 : kBlockSize, '\0');
  size_t length = 0;
  for (;;) {
    if (length == text.size()) text.resize(2 * text.size());
    const size_t got = std::fread(text.data() + length, 1, text.size() - length, file.get());
    if (got == 0) break;
    length += got;
  }
  // The file counts in blocks of 4095 bytes: a NUL ends the text of its block.
  size_t kept = 0;
  for (size_t block = 0; block < length; block += kBlockSize) {
    const size_t n = std::min(kBlockSize, length - block);
    const void* nul = std::memchr(text.data() + block, 0, n);
    const size_t keep =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - (text.data() + block)) : n;
    if (kept != block) std::memmove(text.data() + kept, text.data() + block, keep);
    kept += keep;
  }
  text.resize(kept);
  file.reset();
  if (length == 0) return TicketFileRead::kRead;
  if (onText) onText(text.size());
  // Bytes that are no document (zero bytes only, say) are unparsable too:
  // only a file of 0 bytes has nothing to lose.
  std::string failure = ParseAndReport(text, callback, context);
  if (failure.empty()) return TicketFileRead::kRead;
  if (reason) *reason = std::move(failure);
  return TicketFileRead::kUnparsable;
}
