#include "ticket/ticket_xml_writer.h"

#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "common/best_double.h"
#include "ticket/folder_variables.h"
#include "ticket/ticket_xml_escape.h"

namespace {

const char* FileTypeName(uint32_t type) {
  switch (type) {
    case TICKET_VT_INT:
      return "int";
    case TICKET_VT_DOUBLE:
      return "double";
    case TICKET_VT_STRING:
      return "string";
    case TICKET_VT_BINSTR:
      return "binstr";
    case TICKET_VT_INT64:
      return "int64";
    case TICKET_VT_UINT64:
      return "uint64";
    default:
      return nullptr;
  }
}

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A name that the reader parses and takes back unchanged.
bool IsElementName(std::string_view name) {
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (const char c : name)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

template <typename T>
void AppendDecimal(std::string& out, T value) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendTabs(std::string& out, size_t depth) { out.append(depth, '\t'); }

}  // namespace

TICKET_XML_WRITER::TICKET_XML_WRITER(clFOLDER_VARIABLES* folderVariables,
                                     std::function<void(const std::string&)> onIllegalKey)
    : FolderVariables(folderVariables), OnIllegalKey(std::move(onIllegalKey)) {
  AppendChild(kNone, "ticket");
}

uint32_t TICKET_XML_WRITER::AppendChild(uint32_t parent, std::string_view name) {
  const uint32_t index = static_cast<uint32_t>(Nodes.size());
  Node& node = Nodes.emplace_back();
  node.nameOffset = Chars.size();
  node.nameLength = name.size();
  Chars += name;
  if (parent == kNone) return index;
  Node& p = Nodes[parent];
  if (p.lastChild == kNone)
    p.firstChild = index;
  else
    Nodes[p.lastChild].nextSibling = index;
  p.lastChild = index;
  // Only the first child of a name is found again.
  if (p.openChildren == kNone || Name(p.openChildren) != name) {
    Nodes[index].belowInParent = p.openChildren;
    Nodes[parent].openChildren = index;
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
  const char* typeName = FileTypeName(type);
  if (!typeName) return false;
  const std::string_view k = key ? key : "";

  // Refuse the whole key before any element is made: a name that the reader
  // cannot parse would end the reading of the file there.
  bool trailingSlash = false;
  for (size_t start = 0; !k.empty();) {
    const size_t slash = k.find('/', start);
    const std::string_view segment =
        k.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() && slash == std::string_view::npos && start > 0) {
      trailingSlash = true;
    } else if (!IsElementName(segment)) {
      OnIllegalKey(std::string(Name(0)) + "/" + std::string(k));
      return true;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (k.empty()) {
    OnIllegalKey(std::string(Name(0)) + "/");
    return true;
  }

  uint32_t parent = 0;
  size_t start = 0;
  for (size_t slash; (slash = k.find('/', start)) != std::string_view::npos; start = slash + 1) {
    const std::string_view segment = k.substr(start, slash - start);
    const uint32_t child = FindOpenChild(parent, segment, k.substr(start));
    parent = child != kNone ? child : AppendChild(parent, segment);
  }
  if (trailingSlash) {
    OnIllegalKey(std::string(Name(parent)) + "/");
    return true;
  }
  FindOpenChild(parent, k.substr(start), k.substr(start));
  const uint32_t element = AppendChild(parent, k.substr(start));
  const size_t offset = Chars.size();
  AppendValueText(type, value);
  if (Chars.size() == offset) Chars += '\\';
  Node& node = Nodes[element];
  node.typeName = typeName;
  node.textOffset = offset;
  node.textLength = Chars.size() - offset;
  return true;
}

TICKET_BOOL TICKET_XML_WRITER::SaveCallback(void* context, const char* key, uint32_t type,
                                            const void* value, uint32_t /*index*/) {
  if (!context) return 0;
  static_cast<TICKET_XML_WRITER*>(context)->AddValue(key, type, value);
  return 1;
}

void TICKET_XML_WRITER::WriteTo(std::string& out) const {
  out.clear();
  // Names twice, texts once, and markup and a few TABs per element.
  out.reserve(64 + 2 * Chars.size() + 32 * Nodes.size());
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  const Node& root = Nodes[0];
  if (root.firstChild == kNone) {
    out += "<ticket/>\r\n";
    return;
  }
  out += "<ticket>\r\n";

  // Open elements: the element and the next of its children to write.
  struct Frame {
    uint32_t node;
    uint32_t next;
  };
  std::vector<Frame> open{{0, root.firstChild}};
  while (!open.empty()) {
    Frame& top = open.back();
    const size_t depth = open.size();
    if (top.next == kNone) {
      if (top.node != 0) {
        AppendTabs(out, depth - 1);
        out += "</";
        out += Name(top.node);
        out += ">\r\n";
      }
      open.pop_back();
      continue;
    }
    const uint32_t index = top.next;
    const Node& n = Nodes[index];
    top.next = n.nextSibling;
    AppendTabs(out, depth);
    out += '<';
    out += Name(index);
    if (n.typeName) {
      out += " type=\"";
      out += n.typeName;
      out += '"';
    }
    const std::string_view text(Chars.data() + n.textOffset, n.textLength);
    if (n.firstChild == kNone) {
      if (!n.typeName) {
        out += "/>\r\n";
        continue;
      }
      out += '>';
      out += text;
      out += "</";
      out += Name(index);
      out += ">\r\n";
      continue;
    }
    out += ">\r\n";
    if (n.typeName) {
      AppendTabs(out, depth + 1);
      out += text;
      out += "\r\n";
    }
    open.push_back({index, n.firstChild});  // may move top: not used after this
  }
  out += "</ticket>\r\n";
}
