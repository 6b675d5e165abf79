// A host's whole session, as a client application has it: the built library
// loaded with dlopen, every call made through the entry table's words at
// their byte offsets, against the test job server. Create, login, a pushed
// user ticket read as a record and a record written back, a file put and got
// back, a job with its progress, a second job held by the server and
// cancelled, a command and its reply, logout, destroy. The same sequence as
// examples/host_demo.c runs in scripts/demo.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/loaded_table.h"
#include "tests/support/temp_folder.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/com_records.h"

namespace {

using js::Json;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

// Plays a complete host session against the test job server, from create to destroy, through the
// words of the entry table. Requests flow from the library to the server, which records them; in
// the other direction the test tells the server to call the library's listener, as it does to push
// a user ticket. Host collects what the library reports through its two callbacks, and the test
// waits on it wherever a call finishes in the background. The steps build on each other: the
// record calls need the pushed ticket, the get needs the file put before, and the id serves until
// logout.
constexpr const char* kPassword = "session-secret";
constexpr int32_t kUserType = COM_RECORD_USER;
constexpr int32_t kUserTicket = 7;
constexpr uint32_t kFirstJob = 101;
constexpr uint32_t kSecondJob = 102;
// The ticket type that job events carry; JobSequence uses it to leave out events of other tickets
// with the same id.
constexpr int32_t kJobEventType = 3;
// Goes into iUserID before ComCreate and decides which ticket types the login connects. The login
// then replaces it with the user's id.
constexpr uint32_t kProductCode = 370743323;

// Two digits per byte, high half first. The loop variable is unsigned because a signed char of
// 0x80 or more would give a negative index into the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The reverse of Hex: "c0de" gives two bytes. A last odd digit is dropped, and a pair that does
// not start with a hex digit makes std::stoi throw.
std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Produces the same varied bytes on each run, from a fixed start value and unsigned arithmetic
// that wraps at 32 bits. The top byte of each state is used; the first state is 3554416254, which
// gives 0xD3.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Leaves at least one zero byte at the end of the field, cutting longer text to size - 1 bytes;
// size must not be 0.
void SetText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// One host callback, from either form.
struct Event {
  bool record = false;
  // The record form is not given a kind that is kept, so kind stays 0 there.
  int32_t event = 0, kind = 0, ticketId = 0, ticketType = 0;
  std::string text;                           // value form: the text
  std::map<std::string, std::string> values;  // record form: the records, ints as decimal
};

// The host's callbacks: every call is kept in order; tests wait on them.
class Host {
 public:
  // Static so that it can be passed as a plain function pointer; the Host arrives as the user
  // pointer given when the callback was set.
  static void Value(void* user, int32_t event, int32_t kind, int32_t, int32_t ticketId,
                    int32_t ticketType, int32_t, const char* text) {
    Event e;
    e.event = event;
    e.kind = kind;
    e.ticketId = ticketId;
    e.ticketType = ticketType;
    // Building a std::string from a null pointer is undefined, so a missing text is stored as a
    // visible marker.
    e.text = text ? text : "(null)";
    static_cast<Host*>(user)->Add(std::move(e));
  }
  static void Record(void* user, int32_t event, int32_t, int32_t ticketId, int32_t ticketType,
                     const TICKET_MULTIPAR* r) {
    Event e;
    e.record = true;
    e.event = event;
    e.ticketId = ticketId;
    e.ticketType = ticketType;
    // The array ends at the first entry with a null key, and r itself may be null. Values are
    // copied into the Event, so it does not depend on the caller's memory later; entries that are
    // neither int nor string are left out.
    for (int i = 0; r && r[i].key; ++i) {
      if (r[i].type == TICKET_VT_INT)
        e.values[r[i].key] = std::to_string(*static_cast<const int32_t*>(r[i].value));
      else if (r[i].type == TICKET_VT_STRING)
        e.values[r[i].key] = static_cast<const char*>(r[i].value);
    }
    static_cast<Host*>(user)->Add(std::move(e));
  }

  // Waits until `match` holds for one event; false on time-out.
  bool WaitFor(const std::function<bool(const Event&)>& match,
               std::chrono::seconds timeout = std::chrono::seconds(20)) {
    // Looks through all events kept so far, so one that came in before the wait began is found at
    // once. The match function runs with lock_ held and must not call Events or Last, which would
    // lock the same mutex again.
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const Event& e : events_)
        if (match(e)) return true;
      return false;
    });
  }
  // Events are never removed, so a second wait for the same event and ticket would be met by the
  // old one. The session waits for each such pair once.
  bool WaitForRecord(int32_t event, int32_t ticketId) {
    return WaitFor(
        [&](const Event& e) { return e.record && e.event == event && e.ticketId == ticketId; });
  }
  // Returns a copy, so callers can go through it without the lock while more events come in.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(lock_);
    return events_;
  }
  // The record-form events of one job as "16", "17:0", ..., "11".
  std::vector<std::string> JobSequence(int32_t job) {
    std::vector<std::string> out;
    for (const Event& e : Events()) {
      if (!e.record || e.ticketId != job || e.ticketType != kJobEventType) continue;
      std::string s = std::to_string(e.event);
      // Only progress events get their percentage added. The at() call throws if such an event
      // came without one, which fails the test.
      if (e.event == GUINOTIFICATION_SENDJOB_PROGRESS) s += ":" + e.values.at("Percentage");
      out.push_back(s);
    }
    return out;
  }
  // The last record-form event `event` of ticket `ticketId`.
  Event Last(int32_t event, int32_t ticketId) {
    Event last;
    for (const Event& e : Events())
      if (e.record && e.event == event && e.ticketId == ticketId) last = e;
    return last;
  }

 private:
  // Both callbacks end here, possibly on a different thread from the waiting test, hence the lock
  // and the wake-up.
  void Add(Event e) {
    std::lock_guard<std::mutex> lock(lock_);
    events_.push_back(std::move(e));
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class HostSessionTest : public testsupport::JobServerTest<HostSessionTest> {
 public:
  static std::vector<std::string> Script() {
    return js::LoginRules(
        {.userName = "admin", .password = kPassword},
        {
            R"({"op":"setmultipar-bs","answer":{"result":1}})",
            R"({"op":"sendcommand","match":{"cCommand":"remote.demo.status"},"answer":{"result":)"
            R"({"command_reply":{"iParam0":1,"iParam1":3,"iParam3":12,)"
            R"("cPath1":"printing page 3 of 12"}}}})",
        });
  }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(table_.Load(TICKETLINK_LIBRARY));
  }
  void TearDown() override {
    // A test that failed while the server held a job request would leave it waiting; it is let go
    // before the connection is closed.
    Command(R"({"release":"sendjob"})");
    if (logged_in_) Word<COM_LOGOUT_FN>(4)(id_);
    if (created_) Word<COM_DESTROY_FN>(5)(&block_);
  }

  template <typename Fn>
  Fn Word(int index) const {
    return table_.Word<Fn>(index);
  }

  // The line must be valid JSON, since the parse result is used unchecked. No reply within 30
  // seconds gives an empty Json.
  static Json Command(const std::string& line) {
    std::optional<Json> reply = server().Command(*Json::Parse(line), std::chrono::seconds(30));
    return reply ? *reply : Json();
  }
  // The job server calls `op` on the library's listener.
  Json CallBack(const std::string& op, Json args) {
    Json command = Json::MakeObject();
    command.Set("call", op);
    // The address that ComCreate wrote into the block, so this works only between create and
    // destroy.
    command.Set("url", std::string(block_.cLocalEndpoint));
    command.Set("args", std::move(args));
    std::optional<Json> reply = server().Command(command, std::chrono::seconds(30));
    return reply ? *reply : Json();
  }
  Json TicketArgs(int32_t type, int32_t id) {
    Json args = Json::MakeObject();
    args.Set("cRemoteEndpoint", server().url());
    args.Set("iTicketType", type);
    args.Set("iTicketId", id);
    return args;
  }
  // The requests of `op` that the server recorded since `from`.
  static std::vector<Json> Requests(const std::string& op, size_t from) {
    // The position lets a step look at its own requests: it notes the record count first and
    // passes it here afterwards. The order of arrival is kept.
    std::vector<Json> out;
    std::vector<Json> records = server().Records();
    for (size_t i = from; i < records.size(); ++i)
      if (records[i].Find("op")->AsString() == op) out.push_back(*records[i].Find("request"));
    return out;
  }
  // Answers -1 when the reply has no count, so that case is not mistaken for 0 held requests.
  static int Held() {
    Json reply = Command(R"({"held":"sendjob"})");
    return reply.Find("held") ? static_cast<int>(reply.Find("held")->AsInt()) : -1;
  }

  testsupport::LoadedTable table_;
  sConnectBlock block_{};
  bool created_ = false;
  bool logged_in_ = false;
  int64_t id_ = 0;
  // Its address is handed to the library as the callbacks' user pointer, so the connection has to
  // be logged out before the fixture is gone.
  Host host_;
  TempFolder folder_{"tl-session"};
};

// Runs as one test because each step uses what earlier ones left: the block, the id, the pushed
// ticket and the file on the server. ASSERT guards what later steps rely on, EXPECT the rest.
TEST_F(HostSessionTest, AWholeSessionThroughTheEntryTable) {
  // Create: a listener of the object's own.
  SetText(block_.cUserName, sizeof block_.cUserName, "admin");
  SetText(block_.cUserPassword, sizeof block_.cUserPassword, kPassword);
  SetText(block_.cServerHost, sizeof block_.cServerHost, "127.0.0.1");
  block_.iServerPort = static_cast<uint32_t>(server().port());
  block_.iBlockVersion = CONNECT_BLOCK_PARTIAL_TABLE_VERSION;
  block_.iMajorVersion = 1;
  // A product whose tickets include users: the login connects those types.
  block_.iUserID = kProductCode;
  ASSERT_EQ(Word<COM_CREATE_FN>(1)(&block_), 0);
  created_ = true;
  EXPECT_NE(block_.pComObject, 0u);
  // Finding the prefix at position 0 means that the endpoint starts with it; the port after it is
  // not fixed.
  EXPECT_EQ(std::string(block_.cLocalEndpoint).rfind("http://127.0.0.1:", 0), 0u)
      << block_.cLocalEndpoint;

  // Login, and both callbacks.
  const size_t loginFrom = server().Records().size();
  ASSERT_EQ(Word<COM_LOGIN_FN>(3)(&block_), 0);
  logged_in_ = true;
  id_ = static_cast<int64_t>(block_.iConnectID);
  ASSERT_GT(id_, 0);
  EXPECT_EQ(block_.iUserID, 42u);
  EXPECT_EQ(block_.iAccessLevel, 3u);
  const std::vector<Json> logins = Requests("login", loginFrom);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].Find("Login")->Find("cUserName")->AsString(), "admin");
  // The server's record masks the password. That the right one was sent is covered by the match in
  // Script.
  EXPECT_EQ(logins[0].Find("Login")->Find("cUserPassword")->AsString(), "***");
  // The one-way connect names the product's ticket types.
  const std::vector<Json> connects = Requests("clientconnect2a", loginFrom);
  ASSERT_EQ(connects.size(), 1u);
  const Json* types = connects[0].Find("siaDefaultEnable");
  ASSERT_NE(types, nullptr) << connects[0].Dump();
  EXPECT_EQ(types->Dump(), "[1,0,3,2,17,7,13,19,10,41]");
  ASSERT_EQ(Word<COM_SET_GUI_NOTIFICATION_FN>(8)(id_, &host_, Host::Value), 0);
  // The connection's subscription in its container is written back.
  uint32_t notificationId = 12345;
  ASSERT_EQ(Word<COM_SET_GUI2_NOTIFICATION_FN>(18)(id_, &host_, Host::Record, &notificationId), 0);
  EXPECT_NE(notificationId, 12345u);
  MTICKET_INTERFACE* tickets = Word<COM_GET_TICKET_INTERFACE_FN>(16)(id_);
  ASSERT_NE(tickets, nullptr);

  // The server pushes a user ticket; the host reads it as a user record.
  Json created = CallBack("m-op-create-clear", TicketArgs(kUserType, kUserTicket));
  ASSERT_EQ(created.Find("status")->AsInt(), 0) << created.Dump();
  EXPECT_EQ(created.Find("answer")->Find("result")->AsInt(), 1);
  STICKET_BINSTREAM_WRITER writer;
  const int32_t userId = 1001, group = 4, level = 2;
  ASSERT_TRUE(writer.Put("User/ID", TICKET_VT_INT, &userId, TICKET_INDEX_SINGLE));
  ASSERT_TRUE(writer.Put("User/Group", TICKET_VT_INT, &group, TICKET_INDEX_SINGLE));
  ASSERT_TRUE(writer.Put("User/AccessLevel", TICKET_VT_INT, &level, TICKET_INDEX_SINGLE));
  ASSERT_TRUE(writer.Put("User/Name", TICKET_VT_STRING, "anna", TICKET_INDEX_SINGLE));
  ASSERT_TRUE(writer.Put("User/Description", TICKET_VT_STRING, "prepress", TICKET_INDEX_SINGLE));
  Json push = TicketArgs(kUserType, kUserTicket);
  Json data = Json::MakeObject();
  data.Set("hex", Hex(writer.buffer()));
  data.Set("type", "application/octet-stream");
  // The length of 4 is given because the bytes include zeros; without it the string would end at
  // the first one and be empty.
  data.Set("options", Hex(std::string("\x00\x04\x00\x0c", 4) + "Set_MultiPar"));
  push.Set("data", data);
  Json pushed = CallBack("setmultipar-bs", push);
  ASSERT_EQ(pushed.Find("status")->AsInt(), 0) << pushed.Dump();
  EXPECT_EQ(pushed.Find("answer")->Find("result")->AsInt(), 1);
  // User/Name is a notification key of users: the host is told of it.
  ASSERT_TRUE(host_.WaitFor([](const Event& e) {
    return !e.record && e.event == GUINOTIFICATION_SETPARAMETER && e.kind == 2 &&
           e.ticketType == kUserType && e.ticketId == kUserTicket && e.text == "User/Name";
  }));
  uint32_t size = 4;
  uint32_t count = 0;
  ASSERT_EQ(Word<COM_GET_RECORD_FN>(6)(id_, kUserType, COM_RECORD_OP_COUNT, 0, &size, &count), 0);
  EXPECT_EQ(count, 1u);
  // Has room for four ids. The size goes in as 16 bytes and comes back as 4, meaning that one id
  // was written.
  uint32_t ids[4] = {};
  size = sizeof ids;
  ASSERT_EQ(Word<COM_GET_RECORD_FN>(6)(id_, kUserType, COM_RECORD_OP_LIST, 0, &size, ids), 0);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(ids[0], static_cast<uint32_t>(kUserTicket));
  sUserRecord user;
  std::memset(&user, 0, sizeof user);
  size = sizeof user;
  // The record is asked for by its ticket id, 7, and not by the user id, 1001, which is only a
  // value inside it.
  ASSERT_EQ(
      Word<COM_GET_RECORD_FN>(6)(id_, kUserType, COM_RECORD_OP_READ, kUserTicket, &size, &user), 0);
  EXPECT_EQ(user.iUserID, userId);
  EXPECT_EQ(user.iUserGroup, group);
  EXPECT_EQ(user.iUserAccessLevel, level);
  EXPECT_STREQ(user.cUserName, "anna");
  EXPECT_STREQ(user.cUserDescription, "prepress");

  // The record written back: the server receives the changed values.
  SetText(user.cUserDescription, sizeof user.cUserDescription, "prepress and proofs");
  user.iUserGroup = 5;
  const size_t writeFrom = server().Records().size();
  size = sizeof user;
  ASSERT_EQ(
      Word<COM_CHANGE_RECORD_FN>(7)(id_, kUserType, COM_RECORD_OP_WRITE, kUserTicket, &size, &user),
      0);
  std::map<std::string, std::string> sent;
  // The write may arrive as one request or several, so the values of all of them are gathered
  // before they are compared.
  for (const Json& request : Requests("setmultipar-bs", writeFrom)) {
    EXPECT_EQ(request.Find("iTicketType")->AsInt(), kUserType);
    EXPECT_EQ(request.Find("iTicketId")->AsInt(), kUserTicket);
    const std::string bytes = Bytes(request.Find("data")->Find("hex")->AsString());
    TICKET_PARAM_COLLECTOR values(true);
    ASSERT_TRUE(STICKET_BINSTREAM::Read(&values, bytes.data(), bytes.size(), false));
    for (TICKET_MULTIPAR* r = values.GetTable(false); r && r->key; ++r) {
      if (r->type == TICKET_VT_STRING) sent[r->key] = static_cast<const char*>(r->value);
      if (r->type == TICKET_VT_INT)
        sent[r->key] = std::to_string(*static_cast<const int32_t*>(r->value));
    }
  }
  EXPECT_EQ(sent["User/Description"], "prepress and proofs");
  EXPECT_EQ(sent["User/Group"], "5");
  // The host did not change the name, yet it is expected too: a write also sends fields that are
  // as they were read.
  EXPECT_EQ(sent["User/Name"], "anna");
  // The copy changes when the server pushes the new value back.
  auto description = [&] {
    sUserRecord again;
    uint32_t n = sizeof again;
    EXPECT_EQ(
        Word<COM_GET_RECORD_FN>(6)(id_, kUserType, COM_RECORD_OP_READ, kUserTicket, &n, &again), 0);
    return std::string(again.cUserDescription);
  };
  EXPECT_EQ(description(), "prepress") << "a write leaves the copy to the server";
  STICKET_BINSTREAM_WRITER echoed;
  ASSERT_TRUE(echoed.Put("User/Description", TICKET_VT_STRING, sent["User/Description"].c_str(),
                         TICKET_INDEX_SINGLE));
  data.Set("hex", Hex(echoed.buffer()));
  push.Set("data", data);
  ASSERT_EQ(CallBack("setmultipar-bs", push).Find("status")->AsInt(), 0);
  EXPECT_EQ(description(), "prepress and proofs");

  // A file put, then got back: the server hands back what it received.
  const std::string local = folder_.File("proof.txt");
  const std::string content = "proof of page 3\n" + Pattern(5000);
  WriteFile(local, content);
  const size_t fileFrom = server().Records().size();
  // A result of 0 only says that the transfer was accepted; whether it worked comes with the
  // event, under ticket id -1.
  ASSERT_EQ(Word<COM_PUT_FILE_FN>(10)(id_, local.c_str(), "demo/proof.txt"), 0);
  ASSERT_TRUE(host_.WaitForRecord(GUINOTIFICATION_PUTFILE, -1));
  Event put = host_.Last(GUINOTIFICATION_PUTFILE, -1);
  EXPECT_EQ(put.values["Filename"], local);
  EXPECT_EQ(put.values["ErrorCode"], "0");
  EXPECT_EQ(put.values["ErrorCodeMessage"], "PutFile Completed");
  const std::string back = folder_.File("proof-back.txt");
  ASSERT_EQ(Word<COM_GET_FILE_FN>(11)(id_, back.c_str(), "demo/proof.txt"), 0);
  ASSERT_TRUE(host_.WaitForRecord(GUINOTIFICATION_GETFILE, -1));
  Event got = host_.Last(GUINOTIFICATION_GETFILE, -1);
  EXPECT_EQ(got.values["Filename"], back);
  EXPECT_EQ(got.values["ErrorCode"], "0");
  // Compared inside EXPECT_TRUE so that a mismatch does not print about 5000 bytes of binary text.
  EXPECT_TRUE(ReadFile(back) == content) << "the file came back changed";
  ASSERT_EQ(Requests("putfile", fileFrom).size(), 1u);
  ASSERT_EQ(Requests("getfile", fileFrom).size(), 1u);
  EXPECT_EQ(Requests("getfile", fileFrom)[0].Find("cFilename")->AsString(), "demo/proof.txt");

  // A job: started, its progress rising in steps, done.
  sJobBlock job{};
  job.iUserID = 42;
  job.iWorkflowID = 6;
  job.iTicketID = kFirstJob;
  job.iMultiFileMagic = 1;
  job.cWorkflowName = "proofs";
  const std::string jobFile = folder_.File("job.pdf");
  // 2 << 20 is 2097152 bytes, enough for the progress to be reported in several steps.
  WriteFile(jobFile, Pattern(2 << 20));
  const size_t jobFrom = server().Records().size();
  ASSERT_EQ(Word<COM_SEND_JOB_FN>(12)(id_, &job, jobFile.c_str(), "job.pdf"), 0);
  ASSERT_TRUE(host_.WaitForRecord(GUINOTIFICATION_SENDJOB_DONE, kFirstJob));
  const std::vector<std::string> first = host_.JobSequence(kFirstJob);
  // Six entries mean the start, at least four progress reports and the end.
  ASSERT_GE(first.size(), 6u) << testing::PrintToString(first);
  EXPECT_EQ(first.front(), "16");
  EXPECT_EQ(first[1], "17:0");
  EXPECT_EQ(first[first.size() - 2], "17:100");
  EXPECT_EQ(first.back(), "11");
  int last = -1;
  // Skips the first and last entry, which are not progress. Starting last at -1 lets the first
  // report of 0 count as a rise.
  for (size_t i = 1; i + 1 < first.size(); ++i) {
    ASSERT_EQ(first[i].rfind("17:", 0), 0u) << first[i];
    const int percent = std::stoi(first[i].substr(3));
    EXPECT_GT(percent, last) << "progress only rises";
    last = percent;
  }
  EXPECT_EQ(host_.Last(GUINOTIFICATION_SENDJOB_DONE, kFirstJob).values.count("ErrorCode"), 0u)
      << "a job that went through names no error";
  const std::vector<Json> jobs = Requests("sendjob", jobFrom);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Find("sJobIdent")->Find("iTicketID")->AsInt(), kFirstJob);
  EXPECT_EQ(jobs[0].Find("data")->Find("size")->AsInt(), 2 << 20);

  // A second job, held by the server at its first request and cancelled
  // there: an empty file goes in chunks, and the cancel stops it before the
  // next one.
  ASSERT_TRUE(Command(R"({"hold":"sendjob"})").Find("ok")->AsBool());
  const std::string emptyFile = folder_.File("empty.pdf");
  WriteFile(emptyFile, "");
  job.iTicketID = kSecondJob;
  const size_t secondFrom = server().Records().size();
  ASSERT_EQ(Word<COM_SEND_JOB_FN>(12)(id_, &job, emptyFile.c_str(), "empty.pdf"), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // ComSendJob returns before the request has reached the server, so the test polls for up to 10
  // seconds. An answer of -1 from Held also keeps it waiting.
  while (Held() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(Held(), 1);
  // The job number is passed as text and is that of kSecondJob. The cancel comes before the
  // release, so it is already known when the held request gets its answer.
  EXPECT_EQ(Word<COM_CANCEL_JOB_FN>(23)(id_, "102"), 1);
  EXPECT_EQ(Command(R"({"release":"sendjob"})").Find("released")->AsInt(), 1);
  ASSERT_TRUE(host_.WaitForRecord(GUINOTIFICATION_SENDJOB_DONE, kSecondJob));
  // The cancelled job still ends with event 11, after a 19 that the finished job did not have, and
  // it never reports 100 percent.
  EXPECT_EQ(host_.JobSequence(kSecondJob), (std::vector<std::string>{"16", "17:0", "19", "11"}));
  Event cancelled = host_.Last(GUINOTIFICATION_SENDJOB_DONE, kSecondJob);
  EXPECT_NE(cancelled.values["ErrorCode"], "0");
  EXPECT_EQ(cancelled.values["ErrorCodeMessage"], "Cancelled");
  EXPECT_EQ(Requests("sendjob", secondFrom).size(), 1u) << "nothing went after the cancel";
  EXPECT_EQ(Word<COM_CANCEL_JOB_FN>(23)(id_, "102"), 0) << "the job is gone";

  // A command and its reply block.
  sCommandBlock command;
  std::memset(&command, 0, sizeof command);
  std::memcpy(command.cMagic, COMMAND_BLOCK_MAGIC_LITTLE, 4);
  command.iSize = sizeof command;
  command.iParam0 = 1;
  SetText(command.cPath1, sizeof command.cPath1, "status of job 1");
  const size_t commandFrom = server().Records().size();
  // The return value is the iParam3 of the reply.
  EXPECT_EQ(Word<COM_COMMAND_FN>(9)(id_, "remote.demo.status", sizeof command, &command), 12);
  EXPECT_EQ(command.iParam3, 12u);
  // The scripted reply names no iParam2, so this value is derived from iParam3: 12 ^ 0xC0DE is
  // 0xC0D2.
  EXPECT_EQ(command.iParam2, 12u ^ 0xC0DEu);
  EXPECT_STREQ(command.cPath1, "printing page 3 of 12");
  const std::vector<Json> commands = Requests("sendcommand", commandFrom);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].Find("cCommand")->AsString(), "remote.demo.status");

  // Logout: the connection and its container go.
  const size_t logoutFrom = server().Records().size();
  EXPECT_EQ(Word<COM_LOGOUT_FN>(4)(id_), 0);
  // Keeps TearDown from logging out the same id a second time.
  logged_in_ = false;
  EXPECT_EQ(Requests("logout", logoutFrom).size(), 1u);
  EXPECT_EQ(Word<COM_GET_TICKET_INTERFACE_FN>(16)(id_), nullptr);
  size = 4;
  // The id that worked through the whole session is now refused like one that never existed.
  EXPECT_EQ(Word<COM_GET_RECORD_FN>(6)(id_, kUserType, COM_RECORD_OP_COUNT, 0, &size, &count),
            COM_ERROR_CONNECTION);

  // Destroy: the listener stops.
  EXPECT_EQ(Word<COM_DESTROY_FN>(5)(&block_), 0);
  created_ = false;
}

// A job server started without a script takes a plain login, as a freshly
// installed one does, and a file put to it comes back byte for byte: whole
// (streamed both ways) and empty (inline).
TEST(HostPlainSession, AServerWithoutAScriptTakesALoginAndKeepsFilesPut) {
  js::JobServerProcess server;
  ASSERT_TRUE(testsupport::Started(server));
  testsupport::LoadedTable table;
  ASSERT_NO_FATAL_FAILURE(table.Load(TICKETLINK_LIBRARY));
  sConnectBlock block{};
  SetText(block.cUserName, sizeof block.cUserName, "admin");
  SetText(block.cServerHost, sizeof block.cServerHost, "127.0.0.1");
  block.iServerPort = static_cast<uint32_t>(server.port());
  block.iBlockVersion = CONNECT_BLOCK_PARTIAL_TABLE_VERSION;
  block.iUserID = kProductCode;
  ASSERT_EQ(table.Word<COM_CREATE_FN>(1)(&block), 0);
  // 0: a server answers.
  EXPECT_EQ(table.Word<COM_IS_ALIVE_FN>(2)("127.0.0.1", static_cast<uint32_t>(server.port())), 0);
  const int32_t login = table.Word<COM_LOGIN_FN>(3)(&block);
  EXPECT_EQ(login, 0);
  const int64_t id = static_cast<int64_t>(block.iConnectID);
  if (login == 0) {
    EXPECT_GT(id, 0);
    EXPECT_NE(table.Word<COM_GET_TICKET_INTERFACE_FN>(16)(id), nullptr);
    TempFolder folder("tl-plain-session");
    for (const size_t size : {size_t{3} << 20, size_t{1}, size_t{0}}) {
      const std::string content = Pattern(size);
      const std::string name = "kept/" + std::to_string(size) + ".bin";
      WriteFile(folder.File("up"), content);
      ASSERT_EQ(table.Word<COM_PUT_FILE_SYNC_FN>(17)(id, folder.File("up").c_str(), name.c_str()),
                0)
          << size;
      ASSERT_EQ(table.Word<COM_GET_FILE_SYNC_FN>(19)(id, folder.File("down").c_str(), name.c_str()),
                0)
          << size;
      EXPECT_TRUE(ReadFile(folder.File("down")) == content) << "other bytes came back, " << size;
    }
    EXPECT_EQ(table.Word<COM_LOGOUT_FN>(4)(id), 0);
  }
  EXPECT_EQ(table.Word<COM_DESTROY_FN>(5)(&block), 0);
}

}  // namespace
