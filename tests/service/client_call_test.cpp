// The generated client calls on contexts of service/soap_context.h, against
// the test job server in a child process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "service/soap_context.h"
#include "soapH.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"

namespace {

using js::Json;

// Runs each test against a job server that answers by the rules of Script(). template_ is only
// ever copied from: a test makes its calls on a copy, so a setting it changes there, such as
// recv_timeout, ends with that copy.
class ClientCall : public testsupport::JobServerTest<ClientCall> {
 public:
  // The first login rule names no user and answers id 0, the second wants "user" with "pw". The
  // login test needs both: the right password brings the scripted name, any other falls back to id
  // 0. No rule covers echo, which the server answers by itself.
  static std::vector<std::string> Script() {
    return {
        js::LoginRule({.userId = 0, .accessLevel = 0}),
        js::LoginRule({.userName = "user", .password = "pw", .answeredUserName = "srv\xE4"}),
        R"({"op":"getfile","answer":{"data":{"text":"file body","type":"application/octet-stream",)"
        R"("options":"0002000378797a"}}})",
        R"({"op":"s-op-clear","fault":{"code":"receiver","string":"Cannot open file"}})",
        R"({"op":"clientconnect2a","fault":{"code":"sender","string":"refused"}})",
        R"({"op":"isalive","delay_ms":1500,"answer":{"result":2}})",
        R"({"op":"m-op-createnext","answer":{"result":17}})",
    };
  }

 protected:
  void SetUp() override {
    // A fatal failure in the base only returns from the base's SetUp. The wrapper stops here too,
    // before server() is asked for a URL.
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    template_ = svc::NewClientTemplate();
    ASSERT_TRUE(template_);
    url_ = server().url();
  }

  // The last record, after the call that made it.
  Json LastRecord() {
    // Fits calls that waited for their answer. After a one-way send the record may still be on its
    // way, so that test uses WaitForRecords instead.
    std::vector<Json> records = server().Records();
    return records.empty() ? Json() : records.back();
  }

  svc::SoapPtr template_;
  std::string url_;
};

// The generated calls take char* even for input. The result may point to a literal, so nothing may
// write through it; NULL passes through as NULL.
char* Text(const char* s) { return const_cast<char*>(s); }

TEST_F(ClientCall, LoginCarriesTheClassBothWays) {
  svc::SoapPtr ctx = svc::CopyForKeptCall(template_.get(), 10);
  xsd__sLogin request, answer;
  request.cUserName = Text("user");
  request.cUserPassword = Text("pw");
  request.iMajorVersion = 3;
  request.iUserID = 7;
  request.iAccessLevel = 1;
  ASSERT_EQ(soap_call_nsquenlar__login(ctx.get(), url_.c_str(), "", Text("http://127.0.0.1:50006"),
                                       request, answer),
            SOAP_OK);
  EXPECT_EQ(answer.iUserID, 42);
  EXPECT_EQ(answer.iAccessLevel, 3);
  // The byte E4 arrives as a single byte, so strings in this context are Latin-1; in UTF-8 the
  // same letter would take two.
  EXPECT_STREQ(answer.cUserName, "srv\xE4");
  EXPECT_EQ(answer.cUserPassword, nullptr);

  Json record = LastRecord();
  ASSERT_TRUE(record.Find("request"));
  EXPECT_EQ(record.Find("op")->AsString(), "login");
  const Json& req = *record.Find("request");
  EXPECT_EQ(req.Find("cRemoteEndpoint")->AsString(), "http://127.0.0.1:50006");
  EXPECT_EQ(req.Find("Login")->Find("iUserID")->AsInt(), 7);
  EXPECT_EQ(req.Find("Login")->Find("iMajorVersion")->AsInt(), 3);

  // Only the password changes. The answer still holds 42 and the name from the first login, so the
  // checks below show that the call resets it.
  request.cUserPassword = Text("other");
  ASSERT_EQ(soap_call_nsquenlar__login(ctx.get(), url_.c_str(), "", nullptr, request, answer),
            SOAP_OK);
  EXPECT_EQ(answer.iUserID, 0);
  EXPECT_EQ(answer.cUserName, nullptr) << "the output starts from its defaults";
}

TEST_F(ClientCall, SetmultiparBsDataAsAttachmentInlineOrAbsent) {
  unsigned char bytes[] = {0x53, 0x00, 0xFF};
  struct Case {
    const char* name;
    bool with_data;
    // The type decides the form: with one the data travels as a DIME attachment, without one it
    // stands inline in the XML. The id is left unset in both cases.
    const char* type;
    const char* want_hex;  // NULL: no data element
    bool attachment;
  } cases[] = {
      {"attachment", true, "application/octet-stream", "5300ff", true},
      {"inline", true, nullptr, "5300ff", false},
      {"absent", false, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc::SoapPtr ctx = svc::CopyForSingleCall(template_.get());
    xsd__base64Binary data;
    data.__ptr = bytes;
    data.__size = sizeof bytes;
    data.type = Text(c.type);
    int result = -1;
    // The absent case passes a null pointer, not an empty block, so the server records a null
    // where the data would be.
    ASSERT_EQ(
        soap_call_nsquenlar__setmultipar_bs(ctx.get(), url_.c_str(), "", Text("http://h:1"), 4,
                                            0x123456, c.with_data ? &data : nullptr, result),
        SOAP_OK);
    EXPECT_EQ(result, 0);
    Json record = LastRecord();
    ASSERT_TRUE(record.Find("request"));
    const Json& req = *record.Find("request");
    EXPECT_EQ(req.Find("iTicketType")->AsInt(), 4);
    EXPECT_EQ(req.Find("iTicketId")->AsInt(), 0x123456);
    const Json& got = *req.Find("data");
    // A null has no members to look up, so the absent case must end before the checks below.
    if (!c.want_hex) {
      EXPECT_TRUE(got.IsNull());
      continue;
    }
    EXPECT_EQ(got.Find("hex")->AsString(), c.want_hex);
    EXPECT_EQ(got.Find("type")->IsNull(), !c.attachment);
    EXPECT_EQ(got.Find("id")->IsNull(), !c.attachment)
        << "an attachment gets an id of the cid:id<n> form";
  }
}

// The pointers in data lead to memory that the context manages, so ctx has to live until the last
// check.
TEST_F(ClientCall, GetfileAnswerAttachmentStaysInTheContext) {
  svc::SoapPtr ctx = svc::CopyForSingleCall(template_.get());
  xsd__base64Binary data;
  ASSERT_EQ(
      soap_call_nsquenlar__getfile(ctx.get(), url_.c_str(), "", nullptr, 2, Text("/tmp/x"), data),
      SOAP_OK);
  ASSERT_EQ(data.__size, 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.__ptr), 9), "file body");
  EXPECT_STREQ(data.type, "application/octet-stream");
  ASSERT_NE(data.options, nullptr);
  // The options begin with a zero byte, so a C string comparison would see an empty text. Both
  // sides are built with an explicit length of 7: four bytes of header and the three of "xyz".
  EXPECT_EQ(std::string(data.options, 7), std::string("\x00\x02\x00\x03xyz", 7));
  EXPECT_NE(data.id, nullptr);
}

TEST_F(ClientCall, FaultReturnsStatusAndLeavesTheOutputAtZero) {
  svc::SoapPtr ctx = svc::CopyForSingleCall(template_.get());
  // Starts at a value no rule answers, so the 0 below can only come from the call itself.
  int result = 99;
  EXPECT_NE(soap_call_nsquenlar__s_op_clear(ctx.get(), url_.c_str(), "", nullptr, 1, 2, result),
            SOAP_OK);
  EXPECT_EQ(result, 0);
  // The script says "receiver"; in SOAP 1.1 that fault code is called Server.
  EXPECT_STREQ(*soap_faultcode(ctx.get()), "SOAP-ENV:Server");
  EXPECT_STREQ(*soap_faultstring(ctx.get()), "Cannot open file");
}

TEST_F(ClientCall, OneWaySendSucceedsThoughTheServerRefuses) {
  svc::SoapPtr ctx = svc::CopyForSingleCall(template_.get());
  SOAP_INT_ARRAY types;
  SOAP_STRING_ARRAY keys;
  // Counted before the send, so that before + 1 can only be reached by the request of this test.
  size_t before = server().Records().size();
  // The soap_send_ form writes the request and returns without reading an answer, so the scripted
  // fault cannot show in its status.
  EXPECT_EQ(soap_send_nsquenlar__clientconnect2a(ctx.get(), url_.c_str(), "", nullptr, 3, true,
                                                 types, keys),
            SOAP_OK);
  // The request reaches the server, though the call did not wait for it.
  std::vector<Json> records = server().WaitForRecords(before + 1);
  ASSERT_GT(records.size(), before);
  EXPECT_EQ(records.back().Find("op")->AsString(), "clientconnect2a");
  EXPECT_EQ(records.back().Find("request")->Find("iNotificationID")->AsInt(), 3);
}

int ConnectionOf(const Json& record) {
  return static_cast<int>(record.Find("connection")->AsInt());
}

// The listener itself has keep-alive on, so its row shows that a single-call copy drops the mode
// instead of inheriting it.
TEST_F(ClientCall, KeptCopyReusesOneConnectionSingleCopiesDoNot) {
  svc::SoapPtr listener = svc::NewListener();
  struct Case {
    const char* name;
    svc::SoapPtr ctx;
    bool one_connection;
  } cases[] = {
      {"kept", svc::CopyForKeptCall(template_.get()), true},
      {"single", svc::CopyForSingleCall(template_.get()), false},
      {"single from the listener", svc::CopyForSingleCall(listener.get()), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int connections[2];
    for (int& connection : connections) {
      int result = 0;
      ASSERT_EQ(soap_call_nsquenlar__m_op_createnext(c.ctx.get(), url_.c_str(), "", nullptr, 1, -4,
                                                     result),
                SOAP_OK);
      EXPECT_EQ(result, 17);
      connection = ConnectionOf(LastRecord());
    }
    // Two calls on the same context: equal connection numbers mean that the second went over the
    // socket of the first.
    EXPECT_EQ(connections[0] == connections[1], c.one_connection);
    EXPECT_EQ(soap_valid_socket(c.ctx->socket), c.one_connection)
        << "a single-call copy closes after the call";
  }
}

TEST_F(ClientCall, ReceiveTimeOutEndsAStalledCall) {
  svc::SoapPtr ctx = svc::CopyForSingleCall(template_.get());
  // A positive time-out counts in seconds. The call gives up after about 1000 ms and the answer
  // comes at 1500 ms, so the 1400 ms limit below tells the time-out from a late answer.
  ctx->recv_timeout = 1;  // the server delays this answer by 1.5 s
  int result = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(soap_call_nsquenlar__isalive(ctx.get(), url_.c_str(), "", result), SOAP_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
  EXPECT_EQ(result, 0);
}

TEST_F(ClientCall, EchoAnswersTheCallersAddress) {
  svc::SoapPtr ctx = svc::CopyForSingleCall(template_.get());
  int result = 0;
  ASSERT_EQ(soap_call_nsquenlar__echo(ctx.get(), url_.c_str(), "", result), SOAP_OK);
  EXPECT_EQ(static_cast<uint32_t>(result), 0x7F000001u);
}

}  // namespace
