/*
 * Turns a job server's start and its exit status into gtest results.
 */
#include "tests/support/job_server_fixture.h"

namespace testsupport {

::testing::AssertionResult Started(const js::JobServerProcess& server) {
  if (server.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the test job server did not start: " << server.error();
}

void FinishJobServer(std::unique_ptr<js::JobServerProcess>& server) {
  if (!server) return;
  // A non-fatal check, so the reset below still runs after a bad exit.
  EXPECT_EQ(server->Finish(), 0) << "the job server did not end cleanly";
  server.reset();
}

}  // namespace testsupport
