// The ticket file format: escaping, the bytes a file ticket writes, and the
// reading of files, hand-made ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_lines.h"
#include "host_ticket.h"
#include "recording_sink.h"
#include "tests/support/temp_folder.h"
#include "ticket/sticket_file.h"
#include "ticket/ticket_factory.h"
#include "ticket/ticket_xml_escape.h"
#include "ticket/ticket_xml_reader.h"
#include "ticket/ticket_xml_writer.h"
#include "walk_recorder.h"

namespace {

using testing_store::FakeContainer;
using testing_store::FileLines;
using testing_store::HostTicket;
using testing_store::Render;
using testing_store::WalkRecorder;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

// Without a line end of its own: FileLines takes it as one element of its list, and the tests that
// put a file together by hand add "\r\n" behind it.
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The counter is an int because a char could not reach 256 and the loop would not end. Callers
// that hand the result on as a C string start from 1, since a leading zero byte would end the text
// at once.
std::string AllBytes(int from = 0) {
  std::string bytes;
  for (int c = from; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}

// ---- escaping ----

TEST(TicketXmlEscape, Bytes) {
  const struct {
    // Both directions are checked on each row, so only pairs that convert back exactly belong
    // here. The control byte row gives its length, 7, because its text starts with a zero byte.
    // The last row splits its literal so that the "e" is not taken as one more hex digit of \x9F.
    std::string text, escaped;
  } cases[] = {
      {"", ""},
      {"plain text 123", "plain text 123"},
      {"\\", "\\\\"},
      {"\r\n\t", "\\r\\n\\t"},
      {std::string("\x00\x01\x08\x0B\x0C\x0E\x1F", 7), "\\x00\\x01\\x08\\x0B\\x0C\\x0E\\x1F"},
      {"\x7F\x80\xAB\xFF", "\\x7F\\x80\\xAB\\xFF"},
      {"<a>", "\\x3Ca\\x3E"},
      {"&\"'", "&\"'"},
      {" ", " "},
      {"  ", " \\x20"},
      {"   ", " \\x20 "},
      {"a    b", "a \\x20 \\x20b"},
      {" a ", " a "},
      // A space after an escape is literal again.
      {"\t \t  ", "\\t \\t \\x20"},
      {"G\xC3\xB6\xC3\x9F"
       "e",
       "G\\xC3\\xB6\\xC3\\x9Fe"},
  };
  // In a run of spaces every second one is escaped: the four in "a    b" become literal, \x20,
  // literal, \x20. An empty text stays empty here; the lone backslash for empty values appears in
  // files, see ExactBytes.
  for (const auto& c : cases) {
    EXPECT_EQ(TICKET_XmlEscape(c.text), c.escaped) << c.escaped;
    EXPECT_EQ(TICKET_XmlUnescape(c.escaped), c.text) << c.escaped;
  }
}

TEST(TicketXmlEscape, EveryByteSurvivesTheReadingRules) {
  std::string text = AllBytes();
  // Runs of one to seven spaces cover odd and even lengths; the "x" behind each run keeps it from
  // merging with the next.
  for (int run = 1; run <= 7; ++run) text += std::string(static_cast<size_t>(run), ' ') + "x";
  const std::string escaped = TICKET_XmlEscape(text);
  for (char c : escaped) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and fail
    // the lower bound instead of the upper one.
    ASSERT_GE(static_cast<unsigned char>(c), 0x20);
    ASSERT_LE(static_cast<unsigned char>(c), 0x7E);
  }
  // The reader collapses white space before it unescapes, so two literal spaces side by side would
  // come back as one.
  EXPECT_EQ(escaped.find("  "), std::string::npos);
  EXPECT_EQ(TICKET_XmlUnescape(escaped), text);
}

TEST(TicketXmlEscape, UnescapeOfTextsTheWriterDoesNotMake) {
  const struct {
    // The columns are the other way round than in the Bytes test, escaped text first. These rows
    // hold for unescaping alone: "\x4a" stays as it is, while the writer's form of a byte has
    // upper-case digits. An escape cut off by the end of the text is dropped, whereas an unknown
    // one in the middle is kept.
    std::string escaped, text;
  } cases[] = {
      {"\\", ""},           {"\\\\", "\\"},
      {"a\\qb", "a\\qb"},   {"\\x41\\x4a", "A\\x4a"},  // lower-case hex is no hex digit
      {"\\xG1", "\\xG1"},   {"\\x4G", "\\x4G"},
      {"\\x\\n", "\\x\\n"},  // after "\x" a backslash is a plain byte
      {"end\\", "end"},     {"end\\x", "end"},
      {"end\\x4", "end"},   {"&amp;", "&amp;"},
  };
  for (const auto& c : cases) EXPECT_EQ(TICKET_XmlUnescape(c.escaped), c.text) << c.escaped;
}

// ---- writing ----

// A file ticket (3, 7) on t.xml in a folder of its own.
class TicketFileFormat : public ::testing::Test {
 protected:
  // Runs after the members below are built, so path and container are ready for Create.
  void SetUp() override { table = STICKET_FILE::Create(path.c_str(), container.Who()); }
  // Runs before the members are destroyed, so the ticket is released while its container and its
  // folder still exist.
  void TearDown() override { TICKET_Release(&table); }

  // Every call wraps the same table. That is why the helpers below can take a HostTicket by value
  // and still change the fixture's ticket.
  HostTicket Host() { return HostTicket(table); }
  // Saves now and answers the file's bytes.
  std::string Saved() {
    // An EXPECT, not an ASSERT: the ASSERT macros return without a value and do not compile in a
    // function that returns a string. After a failed save the text is whatever the file held
    // before.
    EXPECT_TRUE(Host().Operation(STICKET_OP_SAVE));
    return ReadFile(path);
  }
  // The content of a new ticket that reads the file.
  std::string Reloaded() {
    // Sees what is in the file, not what is in table, so a test has to call Saved or write the
    // file first. The second ticket is released before the recorder's text is put together, which
    // needs nothing but the recorder.
    STICKET_INTERFACE* other = STICKET_CreateStandalone(path.c_str());
    WalkRecorder recorder;
    HostTicket(other).Walk(WalkRecorder::Callback, &recorder);
    TICKET_Release(&other);
    return recorder.Joined();
  }

  TempFolder folder;
  // Must stay declared behind folder, since members are initialised in the order of declaration
  // and this one calls folder.File.
  std::string path = folder.File("t.xml");
  FakeContainer container;
  STICKET_INTERFACE* table = nullptr;
};

// This setter and its siblings pass the address of their own parameter. The type tag is what tells
// the ticket how to read the memory behind that pointer, so tag and parameter type have to change
// together.
void SetDouble(HostTicket t, const char* key, double v) { t.Set(key, TICKET_VT_DOUBLE, &v); }
void SetInt64(HostTicket t, const char* key, int64_t v) { t.Set(key, TICKET_VT_INT64, &v); }
void SetUint64(HostTicket t, const char* key, uint64_t v) { t.Set(key, TICKET_VT_UINT64, &v); }
void SetUint32(HostTicket t, const char* key, uint32_t v) { t.Set(key, TICKET_VT_UINT32, &v); }
void SetBin(HostTicket t, const char* key, const std::string& bytes) {
  // The size travels with the pointer, so zero bytes inside the value are kept, which a plain C
  // string could not do.
  const TICKET_BINSTR bin{bytes.data(), bytes.size()};
  t.Set(key, TICKET_VT_BINSTR, &bin);
}
void Append(HostTicket t, const char* key, const char* text) {
  // Repeated appends to one key build a list: "top" and "side" under Output/Bins are walked as
  // Output/Bins[0] and Output/Bins[1].
  t.Set(key, TICKET_VT_STRING, text, TICKET_INDEX_APPEND);
}
void AppendInt(HostTicket t, const char* key, int32_t v) {
  t.Set(key, TICKET_VT_INT, &v, TICKET_INDEX_APPEND);
}

void WorkedExample(HostTicket t) {
  SetDouble(t, "CMM/Gamma", 2.2);
  t.SetInt("Job/Copies", 2);
  t.Set("Job/Identification/Name", TICKET_VT_STRING, "Tray A <1>");
  t.SetInt("Job/Identification/Status", 3);
  t.Set("Job/Note", TICKET_VT_STRING, "");
  Append(t, "Output/Bins", "top");
  Append(t, "Output/Bins", "side");
  t.Set("Output/Paths/Temp", TICKET_VT_STRING, "C:\\tmp  x");
}

TEST_F(TicketFileFormat, ExactBytes) {
  const struct {
    const char* name;
    // A std::function, so that a row can name a plain function such as WorkedExample or bring its
    // own lambda.
    std::function<void(HostTicket)> fill;
    std::string file;
  } cases[] = {
      {"worked example", WorkedExample,
       FileLines({kDeclaration,
                  "<ticket>",
                  "\t<CMM>",
                  "\t\t<Gamma type=\"double\">2.2000000000000002</Gamma>",
                  "\t</CMM>",
                  "\t<Job>",
                  "\t\t<Copies type=\"int\">2</Copies>",
                  "\t\t<Identification>",
                  "\t\t\t<Name type=\"string\">Tray A \\x3C1\\x3E</Name>",
                  "\t\t\t<Status type=\"int\">3</Status>",
                  "\t\t</Identification>",
                  "\t\t<Note type=\"string\">\\</Note>",
                  "\t</Job>",
                  "\t<Output>",
                  "\t\t<Bins type=\"string\">top</Bins>",
                  "\t\t<Bins type=\"string\">side</Bins>",
                  "\t\t<Paths>",
                  "\t\t\t<Temp type=\"string\">C:\\\\tmp \\x20x</Temp>",
                  "\t\t</Paths>",
                  "\t</Output>",
                  "</ticket>"})},
      {"a value with a deeper key",
       [](HostTicket t) {
         // An element that holds both a value and child elements gets the value on a line of its
         // own, indented like a child. The added line ends and tabs do no harm, because the reader
         // trims text.
         t.SetInt("Job/Copies", 2);
         t.SetInt("Job/Copies/Max", 9);
       },
       FileLines({kDeclaration, "<ticket>", "\t<Job>", "\t\t<Copies type=\"int\">", "\t\t\t2",
                  "\t\t\t<Max type=\"int\">9</Max>", "\t\t</Copies>", "\t</Job>", "</ticket>"})},
      {"only a pointer", [](HostTicket t) { t.Set("P", TICKET_VT_POINTER, &t); },
       FileLines({kDeclaration, "<ticket/>"})},
      {"a list with a child key: the child goes below the first element",
       [](HostTicket t) {
         // The key order gives A[0], A[1], A/B, yet B is written inside the first A element. The
         // writer therefore cannot finish an element when it has written its value; a later key
         // may still add to it.
         AppendInt(t, "A", 1);
         AppendInt(t, "A", 2);
         t.SetInt("A/B", 3);
       },
       FileLines({kDeclaration, "<ticket>", "\t<A type=\"int\">", "\t\t1",
                  "\t\t<B type=\"int\">3</B>", "\t</A>", "\t<A type=\"int\">2</A>", "</ticket>"})},
      {"a sibling between a key and its child key",
       [](HostTicket t) {
         // The walk gives A, A-x, A/B, so the child arrives after a sibling. It must be put into
         // the A element that already exists; a second A element would read back as a list.
         t.SetInt("A", 1);
         t.SetInt("A-x", 2);  // '-' sorts before '/'
         t.SetInt("A/B", 3);
       },
       FileLines({kDeclaration, "<ticket>", "\t<A type=\"int\">", "\t\t1",
                  "\t\t<B type=\"int\">3</B>", "\t</A>", "\t<A-x type=\"int\">2</A-x>",
                  "</ticket>"})},
      {"a list of one element is one element", [](HostTicket t) { Append(t, "L", "only"); },
       FileLines({kDeclaration, "<ticket>", "\t<L type=\"string\">only</L>", "</ticket>"})},
      {"numbers are typed by the value, not by the type they were set with",
       [](HostTicket t) {
         // A whole number that an int32 holds is written as int, even when it was set as a double;
         // 4294967295 lies beyond that range and is written as double.
         SetDouble(t, "N/Whole", 3.0);
         t.SetInt("N/Negative", -5);
         SetDouble(t, "N/Half", 0.5);
         SetDouble(t, "N/Nan", std::nan(""));
         // Infinity gets the same text as NaN and loses its sign, so it reads back as a NaN.
         // ValuesReadBackAsTheyWereStored accordingly has a NaN among its values but no infinity.
         SetDouble(t, "N/Inf", -std::numeric_limits<double>::infinity());
         SetUint32(t, "N/U32", 4294967295u);
         SetInt64(t, "N/I64Small", 1099511627776);  // 2^40: kept as a double
         // This is -(2^53 + 1), which a double cannot hold exactly, so the type stays int64. The
         // 2^40 above fits a double without loss.
         SetInt64(t, "N/I64", -9007199254740993);
         SetInt64(t, "N/I64Max", std::numeric_limits<int64_t>::max());
         SetUint64(t, "N/U64Mid", 9223372036854775807u);  // fits an int64
         SetUint64(t, "N/U64", std::numeric_limits<uint64_t>::max());
       },
       FileLines({kDeclaration, "<ticket>", "\t<N>", "\t\t<Half type=\"double\">500.e-003</Half>",
                  "\t\t<I64 type=\"int64\">-9007199254740993</I64>",
                  "\t\t<I64Max type=\"int64\">9223372036854775807</I64Max>",
                  "\t\t<I64Small type=\"double\">1.099511627776e+12</I64Small>",
                  "\t\t<Inf type=\"double\">1.#QNAN</Inf>",
                  "\t\t<Nan type=\"double\">1.#QNAN</Nan>",
                  "\t\t<Negative type=\"int\">-5</Negative>",
                  "\t\t<U32 type=\"double\">4.294967295e+09</U32>",
                  "\t\t<U64 type=\"uint64\">18446744073709551615</U64>",
                  "\t\t<U64Mid type=\"int64\">9223372036854775807</U64Mid>",
                  "\t\t<Whole type=\"int\">3</Whole>", "\t</N>", "</ticket>"})},
      {"strings",
       [](HostTicket t) {
         // An empty value is written as a single backslash. An element without any text would be
         // skipped by the reader as having no value, while a lone backslash unescapes to the empty
         // string.
         t.Set("S/Empty", TICKET_VT_STRING, "");
         t.Set("S/Markup", TICKET_VT_STRING, "a&b\"c'd");
         t.Set("S/Spaces", TICKET_VT_STRING, " a  b ");
         t.Set("S/Utf8", TICKET_VT_STRING,
               "Gr\xC3\xB6\xC3\x9F"
               "e");
         t.Set("S/Controls", TICKET_VT_STRING, "\r\n\t\\");
       },
       FileLines({kDeclaration, "<ticket>", "\t<S>",
                  "\t\t<Controls type=\"string\">\\r\\n\\t\\\\</Controls>",
                  "\t\t<Empty type=\"string\">\\</Empty>",
                  "\t\t<Markup type=\"string\">a&b\"c'd</Markup>",
                  "\t\t<Spaces type=\"string\"> a \\x20b </Spaces>",
                  "\t\t<Utf8 type=\"string\">Gr\\xC3\\xB6\\xC3\\x9Fe</Utf8>", "\t</S>",
                  "</ticket>"})},
      {"binary strings",
       [](HostTicket t) {
         // A null pointer with size 0 and a valid pointer with size 0 are the same empty value in
         // the file.
         const TICKET_BINSTR none{nullptr, 0}, sized_zero{"x", 0};
         t.Set("B/Null", TICKET_VT_BINSTR, &none);
         t.Set("B/Zero", TICKET_VT_BINSTR, &sized_zero);
         // The length 17 has to be given: the text starts with a zero byte, so without it the
         // string would be empty. Count it again when the literal changes.
         SetBin(t, "B/Bytes", std::string("\x00\x01\x1F \x7F\x80\xFF<>\\ \t\r\n  &", 17));
       },
       FileLines({kDeclaration, "<ticket>", "\t<B>",
                  "\t\t<Bytes type=\"binstr\">\\x00\\x01\\x1F \\x7F\\x80\\xFF\\x3C\\x3E\\\\ "
                  "\\t\\r\\n \\x20&</Bytes>",
                  "\t\t<Null type=\"binstr\">\\</Null>", "\t\t<Zero type=\"binstr\">\\</Zero>",
                  "\t</B>", "</ticket>"})},
  };
  for (const auto& c : cases) {
    // All rows use one ticket and one file, so what an earlier row left behind would show up in
    // every later one; a failed clear therefore ends the test.
    ASSERT_TRUE(Host().Operation(STICKET_OP_CLEAR));
    c.fill(Host());
    EXPECT_EQ(Saved(), c.file) << c.name;
  }
  // Refused keys leave a trace in the container, so this shows that every key used above was
  // accepted.
  EXPECT_TRUE(container.traces.empty());
}

TEST_F(TicketFileFormat, WorkedExampleReadsBack) {
  WorkedExample(Host());
  Saved();
  EXPECT_EQ(
      Reloaded(),
      "CMM/Gamma=3:d2.2000000000000002 Job/Copies=2:i2 Job/Identification/Name=4:'Tray A <1>' "
      "Job/Identification/Status=2:i3 Job/Note=4:'' Output/Bins[0]=4:'top' "
      "Output/Bins[1]=4:'side' Output/Paths/Temp=4:'C:\\tmp  x'");
}

TEST_F(TicketFileFormat, ValuesReadBackAsTheyWereStored) {
  // Holds the zero byte as well, which a binary string can carry; the string below starts at byte
  // 1 instead.
  const std::string bytes = AllBytes();
  SetBin(Host(), "Bin/All", bytes);
  Host().Set("Str/All", TICKET_VT_STRING, AllBytes(1).c_str());
  Host().Set("Str/Runs", TICKET_VT_STRING, "a  b   c    d");
  SetDouble(Host(), "Num/Tiny", 5e-324);
  SetDouble(Host(), "Num/Zero", -0.0);
  SetDouble(Host(), "Num/Third", 1.0 / 3);
  SetDouble(Host(), "Num/Max", std::numeric_limits<double>::max());
  SetDouble(Host(), "Num/Nan", std::nan("1"));
  SetInt64(Host(), "Num/I64Min", std::numeric_limits<int64_t>::min());
  SetUint64(Host(), "Num/U64", std::numeric_limits<uint64_t>::max());
  // In the file B sits inside the first A, so the reader reports A=1, A/B=3, A=2. Appending by key
  // still brings the 2 back to A[1].
  AppendInt(Host(), "A", 1);
  AppendInt(Host(), "A", 2);
  Host().SetInt("A/B", 3);
  Host().SetInt("Job/ticket", 4);  // a last segment named "ticket" stays
  // The expectation is the ticket's own walk rather than a fixed text, so keys, list positions,
  // types and values are compared at once.
  WalkRecorder before;
  Host().Walk(WalkRecorder::Callback, &before);
  Saved();
  EXPECT_EQ(Reloaded(), before.Joined());
}

TEST_F(TicketFileFormat, WhatDoesNotReadBackTheSame) {
  // Edge spaces are trimmed, a "ticket" segment inside a key is dropped, and
  // a string ends at its first zero byte.
  Host().Set("Lead", TICKET_VT_STRING, " a");
  // The escaper leaves a single space literal, also at an edge, and the reader then trims it away.
  Host().Set("Trail", TICKET_VT_STRING, "a ");
  Host().SetInt("Job/ticket/X", 1);
  SetBin(Host(), "Zero", std::string("a\0b", 3));
  std::string file = Saved();
  // Zero is the one binary value in the ticket, so the first match is its type attribute. The
  // value stands in the file as a\x00b: as a binary string it would keep three bytes, as a string
  // it ends after the "a".
  file.replace(file.find("binstr"), 6, "string");  // the binary string read as a string
  WriteFile(path, file);
  EXPECT_EQ(Reloaded(), "Job/X=2:i1 Lead=4:'a' Trail=4:'a' Zero=4:'a'");
}

TEST_F(TicketFileFormat, IllegalKeysAreRefusedAndTheRestIsWritten) {
  const char* const keys[] = {"",     "/Lead",  "1st",  "A//B", "Bad Key",
                              "Good", "Trail/", "X/-y", "Zed",  "\xC3\x9Cmlaut"};
  // Setting such keys is not refused; the check comes with the save, which reports each bad key
  // and goes on with the next.
  for (const char* key : keys) Host().SetInt(key, 1);
  // "Trail/" fails at its empty last segment, when the element Trail has already been made, so an
  // empty element stays behind. "X/-y" leaves no X element.
  EXPECT_EQ(Saved(), FileLines({kDeclaration, "<ticket>", "\t<Good type=\"int\">1</Good>",
                                "\t<Trail/>", "\t<Zed type=\"int\">1</Zed>", "</ticket>"}));
  const std::string bad = "0:STICKET_FILE Illegal key .../";
  EXPECT_EQ(container.traces,
            (Lines{bad + "ticket/ creates empty node", bad + "ticket//Lead creates empty node",
                   bad + "ticket/1st creates empty node", bad + "ticket/A//B creates empty node",
                   bad + "ticket/Bad Key creates empty node", bad + "Trail/ creates empty node",
                   bad + "ticket/X/-y creates empty node",
                   bad + "ticket/\xC3\x9Cmlaut creates empty node"}));
  // The leftover Trail element has no type attribute, so the reader gives no value for it.
  EXPECT_EQ(Reloaded(), "Good=2:i1 Zed=2:i1");
}

// The writer hands its text out in pieces: a value and a name longer than a
// piece, and a write that fails part way.
TEST(TicketXmlWriter, WritesInPiecesAndStopsAtAFailedPiece) {
  // One letter and kPieceSize + 10 more make the name 11 bytes longer than a piece, so both of its
  // tags have to be split.
  const std::string name = "N" + std::string(TICKET_XML_WRITER::kPieceSize + 10, 'n');
  const std::string text(2 * TICKET_XML_WRITER::kPieceSize + 3, 'x');
  TICKET_XML_WRITER writer(nullptr, [](const std::string&) {});
  const int32_t one = 1;
  ASSERT_TRUE(writer.AddValue("A", TICKET_VT_INT, &one));
  ASSERT_TRUE(writer.AddValue(("B/" + name).c_str(), TICKET_VT_STRING, text.c_str()));
  const std::string expected =
      std::string(kDeclaration) + "\r\n<ticket>\r\n\t<A type=\"int\">1</A>\r\n" + "\t<B>\r\n\t\t<" +
      name + " type=\"string\">" + text + "</" + name + ">\r\n\t</B>\r\n</ticket>\r\n";
  std::string whole;
  writer.WriteTo(whole);
  EXPECT_EQ(whole, expected);

  std::vector<std::string> pieces;
  EXPECT_TRUE(writer.WriteTo([&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  }));
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), TICKET_XML_WRITER::kPieceSize);
    joined += piece;
  }
  EXPECT_EQ(joined, expected);
  // The name appears in two tags and the text is longer than two pieces: 2 * (kPieceSize + 11) + 2
  // * kPieceSize + 3 is more than four full pieces, so five is the least that can hold the file.
  EXPECT_GE(pieces.size(), 5u);

  size_t calls = 0;
  // The first call answers 1 < 2, true, and the second 2 < 2, false. A count of exactly 2 shows
  // that no further piece is offered after the failure.
  EXPECT_FALSE(writer.WriteTo([&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2u);
}

// ---- reading ----

// Records what a read reports, as key=value (Render's forms).
struct Reports {
  Lines lines;
  static TICKET_BOOL Callback(void* context, const char* key, uint32_t type, const void* value,
                              uint32_t index) {
    auto* self = static_cast<Reports*>(context);
    // Values are expected to arrive with the append index. Another index adds a suffix to the
    // line, so every expected line without that suffix checks the index too.
    self->lines.push_back(std::string(key) + "=" + Render(type, value) +
                          (index == TICKET_INDEX_APPEND ? "" : " (not appended)"));
    return 0;  // not looked at: the reading goes on
  }
};

// Takes the text by value, so the reader works on a copy and the table row stays as it was
// written.
Lines Read(std::string text) {
  Reports reports;
  TICKET_ReadXmlText(text, Reports::Callback, &reports);
  return reports.lines;
}

// Puts no white space around the body, so what a row sees is its own. A row can add text behind
// the result to get elements outside <ticket>.
std::string InTicket(const std::string& body) {
  return std::string(kDeclaration) + "\r\n<ticket>" + body + "</ticket>\r\n";
}

// The order of the steps decides many rows: text is trimmed and collapsed first and unescaped
// afterwards, so " a \x20b " becomes "a \x20b" and then "a  b" with two spaces. Comments and CDATA
// skip the first step and keep their spaces, but are still unescaped.
TEST(TicketXmlReader, HandMadeFiles) {
  const struct {
    const char* name;
    std::string text;
    // Numbers are read as far as they go: "12abc" gives 12, "abc" gives 0, and "0x10" as a double
    // gives 0. Values out of range stop at the limit of the type, so 99999999999 as an int gives
    // 2147483647 and 1e999 gives the largest double.
    Lines reports;
  } cases[] = {
      {"entities stay text",
       InTicket("<A type=\"string\">&amp;&lt;x&gt;&#65;</A>"),
       {"A='&amp;&lt;x&gt;&#65;'"}},
      {"text is trimmed and white space collapsed",
       InTicket("<A type=\"string\">\r\n\t  a \t\r\n b  \r\n</A>"),
       {"A='a b'"}},
      {"bytes above 0x7F collapse into one space",
       InTicket("<A type=\"string\">x\xC3\xA4y</A><B type=\"string\">\xC3\xA4"
                "b</B>"),
       {"A='x y'", "B=' b'"}},
      {"escapes come after the collapse",
       InTicket("<A type=\"string\"> a \\x20b </A>"),
       {"A='a  b'"}},
      {"the type attribute must come first and name a file type",
       InTicket("<NoAttr>1</NoAttr><Second id=\"1\" type=\"int\">1</Second>"
                "<Upper type=\"Int\">1</Upper><Float type=\"float\">1</Float>"
                "<Quoted type='int'>7</Quoted><Spaced type=\" int\">1</Spaced>"),
       {"Quoted=i7"}},
      {"a value element needs a child",
       InTicket("<Empty type=\"int\"/><Open type=\"int\"></Open><Blank type=\"string\"> \t</Blank>"
                "<Ok type=\"int\">1</Ok>"),
       {"Ok=i1"}},
      {"the first child of another kind gives the value",
       InTicket("<Elem type=\"int\"><X type=\"int\">5</X></Elem>"
                "<Comment type=\"string\"><!-- a  note -->x</Comment>"
                "<Cdata type=\"string\"><![CDATA[ a  b\\x41 ]]></Cdata>"),
       {"Elem=i0", "Elem/X=i5", "Comment=' a  note '", "Cdata=' a  bA '"}},
      {"int",
       InTicket("<I type=\"int\"> 42 </I><I type=\"int\">-7</I><I type=\"int\">12abc</I>"
                "<I type=\"int\">abc</I><I type=\"int\">99999999999</I>"
                "<I type=\"int\">-99999999999</I><I type=\"int\">+3</I>"),
       {"I=i42", "I=i-7", "I=i12", "I=i0", "I=i2147483647", "I=i-2147483648", "I=i3"}},
      {"double",
       InTicket("<D type=\"double\">2.2000000000000002</D><D type=\"double\">500.e-003</D>"
                "<D type=\"double\">12.3456785e+006</D><D type=\"double\">1.#QNAN</D>"
                "<D type=\"double\">x</D><D type=\"double\">1.#INF</D>"
                "<D type=\"double\">1e999</D><D type=\"double\">0x10</D>"),
       {"D=d2.2000000000000002", "D=d0.5", "D=d12345678.5", "D=nan", "D=d0", "D=d1",
        "D=d1.7976931348623157e+308", "D=d0"}},
      {"int64 and uint64",
       InTicket("<L type=\"int64\">-9007199254740993</L><L type=\"int64\">no</L>"
                "<U type=\"uint64\">18446744073709551615</U><U "
                "type=\"uint64\">99999999999999999999</U>"),
       {"L=l-9007199254740993", "L=l0", "U=u18446744073709551615", "U=u18446744073709551615"}},
      {"strings end at a zero byte, binary strings do not",
       InTicket("<S type=\"string\">a\\x00b</S><B type=\"binstr\">a\\x00b</B>"
                "<S type=\"string\">\\</S><B type=\"binstr\">\\</B>"
                "<S type=\"string\">\\q\\xG1\\x4</S>"),
       {"S='a'", "B=b'a\\x00b'", "S=''", "B=b''", "S='\\q\\xG1'"}},
      {"\"ticket\" elements lead no key; a top-level element is its own key",
       InTicket(
           "<Job><ticket><X type=\"int\">1</X></ticket><ticket type=\"int\">2</ticket></Job>") +
           "<Top type=\"int\">3</Top>",
       {"Job/X=i1", "Job/ticket=i2", "Top=i3"}},
      {"every occurrence is appended",
       InTicket("<A type=\"int\">1</A><A type=\"int\">2</A>"),
       {"A=i1", "A=i2"}},
      {"values before a parse error are read",
       InTicket("<A type=\"int\">1</A><1x type=\"int\">2</1x><C type=\"int\">3</C>"),
       {"A=i1"}},
      {"no declaration, comments and processing instructions around",
       "<!-- c --><?pi x?><ticket><A type=\"int\">1</A></ticket>",
       {"A=i1"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.reports) << c.name;
}

TEST(TicketXmlReader, FilesWhoseMarkupDoesNotParseAreToldWithTheParsersReason) {
  TempFolder folder;
  const std::string path = folder.File("t.xml");
  struct Case {
    const char* name;
    std::string bytes;
    // What was read before the parse error is reported even when the result is kUnparsable. In the
    // cut file the offset 44 points at the "B" behind the last "</", and the value 2 has been
    // reported by then.
    TicketFileRead result;
    const char* reason;
    Lines reports;
  } cases[] = {
      {"a whole file",
       "<ticket><A type=\"int\">1</A></ticket>\r\n",
       TicketFileRead::kRead,
       "",
       {"A=i1"}},
      {"an empty file holds nothing to lose", "", TicketFileRead::kRead, "", {}},
      {"cut",
       "<ticket><A type=\"int\">1</A><B type=\"int\">2</B",
       TicketFileRead::kUnparsable,
       "Error parsing end element tag (offset 44)",
       {"A=i1", "B=i2"}},
      {"only white space",
       " \r\n\t",
       TicketFileRead::kUnparsable,
       "No document element found (offset 3)",
       {}},
      {"only zero bytes",
       std::string(3, '\0'),
       TicketFileRead::kUnparsable,
       "No document element found (offset 0)",
       {}},
  };
  for (const Case& c : cases) {
    WriteFile(path, c.bytes);
    Reports reports;
    // A marker that is no parser message: a successful read must leave the string untouched, which
    // an empty start value could not tell from being cleared.
    std::string reason = "unset";
    EXPECT_EQ(TICKET_ReadXmlFile(path, Reports::Callback, &reports, nullptr, &reason), c.result)
        << c.name;
    EXPECT_EQ(reason, c.result == TicketFileRead::kRead ? "unset" : c.reason) << c.name;
    EXPECT_EQ(reports.lines, c.reports) << c.name;
    // The same bytes read as a text must agree with the file: an empty answer means that they
    // parsed. The null callback shows that the result does not depend on anyone taking the values.
    std::string text = c.bytes;
    EXPECT_EQ(TICKET_ReadXmlText(text, nullptr, nullptr).empty(), c.result == TicketFileRead::kRead)
        << c.name;
  }
}

TEST(TicketXmlReader, Files) {
  TempFolder folder;
  const auto read = [](const std::string& path) {
    Reports reports;
    TICKET_ReadXmlFile(path, Reports::Callback, &reports);
    return reports.lines;
  };
  EXPECT_EQ(read(folder.File("missing.xml")), Lines{});
  // A folder in place of a file reads like a missing file: no values are reported.
  EXPECT_EQ(read(folder.path()), Lines{});
  WriteFile(folder.File("empty.xml"), "");
  EXPECT_EQ(read(folder.File("empty.xml")), Lines{});

  // A NUL ends the text of its 4095-byte block; the next block goes on.
  std::string first = "<ticket><A type=\"int\">1</A>";
  // Added as a char, because appending a literal "\0" as a C string would add nothing.
  first += '\0';
  first += "<Lost type=\"int\">9</Lost>";
  // Fills the block to exactly 4095 bytes so that second begins on a block boundary. With another
  // length the <B> element would fall behind the NUL of the first block and be lost.
  first.resize(4095, 'z');
  std::string second = "<B type=\"int\">2</B>";
  second += '\0';
  second += "lost too";
  second.resize(4095, '\0');
  WriteFile(folder.File("nul.xml"), first + second + "<C type=\"int\">3</C></ticket>");
  EXPECT_EQ(read(folder.File("nul.xml")), (Lines{"A=i1", "B=i2", "C=i3"}));

  // The size of the text that is read is told before any value: the blocks
  // without what their NULs end.
  Reports reports;
  std::vector<size_t> sizes;
  TICKET_ReadXmlFile(folder.File("nul.xml"), Reports::Callback, &reports, [&](size_t bytes) {
    // Runs inside the read, while reports is still empty; a size told after the first value would
    // fail here.
    EXPECT_TRUE(reports.lines.empty());
    sizes.push_back(bytes);
  });
  // The NULs stand at 27 and 19, and the last block is 28 bytes long, so the size is 74. Change
  // the 28 together with the text written behind second.
  const size_t kept = first.find('\0') + second.find('\0') + 28;
  // Comparing the whole vector also checks that the size is told once, not once for each block.
  EXPECT_EQ(sizes, std::vector<size_t>{kept});
  EXPECT_EQ(reports.lines, (Lines{"A=i1", "B=i2", "C=i3"}));
  sizes.clear();
  TICKET_ReadXmlFile(folder.File("missing.xml"), Reports::Callback, &reports,
                     [&](size_t bytes) { sizes.push_back(bytes); });
  // For a file that cannot be opened the size callback is not called at all, not even with 0.
  EXPECT_TRUE(sizes.empty());
}

}  // namespace
