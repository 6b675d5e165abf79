// Commands in both directions against the test job server in a child
// process. Host side: the entry words 9, 25 and 26 called at their offsets
// in the entry table, as a host calls them, with command blocks laid out
// byte by byte. Server side: the job server calls the library's listener
// back with sendcommand and command.
//
// Objects are created from a base port that the test finds free, far from
// the production range 50006..50026.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/coding.h"
#include "link/base/converter_pair.h"
#include "link/client/cl_soap.h"
#include "link/com/com_object.h"
#include "link/connection/connect_list.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"
#include "link/server/listener.h"
#include "service/command_check.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace_capture.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_factory.h"

namespace {

using js::Json;
using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "c0mmand-pa55";
constexpr int32_t kServerType = 7;
// A result travels with the check word result ^ kCheck. For result 9 that is 9 ^ 0xC0DE = 0xC0D7,
// and a receiver takes the result only if the two agree.
constexpr uint32_t kCheck = 0xC0DE;

// ---- bytes ----

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned so that bytes from 0x80 up give an index of 0 to 15. With a
  // signed char, 0xEE would shift to a negative index.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  // Takes two digits at a time and drops a single one left at the end, so "abc" gives the one byte
  // 0xab. Text that is no hex makes std::stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Reads four bytes in little-endian order whatever the block's magic says, so it suits "IIII"
// blocks and replies. The block must reach at least to offset + 4.
uint32_t WordAt(const std::string& block, size_t offset) {
  return LoadLittle32(block.data() + offset);
}

// A 540-byte block: magic, words in the magic's order, two paths; every
// byte after a path's NUL is 0xEE, so that a copy that is not byte for byte
// shows.
std::string Block(const char* magic, uint32_t size, uint32_t p0, uint32_t p1, uint32_t p2,
                  uint32_t p3, const std::string& path1, const std::string& path2) {
  // The size and four words fill bytes 4 to 23, the first path starts at 24 and the second at 282.
  // Each path has 258 bytes, since 24 + 258 = 282 and 282 + 258 = 540, so a path may have up to
  // 257 characters and its NUL.
  std::string b(540, '\xEE');
  std::memcpy(b.data(), magic, 4);
  // The magic decides the byte order of the words: "MMMM" stands for big-endian and anything else
  // is written little-endian.
  const bool big = std::memcmp(magic, "MMMM", 4) == 0;
  const uint32_t words[] = {size, p0, p1, p2, p3};
  for (int i = 0; i < 5; ++i) {
    if (big) {
      StoreBig32(b.data() + 4 + 4 * i, words[i]);
    } else {
      StoreLittle32(b.data() + 4 + 4 * i, words[i]);
    }
  }
  // Replaces exactly as many bytes as it inserts, path and NUL, so the block keeps its 540 bytes
  // and the filler behind the path stays.
  b.replace(24, path1.size() + 1, path1 + '\0');
  b.replace(282, path2.size() + 1, path2 + '\0');
  return b;
}

// A reply block as a server builds it, with a check word of its own choice.
std::string ReplyBlock(uint32_t result, uint32_t check) {
  // The result stands at offset 20 and its check word at 16. The check is a parameter of its own
  // so that a test can send one that does not fit.
  std::string b(540, '\0');
  std::memcpy(b.data(), "IIII", 4);
  StoreLittle32(b.data() + 4, 540);
  StoreLittle32(b.data() + 8, 0x0A0B0C0D);
  StoreLittle32(b.data() + 16, check);
  StoreLittle32(b.data() + 20, result);
  return b;
}

// ---- host callbacks ----

struct Event {
  int32_t event, kind, connectId, ticketId, ticketType, valueType;
  std::string text;
};
// The records are copied into strings during the callback, so nothing here points into memory of
// the library once the callback has returned.
struct RecordEvent {
  int32_t event, connectId, ticketId, ticketType;
  std::vector<std::string> keys, values;
};
struct Seen {
  // Held by the callbacks while they append and by a test that reads or clears the lists, because
  // the two can be on different threads.
  std::mutex lock;
  std::vector<Event> events;
  std::vector<RecordEvent> records;
};

void OnValue(void* user, int32_t event, int32_t kind, int32_t connectId, int32_t ticketId,
             int32_t ticketType, int32_t valueType, const char* text) {
  auto* seen = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> hold(seen->lock);
  // A null text becomes "(null)", which keeps it apart from an empty one and avoids building a
  // std::string from a null pointer.
  seen->events.push_back(
      {event, kind, connectId, ticketId, ticketType, valueType, text ? text : "(null)"});
}

void OnRecords(void* user, int32_t event, int32_t connectId, int32_t ticketId, int32_t ticketType,
               const TICKET_MULTIPAR* records) {
  auto* seen = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> hold(seen->lock);
  RecordEvent r{event, connectId, ticketId, ticketType, {}, {}};
  // The records form an array that ends with a null key. A null array gives an event without
  // records.
  for (const TICKET_MULTIPAR* m = records; m && m->key; ++m) {
    r.keys.push_back(m->key);
    // The value is read as text only if the record's type says so. For other types the cast would
    // be wrong, so a "?" takes its place.
    r.values.push_back(m->type == TICKET_VT_STRING ? static_cast<const char*>(m->value) : "?");
  }
  seen->records.push_back(r);
}

// ---- tickets ----

struct Ticket {
  // Created with the object and released by its destructor, so a ticket ends with its scope even
  // when an ASSERT leaves the test early. Do not copy a Ticket: both copies would release the same
  // handle.
  STICKET_INTERFACE* t = SticketFactory()->pfnCreate(nullptr);
  ~Ticket() { SticketFactory()->pfnRelease(&t); }
  bool SetInt(const char* key, int32_t v) {
    return t->pfnSetParameter(t->context, key, TICKET_VT_INT, &v, TICKET_INDEX_SINGLE) != 0;
  }
  bool SetText(const char* key, const char* v) {
    return t->pfnSetParameter(t->context, key, TICKET_VT_STRING, v, TICKET_INDEX_SINGLE) != 0;
  }
  // Here the pointer itself is the value that is passed, not the address of a variable as in
  // SetInt().
  bool SetPointer(const char* key, const void* v) {
    return t->pfnSetParameter(t->context, key, TICKET_VT_POINTER, v, TICKET_INDEX_SINGLE) != 0;
  }
  // A missing key gives nullopt and not 0, so the tests can tell a value that was never set from a
  // real 0.
  std::optional<int32_t> Int(const char* key) {
    int32_t v = 0;
    if (!t->pfnGetParameter(t->context, key, TICKET_VT_INT, &v, TICKET_INDEX_SINGLE))
      return std::nullopt;
    return v;
  }
  std::optional<std::string> Text(const char* key) {
    const char* v = nullptr;
    // Checks both the call and the pointer it delivers. The text is then copied, so the result
    // does not depend on the ticket.
    if (!t->pfnGetParameter(t->context, key, TICKET_VT_STRING, &v, TICKET_INDEX_SINGLE) || !v)
      return std::nullopt;
    return std::string(v);
  }
};

void SetField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  // Leaves room for the NUL by copying at most size - 1 bytes into the cleared field.
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

class CommandTest : public testsupport::JobServerTest<CommandTest> {
 public:
  static std::vector<std::string> Script() {
    return js::LoginRules({.applicationType = kServerType,
                           .userName = kUser,
                           .password = kPassword,
                           .notificationId = 7});
  }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ResetConverterPairForTesting();
    const uint32_t base = testsupport::FreeBasePort(kListenerPortCount);
    // Checked before the create, since 0 means that no free range was found and is no usable base
    // port.
    ASSERT_NE(base, 0u) << "no free range of 21 ports";
    std::memset(&block_, 0, sizeof block_);
    block_.iBlockVersion = 1700;
    ASSERT_EQ(entry::CreateOnBasePort(&block_, base, false), 0);
    // Set only after the create has succeeded, so that TearDown() does not destroy an object that
    // never came to be.
    created_ = true;
    object_ = entry::HostObject(block_.pComObject);
    ASSERT_NE(object_, nullptr);
    SetField(block_.cUserName, sizeof block_.cUserName, kUser);
    SetField(block_.cUserPassword, sizeof block_.cUserPassword, kPassword);
    SetField(block_.cServerHost, sizeof block_.cServerHost, "127.0.0.1");
    block_.iServerPort = static_cast<uint32_t>(server().port());
    table_.cbSize = sizeof table_;
    entry::FillEntryTable(table_);
    // Views the table as an array of 64-bit words. Word 3 then lies at byte 24 and word 9 at byte
    // 72, so a shifted member of the table breaks the calls below.
    words_ = reinterpret_cast<const uint64_t*>(&table_);
    ASSERT_EQ(Word<COM_LOGIN_FN>(3)(&block_), 0);
    id_ = static_cast<int64_t>(block_.iConnectID);
    // Formed after the create, because the port is not known until the listener has been bound to
    // one of the range.
    ownUrl_ = FormatEndpoint("127.0.0.1", object_->ListenerPort());
  }
  void TearDown() override {
    // The logout comes first because it still needs the object. Both steps are conditional, since
    // SetUp() may have stopped before the login or before the create.
    if (id_) Word<COM_LOGOUT_FN>(4)(id_);
    if (created_) Word<COM_DESTROY_FN>(5)(&block_);
    ResetConverterPairForTesting();
  }

  // The entry word at `index`, as a host reads it from the table.
  template <typename Fn>
  Fn Word(int index) const {
    // The cast is unchecked: the type given must be that of the function at this index, or the
    // call passes its arguments wrongly.
    return reinterpret_cast<Fn>(words_[index]);
  }
  int32_t Command(int64_t id, const char* command, uint32_t size, void* data) const {
    return Word<COM_COMMAND_FN>(9)(id, command, size, data);
  }

  static void Rule(const std::string& line) {
    // The line must be valid JSON, since the parse result is dereferenced without a test. A failed
    // ASSERT leaves only Rule() and not the test that called it, so the test goes on with the
    // failure recorded.
    std::optional<Json> got = server().Command(*Json::Parse(line));
    ASSERT_TRUE(got && got->Find("ok") && got->Find("ok")->AsBool()) << line;
  }
  // A sendcommand rule for `command` answering `bytes`.
  static void Answer(const std::string& command, const std::string& bytes) {
    // The bytes travel as hex text inside the JSON line, so a reply may hold NUL and other bytes
    // that JSON text cannot carry directly.
    Rule(R"({"op":"sendcommand","match":{"cCommand":")" + command +
         R"("},"answer":{"result":{"hex":")" + Hex(bytes) + R"("}}})");
  }

  // The requests of `op` recorded after `from`.
  static std::vector<Json> Requests(const std::string& op, size_t from) {
    std::vector<Json> out;
    std::vector<Json> records = server().Records();
    // The parameter is an index into all records, taken as their count before the step under test.
    // Records at that index and later are the new ones.
    for (size_t i = from; i < records.size(); ++i)
      if (records[i].Find("op")->AsString() == op) out.push_back(records[i]);
    return out;
  }
  static std::string SentData(const Json& record) {
    const Json* hex = record.Find("request")->Find("data")->Find("hex");
    // A request without hex data gives an empty string, the same as one with zero bytes. The
    // negative size case relies on this.
    return hex && hex->IsString() ? Unhex(hex->AsString()) : std::string();
  }

  // The job server calls the library's listener; the reply line.
  Json CallBack(const std::string& op, const Json& args) const {
    // The server process makes the call, so the request arrives at the listener over a real
    // connection. An unanswered command gives a null Json, on which Find("status") is not to be
    // dereferenced.
    Json call = Json::MakeObject();
    call.Set("call", op);
    call.Set("url", ownUrl_);
    call.Set("args", args);
    std::optional<Json> got = server().Command(call);
    return got ? *got : Json();
  }
  Json SendCommandBack(const std::string& endpoint, const std::string& command,
                       const std::string& data) const {
    Json args = Json::MakeObject();
    args.Set("cRemoteEndpoint", endpoint);
    args.Set("cCommand", command);
    // With empty data the argument is left out altogether, so the listener gets a command without
    // data and not one with zero bytes.
    if (!data.empty()) {
      Json bytes = Json::MakeObject();
      bytes.Set("hex", Hex(data));
      args.Set("data", bytes);
    }
    return CallBack("sendcommand", args);
  }
  static std::string ResultBytes(const Json& reply) {
    const Json* answer = reply.Find("answer");
    // A fault has no answer, and a result may have no hex. Both come back as an empty string, so
    // the status is checked separately.
    const Json* hex = answer ? answer->Find("result")->Find("hex") : nullptr;
    return hex && hex->IsString() ? Unhex(hex->AsString()) : std::string();
  }

  // Holds the address of the object until TearDown(), while its iConnectID is overwritten by the
  // login in SetUp().
  sConnectBlock block_;
  bool created_ = false;
  std::shared_ptr<clCOMSOAP> object_;
  sComInterface table_;
  // Points into table_ and is good as long as this object lives.
  const uint64_t* words_ = nullptr;
  int64_t id_ = 0;
  std::string ownUrl_;
};

// ---- host side ----

TEST_F(CommandTest, TheBlockGoesOutAsTheHostGaveItWithItsPathsConverted) {
  // "\xFC" is u-umlaut in the host's code page (CP1252), "\xC3\xBC" in UTF-8.
  const std::string path1 = "C:\\jobs\\m\xFCller.pdf";
  const std::string path2 = "/out/\xFC";
  const std::string whole = Block("IIII", 540, 1, 2, 3, 4, path1, path2);
  // Each converted path ends at its new NUL; the bytes after it stay.
  const std::string converted =
      Block("IIII", 540, 1, 2, 3, 4, "C:\\jobs\\m\xC3\xBCller.pdf", "/out/\xC3\xBC");
  std::string plain(540, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7);
  // Plain data of a whole block's length whose bytes at the path offsets a
  // conversion would change ("\xE9" is e-acute in CP1252).
  std::string plainWhole(600, 'd');
  plainWhole[24] = plainWhole[282] = '\xE9';
  const struct {
    const char* name;
    std::string block;
    uint32_t size;
    std::string sent;  // what the server must receive
  } cases[] = {
      {"whole", whole, 540, converted},
      {"host size past iSize", whole + std::string(60, 'z'), 600, converted},
      {"short size", whole, 100, whole.substr(0, 100)},
      {"iSize 100", Block("IIII", 100, 1, 2, 3, 4, path1, path2), 540,
       Block("IIII", 100, 1, 2, 3, 4, path1, path2).substr(0, 100)},
      {"negative iSize", Block("IIII", 0xFFFFFFF0u, 1, 2, 3, 4, path1, path2), 540, ""},
      {"no magic", plain, 300, plain.substr(0, 300)},
      {"no magic, whole length", plain, 540, plain},
      {"no magic, 600 bytes", plainWhole, 600, plainWhole},
      {"big-endian iSize", Block("MMMM", 540, 1, 2, 3, 4, "a", "b"), 540,
       Block("MMMM", 540, 1, 2, 3, 4, "a", "b")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string host = c.block;
    const size_t from = server().Records().size();
    EXPECT_EQ(Command(id_, "remote.custom.command", c.size, host.data()), 0);
    std::vector<Json> sent = Requests("sendcommand", from);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Hex(SentData(sent[0])), Hex(c.sent));
    EXPECT_EQ(sent[0].Find("request")->Find("cCommand")->AsString(), "remote.custom.command");
    EXPECT_EQ(sent[0].Find("request")->Find("cRemoteEndpoint")->AsString(),
              std::string(block_.cLocalEndpoint));
    // No reply: the block stays as prepared (the paths converted in place).
    const std::string prepared = c.sent + c.block.substr(c.sent.size());
    EXPECT_EQ(Hex(host), Hex(prepared));
  }
}

TEST_F(CommandTest, TheReplyRulesDecideTheResultAndWhatIsCopied) {
  // The same result 9 is sent with a fitting check word and, below, with 5. Only the first may
  // come back from the call as its result.
  const std::string checked = ReplyBlock(9, 9 ^ kCheck);
  const std::string badCheck = ReplyBlock(9, 5);
  // Cut right after the result word, which covers bytes 20 to 23. This is the shortest reply that
  // can still carry a result.
  const std::string words24 = ReplyBlock(3, 3 ^ kCheck).substr(0, 24);
  // 600 bytes for a host buffer of 540. Such a reply is dropped as a whole, neither cut to fit nor
  // used for its result.
  const std::string tooLong = ReplyBlock(4, 4 ^ kCheck) + std::string(60, 'x');
  Answer("r.checked", checked);
  Answer("r.badcheck", badCheck);
  Answer("r.words24", words24);
  Answer("r.toolong", tooLong);
  Answer("r.short", "abc");
  Rule(R"({"op":"sendcommand","match":{"cCommand":"r.empty"},"answer":{"result":{"hex":""}}})");
  Rule(R"({"op":"sendcommand","match":{"cCommand":"r.fault"},)"
       R"("fault":{"code":"receiver","string":"no"}})");

  const std::string request = Block("IIII", 540, 0, 0, 0, 0, "p1", "p2");
  // Two decisions are separate: a reply that fits is copied even if its check word is wrong, as in
  // r.badcheck, but its result counts only with the right check word. r.short copies 3 bytes and
  // has no result word at all, so the call gives 0.
  const struct {
    const char* command;
    int32_t result;       // -1: a gSOAP failure status (positive)
    std::string replied;  // the block afterwards
  } cases[] = {
      {"r.checked", 9, checked},
      {"r.badcheck", 0, badCheck},
      {"r.words24", 3, words24 + request.substr(24)},
      {"r.short", 0, "abc" + request.substr(3)},
      {"r.toolong", 0, request},
      {"r.empty", 0, request},
      {"r.fault", -1, request},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string host = request;
    const int32_t result = Command(id_, c.command, 540, host.data());
    // The -1 in the table is only a mark for a failed call. The exact status is left open, but it
    // must be positive and the block must be unchanged.
    if (c.result < 0) {
      EXPECT_GT(result, 0) << "a failed call keeps its status";
    } else {
      EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(Hex(host), Hex(c.replied));
  }
}

TEST_F(CommandTest, RemoteControlGoesThroughTheCommandOperation) {
  Rule(R"({"op":"command","answer":{"result":287454020}})");  // 0x11223344
  // The server's number is written over the first four bytes of the host's data, so in a block it
  // replaces the magic. A buffer of 2 bytes has no room for it and stays as it was, although the
  // call still goes out and succeeds.
  const struct {
    uint32_t size;
    size_t sent;
    bool resultWritten;
  } cases[] = {{540, 540, true}, {4, 4, true}, {2, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string request = Block("IIII", 540, 5, 6, 7, 8, "a", "b");
    std::string host = request;
    const size_t from = server().Records().size();
    EXPECT_EQ(Command(id_, "remote.control.server.restart", c.size, host.data()), 0);
    std::vector<Json> sent = Requests("command", from);
    ASSERT_EQ(sent.size(), 1u);
    // Commands of this name use an operation of their own, so no sendcommand may appear beside it.
    EXPECT_EQ(Requests("sendcommand", from).size(), 0u);
    EXPECT_EQ(Hex(SentData(sent[0])), Hex(request.substr(0, c.sent)));
    EXPECT_EQ(WordAt(host, 0), c.resultWritten ? 0x11223344u : WordAt(request, 0));
    // Bytes from the fifth on stay, also in the case of size 4, where a longer write would run
    // past the host's stated size.
    EXPECT_EQ(host.substr(4), request.substr(4));
  }
}

TEST_F(CommandTest, RemoteControlSendsPlainDataAsItsBytes) {
  Rule(R"({"op":"command","answer":{"result":287454020}})");  // 0x11223344
  std::string request(600, 'd');
  request[24] = request[282] = '\xE9';
  std::string host = request;
  const size_t from = server().Records().size();
  EXPECT_EQ(Command(id_, "remote.control.server.restart", 600, host.data()), 0);
  std::vector<Json> sent = Requests("command", from);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Hex(SentData(sent[0])), Hex(request));
  EXPECT_EQ(WordAt(host, 0), 0x11223344u);
  EXPECT_EQ(Hex(host.substr(4)), Hex(request.substr(4))) << "only the result is written back";
}

TEST_F(CommandTest, IdZeroAndUnknownIdsSendNothing) {
  std::string host = Block("IIII", 540, 0, 0, 0, 0, "", "");
  const size_t from = server().Records().size();
  // Id 0 gives 0 without a call, while an unknown id gives a connection error. Word 26 below
  // treats both as a connection error.
  EXPECT_EQ(Command(0, "remote.anything", 540, host.data()), 0);
  EXPECT_EQ(Command(987654, "remote.anything", 540, host.data()), COM_ERROR_CONNECTION);
  EXPECT_EQ(Command(987654, "local.set.jdffolder", 0, const_cast<char*>("/x")),
            COM_ERROR_CONNECTION);
  // The id is valid here, so the -1 comes from the missing command name.
  EXPECT_EQ(Command(id_, nullptr, 540, host.data()), -1);
  Ticket in, out;
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(0, "c", in.t, out.t), COM_ERROR_CONNECTION);
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(987654, "c", in.t, out.t), COM_ERROR_CONNECTION);
  // Compares the count of all records and not just of sendcommand, so a request of another kind
  // would show as well.
  EXPECT_EQ(server().Records().size(), from);
  EXPECT_EQ(Hex(host), Hex(Block("IIII", 540, 0, 0, 0, 0, "", "")));
}

TEST_F(CommandTest, IsAliveIsAnsweredLocallyAfterARecentCallAndOtherwiseSentFresh) {
  Answer("remote.system.isalive", ReplyBlock(2, 2 ^ kCheck));
  Answer("warm.up", ReplyBlock(1, 1 ^ kCheck));
  std::string warm = Block("IIII", 540, 0, 0, 0, 0, "", "");
  // Makes a successful call just before the probe. It is this recent contact that lets the library
  // answer the next isalive by itself.
  ASSERT_EQ(Command(id_, "warm.up", 540, warm.data()), 1);

  const size_t from = server().Records().size();
  std::string local = Block("IIII", 540, 0, 0, 0, 0, "", "");
  // The local answer returns 0 and puts its 1 into the result word at offset 20. A 2 there would
  // be the scripted answer and mean that the server was asked.
  EXPECT_EQ(Command(id_, "remote.system.isalive", 540, local.data()), 0);
  EXPECT_EQ(WordAt(local, 20), 1u);
  EXPECT_EQ(WordAt(local, 16), 1u ^ kCheck) << "the local answer carries its check word";
  EXPECT_EQ(server().Records().size(), from) << "answered without a call";

  // The 1 in the second parameter word, at offset 12, asks for a real call. Without it this
  // isalive would be answered locally like the one before.
  std::string sent = Block("IIII", 540, 0, 1, 0, 0, "", "");
  EXPECT_EQ(Command(id_, "remote.system.isalive", 540, sent.data()), 2);
  std::vector<Json> records = server().Records();
  ASSERT_EQ(records.size(), from + 1);
  EXPECT_EQ(records[from].Find("op")->AsString(), "sendcommand");
  // A connection of its own: the kept one of the warm-up call is not used.
  std::vector<Json> warmUp = Requests("sendcommand", 0);
  ASSERT_GE(warmUp.size(), 2u);
  // The last sendcommand is the isalive itself, so the warm-up is the one before it, at size() -
  // 2. Earlier tests may have left more records, hence the check for at least 2.
  EXPECT_NE(records[from].Find("connection")->AsInt(),
            warmUp[warmUp.size() - 2].Find("connection")->AsInt());
  EXPECT_EQ(WordAt(sent, 20), 2u);
}

TEST(CommandConnectTimeout, IsAliveConnectsWithTwoSecondsAndNoPool) {
  // A port that leaves a connect waiting, unlike a closed one that refuses at once. Only so can
  // the length of the timeout be measured.
  testsupport::StalledPort stalled;
  ASSERT_TRUE(stalled.ok());
  clSOAP engine;
  auto pool = std::make_shared<CSoapPoolWithCaching>();
  // The entry is built by hand and belongs to no list, so the engine is tested without a login, a
  // listener or the job server.
  sConnectEntry entry(stalled.url(), {}, pool);
  std::string block = Block("IIII", 540, 0, 1, 0, 0, "", "");
  const auto start = Clock::now();
  const uint32_t result = engine.SendCommand(&entry, "remote.system.isalive", 540, block.data());
  const auto took = Clock::now() - start;
  EXPECT_NE(result, 0u);
  // The lower limit shows that the call really waited and did not fail early. Together with the
  // upper one it leaves room around 2 s but excludes the 5 s.
  EXPECT_GE(took, std::chrono::milliseconds(1500));
  EXPECT_LT(took, std::chrono::milliseconds(4000)) << "2 s, not the 5 s of other calls";
  EXPECT_EQ(pool->created(), 0u) << "no pooled context was made";
}

TEST_F(CommandTest, LocalConnectMakesAConnectionToTheOwnListener) {
  clConnectList* list = clConnectList::getInstance();
  // The same 8 bytes serve both ways: the object's handle goes in, and the new connection id comes
  // back in the low 32 bits.
  uint64_t data = block_.pComObject;
  ASSERT_EQ(Command(0, "local.connect", 8, &data), 0);
  const int32_t first = static_cast<int32_t>(data & 0xFFFFFFFFu);
  std::shared_ptr<sConnectEntry> entry = list->findConnectID(first);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->cRemoteEndpoint, ownUrl_);

  // The first call has overwritten the handle with an id, so it is put in again.
  data = block_.pComObject;
  // The command is recognised with text before it as well, and it works the same as the plain
  // name.
  ASSERT_EQ(Command(0, "x.local.connect", 8, &data), 0);
  const int32_t second = static_cast<int32_t>(data & 0xFFFFFFFFu);
  EXPECT_NE(second, first);
  EXPECT_NE(list->findConnectID(second), nullptr);
  EXPECT_EQ(list->findConnectID(first), nullptr) << "the second invalidates the first";

  // Data that names no object of this library: refused, nothing made.
  const int32_t highest = list->highestConnectID();
  // The address of a local variable is a readable pointer but no object of the library. It must be
  // refused by comparison with the known objects, not by following it.
  int notAnObject = 0;
  uint64_t stranger = reinterpret_cast<uintptr_t>(&notAnObject);
  EXPECT_EQ(Command(0, "local.connect", 8, &stranger), COM_ERROR_CONNECTION);
  EXPECT_EQ(stranger, reinterpret_cast<uintptr_t>(&notAnObject));
  EXPECT_EQ(Command(0, "local.connect", 8, nullptr), -1);
  // Ids rise with each connection made, so an unchanged highest id proves that the refused calls
  // did not make one even for a moment.
  EXPECT_EQ(list->highestConnectID(), highest);
  // TearDown() logs out only id_, so the connection made here is ended by the test.
  Word<COM_LOGOUT_FN>(4)(second);
}

TEST_F(CommandTest, FolderSettingsChangeWhatTheVariablesExpandTo) {
  std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(id_);
  ASSERT_NE(entry, nullptr);
  clFOLDER_VARIABLES* variables = object_->FolderVariables();
  const struct {
    const char* command;
    const char* variable;
    sConnectEntry::eFolder which;
  } cases[] = {
      {"local.set.previewfolder", "$(PreviewFolder)", sConnectEntry::eFolder::kPreview},
      {"local.set.thumbnailfolder", "$(ThumbnailFolder)", sConnectEntry::eFolder::kThumbnail},
      {"local.set.jdffolder", "$(JDFFolder)", sConnectEntry::eFolder::kJDF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Each command gets a folder of its own, such as "/srv/local.set.jdffolder", so a setting that
    // lands in the wrong variable shows.
    const std::string folder = std::string("/srv/") + c.command;
    // The size is 0 because these commands read the data as text up to its NUL.
    ASSERT_EQ(Command(id_, c.command, 0, const_cast<char*>(folder.c_str())), 0);
    // The setting has two places, the object's variable and the connection's folder, and both must
    // follow the command.
    EXPECT_EQ(variables->ExpandPath((std::string(c.variable) + "/f.pdf").c_str(), false),
              folder + "/f.pdf");
    EXPECT_EQ(entry->folder(c.which), folder);
    // A text that does not fit the folder field is refused, not cut.
    const std::string tooLong(300, 'x');
    // 300 characters exceed the field. The folder set just before must survive, which the next
    // line checks.
    EXPECT_EQ(Command(id_, c.command, 0, const_cast<char*>(tooLong.c_str())), -1);
    EXPECT_EQ(entry->folder(c.which), folder);
    EXPECT_EQ(Command(id_, c.command, 0, nullptr), -1);
  }
  // An unknown local command is no error, even with null data, unlike a known one with null, which
  // gives -1.
  EXPECT_EQ(Command(id_, "local.nothing.known", 0, nullptr), 0);
}

TEST_F(CommandTest, SetCallbackTakesTheFirstCallbackAndWritesTheNotificationId) {
  std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(id_);
  ASSERT_NE(entry, nullptr);
  Seen seen;
  // Offers both callbacks at once to show which one is taken: the first is stored and the second
  // is dropped.
  Ticket both;
  ASSERT_TRUE(both.SetPointer("pGUINotification", reinterpret_cast<void*>(&OnValue)));
  ASSERT_TRUE(both.SetPointer("pGUI2Notification", reinterpret_cast<void*>(&OnRecords)));
  ASSERT_TRUE(both.SetPointer("pUser", &seen));
  ASSERT_EQ(Command(id_, "local.set.callback", 0, both.t), 0);
  sConnectEntry::sHostCallbacks host = entry->hostCallbacks();
  EXPECT_EQ(host.pGUINotification, &OnValue);
  EXPECT_EQ(host.pGUI2Notification, nullptr);
  EXPECT_EQ(host.pUser, &seen);
  // The library writes its answer into the ticket it was given, so the host reads the id from
  // there and not from the return value.
  EXPECT_EQ(both.Int("iGUINotificationID"), entry->iGUINotificationID.load());

  Ticket second;
  ASSERT_TRUE(second.SetPointer("pGUI2Notification", reinterpret_cast<void*>(&OnRecords)));
  ASSERT_EQ(Command(id_, "local.set.callback", 0, second.t), 0);
  host = entry->hostCallbacks();
  EXPECT_EQ(host.pGUI2Notification, &OnRecords);
  // The three fields are replaced together. A pUser left from the call before would hand the old
  // user pointer to the new callback.
  EXPECT_EQ(host.pUser, nullptr) << "no pUser in the ticket";

  Ticket none;
  ASSERT_TRUE(none.SetPointer("pUser", &seen));
  // A ticket without a callback is refused before anything is stored, so neither the connection
  // nor the ticket changes.
  EXPECT_EQ(Command(id_, "local.set.callback", 0, none.t), -1);
  EXPECT_EQ(none.Int("iGUINotificationID"), std::nullopt);
  EXPECT_EQ(entry->hostCallbacks().pUser, nullptr) << "nothing changed";
}

TEST_F(CommandTest, SendCommand2RoundTripsATicketAndGetInfoFillsOne) {
  Ticket in;
  ASSERT_TRUE(in.SetInt("Job/Copies", 3));
  ASSERT_TRUE(in.SetText("Job/Name", "brochure"));
  // Only needed because the call refuses a null output ticket. The first call serves to catch the
  // stream that the library makes of the ticket.
  Ticket ignored;
  const size_t from = server().Records().size();
  ASSERT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, "remote.echo.ticket", in.t, ignored.t), 0);
  std::vector<Json> sent = Requests("sendcommand2", from);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Find("request")->Find("cCommand")->AsString(), "remote.echo.ticket");
  const std::string stream = SentData(sent[0]);
  // An empty stream would make the echo below meaningless, so the test stops here.
  ASSERT_FALSE(stream.empty());

  // The server answers the stream it was sent: the values come back.
  Rule(R"({"op":"sendcommand2","answer":{"result":{"hex":")" + Hex(stream) + R"("}}})");
  Ticket out;
  ASSERT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, "remote.echo.ticket", in.t, out.t), 0);
  EXPECT_EQ(out.Int("Job/Copies"), 3);
  EXPECT_EQ(out.Text("Job/Name"), "brochure");
  // The id is valid in these three calls, so the -1 is about the one null argument in each.
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, "c", in.t, nullptr), -1);
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, "c", nullptr, out.t), -1);
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, nullptr, in.t, out.t), -1);

  // An answer that is no stream is a failure, and the ticket stays.
  Rule(R"({"op":"sendcommand2","answer":{"result":{"hex":"ffffffff"}}})");
  // A fresh ticket, so that a value in it could come only from the unreadable answer.
  Ticket unread;
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, "c", in.t, unread.t), -1);
  EXPECT_EQ(unread.Int("Job/Copies"), std::nullopt);

  auto getInfo = Word<COM_GET_INFO_FN>(25);
  Rule(R"({"op":"getinfo","answer":{"result":{"hex":")" + Hex(stream) + R"("}}})");
  Ticket info;
  // Needs no connection id: host and port are given directly, so it can be asked before any login.
  ASSERT_EQ(getInfo("127.0.0.1", static_cast<uint32_t>(server().port()), 0, info.t), 0);
  EXPECT_EQ(info.Int("Job/Copies"), 3);
  EXPECT_EQ(info.Text("Job/Name"), "brochure");
  // A null ticket gives the same result as a server that is not there, so the two cannot be told
  // apart by the code.
  EXPECT_EQ(getInfo("127.0.0.1", static_cast<uint32_t>(server().port()), 0, nullptr),
            COM_ERROR_NOT_ALIVE);
  testsupport::ClosedPort closed;
  ASSERT_TRUE(closed.ok());
  Ticket none;
  EXPECT_EQ(getInfo("127.0.0.1", closed.port(), 0, none.t), COM_ERROR_NOT_ALIVE);
  EXPECT_EQ(getInfo(nullptr, closed.port(), 0, none.t), COM_ERROR_NOT_ALIVE);

  // A connection whose server is not there: the call's failure status.
  std::shared_ptr<sConnectEntry> gone = object_->SetRemoteAddress("127.0.0.1", closed.port());
  ASSERT_NE(gone, nullptr);
  // A positive value is the status of the failed call itself, in contrast to the -1 for bad
  // arguments and for an unreadable answer.
  EXPECT_GT(Word<COM_SEND_COMMAND2_FN>(26)(gone->iConnectID, "c", in.t, out.t), 0);
  // This connection was made without a login, so the test takes it out of use itself.
  clConnectList::getInstance()->setInvalid(gone.get(), "test");
}

TEST_F(CommandTest, SendCommand2SendsNothingForATicketWithAKeyNoReaderTakes) {
  // A stream with a key of more than 65535 bytes is refused by every reader;
  // the ticket without that key is not the host's ticket either.
  const std::string tooLong(65536, 'k');
  Rule(R"({"op":"sendcommand2","answer":{"result":{"hex":""}}})");
  Ticket in;
  ASSERT_TRUE(in.SetInt("Job/Copies", 3));
  ASSERT_TRUE(in.SetInt(tooLong.c_str(), 1));
  Ticket out;
  const size_t from = server().Records().size();
  const size_t mark = tracecap::Mark();
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, "remote.echo.ticket", in.t, out.t), -1);
  EXPECT_TRUE(Requests("sendcommand2", from).empty());
  EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 0,
                            "clSOAP::SendCommand2(remote.echo.ticket) input cannot be encoded"),
            1u);

  // The longest key that is taken goes out.
  Ticket longest;
  ASSERT_TRUE(longest.SetInt(std::string(65535, 'k').c_str(), 1));
  EXPECT_EQ(Word<COM_SEND_COMMAND2_FN>(26)(id_, "remote.echo.ticket", longest.t, out.t), 0);
  std::vector<Json> sent = Requests("sendcommand2", from);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_GT(SentData(sent[0]).size(), 65535u);
}

// ---- server side ----

TEST_F(CommandTest, IsAliveIsAnsweredForEveryCallerWithItsTrace) {
  // An unregistered connection: one that a peer's register made.
  testsupport::ClosedPort peerPort;
  ASSERT_TRUE(peerPort.ok());
  Json reg = Json::MakeObject();
  // Nothing listens on this port, but it gives the new entry an endpoint that no other entry has.
  reg.Set("iPort", static_cast<int>(peerPort.port()));
  reg.Set("iFlag", 1);
  ASSERT_EQ(CallBack("register", reg).Find("status")->AsInt(), 0);
  const std::string unregistered = "http://127.0.0.1:" + std::to_string(peerPort.port());
  // The entry must exist, or the second case below would test the same as the third, where there
  // is none.
  ASSERT_NE(clConnectList::getInstance()->findEndpoint(unregistered.c_str()), nullptr);

  // Three kinds of caller: the server that the login connected, an entry that is not registered,
  // and an address without any entry. All get a full block with status 0, and only the result word
  // and the trace tell them apart. The result is 2 for the first and COM_ERROR_CONNECTION for the
  // others.
  const struct {
    std::string endpoint;
    uint32_t result;
    uint32_t level;
    std::string trace;
  } cases[] = {
      {server().url(), 2, 4000,
       "nsquenlar__sendcommand(CMD_IS_ALIVE) Connection from Server to Client " + server().url() +
           " OK"},
      {unregistered, static_cast<uint32_t>(COM_ERROR_CONNECTION), 0,
       "nsquenlar__sendcommand(CMD_IS_ALIVE) Connection is not valid for Client " + unregistered},
      {"http://127.0.0.1:1", static_cast<uint32_t>(COM_ERROR_CONNECTION), 0,
       "nsquenlar__sendcommand(CMD_IS_ALIVE) Connection from Server to Client "
       "http://127.0.0.1:1 doesnt exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    const size_t mark = tracecap::Mark();
    const Json reply = SendCommandBack(c.endpoint, "remote.system.isalive", "");
    ASSERT_EQ(reply.Find("status")->AsInt(), 0);
    const std::string block = ResultBytes(reply);
    ASSERT_EQ(block.size(), 540u);
    EXPECT_EQ(block.substr(0, 4), "IIII");
    EXPECT_EQ(WordAt(block, 4), 540u);
    EXPECT_EQ(WordAt(block, 20), c.result);
    // The library as answering side has to form the check word by the same rule that it applies to
    // replies.
    EXPECT_EQ(WordAt(block, 16), c.result ^ kCheck);
    // Exactly once and at the given level: 4000 for the good case and 0 for the two refusals.
    EXPECT_EQ(tracecap::Count(tracecap::Since(mark), c.level, c.trace), 1u);
  }
}

TEST_F(CommandTest, FileRequestsAnswerTheFileOrMinusOne) {
  testsupport::TempFolder folder("cmd");
  const std::string file = folder.File("ten.bin");
  const std::string bytes("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10);
  testsupport::WriteFile(file, bytes);
  const std::string missing = folder.File("none.bin");
  // Only regular files are read: a FIFO (whose open would wait for a writer)
  // and a folder answer as files that cannot be opened, at once.
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string url = server().url();
  const struct {
    const char* name;
    const char* command;
    std::string block;
    size_t replySize;
    uint32_t result;
  } cases[] = {
      {"file", "remote.get.file", Block("IIII", 540, 0, 0, 0, 0, "", file), 550, 10},
      {"missing file", "remote.get.file", Block("IIII", 540, 0, 0, 0, 0, "", missing), 540,
       0xFFFFFFFFu},
      {"size", "remote.get.file.size", Block("IIII", 540, 0, 0, 0, 0, "", file), 540, 10},
      {"missing size", "remote.get.file.size", Block("IIII", 540, 0, 0, 0, 0, "", missing), 540,
       0xFFFFFFFFu},
      {"fifo", "remote.get.file", Block("IIII", 540, 0, 0, 0, 0, "", fifo), 540, 0xFFFFFFFFu},
      {"fifo size", "remote.get.file.size", Block("IIII", 540, 0, 0, 0, 0, "", fifo), 540,
       0xFFFFFFFFu},
      {"folder", "remote.get.file", Block("IIII", 540, 0, 0, 0, 0, "", folder.path()), 540,
       0xFFFFFFFFu},
      {"folder size", "remote.get.file.size", Block("IIII", 540, 0, 0, 0, 0, "", folder.path()),
       540, 0xFFFFFFFFu},
      {"big-endian block", "remote.get.file", Block("MMMM", 540, 1, 2, 3, 4, "", file), 550, 10},
      {"100-byte block", "remote.get.file", Block("IIII", 540, 0, 0, 0, 0, "", file).substr(0, 100),
       0, 0},
      {"container command", "remote.get.previewfile", Block("IIII", 540, 1, 2, 0, 0, "", file), 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t mark = tracecap::Mark();
    const Json reply = SendCommandBack(url, c.command, c.block);
    ASSERT_EQ(reply.Find("status")->AsInt(), 0);
    const std::string got = ResultBytes(reply);
    EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 4000,
                              std::string("nsquenlar__sendcommand(") + c.command + ")"),
              1u);
    ASSERT_EQ(got.size(), c.replySize);
    if (c.replySize == 0) continue;
    EXPECT_EQ(got.substr(0, 4), "IIII");
    EXPECT_EQ(WordAt(got, 4), c.replySize);
    EXPECT_EQ(WordAt(got, 20), c.result);
    EXPECT_EQ(WordAt(got, 16), c.result ^ kCheck);
    EXPECT_EQ(got.substr(540), c.replySize > 540 ? bytes : "");
  }
}

TEST_F(CommandTest, ShutdownFromTheRegisteredServerStopsTheListenerOnly) {
  // A stranger's shutdown: a fault, and the listener goes on.
  const size_t mark = tracecap::Mark();
  // Nothing is connected under this address. Unlike isalive, the shutdown is then answered with a
  // fault and not with an error code in a block.
  const Json refused = SendCommandBack("http://127.0.0.1:1", "remote.shutdown", "");
  EXPECT_NE(refused.Find("status")->AsInt(), 0);
  ASSERT_TRUE(refused.Find("fault"));
  EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 0,
                            "nsquenlar__sendcommand() no connection http://127.0.0.1:1"),
            1u);
  // A real call proves that the listener still answers, and the flag in the next line that it does
  // not count as stopped.
  EXPECT_EQ(CallBack("isalive", Json::MakeObject()).Find("status")->AsInt(), 0);
  EXPECT_EQ(object_->Soap()->bListenerRunning.load(), 1u);

  const auto start = Clock::now();
  const Json stopped = SendCommandBack(server().url(), "remote.shutdown", "");
  // The caller gets its reply although the command ends the listener, so the stop follows the
  // answer or runs beside it.
  EXPECT_EQ(stopped.Find("status")->AsInt(), 0);
  // Polls every 20 ms, since the flag may fall only after the reply. The 6 seconds bound the wait,
  // so a listener that never stops ends in a failed check and not in a hang.
  while (object_->Soap()->bListenerRunning.load() && Clock::now() - start < std::chrono::seconds(6))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(object_->Soap()->bListenerRunning.load(), 0u);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(CallBack("isalive", Json::MakeObject()).Find("status")->AsInt(), 0)
      << "nobody listens any more";

  // Outgoing calls still work.
  Answer("after.shutdown", ReplyBlock(6, 6 ^ kCheck));
  std::string host = Block("IIII", 540, 0, 0, 0, 0, "", "");
  // The result 6 comes from the server over the connection of SetUp(), which the shutdown has left
  // in place.
  EXPECT_EQ(Command(id_, "after.shutdown", 540, host.data()), 6);
}

TEST_F(CommandTest, RestartRaisesEventTenWithFourBytesOfData) {
  Seen seen;
  // Both kinds of callback are set, since one restart has to reach each of them.
  ASSERT_EQ(Word<COM_SET_GUI_NOTIFICATION_FN>(8)(id_, &seen, &OnValue), 0);
  uint32_t ignored = 0;
  ASSERT_EQ(Word<COM_SET_GUI2_NOTIFICATION_FN>(18)(id_, &seen, &OnRecords, &ignored), 0);
  std::string id(4, '\0');
  // The data of the command is the connection id as four little-endian bytes, which the event then
  // reports as its connectId.
  StoreLittle32(id.data(), static_cast<uint32_t>(id_));
  // Four bytes are the least that can hold an id. More are accepted and the rest is ignored, while
  // 3 bytes or another command raise nothing.
  const struct {
    const char* command;
    std::string data;
    size_t events;
  } cases[] = {
      {"remote.control.server.restart", id, 1},
      {"remote.control.server.restart", id + "more", 1},
      {"remote.control.server.restart", id.substr(0, 3), 0},
      {"remote.control.other", id, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.size());
    {
      // The lock has a scope of its own so that it is free again before CallBack(). The callbacks
      // take the same mutex, and holding it across the call would block the listener.
      std::lock_guard<std::mutex> hold(seen.lock);
      seen.events.clear();
      seen.records.clear();
    }
    Json args = Json::MakeObject();
    args.Set("cCommand", c.command);
    Json data = Json::MakeObject();
    data.Set("hex", Hex(c.data));
    args.Set("data", data);
    const Json reply = CallBack("command", args);
    ASSERT_EQ(reply.Find("status")->AsInt(), 0);
    // The answer is the same in all four cases, so the server cannot tell from it whether an event
    // was raised.
    EXPECT_EQ(reply.Find("answer")->Find("result")->AsInt(), 0x7F000001);
    std::lock_guard<std::mutex> hold(seen.lock);
    // Read directly after the reply, without waiting, so the events have to be raised before the
    // listener answers.
    ASSERT_EQ(seen.events.size(), c.events);
    ASSERT_EQ(seen.records.size(), c.events);
    if (c.events == 0) continue;
    const Event& e = seen.events[0];
    EXPECT_EQ(e.event, GUINOTIFICATION_SERVER_RESTART);
    EXPECT_EQ(e.kind, 2);
    EXPECT_EQ(e.connectId, id_);
    EXPECT_EQ(e.ticketId, -1);
    EXPECT_EQ(e.ticketType, 0);
    EXPECT_EQ(e.valueType, TICKET_VT_STRING);
    EXPECT_EQ(e.text, "server.restart");
    const RecordEvent& r = seen.records[0];
    EXPECT_EQ(r.event, GUINOTIFICATION_SERVER_RESTART);
    EXPECT_EQ(r.connectId, id_);
    EXPECT_EQ(r.ticketId, -1);
    // The list of records must hold this one key and nothing else, since the whole vectors are
    // compared.
    EXPECT_EQ(r.keys, std::vector<std::string>{"Command"});
    EXPECT_EQ(r.values, std::vector<std::string>{"server.restart"});
  }
}

}  // namespace
