// The boundary wrapper: what a site answers, traces and cleans up when its
// body throws, and that nothing escapes it.
#include "link/base/boundary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/trace_capture.h"

namespace {

// A named function rather than a lambda, so several runs can share one body; its int result type
// is also the type that Run answers.
int Throws() { throw std::runtime_error("boom"); }

TEST(Boundary, ABodyThatReturnsIsAnsweredAsItIsAndTracesNothing) {
  const size_t mark = tracecap::Mark();
  bool cleaned = false;
  EXPECT_EQ(Boundary("Site(%d) catch(...)", 7)
                .Run(
                    -1, [] { return 42; }, [&] { cleaned = true; }),
            42);
  EXPECT_FALSE(cleaned);
  // The count is taken from the mark on, so lines that other tests traced earlier cannot spoil the
  // zero.
  EXPECT_EQ(tracecap::CountContaining(tracecap::Since(mark), "Site("), 0u);
}

TEST(Boundary, AThrowingBodyAnswersTheFailureAfterItsLineAndItsCleanup) {
  struct Case {
    const char* name;
    std::string expected;  // the level-0 line; empty: none
    int answer;
  };
  const size_t mark = tracecap::Mark();
  bool cleaned = false;
  // The results are kept first and checked later, because all three runs must be over before the
  // lines since the mark are read.
  const int plain = Boundary("BoundaryTest::Plain() catch(...)").Run(-1, Throws);
  // The format arguments end up in the traced line: 3 and "x" turn it into
  // "BoundaryTest::Formatted(3, x) catch(...)".
  const int formatted =
      Boundary("BoundaryTest::Formatted(%d, %s) catch(...)", 3, "x").Run(-2, Throws, [&] {
        cleaned = true;
      });
  const int silent = Boundary(nullptr).Run(-3, Throws);
  const Case cases[] = {
      {"plain", "BoundaryTest::Plain() catch(...)", plain},
      {"formatted", "BoundaryTest::Formatted(3, x) catch(...)", formatted},
  };
  const std::vector<tracecap::Line> lines = tracecap::Since(mark);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tracecap::Count(lines, 0, c.expected), 1u);
  }
  EXPECT_EQ(plain, -1);
  EXPECT_EQ(formatted, -2);
  EXPECT_EQ(silent, -3);
  EXPECT_TRUE(cleaned);
  EXPECT_EQ(tracecap::CountContaining(lines, "BoundaryTest::"), 2u) << "a NULL line writes none";
}

TEST(Boundary, TheFailureTakesTheBodysResultType) {
  // The failure is given as nullptr or as an int 0, and Run still answers const char* or uint8_t,
  // the type the lambda declares. Both bodies throw an int, so catching std::exception alone would
  // let it out.
  const char* text = Boundary(nullptr).Run(nullptr, []() -> const char* { throw 1; });
  EXPECT_EQ(text, nullptr);
  const uint8_t flag = Boundary(nullptr).Run(0, []() -> uint8_t { throw 1; });
  EXPECT_EQ(flag, 0);
}

TEST(Boundary, NothingEscapesACleanupThatThrowsOrAVoidBody) {
  int steps = 0;
  EXPECT_EQ(Boundary("BoundaryTest::Cleanup() catch(...)")
                .Run(5, Throws,
                     [&] {
                       ++steps;
                       throw std::logic_error("cleanup");
                     }),
            5);
  Boundary("BoundaryTest::Void() exception")
      .RunVoid(
          [&] {
            ++steps;
            throw 0;
          },
          [&] { ++steps; });
  // One step from the cleanup that throws, one from the void body before its throw and one from
  // that body's cleanup make 3.
  EXPECT_EQ(steps, 3);
}

}  // namespace
