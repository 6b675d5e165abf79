// Builds the content of a ticket file from the values of a store walk at
// level 8000 and writes it with the exact bytes of the format:
//
//   <?xml version="1.0" encoding="UTF-8"?>    CR LF after every line,
//   <ticket>                                  one TAB per depth (shown as
//     <Job>                                   two spaces here)
//       <Copies type="int">2</Copies>         a value element
//       <Bins type="string">top</Bins>        list elements are siblings
//       <Bins type="string">side</Bins>
//       <Paths type="string">                 a value with deeper keys:
//         C:\\tmp                             its text on a line of its own
//         <Temp type="string">x</Temp>
//       </Paths>
//     </Job>
//   </ticket>
//
// A ticket without a written value is "<ticket/>". One element per key
// segment; deeper keys go below the first element of their parent's name.
// Texts are escaped (ticket_xml_escape.h); an empty text is written "\", and
// a string of one space "\x20", as the reader would drop a lone space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ticketlink/ticket_types.h"

class clFOLDER_VARIABLES;

class TICKET_XML_WRITER {
 public:
  // folderVariables (may be NULL) turns strings into their variable form.
  // onIllegalKey receives the argument of the illegal-key trace:
  // the parent element's name, '/', and the rest of the key.
  TICKET_XML_WRITER(clFOLDER_VARIABLES* folderVariables,
                    std::function<void(const std::string&)> onIllegalKey);

  // Adds one value: type 2 (int32), 3 (double), 4 (text), 5 (binary), 7
  // (int64) or 9 (uint64), the value pointed to as a walk reports it. False
  // for any other type, which adds nothing. Values must come in the byte
  // order of their keys, list elements one after the other, as a store walk
  // delivers them.
  //
  // A key whose segments are not element names that the reader takes back
  // ([A-Za-z_:][A-Za-z0-9._:-]*) is refused whole, and so is an empty key:
  // both are reported to onIllegalKey and answer true. A key ending in '/'
  // gets its elements but no value (and the report). May throw
  // std::bad_alloc.
  bool AddValue(const char* key, uint32_t type, const void* value);

  // The walk callback of a save: context is the writer. False only for a
  // NULL context; every type that the file does not hold is passed over.
  static TICKET_BOOL SaveCallback(void* context, const char* key, uint32_t type, const void* value,
                                  uint32_t index);

  // Room for about this many elements and bytes of names and texts (the
  // GetSizes() of an earlier writer of the same ticket), so that a large
  // ticket is not copied while it grows. May throw std::bad_alloc.
  struct Sizes {
    size_t elements = 0, chars = 0;
  };
  void Reserve(Sizes sizes);
  Sizes GetSizes() const { return {Nodes.size(), Chars.size()}; }

  // Replaces out with the whole file.
  void WriteTo(std::string& out) const;
  // Hands the whole file to write in pieces of at most kPieceSize bytes, in
  // order, and stops at the first piece that it answers false for (then
  // false). May throw std::bad_alloc.
  static constexpr size_t kPieceSize = 64 * 1024;
  bool WriteTo(const std::function<bool(std::string_view)>& write) const;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Node {
    // The name in Chars; a value's text follows it there.
    uint32_t nameOffset, nameLength, textLength = 0;
    uint32_t firstChild = kNone, lastChild = kNone, nextSibling = kNone;
    // The children that later keys may still lead into, as a stack through
    // the children; the names below a child in it are prefixes of its name.
    uint32_t openChildren = kNone, belowInParent = kNone;
    uint8_t type = 0;  // 0: no attribute and no text
  };

  std::string_view Name(uint32_t node) const {
    return std::string_view(Chars.data() + Nodes[node].nameOffset, Nodes[node].nameLength);
  }
  uint32_t AppendChild(uint32_t parent, std::string_view name);
  // The first child of parent named `name`, or kNone, for a key whose part
  // below parent is rest. Keys come in byte order, so every child that a
  // later key can lead into has a name that begins rest: the others leave
  // the stack of open children for good.
  uint32_t FindOpenChild(uint32_t parent, std::string_view name, std::string_view rest);
  void AppendValueText(uint32_t type, const void* value);
  // The offset of Chars' end; throws std::bad_alloc past 32 bits.
  uint32_t CharsEnd() const;

  clFOLDER_VARIABLES* FolderVariables;
  std::function<void(const std::string&)> OnIllegalKey;
  std::vector<Node> Nodes;  // node 0 is the root element
  std::string Chars;        // every name and value text, back to back
  // The last key that was taken, the ends of its segments and its elements,
  // one per segment but the value's own: a key that begins with the same
  // segments leads into the same elements, so those are neither checked nor
  // looked up again.
  std::string LastKey;
  std::vector<uint32_t> LastSegmentEnds, LastParents;
  // The ends of the segments of the key being added (scratch).
  std::vector<uint32_t> SegmentEnds;
};
