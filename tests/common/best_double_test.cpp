#include "common/best_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace {

std::string Text(double value, int32_t maxFixedExp = 5) {
  std::ostringstream os;
  os << BestDouble{value, maxFixedExp};
  return os.str();
}

TEST(BestDouble, Examples) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},
      {-1234.5678, "-1234.5678"},
      {2.2, "2.2000000000000002"},
      {250000.25, "250000.25"},
      {1234567.5, "1.2345675e+06"},
      {12345678.5, "12.3456785e+006"},
      {3e9, "3.e+09"},
      {0.5, "500.e-003"},
      {0.1, "100.00000000000001e-003"},
      {0.001, "1.e-03"},
      {-0.0001234, "-123.39999999999999e-006"},
      {1e21, "1.e+21"},
      {1e100, "10.e+099"},
      {5e-324, "4.9406564584124654e-324"},
      // Zeros and subnormals keep the whole "%.16e" text.
      {0.0, "0.0000000000000000e+00"},
      {-0.0, "-0.0000000000000000e+00"},
      {1e-310, "9.9999999999999694e-311"},
      // The smallest normal number is formatted like any other.
      {2.2250738585072014e-308, "22.250738585072014e-309"},
      // Whole numbers in fixed notation keep their '.'.
      {100000.0, "100000."},
      {1e6, "1.e+06"},
      {-3e-3, "-3.0000000000000001e-03"},
      {-0.125, "-125.e-003"},
      {0.0625, "62.5e-003"},
      {1.7976931348623157e308, "179.76931348623157e+306"},
      // Whole numbers and 1024ths of up to six integer digits, and their
      // neighbours in 2048ths, all digits kept.
      {297.25, "297.25"},
      {-1.0, "-1."},
      {999999.9990234375, "999999.9990234375"},
      {1.0009765625, "1.0009765625"},
      {1.00048828125, "1.00048828125"},
      {std::numeric_limits<double>::infinity(), "1.#QNAN"},
      {-std::numeric_limits<double>::infinity(), "1.#QNAN"},
      {std::bit_cast<double>(0xFFF4000000000001ull), "1.#QNAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

TEST(BestDouble, MaxFixedExponentChoosesTheNotation) {
  EXPECT_EQ(Text(1234567.5, 6), "1234567.5");
  EXPECT_EQ(Text(1.5, -1), "1.5e+00");
  EXPECT_EQ(Text(250000.25, 4), "250.00025e+003");
  EXPECT_EQ(Text(297.25, 1), "297.25e+000");
  EXPECT_EQ(Text(-5.75, 0), "-5.75");
  EXPECT_EQ(Text(12.5, -1), "12.5e+000");
  EXPECT_EQ(Text(999999.9990234375, 6), "999999.9990234375");
}

struct DecimalComma : std::numpunct<char> {
  // refs 1: the locale does not delete it; it outlives the stream below.
  DecimalComma() : std::numpunct<char>(1) {}
  char do_decimal_point() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(BestDouble, IgnoresTheStreamLocale) {
  DecimalComma comma;
  std::ostringstream os;
  os.imbue(std::locale(std::locale::classic(), &comma));
  os << BestDouble{1234.5, 5} << ' ' << BestDouble{0.5, 5};
  EXPECT_EQ(os.str(), "1234.5 500.e-003");
}

}  // namespace
