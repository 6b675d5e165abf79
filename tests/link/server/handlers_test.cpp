// The listener's handlers that need no connection, and those that only
// refuse: is-alive answers the object's application type, echo the
// caller's address; login accepts the one user and password of the
// environment without ever writing the password; logout, sendcommand2 and
// getinfo answer emptily; the connects and the file, job and command
// requests are refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/trace_capture.h"

namespace {

using handlertest::Caller;
using handlertest::Reply;

// A suite with a session logged in to its own job server.
template <class Suite>
class SessionTest : public testsupport::JobServerTest<Suite> {
 public:
  static std::vector<std::string> Script() { return handlertest::LoginScript(); }

 protected:
  using Base = testsupport::JobServerTest<Suite>;
  using Base::server;

  // A fatal failure returns only from the function it happens in. The wrappers make it stop SetUp
  // too, so Open does not run after a base setup that failed.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Base::SetUp());
    ASSERT_NO_FATAL_FAILURE(session_.Open(server()));
  }

  // Has the job server make the call, with the session's own server named as the sender. `args` is
  // a copy, so the caller's object stays as it was.
  Reply Back(const std::string& op, js::Json args = js::Json::MakeObject()) {
    args.Set("cRemoteEndpoint", session_.serverUrl());
    return handlertest::CallBack(server(), op, session_.listenerUrl(), args);
  }

  Caller From(const std::string& address) { return Caller(session_.listenerUrl(), address); }

  // Logs out in its destructor, which gtest runs after TearDown.
  handlertest::Session session_;
};

// The suite passes itself as template argument, which gives it a JobServerTest instantiation, and
// thus static members, apart from those of other suites.
class HandlersTest : public SessionTest<HandlersTest> {};

TEST_F(HandlersTest, IsAliveAnswersTheApplicationTypeOfTheCreateEntries) {
  // The mark comes before the call, so the count below covers only what is traced from here on.
  const size_t mark = tracecap::Mark();
  const Reply reply =
      handlertest::CallBack(server(), "isalive", session_.listenerUrl(), js::Json::MakeObject());
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  // The job server's own is-alive rule answers 7, so a 2 can only be the listener's own answer.
  EXPECT_EQ(reply.result, 2);
  EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 4000, "nsquenlar__isalive()"), 1u);
}

TEST_F(HandlersTest, EchoAnswersTheCallersAddress) {
  const Reply back =
      handlertest::CallBack(server(), "echo", session_.listenerUrl(), js::Json::MakeObject());
  EXPECT_EQ(back.status, SOAP_OK) << back;
  // The address comes back as a number with its first octet in the top byte.
  EXPECT_EQ(back.result, 0x7F000001);
  struct Row {
    const char* from;
    int expected;
  };
  // The last row has four different octets, 127, 1, 2 and 3, which must give 0x7F010203; a swapped
  // byte order or a dropped octet would show there.
  for (const Row& row :
       {Row{"127.0.0.1", 0x7F000001}, Row{"127.0.0.2", 0x7F000002}, Row{"127.1.2.3", 0x7F010203}}) {
    SCOPED_TRACE(row.from);
    const Reply reply = From(row.from).Run([](soap* c, const char* url, int& result) {
      return soap_call_nsquenlar__echo(c, url, "", result);
    });
    EXPECT_EQ(reply.status, SOAP_OK) << reply;
    EXPECT_EQ(reply.result, row.expected);
  }
}

TEST_F(HandlersTest, LogoutAnswersZeroAndTheInfoRequestsAnswerNoData) {
  js::Json logout = js::Json::MakeObject();
  logout.Set("iUserid", 0);
  const Reply out = Back("logout", logout);
  EXPECT_EQ(out.status, SOAP_OK) << out;
  EXPECT_EQ(out.result, 0);

  // The generated gSOAP calls take char* parameters, hence a mutable string here and a char array
  // for the command.
  std::string endpoint = session_.serverUrl();
  for (const bool info : {false, true}) {
    SCOPED_TRACE(info ? "getinfo" : "sendcommand2");
    const Reply reply = From("127.0.0.1").Run([&](soap* c, const char* url, int& result) {
      xsd__base64Binary answer;
      int status;
      if (info) {
        status = soap_call_nsquenlar__getinfo(c, url, "", answer);
      } else {
        char command[] = "server.info";
        xsd__base64Binary data;
        status =
            soap_call_nsquenlar__sendcommand2(c, url, "", endpoint.data(), command, data, answer);
      }
      // Reply has no place for a byte block, so its size is passed through the result word; 0 then
      // means an empty answer.
      result = answer.__size;
      return status;
    });
    EXPECT_EQ(reply.status, SOAP_OK) << reply;
    EXPECT_EQ(reply.result, 0) << "no data";
  }
}

// getfile and putfile are served (tests/link/transfer/file_transfer_test.cpp),
// sendjob too (tests/link/transfer/send_job_test.cpp), sendcommand and
// command too (tests/link/com/command_test.cpp).
TEST_F(HandlersTest, TheConnectRequestsAreRefused) {
  // All the requests in the loop get the same arguments, whichever of them they use, so only the
  // operation's name varies.
  js::Json block = js::Json::MakeObject();
  block.Set("text", "payload");
  for (const char* op : {"clientconnect2", "clientconnect2b", "sendcommand", "command"}) {
    SCOPED_TRACE(op);
    js::Json args = js::Json::MakeObject();
    args.Set("cFilename", "a.txt");
    args.Set("cCommand", "server.restart");
    args.Set("data", block);
    const Reply reply = Back(op, args);
    // The registered server's commands are served (command_test.cpp): an
    // unknown one with a 7-byte block is answered, and nothing else.
    const bool served = std::string(op) == "sendcommand" || std::string(op) == "command";
    if (served) {
      EXPECT_EQ(reply.status, SOAP_OK) << reply;
    } else {
      EXPECT_TRUE(reply.Refused()) << reply;
    }
  }
  // This connect is one-way, and CallBack would look only at the status of the sending. The
  // command is therefore built by hand, with read_reply asking for what the listener sends back.
  js::Json command = js::Json::MakeObject();
  command.Set("call", "clientconnect2a");
  command.Set("url", session_.listenerUrl());
  js::Json args = js::Json::MakeObject();
  args.Set("cRemoteEndpoint", session_.serverUrl());
  command.Set("args", args);
  command.Set("read_reply", true);
  std::optional<js::Json> oneWay = server().Command(command);
  ASSERT_TRUE(oneWay);
  // Two results are kept apart: `status` 0 says that the request went out, and `reply_status`
  // holds the refusal.
  EXPECT_EQ(oneWay->Find("status")->AsInt(), 0);
  ASSERT_TRUE(oneWay->Find("reply_status"));
  EXPECT_EQ(oneWay->Find("reply_status")->AsInt(), SOAP_CLI_FAULT)
      << "a fault, not an empty answer";
  // Fatal, because the next line dereferences what Find returns.
  ASSERT_TRUE(oneWay->Find("fault"));
  EXPECT_EQ(oneWay->Find("fault")->Find("string")->AsString(), "Request refused");
}

// ---- login ----

constexpr const char* kUser = "operator";
constexpr const char* kPassword = "pa55-0f-the-l1stener";

// A rejected login is no fault: the call still ends in SOAP_OK, and only the answered user id
// tells, 42 for a login and 0 for none.
struct LoginRow {
  const char* label;
  const char* user;      // NULL: no cUserName
  const char* password;  // NULL: no cUserPassword
  int expected;          // the answered iUserID
};

class ListenerLoginTest : public SessionTest<ListenerLoginTest> {
 protected:
  // The environment belongs to the whole process and would otherwise carry over into later tests.
  // The listener runs in this process too, which is why setenv reaches it.
  void TearDown() override {
    unsetenv("TICKETLINK_LOGIN_USER");
    unsetenv("TICKETLINK_LOGIN_PASSWORD");
    SessionTest::TearDown();
  }

  // Logs in to the listener with each row; the password is never written.
  void Check(const std::vector<LoginRow>& rows) {
    for (const LoginRow& row : rows) {
      SCOPED_TRACE(row.label);
      // These copies give the request mutable text that lives through the call. A null column
      // becomes "" here only for the expected line; the request below still gets a null pointer.
      std::string user = row.user ? row.user : "";
      std::string password = row.password ? row.password : "";
      std::string endpoint = session_.serverUrl();
      xsd__sLogin answer;
      const size_t mark = tracecap::Mark();
      // gtest allows one stderr capture at a time, so each row must end its own before the next
      // row starts another.
      testing::internal::CaptureStderr();
      const Reply reply = From("127.0.0.1").Run([&](soap* c, const char* url, int& result) {
        xsd__sLogin request;
        request.cUserName = row.user ? user.data() : nullptr;
        request.cUserPassword = row.password ? password.data() : nullptr;
        request.iMajorVersion = 3;
        request.iMinorVersion = 2;
        request.iPatchVersion = 1;
        request.iUserID = 5;
        request.iAccessLevel = 1;
        const int status = soap_call_nsquenlar__login(c, url, "", endpoint.data(), request, answer);
        // Only the number is taken out of the answer, as the context that made it is gone once Run
        // returns.
        result = answer.iUserID;
        return status;
      });
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(reply.status, SOAP_OK) << reply;
      EXPECT_EQ(reply.result, row.expected);
      // A login that succeeds writes its user's name to standard error, for example
      // "login(operator)"; a rejected one must not write such a line at all.
      const std::string line = "login(" + user + ")\n";
      if (row.expected == 42) {
        EXPECT_NE(err.find(line), std::string::npos) << err;
      } else {
        EXPECT_EQ(err.find("login("), std::string::npos) << err;
      }
      // Looks for the configured password as well as the one that was sent, so a rejected attempt
      // must not leak either.
      for (const char* secret : {kPassword, row.password}) {
        // An empty string would be found in any text, so such rows are checked for the configured
        // password alone.
        if (!secret || !*secret) continue;
        EXPECT_EQ(err.find(secret), std::string::npos) << "a password on standard error";
        EXPECT_EQ(tracecap::CountContaining(tracecap::Since(mark), secret), 0u)
            << "a password in the trace";
      }
    }
  }
};

// The near misses differ by one changed, added or missing character, so a comparison of prefixes
// or of lengths alone would let one through. The right pair comes again at the end to show that
// the failures before it lock nobody out.
TEST_F(ListenerLoginTest, OnlyTheEnvironmentsUserAndPasswordLogIn) {
  setenv("TICKETLINK_LOGIN_USER", kUser, 1);
  setenv("TICKETLINK_LOGIN_PASSWORD", kPassword, 1);
  Check({
      {"the right pair", kUser, kPassword, 42},
      {"a wrong password", kUser, "pa55-0f-the-l1stenex", 0},
      {"the password with more", kUser, "pa55-0f-the-l1stener!", 0},
      {"the password cut short", kUser, "pa55-0f-the-l1stene", 0},
      {"an empty password", kUser, "", 0},
      {"no password", kUser, nullptr, 0},
      {"the default user", "admin", kPassword, 0},
      {"a name cut short", "operato", kPassword, 0},
      {"an empty name", "", kPassword, 0},
      {"no name", nullptr, kPassword, 0},
      {"the right pair again", kUser, kPassword, 42},
  });
}

// The user variable is removed explicitly, since the shell that runs the tests may have set it.
// The operator's name with the right password must fail here, which shows that the default
// replaces the name rather than allowing any.
TEST_F(ListenerLoginTest, WithoutAUserInTheEnvironmentTheUserIsAdmin) {
  unsetenv("TICKETLINK_LOGIN_USER");
  setenv("TICKETLINK_LOGIN_PASSWORD", kPassword, 1);
  Check({
      {"admin", "admin", kPassword, 42},
      {"another name", kUser, kPassword, 0},
      {"admin with a wrong password", "admin", "admin", 0},
  });
}

// An unset password must not act as an empty one: sending "" or no password at all fails just as a
// real one does.
TEST_F(ListenerLoginTest, WithoutAPasswordInTheEnvironmentNobodyLogsIn) {
  setenv("TICKETLINK_LOGIN_USER", kUser, 1);
  unsetenv("TICKETLINK_LOGIN_PASSWORD");
  Check({
      {"an empty password", kUser, "", 0},
      {"no password", kUser, nullptr, 0},
      {"some password", kUser, kPassword, 0},
  });
  // Repeats this with the user unset as well, so that the default name with an empty or absent
  // password does not get in either.
  unsetenv("TICKETLINK_LOGIN_USER");
  Check({
      {"admin, empty", "admin", "", 0},
      {"admin, none", "admin", nullptr, 0},
  });
}

}  // namespace
