#include "platform/module.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include "platform/debug_output.h"

namespace {

TEST(Module, PathOfTheRunningImage) {
  // Linked statically into this test, the module is the test executable.
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  EXPECT_EQ(port::ModulePath(), self);
  std::string folder = port::ModuleFolder();
  EXPECT_EQ(folder + "/" + port::ModulePath().substr(folder.size() + 1), port::ModulePath());
  EXPECT_EQ(port::ModulePath().find('/', folder.size() + 1), std::string::npos);
}

TEST(DebugOutput, SeesATracer) {
  // CTest does not run the tests under a tracer.
  EXPECT_FALSE(port::DebuggerAttached());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The parent becomes the tracer of the child.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    _exit(port::DebuggerAttached() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
