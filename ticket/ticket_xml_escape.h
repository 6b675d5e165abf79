// The escaping of value texts in ticket files. Ticket files are read without
// entity decoding and with their text trimmed and white space collapsed, so
// every value is written with the bytes 0x20 to 0x7E only and never with two
// spaces in a row:
//   '\' -> "\\"   CR -> "\r"   LF -> "\n"   TAB -> "\t"
//   other controls, 0x7F-0xFF, '<', '>' -> "\x" and two upper-case hex digits
//   a space that follows a literal space -> "\x20"
// '&', '"' and '\'' stand for themselves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends the escaped form of text to out.
void TICKET_XmlEscapeTo(std::string& out, std::string_view text);
std::string TICKET_XmlEscape(std::string_view text);

// Replaces out with the bytes that text stands for. A text that is a single
// backslash stands for the empty text. Only upper-case hex digits count; an
// escape that is not one of the above stands for itself ("\q" gives "\q",
// "\xG1" gives "\xG1"), and an escape left open at the end is dropped.
void TICKET_XmlUnescapeTo(std::string& out, std::string_view text);
// The same where the text of size bytes stands (the result is never longer);
// answers the size of the result.
size_t TICKET_XmlUnescapeInPlace(char* text, size_t size);
std::string TICKET_XmlUnescape(std::string_view text);
