// The job server as a child process: start-up, commands on its stdin, and
// its end when the test lets go of it.
#include "tests/jobserver/job_server_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/jobserver/login_rules.h"
#include "tests/jobserver/stream_sum.h"
#include "tests/support/ports.h"

namespace {

using js::Json;

// With no script and no options the server starts on a port of its own choosing. Finish closes the
// child's stdin and returns its exit status; 0 means it ended by itself, since a child that had to
// be killed gives -1.
TEST(JobServerProcess, StartsOutsideTheLibraryPortsAndEndsWithItsStdin) {
  js::JobServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  // Both ends belong to the library's range: 50005 and 50027 would pass, 50006 and 50026 would
  // not.
  EXPECT_TRUE(server.port() < 50006 || server.port() > 50026) << server.port();
  EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(server.Finish(), 0);
}

// The first line is a good rule and the second names an unknown operation, so one bad line is
// enough to refuse the whole script.
TEST(JobServerProcess, BadScriptLineStopsTheStart) {
  js::JobServerProcess server({R"({"op":"echo","answer":{"result":1}})", R"({"op":"nosuchop"})"});
  EXPECT_FALSE(server.ok());
  // Finish also works after a failed start. The 2 is the child's own exit status, distinct from
  // the 0 of a normal end and the -1 of a killed child.
  EXPECT_EQ(server.Finish(), 2);
}

// Replies carry no tag that ties them to a command, so each is read before the next command goes
// out. A rule is answered with `ok` and perhaps `error`, a call with `status` and then `answer` or
// `fault`.
TEST(JobServerProcess, CommandsGetOneReplyEach) {
  js::JobServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  std::optional<Json> ok =
      server.Command(*Json::Parse(R"({"op":"isalive","answer":{"result":2}})"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->Find("ok")->AsBool());

  // This is well-formed JSON, but a negative delay makes it an invalid rule. The refusal comes
  // back as a reply and the server keeps running, as the commands after it show.
  std::optional<Json> bad = server.Command(*Json::Parse(R"({"op":"isalive","delay_ms":-1})"));
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->Find("ok")->AsBool());
  EXPECT_FALSE(bad->Find("error")->AsString().empty());

  std::optional<Json> own =
      server.Command(*Json::Parse(R"({"call":"isalive","url":")" + server.url() + R"("})"));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->Find("status")->AsInt(), 0);
  EXPECT_EQ(own->Find("answer")->Find("result")->AsInt(), 2)
      << "a call to itself takes its own rule";
  // Only the call reached the server as a request. The two rule commands before it leave no
  // record, hence exactly one.
  EXPECT_EQ(server.WaitForRecords(1).size(), 1u);

  // A port nobody listens on: the call fails and says why.
  testsupport::ClosedPort dead;
  ASSERT_TRUE(dead.ok());
  std::optional<Json> failed =
      server.Command(*Json::Parse(R"({"call":"echo","url":")" + dead.url() + R"("})"));
  // A failed call still gets its reply line. An empty optional would mean that the job server
  // itself did not answer in time.
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->Find("status")->AsInt(), 0);
  EXPECT_TRUE(failed->Find("fault")->Find("string")->IsString());
  EXPECT_EQ(server.Finish(), 0);
}

// The steps build on each other within one server: what was put stays for the later gets, and the
// getfile rule near the end hides a.txt from then on.
TEST(JobServerProcess, FilesPutComeBackFromGetfileAndRulesComeFirst) {
  js::JobServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  // `args` is pasted in as JSON text, so it must be a complete object, and nothing here escapes
  // quotes in `op` or `args`. Without a reply the result is a null Json.
  auto call = [&](const std::string& op, const std::string& args) {
    std::optional<Json> reply = server.Command(*Json::Parse(
        R"({"call":")" + op + R"(","url":")" + server.url() + R"(","args":)" + args + "}"));
    return reply ? *reply : Json();
  };
  // What a getfile of `name` answers: the data's hex ("" for no file, as
  // for an empty one).
  auto get = [&](const std::string& name) -> std::string {
    Json reply = call("getfile", R"({"cFilename":")" + name + R"("})");
    EXPECT_EQ(reply.Find("status")->AsInt(), 0) << reply.Dump();
    const Json* hex = reply.Find("answer")->Find("data")->Find("hex");
    // A `hex` that is not a string becomes a text no file's hex can equal, so it is not mistaken
    // for the "" of an empty file.
    return hex->IsString() ? hex->AsString() : "(no data)";
  };
  // The file type decides how the bytes are kept: in the calls below 0 stores a whole file, 10
  // starts an empty one, and 11 and 12 append to it.
  auto put = [&](const std::string& name, int filetype, const std::string& hex) {
    Json reply = call("putfile", R"({"cFilename":")" + name + R"(","iFiletype":)" +
                                     std::to_string(filetype) + R"(,"data":{"hex":")" + hex +
                                     R"(","type":"application/octet-stream"}})");
    EXPECT_EQ(reply.Find("status")->AsInt(), 0) << reply.Dump();
  };
  EXPECT_EQ(get("a.txt"), "") << "nothing put yet";
  put("a.txt", 0, "616263");
  EXPECT_EQ(get("a.txt"), "616263");
  // As a DIME attachment whose option names the file (type 1, length 5).
  Json whole = call("getfile", R"({"cFilename":"a.txt"})");
  // Type and length take two bytes each, high byte first: 0001, then 0005, then the five bytes 61
  // 2e 74 78 74, which spell "a.txt".
  EXPECT_EQ(whole.Find("answer")->Find("data")->Find("options")->AsString(), "00010005612e747874");
  put("a.txt", 0, "7a");
  EXPECT_EQ(get("a.txt"), "7a") << "a whole file replaces the one before";
  // In chunks: create empties the file, each append adds its bytes.
  put("b.txt", 10, "");
  EXPECT_EQ(get("b.txt"), "");
  put("b.txt", 11, "0102");
  put("b.txt", 12, "03");
  EXPECT_EQ(get("b.txt"), "010203");
  EXPECT_EQ(get("a.txt"), "7a") << "each name keeps its own";

  // The assertion only needs a reply to arrive; that the rule was accepted shows in the next get,
  // where ff takes the place of the kept 7a.
  ASSERT_TRUE(server.Command(*Json::Parse(
      R"({"op":"getfile","match":{"cFilename":"a.txt"},"answer":{"data":{"hex":"ff"}}})")));
  EXPECT_EQ(get("a.txt"), "ff") << "a rule answers before the kept file";
  ASSERT_TRUE(server.Command(*Json::Parse(
      R"({"op":"putfile","match":{"cFilename":"c.txt"},"fault":{"code":"receiver"}})")));
  // This goes through `call` because `put` expects status 0, and here the fault must reach the
  // caller.
  Json refused = call("putfile", R"({"cFilename":"c.txt","iFiletype":0,"data":{"hex":"01"}})");
  EXPECT_NE(refused.Find("status")->AsInt(), 0);
  EXPECT_EQ(get("c.txt"), "") << "a put answered with a fault is not kept";
  EXPECT_EQ(server.Finish(), 0);
}

TEST(JobServerProcess, RecordsThePeerAddressDotted) {
  js::JobServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  // Without a rule, echo answers the caller's address, first octet high.
  const std::string call = R"({"call":"echo","url":")" + server.url() + R"("})";
  std::optional<Json> echo = server.Command(*Json::Parse(call));
  ASSERT_TRUE(echo);
  ASSERT_EQ(echo->Find("status")->AsInt(), 0);
  EXPECT_EQ(static_cast<uint32_t>(echo->Find("answer")->Find("result")->AsInt()), 0x7F000001u);
  std::vector<Json> records = server.WaitForRecords(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Find("op")->AsString(), "echo");
  EXPECT_EQ(records[0].Find("peer")->AsString(), "127.0.0.1");
  EXPECT_EQ(server.Finish(), 0);
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned char because a negative char would give a negative index after
  // the shift. For example, 0xE4 gives digits[14] and digits[4], so "e4".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A sendjob of `bytes` from the server to itself: a DIME attachment when
// `attached`, else inline base64.
Json SendjobToItself(js::JobServerProcess& server, const std::string& bytes, bool attached) {
  Json data = Json::MakeObject();
  data.Set("hex", Hex(bytes));
  // The type alone makes the difference: data with a type travels as an attachment, data without
  // one travels inline.
  if (attached) data.Set("type", "application/octet-stream");
  Json args = Json::MakeObject();
  args.Set("cFilename", "f.pdf");
  args.Set("data", data);
  Json call = Json::MakeObject();
  call.Set("call", "sendjob");
  call.Set("url", server.url());
  call.Set("args", args);
  // The whole file goes as hex on one command line, two digits a byte, so 300001 bytes become
  // 600002 digits. A null Json stands for no reply.
  std::optional<Json> reply = server.Command(call);
  return reply ? *reply : Json();
}

// One server takes all the cases in turn and its discard mode carries over from one to the next,
// so their order matters.
TEST(JobServerProcess, DiscardModeCountsAndSumsAttachmentsInsteadOfKeepingThem) {
  js::JobServerProcess server({}, {"--discard-attachments"});
  ASSERT_TRUE(server.ok()) << server.error();
  std::string bytes(300001, '\0');
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts each repeat, so that a lost or
  // swapped block changes the data. Byte 0 is 0, while byte 256 is (1792 + 1) mod 256 = 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  js::StreamSum expected;
  // The sum is taken here in one piece, while the server adds the bytes as they stream in, so it
  // must not depend on how they are cut up.
  expected.Add(bytes.data(), bytes.size());

  struct Case {
    const char* what;
    std::string command;  // sent before the call; empty: none
    bool attached;
    bool discarded;
  };
  // The first two cases rely on the command-line flag alone; the third switches it off and the
  // fourth on again. Inline bytes stay in the record even with discarding on, since it applies to
  // attachments only.
  const Case cases[] = {
      {"flag on, attachment", "", true, true},
      {"flag on, inline bytes stay", "", false, false},
      {"command off", R"({"discard":false})", true, false},
      {"command on", R"({"discard":true})", true, true},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.command.empty()) {
      std::optional<Json> ok = server.Command(*Json::Parse(c.command));
      ASSERT_TRUE(ok);
      EXPECT_TRUE(ok->Find("ok")->AsBool());
    }
    const Json reply = SendjobToItself(server, bytes, c.attached);
    ASSERT_TRUE(reply.Find("status")) << reply.Dump();
    EXPECT_EQ(reply.Find("status")->AsInt(), 0) << reply.Dump();
    // Records pile up over the cases, so case n waits for n of them and looks at the last. `data`
    // points into `records`, which must therefore outlive the checks.
    std::vector<Json> records = server.WaitForRecords(++seen);
    ASSERT_EQ(records.size(), seen);
    const Json& data = *records.back().Find("request")->Find("data");
    if (c.discarded) {
      EXPECT_TRUE(data.Find("discarded")->AsBool());
      EXPECT_EQ(data.Find("hex"), nullptr);
      EXPECT_EQ(data.Find("size")->AsInt(), static_cast<int64_t>(bytes.size()));
      EXPECT_EQ(data.Find("sum")->AsString(), expected.Hex());
      EXPECT_EQ(data.Find("type")->AsString(), "application/octet-stream");
    } else {
      EXPECT_EQ(data.Find("discarded"), nullptr);
      EXPECT_EQ(data.Find("hex")->AsString(), Hex(bytes));
    }
  }
  // `discard` takes a boolean only; a string is refused with a reply, and the server still ends
  // normally.
  std::optional<Json> bad = server.Command(*Json::Parse(R"({"discard":"yes"})"));
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->Find("ok")->AsBool());
  EXPECT_EQ(server.Finish(), 0);
}

TEST(JobServerProcess, DefaultsAnswerAPlainLogin) {
  js::JobServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  auto call = [&](const std::string& op, const std::string& args) {
    std::optional<Json> reply = server.Command(*Json::Parse(
        R"({"call":")" + op + R"(","url":")" + server.url() + R"(","args":)" + args + "}"));
    // A failed expectation does not end the test here: the lambda goes on and returns a null Json
    // when there is no answer.
    EXPECT_TRUE(reply && reply->Find("status") && reply->Find("status")->AsInt() == 0)
        << op << ": " << (reply ? reply->Dump() : "no reply");
    return reply && reply->Find("answer") ? *reply->Find("answer") : Json();
  };
  // The probe sees an application type, and the connect poll is done at once.
  EXPECT_EQ(call("isalive", "{}").Find("result")->AsInt(), 2);
  const Json done = call("clientconnect2b", R"({"bTestOnly":false})");
  EXPECT_EQ(done.Find("result")->Find("iProgress")->AsInt(), 4);
  EXPECT_NE(done.Find("result")->Find("iNotificationID")->AsInt(), 0);
  // The test of the one-way connect, and the rest, stay zero.
  EXPECT_EQ(call("clientconnect2b", R"({"bTestOnly":true})").Find("result")->Dump(),
            R"({"iProgress":0,"iNotificationID":0})");
  EXPECT_EQ(call("register", "{}").Find("result")->AsInt(), 0);
  // A rule still comes first.
  ASSERT_TRUE(server.Command(*Json::Parse(R"({"op":"isalive","answer":{"result":0}})")));
  // 0 differs from the default 2 seen at the start of this test, so it can only come from the
  // rule.
  EXPECT_EQ(call("isalive", "{}").Find("result")->AsInt(), 0);
  EXPECT_EQ(server.Finish(), 0);
}

// The login helper's rules answer each step of a login with what they name,
// and only the named user gets the login's answer.
TEST(JobServerProcess, LoginRulesAnswerTheStepsOfALogin) {
  // The quote in the user name would break a rule line that did not escape it, and \xE4 is a lone
  // byte that is not valid UTF-8. Both have to survive the script, the call and the reply.
  js::LoginAnswers answers;
  answers.applicationType = 7;
  answers.userName = "op\"erator";
  answers.password = "pa55";
  answers.userId = 77;
  answers.accessLevel = 5;
  answers.answeredUserName = "srv\xE4";
  answers.notificationId = 9;
  js::JobServerProcess server(js::LoginRules(answers));
  ASSERT_TRUE(server.ok()) << server.error();
  auto call = [&](const std::string& op, const Json& args) {
    // The command is built from Json objects rather than pasted text, so the quote in the user
    // name is escaped.
    Json command = Json::Object{{"call", op}, {"url", server.url()}, {"args", args}};
    std::optional<Json> reply = server.Command(command);
    EXPECT_TRUE(reply && reply->Find("status") && reply->Find("status")->AsInt() == 0)
        << op << ": " << (reply ? reply->Dump() : "no reply");
    return reply && reply->Find("answer") ? *reply->Find("answer") : Json();
  };
  auto login = [&](const std::string& name, const std::string& password) {
    const Json answer = call(
        "login",
        Json::Object{{"Login", Json::Object{{"cUserName", name}, {"cUserPassword", password}}}});
    return answer.Find("result") ? *answer.Find("result") : Json();
  };
  EXPECT_EQ(call("isalive", Json::MakeObject()).Find("result")->AsInt(), 7);
  const Json named = login("op\"erator", "pa55");
  ASSERT_TRUE(named.Find("iUserID")) << named.Dump();
  EXPECT_EQ(named.Find("iUserID")->AsInt(), 77);
  EXPECT_EQ(named.Find("iAccessLevel")->AsInt(), 5);
  ASSERT_TRUE(named.Find("cUserName")) << named.Dump();
  EXPECT_EQ(named.Find("cUserName")->AsString(), "srv\xE4");
  // Only the password differs from the login above, so the rule must match on both members.
  // Without a match the server's own default answers, with user id 0.
  const Json other = login("op\"erator", "wrong");
  ASSERT_TRUE(other.Find("iUserID")) << other.Dump();
  EXPECT_EQ(other.Find("iUserID")->AsInt(), 0) << "another password gets the defaults";
  const Json done = call("clientconnect2b", Json::Object{{"bTestOnly", false}});
  EXPECT_EQ(done.Find("result")->Find("iProgress")->AsInt(), 4);
  EXPECT_EQ(done.Find("result")->Find("iNotificationID")->AsInt(), 9);

  // Without a name the login answers everyone; a suite's own rules follow.
  const std::vector<std::string> withMore = js::LoginRules({}, {"own"});
  // The helper gives three rules and the suite's one follows. The end is the place that lets it
  // override them, as rules added later are tried first. "own" is no valid rule, but this list is
  // only inspected and starts no server.
  ASSERT_EQ(withMore.size(), 4u);
  EXPECT_EQ(withMore.back(), "own");
  js::JobServerProcess plain(js::LoginRules());
  ASSERT_TRUE(plain.ok()) << plain.error();
  std::optional<Json> reply = plain.Command(
      Json::Object{{"call", "login"},
                   {"url", plain.url()},
                   {"args", Json::Object{{"Login", Json::Object{{"cUserName", "anyone"}}}}}});
  ASSERT_TRUE(reply && reply->Find("answer")) << (reply ? reply->Dump() : "no reply");
  const Json* result = reply->Find("answer")->Find("result");
  ASSERT_TRUE(result && result->Find("iUserID")) << reply->Dump();
  // 42 and 3 are the helper's own defaults; a login that no rule matched would give user id 0.
  EXPECT_EQ(result->Find("iUserID")->AsInt(), 42);
  EXPECT_EQ(result->Find("iAccessLevel")->AsInt(), 3);
  EXPECT_EQ(server.Finish(), 0);
  EXPECT_EQ(plain.Finish(), 0);
}

// The memory mappings of process `pid`: each thread stack that was never
// joined keeps two (the stack and its guard).
size_t Mappings(pid_t pid) {
  // The maps file has one line per mapping. If it cannot be opened the count is 0, which the
  // caller must rule out before comparing.
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

TEST(JobServerProcess, ConnectionsThatEndLeaveNoThreadBehind) {
  js::JobServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  // One served request first: what serving maps once is in the baseline.
  ASSERT_TRUE(server.Command(*Json::Parse(R"({"call":"echo","url":")" + server.url() + R"("})")));
  const size_t before = Mappings(server.pid());
  ASSERT_GT(before, 0u);
  // With no thread joined, 400 connections would add about 800 mappings. The limit of half a
  // mapping per connection, 200, lies far below that and leaves room for unrelated ones.
  constexpr int kConnections = 400;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(server.port()));
  for (int i = 0; i < kConnections; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << i;
    close(fd);
  }
  // Every one of them ends at once (no request); their threads go within a
  // turn of the accept loop. Each thread left unjoined would keep two
  // mappings; what the runtime (or a sanitizer's) maps besides stays well
  // below one per connection.
  size_t after = 0;
  // Joining happens in the server's own time, so the count is polled, up to 100 times 30 ms or
  // about 3 seconds, and the loop ends as soon as it is low enough. The last count is what the
  // expectation below judges.
  for (int i = 0; i < 100; ++i) {
    after = Mappings(server.pid());
    if (after < before + kConnections / 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_LT(after, before + kConnections / 2)
      << "mappings before " << before << ", after " << kConnections << " connections " << after;
  EXPECT_EQ(server.Finish(), 0);
}

}  // namespace
