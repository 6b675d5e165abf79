// The test job server (tests/jobserver) for gtest tests.
//
// One server for a whole suite, started from the suite's own script:
//
//   class MySuite : public testsupport::JobServerTest<MySuite> {
//    public:
//     static std::vector<std::string> Script() { return {R"({"op":"isalive",...})"}; }
//     // or, for a suite that logs in: return js::LoginRules(); (login_rules.h)
//
//    protected:
//     void SetUp() override {
//       ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
//       ... server().url() ...
//     }
//   };
//
// One server for one test:
//
//   js::JobServerProcess server;
//   ASSERT_TRUE(testsupport::Started(server));
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/jobserver/job_server_process.h"

namespace testsupport {

// Success when `server` started and listens; otherwise a failure that says why.
::testing::AssertionResult Started(const js::JobServerProcess& server);

// Ends `server` (when there is one) and lets go of it; fails the running test
// or suite unless the server ended cleanly (exit status 0).
void FinishJobServer(std::unique_ptr<js::JobServerProcess>& server);

// A suite whose tests share one job server: started before the first test
// from the rule lines (tests/jobserver/README.md) of the public static
// `Suite::Script()`, and finished after the last. Every test fails at once
// (in SetUp) when it did not start; a suite that overrides SetUp calls this
// one first, under ASSERT_NO_FATAL_FAILURE.
template <typename Suite>
class JobServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<js::JobServerProcess>(Suite::Script());
  }
  static void TearDownTestSuite() { FinishJobServer(server_); }
  void SetUp() override {
    ASSERT_TRUE(server_) << "the suite's job server was not set up";
    ASSERT_TRUE(Started(*server_));
  }

  // The suite's server; valid from SetUp on.
  static js::JobServerProcess& server() { return *server_; }

 private:
  static inline std::unique_ptr<js::JobServerProcess> server_;
};

}  // namespace testsupport
