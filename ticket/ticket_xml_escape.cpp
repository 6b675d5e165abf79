/*
 * Turns value texts into their escaped ASCII form and back. Escaping copies runs of plain bytes
 * and breaks them only where an escape is due; unescaping is a small state machine that rewrites
 * the buffer in place, and the string forms are wrappers around these two.
 */
#include "ticket/ticket_xml_escape.h"

#include <cstring>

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
    // Unsigned, so that bytes from 0x80 up fail the range test below and index kHexDigits
    // correctly: 0xE9 gives "\xE9".
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c > ' ' && c < 0x7F && c != '\\' && c != '<' && c != '>') {
      afterSpace = false;
      continue;
    }
    if (c == ' ' && !afterSpace) {
      afterSpace = true;
      continue;
    }
    // An escaped space counts as no space, so the next one may be literal again: three spaces
    // become a space, "\x20" and a space.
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

size_t TICKET_XmlUnescapeInPlace(char* text, size_t size) {
  if (size == 1 && text[0] == '\\') return 0;
  // Nothing to do before the first backslash.
  const void* first = std::memchr(text, '\\', size);
  if (!first) return size;
  // Every escape is written where it was read or before: out never passes in.
  size_t out = static_cast<size_t>(static_cast<const char*>(first) - text);
  enum { kPlain, kEscape, kHex1, kHex2 } state = kPlain;
  int high = 0;
  char hex1 = 0;
  for (size_t in = out; in < size; ++in) {
    // Copied out first, because a failed escape may write over this very position.
    const char c = text[in];
    switch (state) {
      case kPlain:
        if (c == '\\')
          state = kEscape;
        else
          text[out++] = c;
        break;
      case kEscape:
        state = kPlain;
        switch (c) {
          case 'x':
            state = kHex1;
            break;
          case '\\':
            text[out++] = '\\';
            break;
          case 'r':
            text[out++] = '\r';
            break;
          case 'n':
            text[out++] = '\n';
            break;
          case 't':
            text[out++] = '\t';
            break;
          default:
            text[out++] = '\\';
            text[out++] = c;
        }
        break;
      case kHex1:
        high = HexValue(c);
        if (high < 0) {
          // The byte that breaks the escape is written as it is, even a backslash, which then
          // starts no new escape.
          text[out++] = '\\';
          text[out++] = 'x';
          text[out++] = c;
          state = kPlain;
        } else {
          // Kept as read, to be written back if the second digit fails.
          hex1 = c;
          state = kHex2;
        }
        break;
      case kHex2: {
        const int low = HexValue(c);
        if (low < 0) {
          text[out++] = '\\';
          text[out++] = 'x';
          text[out++] = hex1;
          text[out++] = c;
        } else {
          // "\x4A" gives 4 * 16 + 10 = 74, the letter J.
          text[out++] = static_cast<char>(high * 16 + low);
        }
        state = kPlain;
        break;
      }
    }
  }
  // Bytes of an unfinished escape were never written, so "ab\x4" ends with size 2.
  return out;
}

void TICKET_XmlUnescapeTo(std::string& out, std::string_view text) {
  out.assign(text);
  // The resize can only shrink out, so it cuts off the leftover tail.
  out.resize(TICKET_XmlUnescapeInPlace(out.data(), out.size()));
}

std::string TICKET_XmlUnescape(std::string_view text) {
  std::string out;
  TICKET_XmlUnescapeTo(out, text);
  return out;
}
