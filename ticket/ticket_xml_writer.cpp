#include "ticket/ticket_xml_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/best_double.h"
#include "ticket/folder_variables.h"
#include "ticket/ticket_xml_escape.h"

namespace {

// The file's type names by a node's type code, 1 to 6.
constexpr const char* kTypeNames[] = {nullptr,  "int",   "double", "string",
                                      "binstr", "int64", "uint64"};

uint8_t FileTypeCode(uint32_t type) {
  switch (type) {
    case TICKET_VT_INT:
      return 1;
    case TICKET_VT_DOUBLE:
      return 2;
    case TICKET_VT_STRING:
      return 3;
    case TICKET_VT_BINSTR:
      return 4;
    case TICKET_VT_INT64:
      return 5;
    case TICKET_VT_UINT64:
      return 6;
    default:
      return 0;
  }
}

// Which bytes may start and continue an element name that the reader parses
// and takes back unchanged: [A-Za-z_:][A-Za-z0-9._:-]*.
enum : uint8_t { kNameStart = 1, kNameChar = 2 };
constexpr auto kNameBytes = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    if (start) table[c] = kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') table[c] = kNameChar;
  }
  return table;
}();

bool IsNameStart(char c) { return kNameBytes[static_cast<unsigned char>(c)] & kNameStart; }
bool IsNameChar(char c) { return kNameBytes[static_cast<unsigned char>(c)] & kNameChar; }

// memcpy, without a call for the few bytes of most names and texts.
inline void CopyShort(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    // Two copies of eight that overlap in the middle.
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

// The file's bytes gathered into pieces for a write function.
class PieceWriter {
 public:
  PieceWriter(const std::function<bool(std::string_view)>& write, size_t size)
      : Write(write), Buffer(new char[size]), Size(size) {}

  void Put(std::string_view text) {
    if (text.size() > Size - Used) return PutLong(text);
    CopyShort(Buffer.get() + Used, text.data(), text.size());
    Used += text.size();
  }
  void Put(char c) {
    if (Used == Size) [[unlikely]]
      Flush();
    Buffer[Used++] = c;
  }
  void Tabs(size_t count) {
    while (count > 0) {
      if (Used == Size) Flush();
      const size_t n = std::min(count, Size - Used);
      std::memset(Buffer.get() + Used, '\t', n);
      Used += n;
      count -= n;
    }
  }
  // Whether every piece was written; false stops the output.
  bool Ok = true;
  bool Finish() {
    Flush();
    return Ok;
  }

 private:
  // A text that does not fit in the buffer: what fits, then pieces.
  [[gnu::noinline]] void PutLong(std::string_view text) {
    Flush();
    if (text.size() <= Size) {
      std::memcpy(Buffer.get(), text.data(), text.size());
      Used = text.size();
      return;
    }
    while (!text.empty() && Ok) {
      const size_t n = std::min(text.size(), Size);
      Ok = Write(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  void Flush() {
    if (Used > 0 && Ok) Ok = Write(std::string_view(Buffer.get(), Used));
    Used = 0;
  }

  const std::function<bool(std::string_view)>& Write;
  std::unique_ptr<char[]> Buffer;
  size_t Size;
  size_t Used = 0;
};

// The length of the longest common prefix of a and b.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Eight bytes at a time; the lowest differing byte comes first in memory.
  static_assert(std::endian::native == std::endian::little);
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

template <typename T>
void AppendDecimal(std::string& out, T value) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

}  // namespace

TICKET_XML_WRITER::TICKET_XML_WRITER(clFOLDER_VARIABLES* folderVariables,
                                     std::function<void(const std::string&)> onIllegalKey)
    : FolderVariables(folderVariables), OnIllegalKey(std::move(onIllegalKey)) {
  AppendChild(kNone, "ticket");
}

uint32_t TICKET_XML_WRITER::CharsEnd() const {
  if (Chars.size() > UINT32_MAX) throw std::bad_alloc();
  return static_cast<uint32_t>(Chars.size());
}

uint32_t TICKET_XML_WRITER::AppendChild(uint32_t parent, std::string_view name) {
  if (Nodes.size() >= kNone) throw std::bad_alloc();
  const uint32_t index = static_cast<uint32_t>(Nodes.size());
  Node& node = Nodes.emplace_back();
  node.nameOffset = CharsEnd();
  node.nameLength = static_cast<uint32_t>(name.size());
  Chars += name;
  CharsEnd();
  if (parent == kNone) return index;
  Node& p = Nodes[parent];
  if (p.lastChild == kNone)
    p.firstChild = index;
  else
    Nodes[p.lastChild].nextSibling = index;
  p.lastChild = index;
  // Only the first child of a name is found again.
  if (p.openChildren == kNone || Name(p.openChildren) != name) {
    node.belowInParent = p.openChildren;
    p.openChildren = index;
  }
  return index;
}

uint32_t TICKET_XML_WRITER::FindOpenChild(uint32_t parent, std::string_view name,
                                          std::string_view rest) {
  Node& p = Nodes[parent];
  while (p.openChildren != kNone && !rest.starts_with(Name(p.openChildren)))
    p.openChildren = Nodes[p.openChildren].belowInParent;
  // Names hold no '/', so a child named `name` can only be the top.
  return p.openChildren != kNone && Name(p.openChildren) == name ? p.openChildren : kNone;
}

void TICKET_XML_WRITER::AppendValueText(uint32_t type, const void* value) {
  switch (type) {
    case TICKET_VT_INT:
      AppendDecimal(Chars, *static_cast<const int32_t*>(value));
      break;
    case TICKET_VT_DOUBLE:
      BestDouble{*static_cast<const double*>(value), 5}.AppendTo(Chars);
      break;
    case TICKET_VT_STRING: {
      const char* text = static_cast<const char*>(value);
      if (!text || !*text) break;
      const size_t start = Chars.size();
      if (FolderVariables)
        TICKET_XmlEscapeTo(Chars, FolderVariables->EncodePath(text));
      else
        TICKET_XmlEscapeTo(Chars, text);
      // The reader drops a text of white space only, which would take the
      // key with it (and shift the later elements of a list).
      if (Chars.size() - start == 1 && Chars.back() == ' ') Chars.replace(start, 1, "\\x20");
      break;
    }
    case TICKET_VT_BINSTR: {
      const auto* bin = static_cast<const TICKET_BINSTR*>(value);
      if (!bin || !bin->data || !bin->size) break;
      const size_t start = Chars.size();
      TICKET_XmlEscapeTo(Chars, std::string_view(bin->data, bin->size));
      // As for a text: a lone space would vanish on reading.
      if (Chars.size() - start == 1 && Chars.back() == ' ') Chars.replace(start, 1, "\\x20");
      break;
    }
    case TICKET_VT_INT64:
      AppendDecimal(Chars, *static_cast<const int64_t*>(value));
      break;
    case TICKET_VT_UINT64:
      AppendDecimal(Chars, *static_cast<const uint64_t*>(value));
      break;
  }
}

bool TICKET_XML_WRITER::AddValue(const char* key, uint32_t type, const void* value) {
  const uint8_t typeCode = FileTypeCode(type);
  if (!typeCode) return false;
  const std::string_view k = key ? key : "";
  if (k.empty()) {
    OnIllegalKey(std::string(Name(0)) + "/");
    return true;
  }

  // Refuse the whole key before any element is made: a name that the reader
  // cannot parse would end the reading of the file there. Only the last
  // segment may be empty (a trailing '/').
  // The segments that the last key had too, '/' included, were found good
  // then and lead into the elements that it led into.
  const size_t common = CommonPrefix(k, LastKey);
  size_t known = 0;
  while (known < LastSegmentEnds.size() && LastSegmentEnds[known] < common) ++known;
  SegmentEnds.assign(LastSegmentEnds.begin(), LastSegmentEnds.begin() + known);
  bool trailingSlash = false;
  for (size_t i = known ? LastSegmentEnds[known - 1] + 1 : 0;;) {
    if (i == k.size()) {  // after a '/'
      trailingSlash = true;
      break;
    }
    if (!IsNameStart(k[i])) {
      OnIllegalKey(std::string(Name(0)) + "/" + std::string(k));
      return true;
    }
    ++i;
    while (i < k.size() && IsNameChar(k[i])) ++i;
    if (i < k.size() && k[i] != '/') {
      OnIllegalKey(std::string(Name(0)) + "/" + std::string(k));
      return true;
    }
    SegmentEnds.push_back(static_cast<uint32_t>(i));
    if (i == k.size()) break;
    ++i;
  }

  // The segments that lead to elements: all but the value's own.
  const size_t parents = trailingSlash ? SegmentEnds.size() : SegmentEnds.size() - 1;
  // Nothing was added to the parents of those elements since.
  size_t reused = 0;
  while (reused < parents && reused < LastParents.size() && SegmentEnds[reused] < common) ++reused;
  LastParents.resize(reused);
  uint32_t parent = reused ? LastParents.back() : 0;
  for (size_t s = reused; s < parents; ++s) {
    const size_t start = s ? SegmentEnds[s - 1] + 1 : 0;
    const std::string_view segment = k.substr(start, SegmentEnds[s] - start);
    const uint32_t child = FindOpenChild(parent, segment, k.substr(start));
    parent = child != kNone ? child : AppendChild(parent, segment);
    LastParents.push_back(parent);
  }
  const std::string_view last = k.substr(parents ? SegmentEnds[parents - 1] + 1 : 0);
  LastKey.assign(k);
  // SegmentEnds is scratch: its old content goes with the swap.
  LastSegmentEnds.swap(SegmentEnds);
  if (trailingSlash) {
    OnIllegalKey(std::string(Name(parent)) + "/");
    return true;
  }
  FindOpenChild(parent, last, last);
  const uint32_t element = AppendChild(parent, last);
  const uint32_t offset = CharsEnd();
  AppendValueText(type, value);
  if (Chars.size() == offset) Chars += '\\';
  Node& node = Nodes[element];
  node.type = typeCode;
  node.textLength = CharsEnd() - offset;
  return true;
}

TICKET_BOOL TICKET_XML_WRITER::SaveCallback(void* context, const char* key, uint32_t type,
                                            const void* value, uint32_t /*index*/) {
  if (!context) return 0;
  static_cast<TICKET_XML_WRITER*>(context)->AddValue(key, type, value);
  return 1;
}

void TICKET_XML_WRITER::Reserve(Sizes sizes) {
  Nodes.reserve(sizes.elements);
  Chars.reserve(sizes.chars);
}

void TICKET_XML_WRITER::WriteTo(std::string& out) const {
  out.clear();
  // Names twice, texts once, and markup and a few TABs per element.
  out.reserve(64 + 2 * Chars.size() + 32 * Nodes.size());
  WriteTo([&out](std::string_view piece) {
    out += piece;
    return true;
  });
}

bool TICKET_XML_WRITER::WriteTo(const std::function<bool(std::string_view)>& write) const {
  PieceWriter w(write, kPieceSize);
  w.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  const Node& root = Nodes[0];
  if (root.firstChild == kNone) {
    w.Put("<ticket/>\r\n");
    return w.Finish();
  }
  w.Put("<ticket>\r\n");

  // Open elements: the element and the next of its children to write.
  struct Frame {
    uint32_t node;
    uint32_t next;
  };
  std::vector<Frame> open{{0, root.firstChild}};
  while (!open.empty() && w.Ok) {
    Frame& top = open.back();
    const size_t depth = open.size();
    if (top.next == kNone) {
      if (top.node != 0) {
        w.Tabs(depth - 1);
        w.Put("</");
        w.Put(Name(top.node));
        w.Put(">\r\n");
      }
      open.pop_back();
      continue;
    }
    const uint32_t index = top.next;
    const Node& n = Nodes[index];
    top.next = n.nextSibling;
    w.Tabs(depth);
    w.Put('<');
    const std::string_view name = Name(index);
    w.Put(name);
    if (n.type) {
      w.Put(" type=\"");
      w.Put(kTypeNames[n.type]);
      w.Put('"');
    }
    const std::string_view text(name.data() + name.size(), n.textLength);
    if (n.firstChild == kNone) {
      if (!n.type) {
        w.Put("/>\r\n");
        continue;
      }
      w.Put('>');
      w.Put(text);
      w.Put("</");
      w.Put(name);
      w.Put(">\r\n");
      continue;
    }
    w.Put(">\r\n");
    if (n.type) {
      w.Tabs(depth + 1);
      w.Put(text);
      w.Put("\r\n");
    }
    open.push_back({index, n.firstChild});  // may move top: not used after this
  }
  w.Put("</ticket>\r\n");
  return w.Finish();
}
