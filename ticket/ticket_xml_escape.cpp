#include "ticket/ticket_xml_escape.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void TICKET_XmlEscapeTo(std::string& out, std::string_view text) {
  // Runs of bytes that stand for themselves are copied whole.
  const char* const end = text.data() + text.size();
  const char* run = text.data();
  bool afterSpace = false;
  for (const char* p = run; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c > ' ' && c < 0x7F && c != '\\' && c != '<' && c != '>') {
      afterSpace = false;
      continue;
    }
    if (c == ' ' && !afterSpace) {
      afterSpace = true;
      continue;
    }
    afterSpace = false;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        // Controls, a second space in a row, 0x7F-0xFF, '<' and '>'.
        const char hex[4] = {'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 15]};
        out.append(hex, 4);
      }
    }
  }
  out.append(run, end);
}

std::string TICKET_XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  TICKET_XmlEscapeTo(out, text);
  return out;
}

void TICKET_XmlUnescapeTo(std::string& out, std::string_view text) {
  out.clear();
  if (text == "\\") return;
  enum { kPlain, kEscape, kHex1, kHex2 } state = kPlain;
  int high = 0;
  char first = 0;
  for (const char c : text) {
    switch (state) {
      case kPlain:
        if (c == '\\')
          state = kEscape;
        else
          out += c;
        break;
      case kEscape:
        state = kPlain;
        switch (c) {
          case 'x':
            state = kHex1;
            break;
          case '\\':
            out += '\\';
            break;
          case 'r':
            out += '\r';
            break;
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          default:
            out += '\\';
            out += c;
        }
        break;
      case kHex1:
        high = HexValue(c);
        if (high < 0) {
          out += "\\x";
          out += c;
          state = kPlain;
        } else {
          first = c;
          state = kHex2;
        }
        break;
      case kHex2: {
        const int low = HexValue(c);
        if (low < 0) {
          out += "\\x";
          out += first;
          out += c;
        } else {
          out += static_cast<char>(high * 16 + low);
        }
        state = kPlain;
        break;
      }
    }
  }
}

std::string TICKET_XmlUnescape(std::string_view text) {
  std::string out;
  TICKET_XmlUnescapeTo(out, text);
  return out;
}
