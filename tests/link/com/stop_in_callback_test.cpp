// Stopping a communication object while its own threads are calling the
// host, through the entry words at their offsets as a host makes the calls:
// a host callback of a job upload, of a file transfer or of a request that
// the listener serves calls ComDestroy, ComLogout, ComCancelJob or
// ComSendJob. Nothing may hang and the process must live, so every test
// runs under a watchdog that ends the process with a message instead of
// letting a stuck destroy hold the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/jobserver/job_server_process.h"
#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/raw_request.h"
#include "tests/support/temp_folder.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/com_transfer.h"

namespace {

using handlertest::Pattern;
using handlertest::SetText;
using js::Json;
using testsupport::TempFolder;
using testsupport::WriteFile;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Ends the process when the test's body has not finished within `limit`: a
// thread stuck on a lock cannot be freed, and the run must not wait for it.
class Watchdog {
 public:
  Watchdog(std::string what, seconds limit)
      : thread_([this, what = std::move(what), limit] {
          std::unique_lock<std::mutex> hold(lock_);
          if (changed_.wait_for(hold, limit, [this] { return done_; })) return;
          std::fprintf(stderr, "%s: still running after %d s: it hangs\n", what.c_str(),
                       static_cast<int>(limit.count()));
          std::fflush(stderr);
          std::_Exit(3);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

// The host's callbacks: the first event that `when` accepts (in either
// form) runs `action` once, on the library's thread that raised it.
class Host {
 public:
  using When = std::function<bool(int32_t event, int32_t ticketId)>;
  using Action = std::function<void()>;

  void Arm(When when, Action action) {
    std::lock_guard<std::mutex> hold(lock_);
    when_ = std::move(when);
    action_ = std::move(action);
    acted_ = false;
  }
  // Whether the action has run (and returned) within `timeout`.
  bool WaitActed(milliseconds timeout = seconds(10)) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [this] { return acted_; });
  }

  static void Value(void* user, int32_t event, int32_t, int32_t, int32_t ticketId, int32_t, int32_t,
                    const char*) {
    static_cast<Host*>(user)->Raise(event, ticketId);
  }
  static void Record(void* user, int32_t event, int32_t, int32_t ticketId, int32_t,
                     const TICKET_MULTIPAR*) {
    static_cast<Host*>(user)->Raise(event, ticketId);
  }

 private:
  void Raise(int32_t event, int32_t ticketId) {
    Action action;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!action_ || !when_ || !when_(event, ticketId)) return;
      action = std::move(action_);
      action_ = nullptr;
    }
    action();
    std::lock_guard<std::mutex> hold(lock_);
    acted_ = true;
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  When when_;
  Action action_;
  bool acted_ = false;
};

// What a call made inside a callback answered, and how long it took.
struct Answer {
  std::atomic<int32_t> result{-12345};
  std::atomic<int64_t> micros{-1};
  template <typename Call>
  void Take(Call call) {
    const auto start = Clock::now();
    result = call();
    micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  }
  bool Quick() const { return micros >= 0 && micros < 2'000'000; }
};

// The library threads that call the host, and how a test makes each raise
// an event.
enum class Thread { kJobWorker, kFileThread, kRequestThread };

const char* NameOf(Thread t) {
  switch (t) {
    case Thread::kJobWorker:
      return "a job upload's worker";
    case Thread::kFileThread:
      return "a download's thread";
    case Thread::kRequestThread:
      return "a request thread of the listener";
  }
  return "?";
}

class StopInCallbackTest : public handlertest::HostSuite<StopInCallbackTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostSuite::SetUp());
    job_file_ = folder_.File("job.pdf");
    WriteFile(job_file_, Pattern(1000, 9));
  }
  void TearDown() override {
    Command(R"({"release":"sendjob"})");
    JoinDeliveries();
    Close();
  }
  void JoinDeliveries() {
    for (std::thread& t : deliveries_) t.join();
    deliveries_.clear();
  }

  static Json Command(const std::string& line) {
    std::optional<Json> reply = server().Command(*Json::Parse(line));
    return reply ? *reply : Json();
  }
  static int WaitHeld(int count) {
    const auto end = Clock::now() + seconds(10);
    int held = 0;
    while (Clock::now() < end) {
      Json r = Command(R"({"held":"sendjob"})");
      held = r.Find("held") ? static_cast<int>(r.Find("held")->AsInt()) : -1;
      if (held >= count) break;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return held;
  }
  // The sendjob requests that the server has recorded.
  static size_t Sendjobs() {
    size_t n = 0;
    for (const Json& record : server().Records())
      if (record.Find("op")->AsString() == "sendjob") ++n;
    return n;
  }

  // A fresh object logged in to the suite's server, both callbacks set.
  void Connect() {
    ASSERT_NO_FATAL_FAILURE(Create());
    ASSERT_NO_FATAL_FAILURE(LoginAsHost(block_, server(), &host_, Host::Value, Host::Record, id_));
    ASSERT_NE(id_, 0);
    listener_url_ = block_.cLocalEndpoint;
  }
  // After the object went by a callback's destroy: logs the connection out
  // (the destroy leaves it) so that the next object can log in again.
  void Forget() {
    created_ = false;
    if (id_ != 0) Word<COM_LOGOUT_FN>(4)(id_);
    id_ = 0;
  }

  static sJobBlock Job(uint32_t ticket) {
    sJobBlock job{};
    job.iUserID = 5;
    job.iWorkflowID = 6;
    job.iTicketID = ticket;
    SetText(job.cUserPassword, sizeof job.cUserPassword, "pw");
    job.cWorkflowName = "wf";
    return job;
  }
  int32_t Send(int64_t id, uint32_t ticket) {
    const sJobBlock job = Job(ticket);
    return Word<COM_SEND_JOB_FN>(12)(id, &job, job_file_.c_str(), "job.pdf");
  }
  int32_t Destroy() { return Word<COM_DESTROY_FN>(5)(&block_); }

  // Whether the object's listener still takes connections.
  bool Listening() const {
    handlertest::Caller caller(listener_url_);
    const handlertest::Reply reply = caller.Run([](soap* ctx, const char* url, int& result) {
      return soap_call_nsquenlar__isalive(ctx, url, "", result);
    });
    return reply.status == SOAP_OK;
  }
  // Whether the listener has closed within a few seconds: the object went.
  bool WaitNotListening() const {
    const auto end = Clock::now() + seconds(8);
    while (Listening()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  }

  // Makes `thread` raise a host event of this object; which event the
  // callbacks should act on is `Accepts`.
  void Raise(Thread thread) {
    switch (thread) {
      case Thread::kJobWorker:
        ASSERT_EQ(Send(id_, 501), 0);
        return;
      case Thread::kFileThread:
        // The download fails (the server has no such file): its end event
        // still comes from the transfer's thread.
        ASSERT_EQ(Word<COM_GET_FILE_FN>(11)(id_, folder_.File("got").c_str(), "missing"), 0);
        return;
      case Thread::kRequestThread: {
        // The server delivers a preview: the request thread tells the host.
        deliveries_.emplace_back([this] { Deliver(); });
        return;
      }
    }
  }
  static bool Accepts(Thread thread, int32_t event, int32_t ticketId) {
    switch (thread) {
      case Thread::kJobWorker:
        return event == GUINOTIFICATION_SENDJOB_START && ticketId == 501;
      case Thread::kFileThread:
        return event == GUINOTIFICATION_GETFILE;
      case Thread::kRequestThread:
        return event == GUINOTIFICATION_GETPREVIEW;
    }
    return false;
  }
  void Deliver() {
    // The name is where the file lands: in the test's folder.
    const Json args =
        handlertest::JobFileArgs(server().url(), "$Preview$", FILEOP_WHOLE, folder_.File("p.jpg"),
                                 "preview bytes", DIMEOPT_SENDJOB);
    Json command = Json::MakeObject();
    command.Set("call", "sendjob");
    command.Set("url", listener_url_);
    command.Set("args", args);
    server().Command(command, seconds(20));
  }

  Host host_;
  TempFolder folder_{"tl-stop"};
  std::string job_file_;
  std::vector<std::thread> deliveries_;
};

constexpr Thread kThreads[] = {Thread::kJobWorker, Thread::kFileThread, Thread::kRequestThread};

TEST_F(StopInCallbackTest, ACancelFromAJobCallbackDuringDestroyAnswersAtOnce) {
  Watchdog dog("ComCancelJob from a job callback during ComDestroy", seconds(15));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(Command(R"({"hold":"sendjob"})").Find("ok")->AsBool());
  ASSERT_EQ(Send(id_, 201), 0);
  ASSERT_EQ(Send(id_, 202), 0);
  ASSERT_EQ(WaitHeld(2), 2);
  // The destroy ends the held uploads; the first event that this raises on
  // a worker is the host's cue, as a cancel button that the user pressed.
  std::atomic<bool> destroying{false};
  Answer cancel;
  host_.Arm([&](int32_t, int32_t id) { return destroying && (id == 201 || id == 202); },
            [&] { cancel.Take([&] { return Word<COM_CANCEL_JOB_FN>(23)(id_, "202"); }); });
  destroying = true;
  const auto start = Clock::now();
  EXPECT_EQ(Destroy(), 0);
  created_ = false;
  EXPECT_LT(Clock::now() - start, seconds(6));
  ASSERT_TRUE(host_.WaitActed()) << "no job event came during the destroy";
  EXPECT_EQ(cancel.result, 0) << "a cancel into a stopping queue finds nothing";
  EXPECT_TRUE(cancel.Quick()) << cancel.micros << " us";
}

TEST_F(StopInCallbackTest, AJobSentFromAnEndCallbackDuringDestroyIsRefusedAtOnce) {
  Watchdog dog("ComSendJob from an end callback during ComDestroy", seconds(15));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(Command(R"({"hold":"sendjob"})").Find("ok")->AsBool());
  ASSERT_EQ(Send(id_, 301), 0);
  ASSERT_EQ(WaitHeld(1), 1);
  const size_t before = Sendjobs();
  std::atomic<bool> destroying{false};
  Answer next, download, command;
  const std::string target = folder_.File("late");
  // The end of one job queues the next, while the user quits; a download
  // and a command from there are refused as well.
  host_.Arm(
      [&](int32_t event, int32_t id) {
        return destroying && event == GUINOTIFICATION_SENDJOB_DONE && id == 301;
      },
      [&] {
        next.Take([&] { return Send(id_, 302); });
        download.Take(
            [&] { return Word<COM_GET_FILE_SYNC_FN>(19)(id_, target.c_str(), "missing"); });
        command.Take([&] {
          uint32_t word = 0;
          return Word<COM_COMMAND_FN>(9)(id_, "job.status", sizeof word, &word);
        });
      });
  destroying = true;
  EXPECT_EQ(Destroy(), 0);
  created_ = false;
  ASSERT_TRUE(host_.WaitActed()) << "the held job did not end";
  EXPECT_EQ(next.result, -1) << "a stopping queue takes no job";
  EXPECT_TRUE(next.Quick()) << next.micros << " us";
  EXPECT_EQ(download.result, -1) << "a stopping object starts no transfer";
  EXPECT_TRUE(download.Quick()) << download.micros << " us";
  EXPECT_EQ(command.result, -1) << "a stopping object sends no command";
  EXPECT_TRUE(command.Quick()) << command.micros << " us";
  Command(R"({"release":"sendjob"})");
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(Sendjobs(), before) << "the refused job never went out";
}

// ComDestroy from a callback on each of the object's own threads returns 0
// at once, leaves the block's object field as it is, and the object goes
// once the callback has returned (its listener closes).
TEST_F(StopInCallbackTest, DestroyFromACallbackOfAnyLibraryThreadReturnsAndTheObjectGoes) {
  for (const Thread thread : kThreads) {
    SCOPED_TRACE(NameOf(thread));
    Watchdog dog(std::string("ComDestroy from a callback on ") + NameOf(thread), seconds(15));
    ASSERT_NO_FATAL_FAILURE(Connect());
    const uint64_t object = block_.pComObject;
    Answer destroy;
    std::atomic<uint64_t> seen{0};
    host_.Arm([thread](int32_t event, int32_t id) { return Accepts(thread, event, id); },
              [&] {
                destroy.Take([&] { return Destroy(); });
                seen = block_.pComObject;
              });
    ASSERT_NO_FATAL_FAILURE(Raise(thread));
    ASSERT_TRUE(host_.WaitActed()) << "no event came";
    EXPECT_EQ(destroy.result, 0);
    EXPECT_TRUE(destroy.Quick()) << destroy.micros << " us";
    EXPECT_EQ(seen, object) << "ComDestroy leaves pComObject";
    EXPECT_TRUE(WaitNotListening()) << "the object was not destroyed";
    JoinDeliveries();
    Forget();
  }
}

// ComLogout from a callback on each of those threads logs the connection
// out; the object lives on and is destroyed as usual afterwards.
TEST_F(StopInCallbackTest, LogoutFromACallbackOfAnyLibraryThreadReturns) {
  for (const Thread thread : kThreads) {
    SCOPED_TRACE(NameOf(thread));
    Watchdog dog(std::string("ComLogout from a callback on ") + NameOf(thread), seconds(15));
    ASSERT_NO_FATAL_FAILURE(Connect());
    Answer logout;
    const int64_t id = id_;
    host_.Arm([thread](int32_t event, int32_t ticket) { return Accepts(thread, event, ticket); },
              [&] { logout.Take([&] { return Word<COM_LOGOUT_FN>(4)(id); }); });
    ASSERT_NO_FATAL_FAILURE(Raise(thread));
    ASSERT_TRUE(host_.WaitActed()) << "no event came";
    JoinDeliveries();
    EXPECT_EQ(logout.result, 0);
    EXPECT_TRUE(logout.Quick()) << logout.micros << " us";
    EXPECT_EQ(Send(id, 599), COM_ERROR_CONNECTION) << "the connection is logged out";
    id_ = 0;
    EXPECT_TRUE(Listening()) << "a logout leaves the object";
    EXPECT_EQ(Destroy(), 0);
    created_ = false;
    EXPECT_FALSE(Listening());
  }
}

}  // namespace
