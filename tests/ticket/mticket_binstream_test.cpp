/*
 * Checks the byte format of a batch of ticket messages from both ends. Expected batches are built
 * by hand with Record and kList, independently of the writer, and compared with what the writer
 * detaches. Reading goes record by record: GetTicket moves to the next one and gives its two
 * leading numbers and kind, then GetPartial or GetMultipar decodes its payload. Damaged batches
 * pin down which result each fault gives.
 */
#include "ticket/mticket_binstream.h"

#include <gtest/gtest.h>

#include <string>

#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"

namespace {

std::string Bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// The size field is passed separately from the payload so that a test can state a size that does
// not match. The shorter overload fills in the true length.
std::string Record(uint32_t a, uint32_t b, uint32_t kind, const std::string& payload,
                   uint32_t size_field) {
  std::string out;
  // Each field is written high byte first, so kind 106 becomes 00 00 00 6A. Four fields make a
  // 16-byte header.
  for (uint32_t v : {a, b, kind, size_field})
    out += Bytes({int(v >> 24 & 255), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)});
  return out + payload;
}

std::string Record(uint32_t a, uint32_t b, uint32_t kind, const std::string& payload = "") {
  return Record(a, b, kind, payload, static_cast<uint32_t>(payload.size()));
}

// The NUL is appended apart because a std::string built from a literal stops at the first NUL, and
// the list signature counts it as its 17th byte.
const std::string kList = std::string("TICKET_PARTIAL_1") + '\0';

TEST(MticketStream, WorkedExampleByteForByte) {
  MTICKET_BINSTREAM_WRITER writer;
  writer.PutOperation(1, 5, 106);
  const char* keys[] = {"Job/OnHold", "Job/PrintTime", nullptr};
  writer.PutPartial(1, 5, 3, keys);
  std::string batch;
  writer.Detach(&batch);
  const std::string expected =
      "MTICKET_1" + Record(1, 5, 106) +
      Record(1, 5, 3, kList + "Job/OnHold" + '\0' + "Job/PrintTime" + '\0');
  // 9 bytes of signature, 16 for the first record, and 16 + 17 + 11 + 14 for the second with its
  // two NUL-ended keys, which makes 83.
  ASSERT_EQ(batch.size(), 83u);
  EXPECT_EQ(batch, expected);

  MTICKET_BINSTREAM reader(batch.data(), batch.size(), 0);
  uint32_t a, b, kind;
  ASSERT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketOK);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 5u);
  EXPECT_EQ(kind, 106u);
  // Starting from a non-null value shows that GetPartial itself writes null for a record without a
  // payload.
  char** list = reinterpret_cast<char**>(1);
  EXPECT_EQ(reader.GetPartial(&list), 0);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketOK);
  EXPECT_EQ(kind, 3u);
  ASSERT_EQ(reader.GetPartial(&list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list[0], "Job/OnHold");
  EXPECT_STREQ(list[1], "Job/PrintTime");
  EXPECT_EQ(list[2], nullptr);
  EXPECT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketEOF);
}

TEST(MticketStream, RecordWalking) {
  struct Case {
    const char* name;
    std::string data;
    MTICKET_BINSTREAM::eGetTicketResult first;
    uint32_t kind;  // after the first call, when it is not EOF
  } cases[] = {
      {"signature only", "MTICKET_1", MTICKET_BINSTREAM::eGetTicketEOF, 0},
      {"empty", "", MTICKET_BINSTREAM::eGetTicketEOF, 0},
      {"no signature", "XTICKET_1" + Record(1, 1, 2), MTICKET_BINSTREAM::eGetTicketError, 0},
      {"short header", "MTICKET_1" + Record(1, 1, 2).substr(0, 15),
       MTICKET_BINSTREAM::eGetTicketError, 0},
      {"oversized record", "MTICKET_1" + Record(1, 1, 98, "abc", 0xFFFFFFF0u),
       MTICKET_BINSTREAM::eGetTicketError, 0},
      {"unknown kind", "MTICKET_1" + Record(1, 1, 4), MTICKET_BINSTREAM::eGetTicketError, 99},
  };
  // 0xFFFFFFF0 plus the 16-byte header is 0 in 32 bits, so the oversized case would slip past a
  // size check done in 32-bit arithmetic. The unknown kind 4 comes out as 99, and a and b read
  // 0xFFFFFFFF although that record holds 1 and 1.
  for (const Case& c : cases) {
    MTICKET_BINSTREAM reader(c.data.data(), c.data.size(), 0);
    uint32_t a = 0, b = 0, kind = 0;
    EXPECT_EQ(reader.GetTicket(&a, &b, &kind), c.first) << c.name;
    EXPECT_EQ(a, 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(b, 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    char** list = nullptr;
    EXPECT_EQ(reader.GetPartial(&list), 0) << c.name;  // no payload: an empty list
    EXPECT_EQ(list, nullptr);
  }
  // A record cut short after a good one: OK, then an error.
  std::string data = "MTICKET_1" + Record(2, 3, 108) + Record(2, 3, 2).substr(0, 10);
  MTICKET_BINSTREAM reader(data.data(), data.size(), 0);
  uint32_t a, b, kind;
  EXPECT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketOK);
  EXPECT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketError);
}

TEST(MticketStream, KeyLists) {
  struct Case {
    const char* name;
    std::string payload;
    int32_t result;
    int keys;
  } cases[] = {
      {"signature and NUL", kList, 0, 0},
      {"signature without NUL", "TICKET_PARTIAL_1", 0, 0},
      {"other first text", std::string("TICKET_PARTIAL_2") + '\0' + "a" + '\0', 2, 0},
      {"trailing bytes ignored", kList + "a" + '\0' + "b", 0, 1},
      {"empty key kept", kList + '\0' + "b" + '\0', 0, 2},
  };
  // The trailing b has no NUL and is not counted as a key, while a NUL straight after the
  // signature's own gives an empty key that is. A wrong signature text gives 2 and no keys.
  for (const Case& c : cases) {
    std::string data = "MTICKET_1" + Record(1, 1, 105, c.payload);
    MTICKET_BINSTREAM reader(data.data(), data.size(), 0);
    uint32_t a, b, kind;
    ASSERT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketOK) << c.name;
    char** list = nullptr;
    EXPECT_EQ(reader.GetPartial(&list), c.result) << c.name;
    int n = 0;
    while (list && list[n]) ++n;
    EXPECT_EQ(n, c.keys) << c.name;
  }
}

TEST(MticketStream, MultiparRecords) {
  const int32_t v = 42;
  TICKET_MULTIPAR records[2] = {};
  records[0].key = "Job/Copies";
  records[0].type = TICKET_VT_INT;
  records[0].value = const_cast<int32_t*>(&v);
  records[0].index = TICKET_INDEX_SINGLE;
  std::string stream;
  STICKET_BINSTREAM::WriteTable(&stream, records, 0);

  MTICKET_BINSTREAM_WRITER writer;
  writer.PutMultipar(1, 2, "");  // nothing
  writer.PutMultipar(1, 2, stream);
  writer.PutMultipar(1, 3, "junk");
  std::string batch;
  writer.Detach(&batch);
  // The writer puts no record for an empty stream and does not check the content: "junk" is
  // written as it is and fails only on reading, with 2.
  EXPECT_EQ(batch, "MTICKET_1" + Record(1, 2, 98, stream) + Record(1, 3, 98, "junk"));

  MTICKET_BINSTREAM reader(batch.data(), batch.size(), 1);
  TICKET_PARAM_COLLECTOR collector(true);
  uint32_t a, b, kind;
  ASSERT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketOK);
  EXPECT_EQ(reader.GetMultipar(&collector), 0);
  TICKET_MULTIPAR* table = collector.GetTable(false);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table[0].key, "Job/Copies");
  EXPECT_EQ(*static_cast<const int32_t*>(table[0].value), 42);
  ASSERT_EQ(reader.GetTicket(&a, &b, &kind), MTICKET_BINSTREAM::eGetTicketOK);
  EXPECT_EQ(reader.GetMultipar(&collector), 2);
  EXPECT_EQ(collector.GetTable(false), nullptr);  // emptied before the read
}

TEST(MticketStream, DetachStartsAFreshBatch) {
  MTICKET_BINSTREAM_WRITER writer(1024);
  writer.PutOperation(1, 1, 2);
  std::string first, second;
  writer.Detach(&first);
  writer.PutOperation(4, 9, 7);
  writer.Detach(&second);
  EXPECT_EQ(first, "MTICKET_1" + Record(1, 1, 2));
  EXPECT_EQ(second, "MTICKET_1" + Record(4, 9, 7));
  writer.PutPartial(1, 1, 3, nullptr);
  writer.Detach(&first);
  EXPECT_EQ(first, "MTICKET_1" + Record(1, 1, 3, kList));
}

TEST(MticketStream, DetectStream) {
  // The hex escape ends before the S, which is no hex digit, so the ticket signature is the byte 9
  // followed by STICKET_1. Without that byte it is not recognised.
  struct Case {
    std::string data;
    MTICKET_BINSTREAM::eDetectResult result;
  } cases[] = {
      {"MTICKET_1", MTICKET_BINSTREAM::eDetectMTICKET},
      {"MTICKET_", MTICKET_BINSTREAM::eDetectNone},
      {"\x09STICKET_1", MTICKET_BINSTREAM::eDetectSTICKET},
      {"\x09STICKET_", MTICKET_BINSTREAM::eDetectNone},
      {"STICKET_1", MTICKET_BINSTREAM::eDetectNone},
      {"", MTICKET_BINSTREAM::eDetectNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TICKET_DetectStream(c.data.data(), c.data.size()), c.result) << c.data;
  // A null pointer must be answered before the length of 20 is believed.
  EXPECT_EQ(TICKET_DetectStream(nullptr, 20), MTICKET_BINSTREAM::eDetectNone);
}

}  // namespace
