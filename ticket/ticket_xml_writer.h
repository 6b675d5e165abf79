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

  // Appends the file text of one value (as AddValue takes it; type 2, 3, 4,
  // 5, 7 or 9) to out: "\\" for an empty text. May throw std::bad_alloc.
  static void AppendValueText(std::string& out, clFOLDER_VARIABLES* folderVariables, uint32_t type,
                              const void* value);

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

// Writes the same bytes as TICKET_XML_WRITER straight into the file text as
// the values come, without building the elements first. That holds while no
// key needs an element that the text has closed already: a key below the
// first element of a list, or below a key that a sibling followed ("A",
// "A-x", "A/B"). Such a key makes the writer give up; the save then builds
// the file with TICKET_XML_WRITER, from the start.
class TICKET_XML_STREAM_WRITER {
 public:
  // As TICKET_XML_WRITER's; onIllegalKey hears of the refused keys at
  // Finish, in their order, and never when the writer gives up.
  TICKET_XML_STREAM_WRITER(clFOLDER_VARIABLES* folderVariables,
                           std::function<void(const std::string&)> onIllegalKey);

  // Room for a text of this many bytes. May throw std::bad_alloc.
  void Reserve(size_t bytes) { Out.reserve(bytes); }

  // As TICKET_XML_WRITER::AddValue, with the same order of values; false
  // once the writer has given up, after which values are passed over.
  bool AddValue(const char* key, uint32_t type, const void* value);
  // The walk callback of a save: context is the writer. 0 ends the walk
  // once the writer has given up (or for a NULL context).
  static TICKET_BOOL SaveCallback(void* context, const char* key, uint32_t type, const void* value,
                                  uint32_t index);

  bool GaveUp() const { return Failed; }
  // Closes the elements and reports the refused keys; then Text() is the
  // whole file. False, and nothing reported, when the writer gave up.
  bool Finish();
  const std::string& Text() const { return Out; }

 private:
  // An element of the current path: the root, then one per depth.
  struct Open {
    uint64_t id;
    bool isValue = false;
    bool hasChildren = false;
    size_t textStart = 0;  // a value's text in Out
  };
  // A child that later keys may still lead into (TICKET_XML_WRITER's stack
  // of open children), its name in the parent's ChildNames.
  struct Child {
    uint64_t id;
    size_t nameOffset, nameLength;
  };

  std::string_view NameOf(size_t depth, const Child& c) const {
    return std::string_view(ChildNames[depth]).substr(c.nameOffset, c.nameLength);
  }
  // The open child named `name` of the element at depth, for a key whose
  // part below it is rest, as TICKET_XML_WRITER::FindOpenChild finds it:
  // depth + 1 when that is the path's element there; kNone when there is
  // none; kGiveUp when it is one that the text has closed.
  static constexpr size_t kNone = SIZE_MAX, kGiveUp = SIZE_MAX - 1;
  size_t FindOpenChild(size_t depth, std::string_view name, std::string_view rest);
  // Closes the path's elements below depth.
  void CloseBelow(size_t depth);
  void Close();
  // A new last child of the element at depth; the elements below depth
  // are closed.
  void AppendChild(size_t depth, std::string_view name, uint8_t typeCode, uint32_t type,
                   const void* value);
  // n more bytes at the end of Out, to be written.
  char* Grow(size_t n) {
    const size_t size = Out.size();
    Out.resize(size + n);
    return Out.data() + size;
  }

  clFOLDER_VARIABLES* FolderVariables;
  std::function<void(const std::string&)> OnIllegalKey;
  std::string Out;
  bool Failed = false;
  uint64_t NextId = 0;
  std::vector<Open> Path;
  // By depth: the names of the path element's children and its stack of
  // open children (kept with their room when the element closes).
  std::vector<std::string> ElementNames, ChildNames;
  std::vector<std::vector<Child>> OpenChildren;
  std::vector<std::string> Refused;
  // The last key that was taken, the ends of its segments and how many of
  // them led to elements (as in TICKET_XML_WRITER), and the ends of the
  // segments of the key being added (scratch).
  std::string LastKey;
  std::vector<size_t> LastSegmentEnds, SegmentEnds;
  size_t LastParents = 0;
};
