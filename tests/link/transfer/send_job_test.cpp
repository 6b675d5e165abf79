// Job uploads through the entry words at their offsets (word 12 sends,
// word 23 cancels), as a host makes them, against the test job server, which
// holds and releases sendjob requests on command so that queue and cancel
// are exact: the events in both forms with their order and percentages, the
// requests as the server recorded them, the queue of three, cancels of
// queued and running uploads, memory uploads, destruction while uploads run;
// and the job server's own sendjob calls into the library's listener.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/client/cl_soap.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/stream_sum.h"
#include "tests/support/fifo.h"
#include "tests/support/file_mode.h"
#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/raw_request.h"
#include "tests/support/temp_folder.h"
#include "ticketlink/com_transfer.h"

namespace {

using handlertest::Hex;
using handlertest::Pattern;
using handlertest::SetText;
using js::Json;
using testsupport::DimeOption;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;
using Clock = std::chrono::steady_clock;

constexpr size_t kMiB = size_t{1} << 20;

// One host event, from either form.
struct Event {
  bool record = false;
  int32_t event = 0, ticketId = 0, ticketType = 0, percent = -1;
  std::string text;  // value form: its text; record form: the first entry's value
  std::string firstKey;
  int32_t page = -1;
  int32_t errorCode = 0;  // the end event's ErrorCode; 0 without one
  // Stamped by Add; the streamed cancel test measures from the cancel to the last event with it.
  Clock::time_point at;
};

class Host {
 public:
  // Called on the uploading thread with each record-form event.
  std::function<void(const Event&)> onRecord;

  static void Value(void* user, int32_t event, int32_t kind, int32_t, int32_t ticketId,
                    int32_t ticketType, int32_t valueType, const char* text) {
    auto* self = static_cast<Host*>(user);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(valueType, TICKET_VT_STRING);
    Event e;
    e.event = event;
    e.ticketId = ticketId;
    e.ticketType = ticketType;
    e.text = text ? text : "(null)";
    self->Add(e);
  }
  static void Record(void* user, int32_t event, int32_t, int32_t ticketId, int32_t ticketType,
                     const TICKET_MULTIPAR* r) {
    auto* self = static_cast<Host*>(user);
    Event e;
    e.record = true;
    e.event = event;
    e.ticketId = ticketId;
    e.ticketType = ticketType;
    for (int i = 0; r && r[i].key; ++i) {
      EXPECT_EQ(r[i].index, TICKET_INDEX_SINGLE);
      const std::string key = r[i].key;
      if (i == 0) {
        EXPECT_EQ(r[i].type, TICKET_VT_STRING);
        e.firstKey = key;
        e.text = static_cast<const char*>(r[i].value);
      } else if (key == "Percentage") {
        e.percent = *static_cast<const int32_t*>(r[i].value);
      } else if (key == "PageNumber") {
        e.page = *static_cast<const int32_t*>(r[i].value);
      } else if (key == "ErrorCode") {
        e.errorCode = *static_cast<const int32_t*>(r[i].value);
      }
    }
    if (self->onRecord) self->onRecord(e);
    self->Add(e);
  }

  void Add(Event e) {
    // Taken before the lock, so that waiting for it does not shift the time.
    e.at = Clock::now();
    std::lock_guard<std::mutex> lock(lock_);
    events_.push_back(e);
    changed_.notify_all();
  }
  // Waits until a record-form event `event` for `ticket` has come.
  bool WaitFor(int32_t event, int32_t ticket,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // The whole list is searched, so an event that came before the call counts too. Only Clear
    // makes an earlier event forgotten, which matters where a ticket number is used again.
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const Event& e : events_)
        if (e.record && e.event == event && e.ticketId == ticket) return true;
      return false;
    });
  }
  std::vector<Event> Records(int32_t ticket) {
    std::lock_guard<std::mutex> lock(lock_);
    // Copies in order of arrival, so the caller can go through them while further events come in.
    std::vector<Event> out;
    for (const Event& e : events_)
      if (e.record && e.ticketId == ticket) out.push_back(e);
    return out;
  }
  // Not filtered by ticket, because the value form of an upload's events carries -1 as its ticket.
  std::vector<Event> Values() {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<Event> out;
    for (const Event& e : events_)
      if (!e.record) out.push_back(e);
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(lock_);
    return events_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    events_.clear();
  }

 private:
  // Guards events_ only. onRecord is outside it, so tests set or clear the hook only while no
  // upload of this host is running.
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// The record-form events of one job as "16", "17:0", ... for comparison.
std::vector<std::string> Sequence(const std::vector<Event>& events) {
  // A progress event that came without a percentage would show as "17:-1" and so fail the
  // comparison.
  std::vector<std::string> out;
  for (const Event& e : events)
    out.push_back(std::to_string(e.event) + (e.event == GUINOTIFICATION_SENDJOB_PROGRESS
                                                 ? ":" + std::to_string(e.percent)
                                                 : ""));
  return out;
}

// A peer between the library and the job server that passes every byte on
// until a connection has carried more than `cutAfter` bytes towards the
// server; then it cuts that connection (a reset towards the library), as a
// server that gives up in the middle of an upload does.
class CuttingProxy {
 public:
  CuttingProxy(int serverPort, size_t cutAfter) : server_port_(serverPort), cut_after_(cutAfter) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = Loopback(0);
    socklen_t length = sizeof at;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
      return;
    port_ = ntohs(at.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~CuttingProxy() {
    stop_.store(true);
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& relay : relays_) relay.join();
    if (listener_ >= 0) close(listener_);
  }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  // The port to reach the server through; 0 when the proxy did not start.
  int port() const { return port_; }
  // Whether a connection was cut.
  bool Cut() const { return cut_.load(); }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
  }

  void Accept() {
    while (!stop_.load()) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) relays_.emplace_back([this, client] { Relay(client); });
    }
  }

  void Relay(int client) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback(server_port_);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      if (server >= 0) close(server);
      close(client);
      return;
    }
    size_t upstream = 0;
    char buffer[16384];
    while (!stop_.load()) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      if (p[0].revents) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0 || send(server, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        upstream += static_cast<size_t>(n);
        if (upstream > cut_after_) {
          const linger reset{1, 0};
          setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
          cut_.store(true);
          break;
        }
      }
      if (p[1].revents) {
        const ssize_t n = recv(server, buffer, sizeof buffer, 0);
        if (n <= 0 || send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
      }
    }
    close(client);
    close(server);
  }

  const int server_port_;
  const size_t cut_after_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::thread acceptor_;
  std::vector<std::thread> relays_;  // the acceptor's alone until it has ended
};

class SendJobTest : public handlertest::HostSuite<SendJobTest> {
 protected:
  void TearDown() override {
    Command(R"({"release":"sendjob"})");
    Close();
  }

  static Json Command(const std::string& line) {
    // The line must be valid JSON, as the parsed value is used unchecked. Without a reply the
    // result is a default Json.
    std::optional<Json> reply = server().Command(*Json::Parse(line));
    return reply ? *reply : Json();
  }

  // Logs in to `server` and sets both callbacks of `host`; the connection's
  // id, 0 when the login failed.
  int64_t Login(sConnectBlock& block, const js::JobServerProcess& to, Host& host) {
    // The id comes back through a parameter because gtest's fatal checks need a function returning
    // void. Starting at 0 leaves a failed login recognisable.
    int64_t id = 0;
    LoginAsHost(block, to, &host, Host::Value, Host::Record, id);
    return id;
  }
  // Creates the object and logs it in. Tests call this themselves and wrap it, since everything
  // after it needs id_ and a listener.
  void Connect() {
    ASSERT_NO_FATAL_FAILURE(Create());
    id_ = Login(block_, server(), host_);
    ASSERT_NE(id_, 0);
    // Read after the login; Deliver later sends the job server's calls to this address.
    listener_url_ = block_.cLocalEndpoint;
  }

  static sJobBlock Job(uint32_t ticket, uint32_t magic = 0, const char* workflow = "wf") {
    // Starts zeroed, so what is not set here stays null or 0. The first upload test relies on this
    // when it expects a null cUserName.
    sJobBlock job{};
    job.iUserID = 5;
    job.iWorkflowID = 6;
    job.iTicketID = ticket;
    SetText(job.cUserPassword, sizeof job.cUserPassword, "pw");
    job.iMultiFileMagic = magic;
    job.cWorkflowName = workflow;
    return job;
  }
  // For a file, 0 means only that the job was queued: its outcome comes later as events, so tests
  // wait for the done event. Memory uploads are different and answer with the server's result.
  int32_t Send(const sJobBlock& job, const std::string& local, const std::string& remote) {
    return Word<COM_SEND_JOB_FN>(12)(id_, &job, local.c_str(), remote.c_str());
  }
  // The ticket number goes as text. The tests expect 1 when a queued or running job was found, 0
  // when none matches and -1 for a null number.
  int32_t Cancel(int64_t id, const char* number) { return Word<COM_CANCEL_JOB_FN>(23)(id, number); }

  // The sendjob requests recorded since `from`.
  static std::vector<Json> Sendjobs(size_t from) {
    // The server records other operations too, so a position in its records is not a count of
    // uploads. Callers note the size of the records before sending and pass it as `from`.
    std::vector<Json> out;
    std::vector<Json> records = server().Records();
    for (size_t i = from; i < records.size(); ++i)
      if (records[i].Find("op")->AsString() == "sendjob")
        out.push_back(*records[i].Find("request"));
    return out;
  }
  // Waits until `count` sendjob requests have come since `from`.
  static std::vector<Json> WaitSendjobs(
      size_t from, size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = Clock::now() + timeout;
    std::vector<Json> got;
    // Polls until enough requests are there or time is up. It returns what it has either way,
    // perhaps fewer or more than `count`, so callers check the size.
    while ((got = Sendjobs(from)).size() < count && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return got;
  }
  static int Held() {
    Json r = Command(R"({"held":"sendjob"})");
    // -1 stands for no usable answer; it is below any count waited for, so WaitHeld goes on
    // polling.
    return r.Find("held") ? static_cast<int>(r.Find("held")->AsInt()) : -1;
  }
  static int WaitHeld(int count) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    int held = 0;
    // The last number seen is returned even after a timeout, so the caller's comparison shows how
    // far it got.
    while ((held = Held()) < count && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return held;
  }
  static int64_t Int(const Json& request, const char* member) {
    return request.Find("sJobIdent")->Find(member)->AsInt();
  }

  Host host_;
  TempFolder folder_{"tl-jobs"};
};

TEST(EscapeRemoteName, CodesTheEightCharactersAndKeepsTheRest) {
  // The ampersand itself is not coded, so "&sl" passes through as it is. In the last case the
  // colon becomes "&pe", each backslash "&bs", the question mark "&qm" and the star "&st", while
  // C, x and y stay.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "&sl"},
      {"\\", "&bs"},
      {":", "&pe"},
      {"<", "&ls"},
      {">", "&gt"},
      {"|", "&pi"},
      {"?", "&qm"},
      {"*", "&st"},
      {"a/b:c.pdf", "a&slb&pec.pdf"},
      {"plain name.pdf", "plain name.pdf"},
      {"", ""},
      {"&sl", "&sl"},
      {"C:\\x\\y?*", "C&pe&bsx&bsy&qm&st"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EscapeRemoteName(in), out) << in;
}

TEST_F(SendJobTest, AKilobyteJobRaisesStartProgressAndDoneAndTravelsWhole) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string local = folder_.File("kb.pdf");
  const std::string content = Pattern(1000, 3);
  WriteFile(local, content);
  const size_t from = server().Records().size();
  ASSERT_EQ(Send(Job(71, 9), local, "in/kb:1.pdf"), 0);
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 71));
  const std::vector<Event> events = host_.Records(71);
  EXPECT_EQ(Sequence(events), (std::vector<std::string>{"16", "17:0", "17:99", "17:100", "11"}));
  for (const Event& e : events) {
    EXPECT_EQ(e.text, local + ",9");
    EXPECT_EQ(e.firstKey, "Filename");
    EXPECT_EQ(e.ticketType, 3);
  }
  const std::vector<Event> values = host_.Values();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].event, GUINOTIFICATION_SENDJOB_START);
  EXPECT_EQ(values[1].event, GUINOTIFICATION_SENDJOB_DONE);
  for (const Event& e : values) {
    EXPECT_EQ(e.text, local + ",9");
    EXPECT_EQ(e.ticketId, -1);
    EXPECT_EQ(e.ticketType, 3);
  }
  const std::vector<Json> requests = Sendjobs(from);
  ASSERT_EQ(requests.size(), 1u);
  const Json& r = requests[0];
  EXPECT_EQ(r.Find("cFilename")->AsString(), "$(JOB)/in&slkb&pe1.pdf");
  EXPECT_EQ(r.Find("iFiletype")->AsInt(), FILEOP_WHOLE);
  EXPECT_EQ(Int(r, "iTicketID"), 71);
  EXPECT_EQ(Int(r, "iUserID"), 5);
  EXPECT_EQ(Int(r, "iWorkflowID"), 6);
  EXPECT_EQ(Int(r, "iMultiFileMagic"), 9);
  EXPECT_EQ(r.Find("sJobIdent")->Find("cWorkflowName")->AsString(), "wf");
  EXPECT_TRUE(r.Find("sJobIdent")->Find("cUserName")->IsNull());
  const Json* data = r.Find("data");
  EXPECT_EQ(data->Find("hex")->AsString(), Hex(content));
  EXPECT_EQ(data->Find("type")->AsString(), "application/octet-stream");
  EXPECT_EQ(data->Find("options")->AsString(),
            Hex(DimeOption(DIMEOPT_SENDJOB,
                           r.Find("cRemoteEndpoint")->AsString() + ",6,9,$(JOB)/in&slkb&pe1.pdf")));
}

TEST_F(SendJobTest, ARemoteNameWithAFolderVariableGoesUnchanged) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string local = folder_.File("v.pdf");
  WriteFile(local, "abc");
  const size_t from = server().Records().size();
  ASSERT_EQ(Send(Job(72), local, "$(HOT)/a/b:c.pdf"), 0);
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 72));
  const std::vector<Json> requests = Sendjobs(from);
  ASSERT_EQ(requests.size(), 1u);
  // The name begins with a folder variable of its own, so no "$(JOB)/" is added and its slashes
  // and colon are not coded.
  EXPECT_EQ(requests[0].Find("cFilename")->AsString(), "$(HOT)/a/b:c.pdf");
}

TEST_F(SendJobTest, EightMebibytesRiseInStepsOfFiveAndEmptyJobsReportOnlyTheEnds) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string big = folder_.File("big.pdf");
  WriteFile(big, Pattern(8 * kMiB, 5));
  ASSERT_EQ(Send(Job(73), big, "big.pdf"), 0);
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 73, std::chrono::seconds(60)));
  std::vector<int> percents;
  for (const Event& e : host_.Records(73))
    if (e.event == GUINOTIFICATION_SENDJOB_PROGRESS) percents.push_back(e.percent);
  ASSERT_GE(percents.size(), 4u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  // Leaves out the first and last values, which are checked above. A step from 95 to 99 is allowed
  // although it is only four; one from 90 to 94 would fail.
  for (size_t i = 1; i + 1 < percents.size(); ++i) {
    // Only the cap may shorten a step: the read that reaches 100 says 99.
    if (percents[i] != 99) {
      EXPECT_GE(percents[i] - percents[i - 1], 5) << i;
    }
    EXPECT_GT(percents[i], percents[i - 1]) << i;
    EXPECT_LE(percents[i], 99) << i;
  }
  // 99 means that everything was read but the server had not answered yet, so it must come right
  // before 100.
  EXPECT_EQ(percents[percents.size() - 2], 99);

  const std::string empty = folder_.File("empty.pdf");
  WriteFile(empty, "");
  const size_t from = server().Records().size();
  ASSERT_EQ(Send(Job(74), empty, "empty.pdf"), 0);
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 74));
  // Nothing is read from an empty file, so the 99 that a read would bring is missing.
  EXPECT_EQ(Sequence(host_.Records(74)), (std::vector<std::string>{"16", "17:0", "17:100", "11"}));
  const std::vector<Json> requests = Sendjobs(from);
  // Without content the job goes as two requests, one that creates the file and one that ends it,
  // instead of a single whole one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Find("iFiletype")->AsInt(), FILEOP_CREATE);
  EXPECT_EQ(requests[1].Find("iFiletype")->AsInt(), FILEOP_APPEND_LAST);
  EXPECT_TRUE(requests[1].Find("data")->Find("options")->IsNull());
}

TEST_F(SendJobTest, PathsThatCannotBeSentAreRefusedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const sJobBlock job = Job(75);
  EXPECT_EQ(Send(job, "", "x"), -1);
  EXPECT_EQ(Send(job, folder_.File("missing.pdf"), "x"), -1);
  EXPECT_EQ(Send(job, folder_.path(), "x"), -1) << "a folder is no file to send";
  EXPECT_EQ(Word<COM_SEND_JOB_FN>(12)(id_, nullptr, "a", "b"), -1);
  // An unknown connection id has an error code of its own, distinct from the -1 for bad arguments.
  EXPECT_EQ(Word<COM_SEND_JOB_FN>(12)(id_ + 100, &job, "a", "b"), COM_ERROR_CONNECTION);
  // A refused job never reaches the queue, so not even a start event is raised.
  EXPECT_EQ(host_.Count(), 0u);
}

TEST_F(SendJobTest, OnlyRegularFilesAreSentAndOthersAreRefusedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  testsupport::Fifo fifo(folder_.File("fifo"));
  const size_t from = server().Records().size();
  for (const std::string& local : {fifo.path(), std::string("/dev/null")}) {
    SCOPED_TRACE(local);
    const auto start = Clock::now();
    EXPECT_EQ(Send(Job(76), local, "x"), -1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  }
  EXPECT_FALSE(fifo.Freed()) << "the FIFO was opened and waited for a writer";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host_.Count(), 0u) << "no upload started";
  EXPECT_TRUE(Sendjobs(from).empty());
}

TEST_F(SendJobTest, ThreeRunAtOnceTheFourthWhenOneEndsAndAQueuedOneCanBeCancelled) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string local = folder_.File("q.pdf");
  WriteFile(local, Pattern(100, 1));
  // Must come before the sends: without the hold the small uploads could finish before the queue
  // is looked at.
  ASSERT_TRUE(Command(R"({"hold":"sendjob"})").Find("ok")->AsBool());
  const size_t from = server().Records().size();
  for (uint32_t n : {81u, 82u, 83u, 84u, 85u}) ASSERT_EQ(Send(Job(n), local, "q.pdf"), 0);
  ASSERT_EQ(WaitHeld(3), 3);
  // Three held requests do not prove that no fourth is coming, so a wrongly started one gets time
  // to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<Json> requests = Sendjobs(from);
  ASSERT_EQ(requests.size(), 3u) << "three workers";
  // The three run side by side: they arrive in any order, but they are the
  // first three queued.
  std::vector<int64_t> first;
  for (size_t i = 0; i < 3; ++i) first.push_back(Int(requests[i], "iTicketID"));
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<int64_t>{81, 82, 83}));

  // The fifth waits: cancelled, it is taken out and never sent.
  EXPECT_EQ(Cancel(id_, "85"), 1);
  // Read without waiting: the event for a queued job must have been raised by the time Cancel
  // returns.
  const std::vector<Event> cancelled = host_.Records(85);
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].event, GUINOTIFICATION_SENDJOB_CANCELLED);
  // A job taken from the queue reports an empty file name, though its record still has the
  // "Filename" key.
  EXPECT_EQ(cancelled[0].text, "");
  EXPECT_EQ(cancelled[0].firstKey, "Filename");
  EXPECT_EQ(cancelled[0].ticketType, 3);
  EXPECT_EQ(Cancel(id_, "85"), 0) << "gone";

  // Letting one request go frees one worker, which takes 84. The hold stays in force for later
  // requests, so 84 is held as well until the full release below.
  ASSERT_EQ(Command(R"({"release":"sendjob","count":1})").Find("released")->AsInt(), 1);
  requests = WaitSendjobs(from, 4);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(Int(requests[3], "iTicketID"), 84);
  Command(R"({"release":"sendjob"})");
  for (int n : {81, 82, 83, 84}) EXPECT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, n));
  // Gives a job that wrongly stayed queued the time to be sent before the requests are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Sendjobs(from).size(), 4u) << "the cancelled job never went";
  EXPECT_EQ(host_.Records(85).size(), 1u);
}

TEST_F(SendJobTest, CancelsNameOnlyRunningOrQueuedJobsOfTheConnection) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  js::JobServerProcess other(Script());
  ASSERT_TRUE(testsupport::Started(other));
  sConnectBlock second{};
  second.pComObject = block_.pComObject;
  std::memcpy(second.cLocalEndpoint, block_.cLocalEndpoint, sizeof second.cLocalEndpoint);
  Host otherHost;
  // The same object logs in to a second server.
  sConnectBlock probe = block_;
  SetText(probe.cServerHost, sizeof probe.cServerHost, "127.0.0.1");
  probe.iServerPort = static_cast<uint32_t>(other.port());
  const int64_t otherId = Login(probe, other, otherHost);
  ASSERT_NE(otherId, 0);
  ASSERT_NE(otherId, id_);

  const std::string local = folder_.File("c.pdf");
  WriteFile(local, Pattern(100, 2));
  Command(R"({"hold":"sendjob"})");
  ASSERT_EQ(Send(Job(91), local, "c.pdf"), 0);
  ASSERT_EQ(WaitHeld(1), 1);
  // None of these may match job 91: "-91" must not count by its digits alone, and the last number
  // does not fit in 32 bits.
  for (const char* number : {"92", "-1", "abc", "", "-91", "99999999999"})
    EXPECT_EQ(Cancel(id_, number), 0) << number;
  EXPECT_EQ(Cancel(otherId, "91"), 0) << "another connection's job";
  EXPECT_EQ(Cancel(id_, nullptr), -1);
  EXPECT_EQ(Cancel(id_ + 100, "91"), COM_ERROR_CONNECTION);
  EXPECT_EQ(Cancel(id_, "91"), 1);
  Command(R"({"release":"sendjob"})");
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 91));
  // All data was sent before the cancel came: it did not stop early.
  EXPECT_EQ(Sequence(host_.Records(91)),
            (std::vector<std::string>{"16", "17:0", "17:99", "17:100", "11"}));
  EXPECT_EQ(otherHost.Count(), 0u);
  // Logged out here because otherHost and the second server go away at the end of the test.
  Word<COM_LOGOUT_FN>(4)(otherId);
}

TEST_F(SendJobTest, ACancelledChunkedUploadSendsNoFurtherChunk) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // Standard input goes in chunks: a pipe stands in for it.
  signal(SIGPIPE, SIG_IGN);  // the writer sees EPIPE once the pipe closes
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Kept so that the test process gets its real standard input back at the end.
  const int savedStdin = dup(STDIN_FILENO);
  ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
  // Descriptor 0 is now the reading end. A second one left open would keep the pipe alive after
  // standard input is restored, and the writer would never see EPIPE.
  close(fds[0]);
  // Needs a thread of its own: 3 MiB do not fit in the pipe, so writing blocks until the upload
  // reads.
  std::thread writer([fd = fds[1]] {
    const std::string bytes = Pattern(3 * kMiB, 9);
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      // Ends on an error such as EPIPE; a short write just goes round again from the new position.
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  });
  Command(R"({"hold":"sendjob"})");
  const size_t from = server().Records().size();
  ASSERT_EQ(Send(Job(95), "&stdin", "s.pdf"), 0);
  ASSERT_EQ(WaitHeld(1), 1);  // CREATE
  // Lets only the CREATE request through. The next one is then held, so the cancel arrives while a
  // chunk is waiting for its answer and not between two chunks.
  Command(R"({"release":"sendjob","count":1})");
  ASSERT_EQ(WaitSendjobs(from, 2).size(), 2u);  // the first APPEND, held
  EXPECT_EQ(Cancel(id_, "95"), 1);
  Command(R"({"release":"sendjob"})");
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 95));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<Json> requests = Sendjobs(from);
  ASSERT_EQ(requests.size(), 2u) << "no further chunk";
  EXPECT_EQ(requests[0].Find("iFiletype")->AsInt(), FILEOP_CREATE);
  EXPECT_EQ(requests[1].Find("iFiletype")->AsInt(), FILEOP_APPEND);
  // A cancelled running job raises 19 and still ends with 11, so the done event alone does not
  // mean success.
  EXPECT_EQ(Sequence(host_.Records(95)), (std::vector<std::string>{"16", "17:0", "19", "11"}));
  // The rest of the pipe is never read: closing it ends the writer.
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  // Must follow the restoring of standard input: before that the writer may be blocked on a full
  // pipe, and the join would never return.
  writer.join();
}

TEST_F(SendJobTest, ACancelledStreamedUploadEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string local = folder_.File("huge.pdf");
  // Large enough that most of the file is still to be sent when the cancel comes at about 5
  // percent.
  WriteFile(local, Pattern(100 * kMiB, 4));
  Clock::time_point cancelledAt{};
  // -5 means not cancelled yet; it makes the hook cancel only once, although later progress events
  // could also satisfy its condition.
  int32_t cancelAnswer = -5;
  // Cancelled from the host's callback in the middle of the stream: exact.
  host_.onRecord = [&](const Event& e) {
    if (e.ticketId == 96 && e.event == GUINOTIFICATION_SENDJOB_PROGRESS && e.percent >= 5 &&
        cancelAnswer == -5) {
      cancelledAt = Clock::now();
      cancelAnswer = Cancel(id_, "96");
    }
  };
  ASSERT_EQ(Send(Job(96), local, "huge.pdf"), 0);
  // Also makes the hook's variables readable here: they were written before the done event was
  // stored under the lock that WaitFor takes.
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 96, std::chrono::seconds(60)));
  // The hook refers to locals of this test, so it is removed before they go.
  host_.onRecord = nullptr;
  EXPECT_EQ(cancelAnswer, 1);
  const std::vector<Event> events = host_.Records(96);
  const std::vector<std::string> seq = Sequence(events);
  ASSERT_GE(seq.size(), 4u);
  EXPECT_EQ(seq[seq.size() - 2], "19");
  EXPECT_EQ(seq.back(), "11");
  for (const std::string& s : seq) EXPECT_NE(s, "17:100");
  // Counted from the moment of the cancel, so the time spent sending before it does not matter.
  EXPECT_LT(events.back().at - cancelledAt, std::chrono::seconds(1));
}

TEST_F(SendJobTest, AnUploadThatTheServerCutsReportsNoHundredAndEndsWithItsError) {
  ASSERT_NO_FATAL_FAILURE(Create());
  CuttingProxy proxy(server().port(), kMiB);
  ASSERT_NE(proxy.port(), 0);
  // Logged in through the proxy: the connection's server is the proxy.
  SetText(block_.cUserName, sizeof block_.cUserName, "admin");
  SetText(block_.cServerHost, sizeof block_.cServerHost, "127.0.0.1");
  block_.iServerPort = static_cast<uint32_t>(proxy.port());
  block_.iBlockVersion = 1700;
  ASSERT_EQ(Word<COM_LOGIN_FN>(3)(&block_), 0);
  id_ = static_cast<int64_t>(block_.iConnectID);
  ASSERT_EQ(Word<COM_SET_GUI2_NOTIFICATION_FN>(18)(id_, &host_, Host::Record, nullptr), 0);
  ASSERT_FALSE(proxy.Cut()) << "the login alone was cut";

  const std::string local = folder_.File("cut.pdf");
  WriteFile(local, Pattern(50 * kMiB, 13));
  ASSERT_EQ(Send(Job(99), local, "cut.pdf"), 0);
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 99, std::chrono::seconds(30)));
  EXPECT_TRUE(proxy.Cut());
  const std::vector<Event> events = host_.Records(99);
  const std::vector<std::string> seq = Sequence(events);
  ASSERT_GE(seq.size(), 3u);
  EXPECT_EQ(seq[0], "16");
  EXPECT_EQ(seq[1], "17:0");
  std::string told;
  for (const std::string& s : seq) told += s + " ";
  for (const std::string& s : seq) EXPECT_NE(s, "17:100") << "the file did not all go: " << told;
  EXPECT_EQ(seq.back(), "11");
  EXPECT_NE(events.back().errorCode, 0);
}

TEST_F(SendJobTest, AServerThatDiscardsAttachmentsGetsTheWholeStreamedFile) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // A server of its own that keeps only the size and a sum of each attachment, so the content is
  // compared through these two below.
  js::JobServerProcess discarding(Script(), {"--discard-attachments"});
  ASSERT_TRUE(testsupport::Started(discarding));
  sConnectBlock probe = block_;
  probe.iServerPort = static_cast<uint32_t>(discarding.port());
  Host host;
  const int64_t id = Login(probe, discarding, host);
  ASSERT_NE(id, 0);
  // Odd-sized, so the sum's last word is a partial one.
  const std::string content = Pattern(3 * kMiB + 5, 11);
  const std::string local = folder_.File("discarded.pdf");
  WriteFile(local, content);
  const sJobBlock job = Job(98);
  ASSERT_EQ(Word<COM_SEND_JOB_FN>(12)(id, &job, local.c_str(), "d.pdf"), 0);
  ASSERT_TRUE(host.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 98));
  const std::vector<std::string> seq = Sequence(host.Records(98));
  ASSERT_GE(seq.size(), 4u);
  EXPECT_EQ(seq[seq.size() - 2], "17:100");
  EXPECT_EQ(seq.back(), "11");
  // Computed here over the same bytes with the server's own summing class, so a lost, changed or
  // moved part should show as a different sum.
  js::StreamSum expected;
  expected.Add(content.data(), content.size());
  std::vector<Json> sendjobs;
  for (const Json& r : discarding.Records())
    if (r.Find("op")->AsString() == "sendjob") sendjobs.push_back(*r.Find("request"));
  // A single whole request shows that the file was streamed and not cut into chunks.
  ASSERT_EQ(sendjobs.size(), 1u);
  EXPECT_EQ(sendjobs[0].Find("iFiletype")->AsInt(), FILEOP_WHOLE);
  const Json& data = *sendjobs[0].Find("data");
  EXPECT_TRUE(data.Find("discarded")->AsBool());
  EXPECT_EQ(data.Find("size")->AsInt(), static_cast<int64_t>(content.size()));
  EXPECT_EQ(data.Find("sum")->AsString(), expected.Hex());
  // Ends the connection before the local host and server it uses are destroyed.
  Word<COM_LOGOUT_FN>(4)(id);
}

TEST_F(SendJobTest, CancelledUploadsDoNotCountAgainstTheConnection) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string local = folder_.File("cancelled.pdf");
  WriteFile(local, Pattern(8 * kMiB, 12));
  // Each is cancelled once its attachment has started: its call fails.
  host_.onRecord = [&](const Event& e) {
    if (e.event == GUINOTIFICATION_SENDJOB_PROGRESS && e.percent == 0) {
      EXPECT_EQ(Cancel(id_, std::to_string(e.ticketId).c_str()), 1);
    }
  };
  // More in a row than the failures a connection tolerates.
  for (uint32_t n = 110; n < 118; ++n) {
    ASSERT_EQ(Send(Job(n), local, "c.pdf"), 0) << n;
    ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, n));
    const std::vector<std::string> seq = Sequence(host_.Records(n));
    ASSERT_GE(seq.size(), 2u);
    EXPECT_EQ(seq[seq.size() - 2], "19") << n;
  }
  // Without this the hook would cancel job 118 too, which has to run to its end.
  host_.onRecord = nullptr;
  ASSERT_EQ(Send(Job(118), local, "c.pdf"), 0) << "the connection is still there";
  ASSERT_TRUE(host_.WaitFor(GUINOTIFICATION_SENDJOB_DONE, 118));
  const std::vector<std::string> seq = Sequence(host_.Records(118));
  ASSERT_GE(seq.size(), 2u);
  EXPECT_EQ(seq[seq.size() - 2], "17:100");
}

TEST_F(SendJobTest, AMemoryUploadAnswersTheServersResultWithoutEvents) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(Command(R"({"op":"sendjob","answer":{"result":4321},"count":1})").Find("ok"));
  const size_t size = 5000;
  void* mem =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  const std::string content = Pattern(size, 8);
  std::memcpy(mem, content.data(), size);
  sJobBlock job = Job(97, static_cast<uint32_t>(size));
  job.iWorkflowID = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mem));
  const size_t from = server().Records().size();
  EXPECT_EQ(Send(job, "$(MEMAPI)", "mem.pdf"), 4321);
  EXPECT_EQ(host_.Count(), 0u);
  const std::vector<Json> requests = Sendjobs(from);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Find("data")->Find("hex")->AsString(), Hex(content));
  EXPECT_EQ(requests[0].Find("data")->Find("options")->AsString(),
            Hex(DimeOption(DIMEOPT_MEMAPI,
                           requests[0].Find("cRemoteEndpoint")->AsString() + ",$(JOB)/mem.pdf")));
  for (uint32_t bad : {0u, 0x80000000u, 0xFFFFFFF0u}) {
    job.iWorkflowID = bad;
    EXPECT_EQ(Send(job, "$(MEMAPI)", "mem.pdf"), -1) << bad;
  }
  job.iWorkflowID = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mem));
  job.iMultiFileMagic = 0x80000000u;
  EXPECT_EQ(Send(job, "$(MEMAPI)", "mem.pdf"), -1) << "a negative length";
  EXPECT_EQ(Sendjobs(from).size(), 1u) << "nothing further was sent";
  munmap(mem, size);
}

TEST_F(SendJobTest, DestroyDuringUploadsReturnsSoonAndDropsTheQueued) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string local = folder_.File("d.pdf");
  WriteFile(local, Pattern(1000, 6));
  Command(R"({"hold":"sendjob"})");
  for (uint32_t n : {101u, 102u, 103u, 104u, 105u}) ASSERT_EQ(Send(Job(n), local, "d.pdf"), 0);
  ASSERT_EQ(WaitHeld(3), 3);
  const auto start = Clock::now();
  // Called while the server still holds three requests, so it has to end those uploads without
  // their answers.
  EXPECT_EQ(Word<COM_DESTROY_FN>(5)(&block_), 0);
  // Tells the fixture that the object is gone, so that it is not destroyed again in TearDown.
  created_ = false;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  // Checked without waiting: the running uploads must have raised their done event before the
  // destroy returned.
  for (int n : {101, 102, 103}) {
    const std::vector<Event> events = host_.Records(n);
    ASSERT_FALSE(events.empty()) << n;
    EXPECT_EQ(events.back().event, GUINOTIFICATION_SENDJOB_DONE) << n;
  }
  // Queued jobs are dropped silently, without even the cancelled event that Cancel would raise.
  for (int n : {104, 105}) EXPECT_TRUE(host_.Records(n).empty()) << n;
  Command(R"({"release":"sendjob"})");
}

// The job server delivers job files to the library's listener.
class SendJobHandlerTest : public SendJobTest {
 protected:
  Json Deliver(const std::string& workflow, int filetype, const std::string& name,
               const std::string& bytes, int optionType, int ticket = 61) {
    const Json args = handlertest::JobFileArgs(server().url(), workflow, filetype, name, bytes,
                                               optionType, ticket);
    Json command = Json::MakeObject();
    command.Set("call", "sendjob");
    command.Set("url", listener_url_);
    command.Set("args", args);
    std::optional<Json> reply = server().Command(command, std::chrono::seconds(30));
    return reply ? *reply : Json();
  }
  static int Status(const Json& reply) {
    return reply.Find("status") ? static_cast<int>(reply.Find("status")->AsInt()) : -999;
  }
};

TEST_F(SendJobHandlerTest, WorkflowNamesTellTheHostTheirEvents) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    const char* workflow;
    int32_t event;  // 0: none
  };
  // Both spellings of a name lead to one event. "$(preview)" shows that case matters, and names
  // without an event must still have their file stored.
  const Case cases[] = {
      {"$Preview$", GUINOTIFICATION_GETPREVIEW},
      {"$(PREVIEW)", GUINOTIFICATION_GETPREVIEW},
      {"$Thumbnail$", GUINOTIFICATION_GETTHUMBNAIL},
      {"$(THUMBNAIL)", GUINOTIFICATION_GETTHUMBNAIL},
      {"remote.get.thumbnailfile", GUINOTIFICATION_GETTHUMBNAIL},
      {"remote.get.LowResPreview", GUINOTIFICATION_GETLOWRES_PREVIEW},
      {"$(JDF)", GUINOTIFICATION_GETJDF},
      {"$(UPLOADJOB)", 0},
      {"$(preview)", 0},
      {"", 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workflow);
    // Every case uses ticket 61, so the events of the case before must go first.
    host_.Clear();
    // A fresh file for each case, so its content cannot be left over from an earlier one.
    const std::string path = folder_.File("w" + std::to_string(i++) + ".bin");
    const Json reply = Deliver(c.workflow, FILEOP_WHOLE, path, "data:" + path, DIMEOPT_SENDJOB);
    EXPECT_EQ(Status(reply), 0) << reply.Dump();
    EXPECT_EQ(ReadFile(path), "data:" + path);
    const std::vector<Event> records = host_.Records(61);
    const std::vector<Event> values = host_.Values();
    if (c.event == 0) {
      EXPECT_TRUE(records.empty());
      EXPECT_TRUE(values.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(records[0].event, c.event);
    EXPECT_EQ(values[0].event, c.event);
    EXPECT_EQ(records[0].ticketType, 3);
    // Here the value form carries the real ticket, unlike the -1 it has for uploads.
    EXPECT_EQ(values[0].ticketId, 61);
    EXPECT_EQ(records[0].text, path);
    // For JDF the value form gives the key and not the path, so only the record form tells where
    // the file is.
    if (c.event == GUINOTIFICATION_GETJDF) {
      EXPECT_EQ(records[0].firstKey, "Output/Jdf/FileName");
      EXPECT_EQ(values[0].text, "Output/Jdf/FileName");
      EXPECT_EQ(records[0].page, -1);
    } else {
      EXPECT_EQ(records[0].firstKey, "Filename");
      EXPECT_EQ(values[0].text, path);
      // The page is the 4 that Deliver sends with every job.
      EXPECT_EQ(records[0].page, 4);
    }
  }
}

TEST_F(SendJobHandlerTest, ReceivedJobFilesGetAPlainCreatesModeOrTheModeOfTheFileTheyReplace) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const testsupport::ScopedUmask mask(027);
  const std::string fresh = folder_.File("fresh.jpg");
  const std::string replaced = folder_.File("replaced.jpg");
  WriteFile(replaced, "old");
  ASSERT_EQ(chmod(replaced.c_str(), 0604), 0);
  for (const std::string& path : {fresh, replaced}) {
    EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_WHOLE, path, "new", DIMEOPT_SENDJOB)), 0);
    EXPECT_EQ(ReadFile(path), "new");
  }
  EXPECT_EQ(testsupport::ModeOf(fresh), "0640");
  EXPECT_EQ(testsupport::ModeOf(replaced), "0604");
}

TEST_F(SendJobHandlerTest, ChunksAreStoredAndOnlyTheLastTellsAndMemoryJobsStoreNothing) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string path = folder_.File("chunked.jpg");
  // Existing content shows that the create request empties the file and does not append to it.
  WriteFile(path, "old content");
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_CREATE, path, "", -1)), 0);
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_APPEND, path, "one,", -1)), 0);
  EXPECT_EQ(ReadFile(path), "one,");
  EXPECT_EQ(host_.Count(), 0u) << "code 11 tells nothing";
  // The last chunk adds its bytes first and then raises the event, so the host is told of a
  // complete file.
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_APPEND_LAST, path, "two", -1)), 0);
  EXPECT_EQ(ReadFile(path), "one,two");
  ASSERT_EQ(host_.Records(61).size(), 1u) << "code 12 tells";
  EXPECT_EQ(host_.Records(61)[0].event, GUINOTIFICATION_GETPREVIEW);

  host_.Clear();
  const std::string mem = folder_.File("memapi.bin");
  // The option type alone makes the difference: the call succeeds, but no file is written and the
  // preview workflow raises no event.
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_WHOLE, mem, "bytes", DIMEOPT_MEMAPI)), 0);
  EXPECT_FALSE(std::filesystem::exists(mem));
  EXPECT_EQ(host_.Count(), 0u);
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_WHOLE, "", "x", -1)), SOAP_SVR_FAULT)
      << "a name is required";
}

TEST_F(SendJobHandlerTest, ChunksWithAFileOptionKeepTheirBytesAndNamelessJobsAreRefused) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string path = folder_.File("typed.jpg");
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_CREATE, path, "", DIMEOPT_SENDJOB)), 0);
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_APPEND, path, "ABCD", DIMEOPT_SENDJOB)), 0);
  EXPECT_EQ(host_.Count(), 0u);
  EXPECT_EQ(Status(Deliver("$(PREVIEW)", FILEOP_APPEND_LAST, path, "EFGH", DIMEOPT_PUTFILE)), 0);
  EXPECT_EQ(ReadFile(path), "ABCDEFGH");
  ASSERT_EQ(host_.Records(61).size(), 1u) << "told once the file is whole";

  // No name, whatever the option names: the handler's answer, nothing stored.
  host_.Clear();
  for (int filetype : {FILEOP_WHOLE, FILEOP_APPEND_LAST}) {
    SCOPED_TRACE(filetype);
    const Json reply = Deliver("$(PREVIEW)", filetype, "", "x", DIMEOPT_SENDJOB);
    EXPECT_EQ(Status(reply), SOAP_SVR_FAULT) << reply.Dump();
    const Json* fault = reply.Find("fault");
    ASSERT_TRUE(fault && fault->Find("string")) << reply.Dump();
    EXPECT_EQ(fault->Find("string")->AsString(), "Name required");
  }
  EXPECT_EQ(host_.Count(), 0u);
}

}  // namespace
