/*
 * Drives TraceLogger with a fake sink and a fake clock: line format, elapsed seconds, length
 * limit, and when tracing goes off for good. The fixture hands the logger two callbacks, one that
 * opens the sink and counts the openings, one that tells the time; the sink writes into the
 * fixture's vector, so a test can read the lines while the logger owns the sink.
 */
#include "link/base/trace.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records lines; can be told to fail.
class RecordingSink : public port::DebugSink {
 public:
  explicit RecordingSink(std::vector<std::string>* lines, bool* fail)
      : lines_(lines), fail_(fail) {}
  bool WriteLine(std::string_view line) override {
    // The flag is read through a pointer, so a test can switch failure on and off after the logger
    // has taken the sink.
    if (*fail_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    lines_->emplace_back(line);
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string>* lines_;
  bool* fail_;
};

class TraceTest : public ::testing::Test {
 protected:
  TraceLogger MakeLogger(bool with_sink) {
    // Both callbacks capture the fixture, so a logger must not outlive the test that made it.
    return TraceLogger(
        [this, with_sink]() -> std::unique_ptr<port::DebugSink> {
          ++opens_;
          if (!with_sink) return nullptr;
          return std::make_unique<RecordingSink>(&lines_, &fail_);
        },
        [this] { return now_; });
  }
  std::vector<std::string> lines_;
  bool fail_ = false;
  int64_t now_ = 1700000000;
  int opens_ = 0;
};

TEST_F(TraceTest, LineFormatAndElapsedSeconds) {
  TraceLogger logger = MakeLogger(true);
  logger.Write(4000, "clSOAP::Echo()");
  // The clock goes from 1700000000 to 1700000007, so the second line starts with 7.
  now_ += 7;
  logger.Write(0, "failed %d times: %s", 3, "x");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], "0:4000 clSOAP::Echo()");
  EXPECT_EQ(lines_[1], "7:0 failed 3 times: x");
}

TEST_F(TraceTest, NoSinkAtTheFirstCallMeansNoTraceForGood) {
  TraceLogger logger = MakeLogger(false);
  logger.Write(0, "a");
  logger.Write(0, "b");
  EXPECT_FALSE(logger.Enabled());
  EXPECT_EQ(opens_, 1);  // decided once, not again later
  EXPECT_TRUE(lines_.empty());
}

TEST_F(TraceTest, LongMessagesAreCutAt4095Bytes) {
  TraceLogger logger = MakeLogger(true);
  logger.Write(1000, "%s", std::string(5000, 'x').c_str());
  ASSERT_EQ(lines_.size(), 1u);
  // The prefix counts towards the limit: 7 bytes of "0:1000 " leave 4088 of the 5000 x's.
  EXPECT_EQ(lines_[0].size(), kTraceLineMax);
  EXPECT_EQ(lines_[0].substr(0, 7), "0:1000 ");
}

TEST_F(TraceTest, TheCutNeverSplitsACharacter) {
  // "0:1 " is 4 bytes; 4091 more fit. Two-byte characters from an odd offset
  // put a character across byte 4095.
  for (size_t pad : {0u, 1u, 2u}) {
    lines_.clear();
    TraceLogger logger = MakeLogger(true);
    std::string message = std::string(pad, 'p');
    for (int i = 0; i < 3000; ++i) message += "\xE2\x82\xAC";  // three-byte euro signs
    logger.Write(1, "%s", message.c_str());
    ASSERT_EQ(lines_.size(), 1u);
    const std::string& line = lines_[0];
    EXPECT_LE(line.size(), kTraceLineMax);
    // With pad 0, 1363 euro signs take 4089 of the 4091 bytes left, and the line ends at 4093. Pad
    // 1 gives 4094 and pad 2 exactly 4095, so at most two bytes stay unused.
    EXPECT_GE(line.size(), kTraceLineMax - 2);
    EXPECT_EQ((line.size() - 4 - pad) % 3, 0u) << pad;
  }
}

TEST_F(TraceTest, AFailedWriteTurnsTracingOff) {
  TraceLogger logger = MakeLogger(true);
  fail_ = true;
  logger.Write(0, "lost");
  // The sink would work again from here; the second line is lost all the same because the first
  // failure was final.
  fail_ = false;
  logger.Write(0, "also lost");
  EXPECT_TRUE(lines_.empty());
  EXPECT_FALSE(logger.Enabled());
}

TEST_F(TraceTest, ConcurrentWriters) {
  TraceLogger logger = MakeLogger(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 100; ++i) logger.Write(2000, "thread %d line %d", t, i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(lines_.size(), 400u);
  // Four threads may race to the first write, yet the sink is opened once.
  EXPECT_EQ(opens_, 1);
}

}  // namespace
