// Reads a ticket file back into values. Each value element (an element whose
// first attribute is type="int", "double", "string", "binstr", "int64" or
// "uint64" and that has a child) is reported once, with TICKET_INDEX_APPEND,
// under the key of its element path: the names of its ancestors other than
// "ticket", joined with '/', then its own name ("Job/ticket/X" reads back as
// "Job/X"; a top-level <X> as "X"). A key met n times thus becomes a list
// of n values when the reports are appended to a store.
//
// The text is read without entity decoding; a text node is trimmed and its
// white space collapsed: leading bytes 0x01-0x20 dropped, each run of bytes
// below 0x21 or above 0x7F made one space, trailing 0x01-0x20 dropped.
// Other first children give their value unchanged (an element child the
// empty text). Then, by type:
//   int, int64, uint64, double: read as a classic-locale input stream
//     reads them (0 when there is no number; "1.#QNAN" is the canonical NaN;
//     ticket_xml_number.h);
//   string: unescaped, reported as a NUL-terminated text (type 4);
//   binstr: unescaped, reported as a TICKET_BINSTR over every byte (type 5).
// Values before a parse error are reported; nothing after it.
#pragma once

#include <cstddef>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ticketlink/ticket_types.h"

// Walks a parsed ticket document and reports its values to a callback
// (TICKET_WALK_CALLBACK: context, key, type, value, index; its answer is
// not looked at). Nodes must come in document order, each before its
// children, as pugi::xml_node::traverse delivers them.
class xml_outline : public pugi::xml_tree_walker {
 public:
  xml_outline(TICKET_WALK_CALLBACK callback, void* context);

  bool for_each(pugi::xml_node& node) override { return OnNode(node); }
  // Reads one node; always true. The text of a value element's first child
  // is trimmed, collapsed and unescaped where it stands, in the document's
  // buffer (parsed in place).
  bool OnNode(const pugi::xml_node& node);

 private:
  // The value types of the file, by their attribute.
  enum class FileType { kNone, kInt, kDouble, kString, kBinstr, kInt64, kUint64 };

  // Reports the value of text (size bytes, with a NUL after them unless
  // size is 0, which the unescaping may move forward).
  void Report(const std::string& key, FileType type, char* text, size_t size);

  TICKET_WALK_CALLBACK Callback;
  void* Context;
  // The key path of the nodes at each depth, as lengths of Path.
  std::string Path;
  std::vector<size_t> PathAtDepth{0};
};

// What TICKET_ReadXmlFile found at its path.
enum class TicketFileRead {
  kRead,        // a regular file, read (it may have held no value)
  kNoFile,      // missing or not to be opened: nothing reported
  kNotRegular,  // a FIFO, a device, a folder or a link to one: not read
  kUnparsable,  // read, but its markup does not parse: the values before the fault reported
};

// Reads the file at path (UTF-8 name) and reports its values. A file that
// is missing, cannot be opened, is empty or is not a regular file reports
// nothing; opening and reading never wait for a writer. The file is taken in
// blocks of 4095 bytes; a NUL byte ends the text of its block. onText (may
// be empty) hears the size of the text before its values are reported, so
// that a store can make room for them. For kUnparsable, *reason (when given)
// receives the parser's: "<description> (offset <n>)". A file of 0 bytes is
// read and holds no value; any other file without a document element (only
// white space or zero bytes, say) does not parse.
TicketFileRead TICKET_ReadXmlFile(const std::string& path, TICKET_WALK_CALLBACK callback,
                                  void* context,
                                  const std::function<void(size_t)>& onText = nullptr,
                                  std::string* reason = nullptr);

// The same for a document text, parsed in place (text is changed). Answers
// the parser's reason when the markup does not parse, else "" (also for an
// empty text, which holds no value).
std::string TICKET_ReadXmlText(std::string& text, TICKET_WALK_CALLBACK callback, void* context);
