// Starts the test job server as a child process for a C++ test, talks to it
// through its stdin and stdout, and reads the requests it recorded.
//
//   js::JobServerProcess server({R"({"op":"isalive","answer":{"result":2}})"});
//   ASSERT_TRUE(server.ok()) << server.error();
//   ... call server.url() ...
//   std::vector<js::Json> records = server.WaitForRecords(1);
//
// The child ends when this object goes (its stdin closes). The rules of a
// host's login are in login_rules.h:
//
//   js::JobServerProcess server(js::LoginRules({.userId = 77}));
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/jobserver/json.h"
#include "tests/support/temp_folder.h"

namespace js {

class JobServerProcess {
 public:
  // `script` holds rule lines (README.md), written to the script file;
  // `options` go on the command line after the server's own (such as
  // "--discard-attachments").
  explicit JobServerProcess(const std::vector<std::string>& script = {},
                            const std::vector<std::string>& options = {});
  ~JobServerProcess();
  JobServerProcess(const JobServerProcess&) = delete;
  JobServerProcess& operator=(const JobServerProcess&) = delete;

  bool ok() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // The child's process id (for its CPU time in /proc); -1 once it ended.
  pid_t pid() const { return pid_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // A folder of this server's own, removed with it (empty when there is none).
  std::string folder() const { return folder_ ? folder_->path() : std::string(); }

  // Sends one command (a rule or a call) and returns the reply line;
  // nothing when the server did not answer within the time-out.
  std::optional<Json> Command(const Json& command,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

  // The records written so far, in order.
  std::vector<Json> Records() const;
  // Waits until there are at least `count` records, then returns them all
  // (fewer when the time-out passes first).
  std::vector<Json> WaitForRecords(
      size_t count, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

  // Closes the server's stdin and waits for it to end; its exit status
  // (-1 when it had to be killed).
  int Finish();

 private:
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // The script and the record; removed once the destructor has ended the child.
  std::optional<testsupport::TempFolder> folder_;
  std::string record_path_;
  std::string error_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;  // bytes read past the last line
  int port_ = 0;
  int exit_status_ = -1;
};

}  // namespace js
