/*
 * Runs the job server as a child with two pipes: commands go down its stdin, and replies come back
 * line by line on its stdout. The constructor writes the script, spawns the child and reads the
 * port from its first line; a failure leaves the port at 0 and a reason in the error text.
 * Requests are seen through the record file, which is read afresh each time. Closing the child's
 * stdin is the signal to end, so no command can follow Finish.
 */
#include "tests/jobserver/job_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace js {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

JobServerProcess::JobServerProcess(const std::vector<std::string>& script,
                                   const std::vector<std::string>& options) {
  try {
    folder_.emplace("tl_jobserver");
  } catch (const std::system_error& e) {
    error_ = std::string("no temporary folder: ") + e.what();
    return;
  }
  std::string script_path = folder_->File("script.jsonl");
  record_path_ = folder_->File("record.jsonl");
  {
    // The inner block closes the stream, so the script is fully on disk before the child opens it.
    std::ofstream out(script_path);
    for (const std::string& line : script) out << line << '\n';
  }

  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps these descriptors out of other children; an inherited write end would hold
  // the server's stdin open after Finish closes ours. The dup2 copies on 0 and 1 lack the flag and
  // survive the exec.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::string exe = TL_JOBSERVER_PATH;
  std::vector<std::string> args = {exe,         "--port",   "0",         "--script",
                                   script_path, "--record", record_path_};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // The pointers refer into args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Were the parent to keep its copy of the child's stdout end, ReadLine would never see end of
  // file when the child dies.
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start " + exe;
    return;
  }
  std::optional<std::string> first = ReadLine(std::chrono::milliseconds(10000));
  std::optional<Json> listening = first ? Json::Parse(*first) : std::nullopt;
  const Json* port = listening ? listening->Find("port") : nullptr;
  if (!port || !port->IsInt()) {
    error_ = "the job server did not start (see its standard error)";
    return;
  }
  port_ = static_cast<int>(port->AsInt());
}

JobServerProcess::~JobServerProcess() {
  // Finish comes first so that the child can still write to its stdout while it ends.
  Finish();
  if (from_child_ >= 0) close(from_child_);
}

int JobServerProcess::Finish() {
  if (to_child_ >= 0) {
    close(to_child_);
    to_child_ = -1;
  }
  if (pid_ <= 0) return exit_status_;
  // It ends once its stdin is closed; give it a few seconds before killing.
  int status = 0;
  // 500 tries 10 ms apart make about 5 seconds. A later call skips all this and returns the stored
  // status.
  for (int i = 0; i < 500; ++i) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      return exit_status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  exit_status_ = -1;
  return exit_status_;
}

std::optional<std::string> JobServerProcess::ReadLine(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // A buffered line is returned even when the time is up. If one read brings "a\nb", this call
    // returns "a" and "b" waits for its newline.
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    // Recomputed on each pass, so a line arriving in pieces shares one time-out.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || from_child_ < 0) return std::nullopt;
    pollfd p{from_child_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(from_child_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<Json> JobServerProcess::Command(const Json& command,
                                              std::chrono::milliseconds timeout) {
  if (to_child_ < 0) return std::nullopt;
  std::string line = command.Dump();
  line.push_back('\n');
  size_t sent = 0;
  // A pipe may accept only part of a long line.
  while (sent < line.size()) {
    ssize_t n = write(to_child_, line.data() + sent, line.size() - sent);
    if (n <= 0) return std::nullopt;
    sent += static_cast<size_t>(n);
  }
  // The next line counts as the reply, so commands must not overlap.
  std::optional<std::string> reply = ReadLine(timeout);
  if (!reply) return std::nullopt;
  return Json::Parse(*reply);
}

std::vector<Json> JobServerProcess::Records() const {
  std::vector<Json> records;
  std::ifstream in(record_path_);
  std::string line;
  // A line without its end is still being written.
  while (std::getline(in, line) && !in.eof()) {
    if (std::optional<Json> record = Json::Parse(line)) records.push_back(std::move(*record));
  }
  return records;
}

std::vector<Json> JobServerProcess::WaitForRecords(size_t count,
                                                   std::chrono::milliseconds timeout) const {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    std::vector<Json> records = Records();
    // Checked after reading, so even a zero time-out reads the file once.
    if (records.size() >= count || Clock::now() >= deadline) return records;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace js
