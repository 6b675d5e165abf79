// Writes the seed corpora of the fuzz targets: small valid inputs made by
// the library's own writers and by a SOAP client of the binding, and the
// worked examples of the stream formats (checked byte for byte here).
//
//   make_seeds <folder>   writes <folder>/<target>/<seed> for every target
//
// The corpora in fuzz/corpus are this program's output plus hand-made files
// (and the inputs of findings); run it again after a format changes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "link/host/key_dictionary.h"
#include "service/soap_context.h"
#include "soapH.h"
#include "tests/support/raw_request.h"
#include "ticket/mticket_binstream.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_map.h"
#include "ticket/ticket_xml_writer.h"
#include "ticketlink/com_transfer.h"

namespace {

// Set once by main before the first Put, since Put builds each path from it.
std::filesystem::path root;

// Creates the target's folder if needed and replaces a seed of the same name. The "wb" mode keeps
// CR LF pairs and zero bytes as they are, and empty bytes give an empty file, because fwrite then
// returns 0, which equals the size. A failed open or short write ends the program with status 1.
void Put(const char* target, const std::string& name, const std::string& bytes) {
  const std::filesystem::path folder = root / target;
  std::filesystem::create_directories(folder);
  std::FILE* f = std::fopen((folder / name).c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s/%s\n", target, name.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

// Turns pairs of hex digits into bytes, so "4A 6F" gives "Jo". Spaces may stand between pairs but
// not inside one: each step takes two characters and moves on by two, so a lone last digit would
// carry p past the terminator.
std::string Hex(const char* hex) {
  std::string out;
  for (const char* p = hex; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out += static_cast<char>(std::strtol(std::string(p, 2).c_str(), nullptr, 16));
    p += 2;
  }
  return out;
}

// Stops at the first failure with status 1. Seeds written before that stay on disk, so a failed
// run can leave a partial corpus.
void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "make_seeds: %s\n", what);
  std::exit(1);
}

// ---- STICKET_1 ----

class Stream {
 public:
  // Each typed call passes the address of its own parameter, which lives until Add returns, and
  // hands back the same stream so that calls can be chained. Without an index the value is a
  // single one; an index makes it an item of a list.
  Stream& Int(const char* key, int32_t v, uint32_t index = TICKET_INDEX_SINGLE) {
    return Add(key, TICKET_VT_INT, &v, index);
  }
  Stream& Double(const char* key, double v, uint32_t index = TICKET_INDEX_SINGLE) {
    return Add(key, TICKET_VT_DOUBLE, &v, index);
  }
  Stream& Int64(const char* key, int64_t v, uint32_t index = TICKET_INDEX_SINGLE) {
    return Add(key, TICKET_VT_INT64, &v, index);
  }
  Stream& Uint64(const char* key, uint64_t v, uint32_t index = TICKET_INDEX_SINGLE) {
    return Add(key, TICKET_VT_UINT64, &v, index);
  }
  Stream& Uint32(const char* key, uint32_t v, uint32_t index = TICKET_INDEX_SINGLE) {
    return Add(key, TICKET_VT_UINT32, &v, index);
  }
  Stream& Text(const char* key, const std::string& v, uint32_t index = TICKET_INDEX_SINGLE) {
    // The text goes in as a C string and so ends at its first zero byte. Values that hold zero
    // bytes need Binary, which passes a length.
    return Add(key, TICKET_VT_STRING, v.c_str(), index);
  }
  Stream& Binary(const char* key, const std::string& v, uint32_t index = TICKET_INDEX_SINGLE) {
    // Only points into v, so it is valid for this one call.
    const TICKET_BINSTR bin{v.data(), v.size()};
    return Add(key, TICKET_VT_BINSTR, &bin, index);
  }
  Stream& Null(const char* key, uint32_t index = TICKET_INDEX_SINGLE) {
    return Add(key, TICKET_VT_NONE, nullptr, index);
  }
  // Refuses to hand out a failed stream. The result is a reference to the writer's own buffer, so
  // callers copy it before their Stream goes out of scope.
  std::string& bytes() {
    Expect(!writer_.failed(), "a stream failed");
    return writer_.buffer();
  }

 private:
  // A refused value ends the program with its key as the message, so a chain of calls needs no
  // checks of its own.
  Stream& Add(const char* key, TICKET_VTYPE type, const void* v, uint32_t index) {
    Expect(writer_.Put(key, type, v, index), key);
    return *this;
  }
  STICKET_BINSTREAM_WRITER writer_;
};

// The order of the calls is part of the expected bytes, because a key can be stored as a count of
// bytes shared with the key before it: "Job/Display/Priority" shares the 12 bytes "Job/Display/"
// with the first key. The batches and requests below use this stream as a payload too.
std::string WorkedSticket() {
  Stream s;
  s.Text("Job/Display/Status", "abc")
      .Int("Job/Display/Priority", 3)
      .Text("Job/Accounting/UsedInk", "x", 0)
      .Text("Job/Accounting/UsedInk", "y", 1)
      .Double("Job/PrintTime", 0.5);
  const std::string bytes = s.bytes();
  // main builds this stream as the argument of its first Put, so a mismatch here ends the run
  // before any seed is written.
  Expect(bytes == Hex("09 53 54 49 43 4B 45 54 5F 31 10 12 4A 6F 62 2F 44 69 73 70 6C 61 79 2F "
                      "53 74 61 74 75 73 63 61 62 63 29 0C 50 72 69 6F 72 69 74 79 41 03 30 13 "
                      "04 41 63 63 6F 75 6E 74 69 6E 67 2F 55 73 65 64 49 6E 6B A2 61 78 61 79 "
                      "2A 04 50 72 69 6E 74 54 69 6D 65 A1 45 69 3F 00 00 00"),
         "the STICKET_1 worked example");
  return bytes;
}

// Values sit on both sides of the limits where a shorter form stops being exact. Of the integers,
// -128 fits one byte, 300 needs two and -40000 needs four. Of the doubles, 0.25 is exact in single
// precision, 0.1 is not, and 1e300 is out of its range. 2^53 + 1 is the first whole number that a
// double cannot hold, and 2^63 is one more than an int64 can.
std::string EveryType() {
  Stream s;
  // The text lengths 15 and 16 lie on either side of what four bits can count. B/Bytes gives its
  // length of 6 because the literal starts with a zero byte. L/List mixes two strings with an
  // integer, L/Append leaves the index to the writer, and L/Far sets item 1000 with none before
  // it.
  s.Int("N/Int/Zero", 0)
      .Int("N/Int/Byte", -128)
      .Int("N/Int/Short", 300)
      .Int("N/Int/Word", -40000)
      .Int("N/Int/Max", std::numeric_limits<int32_t>::max())
      .Double("N/Double/Whole", 3.0)
      .Double("N/Double/Single", 0.25)
      .Double("N/Double/Full", 0.1)
      .Double("N/Double/Large", 1e300)
      .Double("N/Double/NegZero", -0.0)
      .Double("N/Double/NaN", std::nan(""))
      .Double("N/Double/Inf", INFINITY)
      .Int64("N/Int64/2p53", int64_t{1} << 53)
      .Int64("N/Int64/2p53+1", (int64_t{1} << 53) + 1)
      .Int64("N/Int64/Neg", -(int64_t{1} << 60))
      .Uint64("N/Uint64/2p63", uint64_t{1} << 63)
      .Uint64("N/Uint64/Mid", (uint64_t{1} << 53) + 2)
      .Uint32("N/Uint32", 4000000000u)
      .Text("T/Empty", "")
      .Text("T/Fifteen", std::string(15, 'a'))
      .Text("T/Sixteen", std::string(16, 'b'))
      .Text("T/Utf8",
            "Gr\xC3\xB6\xC3\x9F"
            "e")
      .Binary("B/Bytes", std::string("\0\1\xFF<>&", 6))
      .Binary("B/Empty", "")
      .Null("Z/Null")
      .Text("L/List", "a", 0)
      .Text("L/List", "b", 1)
      .Int("L/List", 3, 2)
      .Text("L/Append", "c", TICKET_INDEX_APPEND)
      .Text("L/Append", "d", TICKET_INDEX_APPEND)
      .Int("L/Far", 9, 1000);
  return s.bytes();
}

// Keys that share more than 127 bytes (two-byte counts), a four-byte item
// header, and the forms the writer never makes but the reader takes:
// longer headers and counts than needed, a count past the previous key.
std::string LongKeys() {
  // a is 202 bytes long and b is 502. In the order written, "/1" shares 202 bytes with the key
  // before it, b shares 202 again, b + "/c" shares 502, and "Short" shares none. Another order
  // would change these counts.
  const std::string a = "K/" + std::string(200, 'a');
  const std::string b = a + std::string(300, 'b');
  Stream s;
  // The text of 2048 bytes is the longest item here; the longest key has 504.
  s.Text(a.c_str(), std::string(2048, 'x')).Int((a + "/1").c_str(), 1).Int(b.c_str(), 2);
  s.Int((b + "/c").c_str(), 3).Int("Short", 4);
  // The added bytes bypass the writer. They begin with a plain key, so they do not depend on the
  // key the writer ended with, but the items after it build on "Job" and on each other and must
  // keep their order.
  return s.bytes() +
         Hex("10 03 4A 6F 62 "                    // plain key "Job", two-byte header
             "38 00 00 07 C0 00 00 03 2F 49 44 "  // "Job/ID": four-byte header and count
             "A4 58 00 00 01 01 "                 // index 2; a four-byte number header of one byte
             "22 7F 41 61 78");                   // a count past the key's end: "Job/IDA", then "x"
}

// ---- MTICKET_1 ----

std::string WorkedMticket() {
  // Two records for the same ticket: an operation, which has no payload, and a key list. The list
  // ends at the null pointer, and Detach moves the finished batch into out.
  MTICKET_BINSTREAM_WRITER w;
  w.PutOperation(1, 5, 106);
  const char* keys[] = {"Job/OnHold", "Job/PrintTime", nullptr};
  w.PutPartial(1, 5, 3, keys);
  std::string out;
  w.Detach(&out);
  // By now the sticket1 seeds are on disk, so a mismatch here leaves those and writes nothing for
  // mticket1.
  Expect(out == Hex("4D 54 49 43 4B 45 54 5F 31 00 00 00 01 00 00 00 05 00 00 00 6A 00 00 00 "
                    "00 00 00 00 01 00 00 00 05 00 00 00 03 00 00 00 2A 54 49 43 4B 45 54 5F 50 "
                    "41 52 54 49 41 4C 5F 31 00 4A 6F 62 2F 4F 6E 48 6F 6C 64 00 4A 6F 62 2F 50 "
                    "72 69 6E 74 54 69 6D 65 00"),
         "the MTICKET_1 worked example");
  return out;
}

// Covers the three record shapes: plain operations, key lists (kinds 105 and 3) and whole
// STICKET_1 streams as payload. Most records name ticket (1, 7); (1, 8) and (3, 1) make the ticket
// change in the middle of the batch.
std::string EveryKind() {
  MTICKET_BINSTREAM_WRITER w;
  // The empty string is an entry like the others and does not end the list, so "*" after it is
  // still written; only the null pointer ends it.
  const char* keys[] = {"Job/*", "Output/Bins", "", "*", nullptr};
  w.PutPartial(1, 7, 105, keys);
  w.PutMultipar(1, 7, WorkedSticket());
  w.PutOperation(1, 7, 2);
  w.PutPartial(1, 7, 3, keys);
  w.PutOperation(1, 7, 7);
  w.PutOperation(1, 8, 108);
  w.PutMultipar(3, 1, EveryType());
  w.PutOperation(1, 7, 106);
  std::string out;
  w.Detach(&out);
  return out;
}

// ---- ticket files ----

std::string TicketFile(const TICKET_PARAM_MAP& store) {
  // The walk hands the values of the store to SaveCallback, which collects them in the writer, and
  // WriteTo then makes the text. The walk must come first. The function given to the writer
  // ignores its string.
  TICKET_XML_WRITER writer(nullptr, [](const std::string&) {});
  store.WalkParameter(TICKET_XML_WRITER::SaveCallback, &writer, "", 8000);
  std::string text;
  writer.WriteTo(text);
  return text;
}

// What v points to depends on the type: the number itself, the characters of a string, or a
// TICKET_BINSTR that holds pointer and size.
void Set(TICKET_PARAM_MAP& m, const char* key, TICKET_VTYPE type, const void* v,
         uint32_t index = TICKET_INDEX_SINGLE) {
  Expect(m.SetParameter(key, type, v, index), key);
}

std::string FileOfEveryType() {
  TICKET_PARAM_MAP m;
  const int32_t copies = 2;
  const double gamma = 2.2, small = 1e-5, nan = std::nan("");
  // 2^60 + 3 does not survive a trip through a double, whose steps are 256 wide at that size, so a
  // reader that went that way would give another number. huge is the largest uint64, 2^64 - 1.
  const int64_t big = (int64_t{1} << 60) + 3;
  const uint64_t huge = ~uint64_t{0};
  Set(m, "Job/Copies", TICKET_VT_INT, &copies);
  Set(m, "CMM/Gamma", TICKET_VT_DOUBLE, &gamma);
  Set(m, "CMM/Small", TICKET_VT_DOUBLE, &small);
  Set(m, "CMM/NaN", TICKET_VT_DOUBLE, &nan);
  Set(m, "Job/Big", TICKET_VT_INT64, &big);
  Set(m, "Job/Huge", TICKET_VT_UINT64, &huge);
  // Holds characters that XML has to escape: angle brackets, an ampersand and quotes. Job/Spaces
  // below adds a double space, a tab, a line break and a backslash.
  Set(m, "Job/Identification/Name", TICKET_VT_STRING, "Tray A <1> & \"2\"");
  Set(m, "Job/Note", TICKET_VT_STRING, "");
  Set(m, "Job/Spaces", TICKET_VT_STRING, "a  b\t\r\n\\c");
  Set(m, "Output/Bins", TICKET_VT_STRING, "top", TICKET_INDEX_APPEND);
  Set(m, "Output/Bins", TICKET_VT_STRING, "side", TICKET_INDEX_APPEND);
  // This key has a value of its own and is also the parent of "Output/Paths/Temp", so one element
  // carries both text and a child.
  Set(m, "Output/Paths", TICKET_VT_STRING, "C:\\tmp");
  Set(m, "Output/Paths/Temp", TICKET_VT_STRING, "$(TEMP)/x");
  // The length is given because the literal starts with a zero byte. The two spaces near the end
  // count towards the 8.
  const std::string bytes("\0\1\x7F\x80\xFF  x", 8);
  const TICKET_BINSTR bin{bytes.data(), bytes.size()};
  Set(m, "Data/Bytes", TICKET_VT_BINSTR, &bin);
  return TicketFile(m);
}

// Forms of XML and of values that a reader may meet from elsewhere. "Big" occurs twice with
// different types, once with the smallest int64 and once with the largest uint64. "Wide" is beyond
// the int range, 500.e-003 is 0.5, and &#65; is "A". In "Bin" the doubled backslashes put the
// characters \x00 into the file, not a zero byte.
const char* const kHandMadeFile =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE ticket>\n"
    "<ticket>\n"
    "  <!-- a comment -->\n"
    "  <Job id=\"1\"><Copies type=\"int\">  12  </Copies>\n"
    "    <ticket><Inner type=\"double\">1.#QNAN</Inner></ticket>\n"
    "    <Name type=\"string\"><![CDATA[ a  b ]]></Name>\n"
    "    <Pi type=\"string\"><?pi text?></Pi>\n"
    "    <Entity type=\"string\">&amp;&#65;</Entity>\n"
    "    <Big type=\"int64\">-9223372036854775808</Big>\n"
    "    <Big type=\"uint64\">18446744073709551615</Big>\n"
    "    <Wide type=\"int\">99999999999</Wide>\n"
    "    <Eng type=\"double\">500.e-003</Eng>\n"
    "    <Bin type=\"binstr\">\\x00\\x41\\n</Bin>\n"
    "  </Job>\n"
    "</ticket>\n";

// ---- records ----

std::string RecordStream(int32_t type) {
  // One value for each row of the record's field map, so the seed follows the map when rows are
  // added. n counts rows of other types too, though they write nothing, so a value tells its row:
  // in row 3 an int is 3, a double 3.5, and a string with the key "Job/Name" would be "Job/Na3".
  Stream s;
  int n = 0;
  for (const sFieldMapping& row : KeyDictionary::Get().FieldMap(type)) {
    ++n;
    switch (row.iValueType) {
      case TICKET_VT_INT:
        s.Int(row.pKey, n);
        break;
      case TICKET_VT_DOUBLE:
        s.Double(row.pKey, n + 0.5);
        break;
      case TICKET_VT_STRING:
        s.Text(row.pKey, std::string(row.pKey).substr(0, 6) + std::to_string(n));
        break;
      default:
        break;
    }
  }
  return s.bytes();
}

// Four lists grow side by side, so the stream returns to each key four times instead of writing a
// list in one run. With i = 2 the items are "Cyan2", "part2.pdf", 3 and 12. The two counts written
// after the loop match its four rounds and must change with it.
std::string RecordLists() {
  Stream s;
  for (int i = 0; i < 4; ++i) {
    const uint32_t index = static_cast<uint32_t>(i);
    s.Text("Input/Colors", "Cyan" + std::to_string(i), index);
    s.Text("Input/Subfile/FileName", "part" + std::to_string(i) + ".pdf", index);
    s.Int("Workflow/ConnectedUser/ID", i + 1, index);
    s.Int("Workflow/ConnectedPrinter/ID", i + 10, index);
  }
  s.Int("Input/ColorCount", 4).Int("Input/FileCount", 4).Int("Nesting/Child", 1);
  s.Text("User/Name", std::string(300, 'n'));
  return s.bytes();
}

// ---- requests ----

std::string* captured = nullptr;

// Stands in for a connection. The number only has to differ from the invalid socket, because
// sending, closing and shutting down are replaced as well and no system call gets to see it.
SOAP_SOCKET OpenNothing(soap*, const char*, const char*, int) { return 1000; }
int CloseNothing(soap*, SOAP_SOCKET) { return SOAP_OK; }
int ShutNothing(soap*, SOAP_SOCKET, int) { return SOAP_OK; }
// Appends, because gSOAP can hand over one message in several pieces and one seed can hold several
// requests. captured must be set, which it is only while Request runs its send.
int Capture(soap*, const char* data, size_t size) {
  captured->append(data, size);
  return SOAP_OK;
}

// The bytes that one client send writes; the connection is kept alive, so
// that requests can follow one another.
template <typename Send>
std::string Request(Send&& send) {
  // The hooks go on the copy before the send, or gSOAP would open a real connection. captured
  // points to a local string and is cleared before the return. As it is one shared pointer, a send
  // must not call Request itself.
  svc::SoapPtr tmpl = svc::NewClientTemplate();
  svc::SoapPtr ctx = svc::CopyForKeptCall(tmpl.get());
  std::string out;
  captured = &out;
  ctx->fopen = OpenNothing;
  ctx->fclosesocket = CloseNothing;
  ctx->fshutdownsocket = ShutNothing;
  ctx->fsend = Capture;
  Expect(send(ctx.get()) == SOAP_OK, "a request could not be written");
  captured = nullptr;
  return out;
}

constexpr const char* kUrl = "http://127.0.0.1:50006";
// An array and not a constant pointer, because the generated calls take a plain char*.
char kServer[] = "http://127.0.0.1:50000";

// data only points at the bytes, so they must outlive the send; a temporary passed by the caller
// does, as it lasts to the end of the full expression. The size travels separately, so zero bytes
// in the stream are kept. With id and type set, gSOAP sends the data as a DIME attachment.
int SendStream(soap* ctx, int type, int id, const std::string& bytes) {
  xsd__base64Binary data;
  data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  data.__size = static_cast<int>(bytes.size());
  data.id = const_cast<char*>("uuid:09233523-345b-4351-b623-5dsf35sgs5d6");
  data.type = const_cast<char*>("application/octet-stream");
  data.options = soap_dime_option(ctx, DIMEOPT_SETMULTIPAR, "Set_MultiPar");
  return soap_send_nsquenlar__setmultipar_bs(ctx, kUrl, "", kServer, type, id, &data);
}

// A putfile; option type 2 streams the bytes into the file, 0 sends them
// in memory.
int SendFile(soap* ctx, int optionType, const char* name, int operation, const char* bytes) {
  // The content is measured with strlen, so it must be text without zero bytes; "" makes a request
  // with no data.
  xsd__base64Binary data;
  data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
  data.__size = static_cast<int>(std::strlen(bytes));
  data.id = nullptr;
  data.type = const_cast<char*>("application/octet-stream");
  // With type 2 the option names the target in its last field, after the server and two values of
  // -1. Any other type gets a fixed text, and the file name then travels only as the call's
  // parameter.
  const std::string option =
      optionType == 2 ? std::string(kServer) + ",-1,-1," + name : std::string("PutFile(Buffer)");
  data.options = soap_dime_option(ctx, static_cast<unsigned short>(optionType), option.c_str());
  return soap_send_nsquenlar__putfile(ctx, kUrl, "", kServer, operation, const_cast<char*>(name),
                                      data);
}

// The array and its strings are allocated from the context, which frees them, so callers release
// nothing. The list is counted and has no null pointer at its end, unlike the lists given to
// PutPartial.
SOAP_STRING_ARRAY Keys(soap* ctx, std::vector<const char*> keys) {
  SOAP_STRING_ARRAY array;
  array.__size = static_cast<int>(keys.size());
  array.__ptr = static_cast<char**>(soap_malloc(ctx, keys.size() * sizeof(char*)));
  for (size_t i = 0; i < keys.size(); ++i) array.__ptr[i] = soap_strdup(ctx, keys[i]);
  return array;
}

void Requests() {
  using testsupport::PlainRequest;
  const char* t = "listener_request";
  Put(t, "plain_echo", PlainRequest("<q:echo/>"));
  // Two requests back to back in one seed, so the second must be found right where the first one's
  // body ends. The second item of the key list is empty.
  Put(t, "plain_set_partial_then_head",
      PlainRequest("<q:s-op-set-partial><cRemoteEndpoint>" + std::string(kServer) +
                   "</cRemoteEndpoint><iTicketType>1</iTicketType><iTicketId>7</iTicketId>"
                   "<ssaPartialTable><item>Job/*</item><item></item></ssaPartialTable>"
                   "</q:s-op-set-partial>") +
          "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  Put(t, "chunked_echo",
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
      "Transfer-Encoding: chunked\r\n\r\n10\r\n<?xml version=\"1.\r\n"
      "8b\r\n0\"?><e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:q=\"http://ticket-link\"><e:Body><q:echo/></e:Body></e:Envelope>\r\n0\r\n\r\n");
  Put(t, "echo", Request([](soap* c) { return soap_send_nsquenlar__echo(c, kUrl, ""); }));
  Put(t, "isalive", Request([](soap* c) { return soap_send_nsquenlar__isalive(c, kUrl, ""); }));
  Put(t, "login", Request([](soap* c) {
        xsd__sLogin login;
        login.cUserName = const_cast<char*>("admin");
        login.cUserPassword = const_cast<char*>("secret");
        login.iMajorVersion = 3;
        login.iMinorVersion = 1;
        login.iPatchVersion = 0;
        login.iUserID = 0;
        login.iAccessLevel = 0;
        return soap_send_nsquenlar__login(c, kUrl, "", kServer, login);
      }));
  Put(t, "logout",
      Request([](soap* c) { return soap_send_nsquenlar__logout(c, kUrl, "", kServer, 42); }));
  // This seed and the next differ only in the last argument, 0 against 1.
  Put(t, "register_flag0", Request([](soap* c) {
        return soap_send_nsquenlar__register(c, kUrl, "", const_cast<char*>("server"),
                                             const_cast<char*>("127.0.0.1"), 50000, 0);
      }));
  Put(t, "register_flag1", Request([](soap* c) {
        return soap_send_nsquenlar__register(c, kUrl, "", const_cast<char*>("server"),
                                             const_cast<char*>("127.0.0.1"), 50000, 1);
      }));
  Put(t, "setmultipar_sticket",
      Request([](soap* c) { return SendStream(c, 1, 5, WorkedSticket()); }));
  // The same call as in the seed before, now with a batch of records as its data. Nothing else in
  // the request tells the two formats apart, so the receiver has to go by the bytes.
  Put(t, "setmultipar_mticket", Request([](soap* c) { return SendStream(c, 1, 7, EveryKind()); }));
  Put(t, "setmultipar_every_type",
      Request([](soap* c) { return SendStream(c, 3, 1, EveryType()); }));
  Put(t, "s_op_clear",
      Request([](soap* c) { return soap_send_nsquenlar__s_op_clear(c, kUrl, "", kServer, 1, 7); }));
  Put(t, "s_op_set_partial", Request([](soap* c) {
        return soap_send_nsquenlar__s_op_set_partial(c, kUrl, "", kServer, 1, 7,
                                                     Keys(c, {"Job/*", "Output/Bins"}));
      }));
  Put(t, "s_op_del_notif", Request([](soap* c) {
        return soap_send_nsquenlar__s_op_del_notif(c, kUrl, "", kServer, 1, 7, 2);
      }));
  Put(t, "m_op_create_notif", Request([](soap* c) {
        return soap_send_nsquenlar__m_op_create_notif(c, kUrl, "", kServer, 1, 7, 2);
      }));
  Put(t, "m_op_create", Request([](soap* c) {
        return soap_send_nsquenlar__m_op_create(c, kUrl, "", kServer, 1, 9, Keys(c, {"*"}));
      }));
  Put(t, "m_op_create_clear", Request([](soap* c) {
        return soap_send_nsquenlar__m_op_create_clear(c, kUrl, "", kServer, 1, 7,
                                                      Keys(c, {"Job/*"}));
      }));
  Put(t, "m_op_createnext", Request([](soap* c) {
        return soap_send_nsquenlar__m_op_createnext(c, kUrl, "", kServer, 1, -4);
      }));
  Put(t, "m_op_delete", Request([](soap* c) {
        return soap_send_nsquenlar__m_op_delete(c, kUrl, "", kServer, 1, 7, true);
      }));
  Put(t, "m_op_generic_int", Request([](soap* c) {
        return soap_send_nsquenlar__m_op_generic_int(c, kUrl, "", kServer, 1, 7, 109, 1);
      }));
  Put(t, "lock", Request([](soap* c) {
        return soap_send_nsquenlar__lock(c, kUrl, "", kServer, 1, 7, 3, 11, true);
      }));
  Put(t, "clientopenclose", Request([](soap* c) {
        return soap_send_nsquenlar__clientopenclose(c, kUrl, "", kServer, 1, 7, 1, true,
                                                    Keys(c, {"Job/*"}));
      }));
  Put(t, "clientconnect2", Request([](soap* c) {
        SOAP_INT_ARRAY types;
        types.__size = 2;
        // Taken from the context like the arrays of Keys, so it lasts through the send and is
        // freed with the context.
        types.__ptr = static_cast<int*>(soap_malloc(c, 2 * sizeof(int)));
        types.__ptr[0] = 1;
        types.__ptr[1] = 3;
        return soap_send_nsquenlar__clientconnect2(c, kUrl, "", kServer, 1, true, types,
                                                   Keys(c, {"*"}));
      }));
  Put(t, "getinfo", Request([](soap* c) { return soap_send_nsquenlar__getinfo(c, kUrl, ""); }));
  Put(t, "sendcommand2", Request([](soap* c) {
        xsd__base64Binary data;
        data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>("IIII"));
        data.__size = 4;
        // Without id, type and options the bytes go into the XML body as base64 and not as an
        // attachment.
        data.id = data.type = data.options = nullptr;
        return soap_send_nsquenlar__sendcommand2(c, kUrl, "", kServer,
                                                 const_cast<char*>("remote.system.isalive"), data);
      }));
  // Files, into and out of the folders the owner's variables name.
  Put(t, "putfile_streamed", Request([](soap* c) {
        return SendFile(c, 2, "$(PreviewFolder)/p1.tif", FILEOP_WHOLE, "tiff bytes");
      }));
  // Uses a backslash after the variable where the other file seeds use a slash.
  Put(t, "putfile_inline", Request([](soap* c) {
        return SendFile(c, 0, "$(ThumbnailFolder)\\t1.jpg", FILEOP_WHOLE, "jpeg bytes");
      }));
  // The file is created empty, then "<JDF" and "/>" are appended, which makes "<JDF/>", and it is
  // asked for again. The order matters: each step builds on the one before. All four requests land
  // in one seed, and the first failed send skips the rest.
  Put(t, "putfile_chunks", Request([](soap* c) {
        int r = SendFile(c, 0, "$(JDFFolder)/j.jdf", FILEOP_CREATE, "");
        if (r == SOAP_OK) r = SendFile(c, 0, "$(JDFFolder)/j.jdf", FILEOP_APPEND, "<JDF");
        if (r == SOAP_OK) r = SendFile(c, 0, "$(JDFFolder)/j.jdf", FILEOP_APPEND_LAST, "/>");
        if (r == SOAP_OK)
          r = soap_send_nsquenlar__getfile(c, kUrl, "", kServer, 1,
                                           const_cast<char*>("$(JDFFolder)/j.jdf"));
        return r;
      }));
  // Asks for a name that none of the putfile seeds stores.
  Put(t, "getfile_missing", Request([](soap* c) {
        return soap_send_nsquenlar__getfile(c, kUrl, "", kServer, 1,
                                            const_cast<char*>("$(PreviewFolder)/none.tif"));
      }));
  // Several requests on one kept connection.
  Put(t, "kept_alive", Request([](soap* c) {
        int r = soap_send_nsquenlar__echo(c, kUrl, "");
        if (r == SOAP_OK) r = SendStream(c, 1, 5, WorkedSticket());
        if (r == SOAP_OK) r = soap_send_nsquenlar__s_op_clear(c, kUrl, "", kServer, 1, 5);
        return r;
      }));
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong call returns 2, while a failed write or check exits with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  root = argv[1];

  Put("sticket1", "worked_example", WorkedSticket());
  Put("sticket1", "every_type", EveryType());
  Put("sticket1", "long_keys", LongKeys());
  Put("mticket1", "worked_example", WorkedMticket());
  Put("mticket1", "every_kind", EveryKind());
  // Both targets take a ticket file as input, so they share the same three seeds. The last one
  // comes from a store with no values.
  for (const char* t : {"ticket_xml", "local_container"}) {
    Put(t, "every_type.xml", FileOfEveryType());
    Put(t, "hand_made.xml", kHandMadeFile);
    Put(t, "empty.xml", TicketFile(TICKET_PARAM_MAP()));
  }
  // The type becomes part of the seed's name, so each field map has a file of its own.
  for (int32_t type : {1, 2, 3, 7})
    Put("record_bridge", "record_type_" + std::to_string(type), RecordStream(type));
  Put("record_bridge", "lists", RecordLists());
  Put("record_bridge", "every_type", EveryType());
  Requests();
  return 0;
}
