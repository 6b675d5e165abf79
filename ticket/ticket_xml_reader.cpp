#include "ticket/ticket_xml_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <locale>
#include <memory>

#include "common/numeric.h"
#include "platform/file.h"
#include "ticket/ticket_xml_escape.h"

namespace {

// Every node kind that the format's own kit makes: the value of a comment or
// processing instruction that comes first in a value element is its text.
// No entity decoding and no line-end conversion: text keeps its bytes.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_doctype;

constexpr size_t kBlockSize = 4095;

bool IsBlank(unsigned char c) { return c >= 0x01 && c <= 0x20; }
bool Collapses(unsigned char c) { return c < 0x21 || c > 0x7F; }

// Replaces out with the trimmed, collapsed form of a text node.
void Collapse(std::string& out, std::string_view text) {
  out.clear();
  size_t i = 0;
  while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  bool inRun = false;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (Collapses(c)) {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out += static_cast<char>(c);
      inRun = false;
    }
  }
  while (!out.empty() && IsBlank(static_cast<unsigned char>(out.back()))) out.pop_back();
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

xml_outline::xml_outline(TICKET_WALK_CALLBACK callback, void* context)
    : Callback(callback), Context(context) {
  Numbers.imbue(std::locale::classic());
}

template <typename T>
T xml_outline::ReadNumber(std::string_view text) {
  NumberText.Reset(text);
  Numbers.clear();
  T value = 0;
  Numbers >> value;  // 0 without a number; the limit when out of range
  return value;
}

void xml_outline::Report(const std::string& key, std::string_view typeName, std::string_view text) {
  if (!Callback) return;
  const char* k = key.c_str();
  if (typeName == "int") {
    const int32_t v = ReadNumber<int32_t>(text);
    Callback(Context, k, TICKET_VT_INT, &v, TICKET_INDEX_APPEND);
  } else if (typeName == "double") {
    const double v = text == "1.#QNAN" ? kCanonicalNan : ReadNumber<double>(text);
    Callback(Context, k, TICKET_VT_DOUBLE, &v, TICKET_INDEX_APPEND);
  } else if (typeName == "int64") {
    const int64_t v = ReadNumber<int64_t>(text);
    Callback(Context, k, TICKET_VT_INT64, &v, TICKET_INDEX_APPEND);
  } else if (typeName == "uint64") {
    const uint64_t v = ReadNumber<uint64_t>(text);
    Callback(Context, k, TICKET_VT_UINT64, &v, TICKET_INDEX_APPEND);
  } else if (typeName == "string") {
    TICKET_XmlUnescapeTo(Unescaped, text);
    Callback(Context, k, TICKET_VT_STRING, Unescaped.c_str(), TICKET_INDEX_APPEND);
  } else if (typeName == "binstr") {
    TICKET_XmlUnescapeTo(Unescaped, text);
    const TICKET_BINSTR v{Unescaped.data(), Unescaped.size()};
    Callback(Context, k, TICKET_VT_BINSTR, &v, TICKET_INDEX_APPEND);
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

  const pugi::xml_attribute type = node.first_attribute();
  if (!type || std::strcmp(type.name(), "type") != 0) return true;
  const std::string_view typeName = type.value();
  if (typeName != "int" && typeName != "double" && typeName != "string" && typeName != "binstr" &&
      typeName != "int64" && typeName != "uint64")
    return true;
  const pugi::xml_node child = node.first_child();
  if (!child) return true;
  std::string_view text;
  if (child.type() == pugi::node_pcdata) {
    Collapse(Collapsed, child.value());
    text = Collapsed;
  } else if (child.type() != pugi::node_element) {
    text = child.value();
  }
  Report(Path, typeName, text);
  return true;
}

void TICKET_ReadXmlText(std::string& text, TICKET_WALK_CALLBACK callback, void* context) {
  if (text.empty()) return;
  pugi::xml_document document;
  // A parse error keeps the tree built so far: its values are read.
  document.load_buffer_inplace(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  xml_outline outline(callback, context);
  document.traverse(outline);
}

TicketFileRead TICKET_ReadXmlFile(const std::string& path, TICKET_WALK_CALLBACK callback,
                                  void* context) {
  // A FIFO would block the open or the read, and a device may never end.
  bool notRegular = false;
  std::unique_ptr<std::FILE, FileCloser> file(port::OpenRegularFile(path, &notRegular));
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
  TICKET_ReadXmlText(text, callback, context);
  return TicketFileRead::kRead;
}
