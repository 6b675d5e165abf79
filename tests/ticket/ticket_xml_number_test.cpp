// The numbers of ticket files read as a classic-locale input stream reads
// them: hand-picked texts and many random ones, each against the stream.
#include "ticket/ticket_xml_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A failed read is not an error here: what the stream leaves in the value is the answer. "abc"
// leaves 0, and "2147483648" read as int32_t leaves 2147483647.
template <typename T>
T StreamRead(const std::string& text) {
  std::istringstream in(text);
  // The classic locale has no digit grouping and uses '.' as the decimal point, so "1,000" reads
  // as 1 whatever global locale the process has.
  in.imbue(std::locale::classic());
  // The zero matters for empty or blank text, where the extraction fails before it stores
  // anything.
  T value = 0;
  in >> value;
  return value;
}

// Fails with the text when any type reads differently from the stream.
void ExpectLikeTheStream(const std::string& text) {
  EXPECT_EQ(TICKET_XmlReadInt32(text), StreamRead<int32_t>(text)) << '"' << text << '"';
  EXPECT_EQ(TICKET_XmlReadInt64(text), StreamRead<int64_t>(text)) << '"' << text << '"';
  EXPECT_EQ(TICKET_XmlReadUint64(text), StreamRead<uint64_t>(text)) << '"' << text << '"';
  // Bits, not values, so that "-0" must read as -0.0 and not as 0.0, which would compare equal.
  EXPECT_EQ(std::bit_cast<uint64_t>(TICKET_XmlReadDouble(text)),
            std::bit_cast<uint64_t>(StreamRead<double>(text)))
      << '"' << text << '"' << " reads " << TICKET_XmlReadDouble(text) << ", the stream "
      << StreamRead<double>(text);
}

TEST(TicketXmlNumber, HandPickedTextsReadAsTheStreamReadsThem) {
  // The integer limits appear together with the number one past each, and signs, exponents and
  // dots appear cut short. For uint64_t a minus sign negates modulo 2^64: "-1" reads as
  // 18446744073709551615.
  const char* const texts[] = {
      "",
      " ",
      "0",
      "-0",
      "+0",
      "42",
      " 42 ",
      "\t\r\n\v\f7",
      "-7",
      "+3",
      "12abc",
      "abc",
      "-",
      "+",
      "--1",
      "+-1",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "99999999999",
      "-99999999999",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "99999999999999999999",
      "-1",
      "-18446744073709551615",
      "-18446744073709551616",
      "0x10",
      "0X1F",
      "00012",
      "1,000",
      "1 000",
      "2.2000000000000002",
      "500.e-003",
      "12.3456785e+006",
      "1.#QNAN",
      "1.#INF",
      "x",
      "1e999",
      "-1e999",
      "1e-999",
      "4.9e-324",
      "2.4e-324",
      "1e-310",
      ".5",
      "5.",
      ".",
      "-.",
      "-.5e1",
      "1e",
      "1e+",
      "1e-",
      "1E5",
      "1e5.5",
      "1.2.3",
      "1e+-5",
      "e5",
      ".e5",
      "0e5",
      "inf",
      "nan",
      "INF",
      "-inf",
      "0x1p3",
      "1.7976931348623157e+308",
      "1.7976931348623159e+308",
      "2.2250738585072011e-308",
      "0.1",
      "123456789012345678901234567890",
      "1.00000000000000011102230246251565404236316680908203125",
      "000000000000000000000000000000000000000000000000000000000000000000000000001.5e0"};
  for (const char* text : texts) ExpectLikeTheStream(text);
}

TEST(TicketXmlNumber, RandomTextsReadAsTheStreamReadsThem) {
  // Fragments that make odd numbers when joined: "5" and "e400" overflow a double, "1" and "e-330"
  // fall below its smallest value, and "1", "-" and "5" break off after the first digit.
  const char* const pieces[] = {"0",
                                "1",
                                "5",
                                "9",
                                "00",
                                "123456789",
                                "4294967296",
                                "-",
                                "+",
                                ".",
                                "e",
                                "E",
                                "x",
                                " ",
                                "\t",
                                "#",
                                "e-3",
                                "e+308",
                                "e400",
                                "e-330",
                                "9223372036854775807",
                                "18446744073709551615",
                                ",",
                                "a",
                                "999999999999999999999999"};
  // A fixed start makes each run try the same texts. It must not be zero: the xor-shift steps
  // below would then give zero for ever.
  uint64_t state = 0x2545F4914F6CDD1Du;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // The count is drawn once per text, giving one to six pieces.
    for (uint64_t n = 1 + next() % 6; n > 0; --n) text += pieces[next() % std::size(pieces)];
    ExpectLikeTheStream(text);
    // One mismatch is enough; a broken reader could otherwise print thousands.
    if (HasFailure()) break;
  }
}

}  // namespace
