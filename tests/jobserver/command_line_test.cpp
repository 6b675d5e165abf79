// tl_jobserver's command line, run as a host developer runs it: bad values
// and unknown options are refused with a message naming them (exit status
// 2), --help prints the usage on standard output and exits 0.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

struct Outcome {
  int status = -1;  // exit status; -1 when it did not exit
  std::string out, err;
};

// Runs the job server with `args`, standard input empty (so a server that
// starts stops at once).
Outcome RunJobServer(const std::vector<std::string>& args) {
  testsupport::TempFolder folder("tl-jobserver-args");
  const std::string out_path = folder.path() + "/out", err_path = folder.path() + "/err";
  std::vector<std::string> words = {TL_JOBSERVER_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  run.out = testsupport::ReadFile(out_path);
  run.err = testsupport::ReadFile(err_path);
  return run;
}

TEST(JobServerCommandLine, RefusesBadValuesAndUnknownOptionsNamingThem) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> said;  // each must be in the message on standard error
  };
  const Case cases[] = {
      {{"--port", "abc"}, {"--port", "abc"}},
      {{"--port", "99999"}, {"--port", "99999"}},
      {{"--port", "-1"}, {"--port", "-1"}},
      {{"--port", "12x"}, {"--port", "12x"}},
      {{"--port", ""}, {"--port"}},
      {{"--port", " 7"}, {"--port", " 7"}},
      {{"--port"}, {"--port", "needs a value"}},
      {{"--script"}, {"--script", "needs a value"}},
      {{"--record", "r", "--bogus"}, {"unknown option", "--bogus"}},
      {{"extra"}, {"unknown option", "extra"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += "'" + a + "' ";
    const Outcome run = RunJobServer(c.args);
    EXPECT_EQ(run.status, 2) << line << run.err;
    for (const std::string& word : c.said)
      EXPECT_NE(run.err.find(word), std::string::npos) << line << "said: " << run.err;
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << line << "started: " << run.out;
  }
}

TEST(JobServerCommandLine, HelpPrintsTheUsageOnStandardOutputAndSucceeds) {
  for (const char* help : {"--help", "-h"}) {
    const Outcome run = RunJobServer({help});
    EXPECT_EQ(run.status, 0) << help << ": " << run.err;
    EXPECT_NE(run.out.find("usage: tl_jobserver"), std::string::npos) << help << ": " << run.out;
    EXPECT_NE(run.out.find("--port"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << run.out;
  }
}

TEST(JobServerCommandLine, GoodValuesStart) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--port", "0"}, {"--discard-attachments"}}) {
    const Outcome run = RunJobServer(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"event\":\"listening\""), std::string::npos) << run.out;
  }
}

}  // namespace
