// setmultipar-bs as the server pushes it into a registered connection: a
// STICKET_1 stream goes, converted to host text, into the client copy and
// tells the host; no data answers 0; bytes that are no stream and streams
// that cannot be read are faults that change nothing; an MTICKET_1 batch is
// applied record by record, in order, up to the first record that cannot be
// read, which faults the request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/base/converter_pair.h"
#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/trace_capture.h"
#include "ticket/mticket_binstream.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"

namespace {

using handlertest::Caller;
using handlertest::CountAt;
using handlertest::HostCalls;
using handlertest::kJob;
using handlertest::kMessage;
using handlertest::kPercent;
using handlertest::kQuiet;
using handlertest::Reply;
using handlertest::Stream;

constexpr int32_t kOpen = 1;    // open, kPercent 10
constexpr int32_t kClosed = 2;  // not open

// "Grüße €" in UTF-8, as the server sends it, and in the host's code page
// (CP1252), as the host reads it.
constexpr const char* kWireText =
    "Gr\xc3\xbc\xc3\x9f"
    "e \xe2\x82\xac";
constexpr const char* kHostText =
    "Gr\xfc\xdf"
    "e \x80";

class SetMultiparTest : public testsupport::JobServerTest<SetMultiparTest> {
 public:
  static std::vector<std::string> Script() {
    std::vector<std::string> script = handlertest::LoginScript();
    script.push_back(R"({"op":"setmultipar-bs","answer":{"result":1}})");
    return script;
  }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    // The create installs the pair for ANSI hosts, unless a test wants UTF-8.
    ResetConverterPairForTesting();
    ASSERT_NO_FATAL_FAILURE(session_.Open(server(), Utf8()));
    ASSERT_TRUE(session_.OpenTicket(kJob, kOpen));
    ASSERT_TRUE(session_.Store(kJob, kOpen, kPercent, 10));
    session_.calls().Clear();
  }

  // The job server pushes `data` (NULL: no data element) to ticket (3, id).
  Reply Push(int32_t id, const std::string* data, bool dime = true) {
    js::Json args = js::Json::MakeObject();
    args.Set("cRemoteEndpoint", session_.serverUrl());
    args.Set("iTicketType", kJob);
    args.Set("iTicketId", id);
    if (data) args.Set("data", handlertest::Block(*data, dime));
    return handlertest::CallBack(server(), "setmultipar-bs", session_.listenerUrl(), args);
  }

  // Whether the host could write `key` into the copy (3, id): its key table
  // allows it, and the suite's server takes what is sent.
  bool HostMayWrite(int32_t id, const char* key) {
    MTICKET_INTERFACE* t = session_.tickets();
    return t->pfnSetParameter(t->context, kJob, id, key, TICKET_VT_INT, &kHostValue,
                              TICKET_INDEX_SINGLE);
  }

  // Expects nothing to have changed since SetUp.
  void ExpectUnchanged() {
    EXPECT_EQ(session_.Int(kJob, kOpen, kPercent), 10);
    EXPECT_FALSE(session_.Exists(kJob, kClosed));
    EXPECT_TRUE(session_.calls().values().empty());
    EXPECT_TRUE(session_.calls().records().empty());
  }

  void TearDown() override {
    owned_.reset();
    ResetConverterPairForTesting();
  }

  virtual bool Utf8() const { return false; }

  static constexpr int32_t kHostValue = 3;
  std::unique_ptr<handlertest::Session> owned_ = std::make_unique<handlertest::Session>();
  handlertest::Session& session_ = *owned_;
};

// The same pushes into a connection of a UTF-8 host.
class SetMultiparUtf8Test : public SetMultiparTest {
 protected:
  bool Utf8() const override { return true; }
};

TEST_F(SetMultiparTest, AStreamGoesIntoTheOpenCopyAsHostTextAndTellsTheHost) {
  for (const bool dime : {true, false}) {
    SCOPED_TRACE(dime ? "a DIME attachment" : "inline");
    // Every value changes from one round to the next.
    const int32_t percent = dime ? 40 : 41;
    const std::string suffix = dime ? " 1" : " 2";
    const std::string wire = kWireText + suffix;
    const std::string data = Stream()
                                 .Int(kPercent, percent)
                                 .Text(kMessage, wire.c_str())
                                 .Int(kQuiet, dime ? 7 : 8)
                                 .bytes();
    ASSERT_FALSE(data.empty());
    session_.calls().Clear();
    const Reply reply = Push(kOpen, &data, dime);
    EXPECT_EQ(reply.status, SOAP_OK) << reply;
    EXPECT_EQ(reply.result, 1) << "the container took them";

    EXPECT_EQ(session_.Int(kJob, kOpen, kPercent), percent);
    EXPECT_EQ(session_.Text(kJob, kOpen, kMessage), std::string(kHostText) + suffix)
        << "converted to host text";
    EXPECT_EQ(session_.Int(kJob, kOpen, kQuiet), dime ? 7 : 8);

    // One value-form call per changed notification key; kQuiet is none.
    const std::vector<HostCalls::Value> values = session_.calls().values();
    ASSERT_EQ(values.size(), 2u);
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i].event, GUINOTIFICATION_SETPARAMETER);
      EXPECT_EQ(values[i].kind, 2);
      EXPECT_EQ(values[i].connectId, session_.id());
      EXPECT_EQ(values[i].ticketId, kOpen);
      EXPECT_EQ(values[i].ticketType, kJob);
      EXPECT_EQ(values[i].text, i == 0 ? kPercent : kMessage) << "the key, in stream order";
    }
    const std::vector<HostCalls::Records> records = session_.calls().records();
    ASSERT_EQ(records.size(), 1u) << "the record form once, with the list";
    EXPECT_EQ(records[0].event, GUINOTIFICATION_SETPARAMETER);
    EXPECT_EQ(records[0].ticketId, kOpen);
    EXPECT_EQ(records[0].ticketType, kJob);
    EXPECT_EQ(records[0].keys, (std::vector<std::string>{kPercent, kMessage}));
  }
}

TEST_F(SetMultiparUtf8Test, AUtf8HostReadsTheTextAsItCame) {
  const std::string data = Stream().Text(kMessage, kWireText).bytes();
  const Reply reply = Push(kOpen, &data);
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 1);
  EXPECT_EQ(session_.Text(kJob, kOpen, kMessage), kWireText) << "nothing to convert";
  EXPECT_EQ(session_.calls().values().size(), 1u);
}

TEST_F(SetMultiparTest, AStreamForATicketThatIsNotOpenIsNotTaken) {
  const std::string data = Stream().Int(kPercent, 50).bytes();
  const Reply reply = Push(kClosed, &data);
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 0);
  ExpectUnchanged();
}

TEST_F(SetMultiparTest, AStreamWithATextThatIsNotUtf8IsNotTaken) {
  // Converted, it would reach the host as "" or as other text.
  const std::string data = Stream().Int(kPercent, 20).Text(kMessage, "bad \xff\xfe").bytes();
  const Reply reply = Push(kOpen, &data);
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 0);
  EXPECT_FALSE(session_.Text(kJob, kOpen, kMessage));
  ExpectUnchanged();
}

TEST_F(SetMultiparTest, NoDataAnswersZeroAndChangesNothing) {
  const size_t mark = tracecap::Mark();
  const Reply reply = Push(kOpen, nullptr);
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(
      tracecap::Count(tracecap::Since(mark), 1000, "nsquenlar__setmultipar_bs(), no data, done"),
      1u);
  ExpectUnchanged();
}

TEST_F(SetMultiparTest, UnreadableBytesAreFaultsThatChangeNothing) {
  const std::string good = Stream().Int(kPercent, 60).Text(kMessage, "cut here").bytes();
  ASSERT_GT(good.size(), 12u);
  const std::string cut = good.substr(0, good.size() - 4);
  // The fixture: the cut stream is still a STICKET_1 stream, but unreadable.
  ASSERT_EQ(TICKET_DetectStream(cut.data(), cut.size()), MTICKET_BINSTREAM::eDetectSTICKET);
  TICKET_PARAM_COLLECTOR check(true);
  ASSERT_FALSE(STICKET_BINSTREAM::Read(&check, cut.data(), cut.size(), false));

  struct Case {
    const char* label;
    std::string bytes;
    const char* trace;  // the level-0 line it must trace, or NULL
  };
  const Case cases[] = {
      {"no stream at all", "these bytes are no stream",
       "nsquenlar__setmultipar_bs(), MTICKET_BINSTREAM::eDetectNone"},
      {"a signature alone is short", std::string("STICKET_1"),
       "nsquenlar__setmultipar_bs(), MTICKET_BINSTREAM::eDetectNone"},
      {"a cut STICKET_1 stream", cut, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t mark = tracecap::Mark();
    const Reply reply = Push(kOpen, &c.bytes);
    EXPECT_NE(reply.status, SOAP_OK) << reply;
    EXPECT_FALSE(reply.fault.empty()) << "a fault, not a closed connection: " << reply;
    if (c.trace) {
      EXPECT_EQ(tracecap::Count(tracecap::Since(mark), 0, c.trace), 1u);
    }
    ExpectUnchanged();
  }
}

TEST_F(SetMultiparTest, ABatchIsAppliedRecordByRecordInOrder) {
  const char* const bothKeys[] = {"Job/*", "Process/*", nullptr};
  const char* const removeJobKeys[] = {"", "Job/*", nullptr};
  MTICKET_BINSTREAM_WRITER writer;
  // Values into the open copy, then its delete.
  writer.PutMultipar(kJob, kOpen, Stream().Int(kPercent, 70).bytes());
  writer.PutOperation(kJob, kOpen, MTICKET_OP_DELETE);
  // The other ticket opens cleared with two subtrees, then loses one.
  writer.PutPartial(kJob, kClosed, MTICKET_OP_CREATE_CLEAR, bothKeys);
  writer.PutPartial(kJob, kClosed, STICKET_OP_SET_PARTIAL, removeJobKeys);
  writer.PutOperation(kJob, kClosed, MTICKET_OP_CREATE_NOTIF);
  std::string batch;
  writer.Detach(&batch);
  ASSERT_EQ(TICKET_DetectStream(batch.data(), batch.size()), MTICKET_BINSTREAM::eDetectMTICKET);

  const Reply reply = Push(kOpen, &batch);
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 1);

  EXPECT_FALSE(session_.Exists(kJob, kOpen)) << "deleted by the second record";
  ASSERT_TRUE(session_.Exists(kJob, kClosed)) << "opened by the third record";
  EXPECT_TRUE(HostMayWrite(kClosed, kPercent)) << "kept by the third record";
  EXPECT_FALSE(HostMayWrite(kClosed, kQuiet)) << "removed by the fourth record";

  // The host heard the value, the delete, and the other ticket's opening,
  // in that order.
  const std::vector<HostCalls::Value> values = session_.calls().values();
  ASSERT_EQ(values.size(), 3u) << values;
  EXPECT_EQ(values[0].event, GUINOTIFICATION_SETPARAMETER);
  EXPECT_EQ(values[0].ticketId, kOpen);
  EXPECT_EQ(values[0].text, kPercent);
  EXPECT_EQ(values[1].event, GUINOTIFICATION_DELETE);
  EXPECT_EQ(values[1].kind, 3);
  EXPECT_EQ(values[1].ticketId, kOpen);
  EXPECT_EQ(values[1].text, "");
  EXPECT_EQ(values[2].event, GUINOTIFICATION_CREATE);
  EXPECT_EQ(values[2].kind, 3);
  EXPECT_EQ(values[2].ticketId, kClosed);
}

TEST_F(SetMultiparTest, ABatchOfRecordsThatAllFailAnswersZero) {
  MTICKET_BINSTREAM_WRITER writer;
  writer.PutMultipar(kJob, kClosed, Stream().Int(kPercent, 71).bytes());
  writer.PutOperation(kJob, kClosed, STICKET_OP_CLEAR);
  std::string batch;
  writer.Detach(&batch);
  const Reply reply = Push(kOpen, &batch);
  EXPECT_EQ(reply.status, SOAP_OK) << reply;
  EXPECT_EQ(reply.result, 0);
  ExpectUnchanged();
}

TEST_F(SetMultiparTest, ABatchFaultsAtItsFirstUnreadableRecordKeepingTheOnesBefore) {
  struct Case {
    const char* label;
    int32_t percent;
    bool cut;  // cut inside the second record, else the second is of kind 104
  };
  for (const Case& c :
       {Case{"cut inside the second record", 80, true}, Case{"a record of kind 104", 81, false}}) {
    SCOPED_TRACE(c.label);
    MTICKET_BINSTREAM_WRITER writer;
    writer.PutMultipar(kJob, kOpen, Stream().Int(kPercent, c.percent).bytes());
    std::string first;
    writer.Detach(&first);
    if (c.cut)
      writer.PutMultipar(kJob, kOpen, Stream().Int(kPercent, 99).Text(kMessage, "never").bytes());
    else
      writer.PutTicket(kJob, kOpen, MTICKET_OP_CREATE_NEXT, "");
    std::string second;
    writer.Detach(&second);
    // Both hand-overs start with the signature; the batch is one.
    std::string batch = first + second.substr(9);
    if (c.cut) batch.resize(first.size() + 16 + 3);  // the head and three payload bytes
    const Reply reply = Push(kOpen, &batch);
    EXPECT_NE(reply.status, SOAP_OK) << reply;
    EXPECT_FALSE(reply.fault.empty()) << reply;
    EXPECT_EQ(session_.Int(kJob, kOpen, kPercent), c.percent) << "the first record stays applied";
    EXPECT_FALSE(session_.Text(kJob, kOpen, kMessage));
  }
}

}  // namespace
