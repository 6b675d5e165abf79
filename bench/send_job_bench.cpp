// Job uploads of 1 GiB files through the host's entry table (ComSendJob,
// ComCancelJob) to the test job server in its discard mode, which counts and
// sums what arrives instead of keeping it: one job alone and three at once
// (the send queue's three workers), their MB/s and CPU time (this process,
// and the job server's from /proc), side by side with a floor measured in
// the same run: the same bytes of the same files sent over a plain loopback
// TCP socket to a receiver process of our own that sums them the same way.
// Then the queue latency (ComSendJob to event 16) and the cancel latency
// (ComCancelJob to event 19) of a running upload, median of repetitions.
//
// The files are sparse: a few blocks of data in holes, so they cost neither
// disk nor page cache, and every byte still travels. Every upload must end
// without an error and arrive whole (the server's size and sum); every floor
// transfer too; anything else stops the run with a message.
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_session.h"
#include "bench/loopback_peer.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/stream_sum.h"
#include "tests/support/temp_folder.h"
#include "ticketlink/com_transfer.h"
#include "ticketlink/ticketlink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kFileSize = uint64_t{1} << 30;
constexpr int kFiles = 3;
// Rounds of upload and floor, interleaved, for one job and for three.
constexpr int kRounds = 9;
// Repetitions of the latency measures (each a short part of one upload).
constexpr int kLatencyReps = 15;
// A cancel is sent once the upload has reported at least this much.
constexpr int32_t kCancelAtPercent = 10;
// The floor's read and socket buffer size; the runtime's own socket buffer
// is 64 KiB too (SOAP_BUFLEN).
constexpr size_t kFloorBuffer = 64 * 1024;
constexpr auto kJobTimeout = std::chrono::seconds(120);

using bench::Fail;

using bench::Median;

// ---- CPU time ----

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from /proc (clock ticks); -1
// when it cannot be read.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces: count from its end.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < stat.size()) {
    const size_t space = stat.find(' ', at);
    fields.push_back(stat.substr(at, space == std::string::npos ? std::string::npos : space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  // Fields 14 and 15 of the line (utime, stime): 12 and 13 after the name.
  if (fields.size() < 13) return -1;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// What one measured run cost.
struct Sample {
  double seconds = 0, cpu = 0, serverCpu = 0;
};

template <typename Work>
Sample Measure(pid_t server, Work&& work) {
  const double cpu0 = SelfCpuSeconds(), server0 = ProcessCpuSeconds(server);
  const auto start = Clock::now();
  work();
  Sample s;
  s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  s.cpu = SelfCpuSeconds() - cpu0;
  s.serverCpu = ProcessCpuSeconds(server) - server0;
  return s;
}

// ---- the floor: plain loopback TCP ----

// A receiver process: each connection's bytes are summed until the sender
// closes its side, then the count and the sum go back ("<size> <sum>\n").
// Forked before the library starts a thread; ends when its pipe closes.
void Receive(int fd) {
  std::vector<char> buffer(kFloorBuffer);
  js::StreamSum sum;
  for (;;) {
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sum.Add(buffer.data(), static_cast<size_t>(n));
  }
  const std::string reply = std::to_string(sum.size()) + " " + sum.Hex() + "\n";
  send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  close(fd);
}

class FloorReceiver : public bench::LoopbackPeer {
 public:
  FloorReceiver() : LoopbackPeer("floor receiver", Receive, true) {}
};

// Sends the file to the floor receiver and answers its reply.
std::string FloorSend(const std::string& path, int port) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) Fail("floor: cannot open %s", path.c_str());
  const int fd = bench::ConnectLoopback(port, "floor receiver");
  std::vector<char> buffer(kFloorBuffer);
  for (;;) {
    const ssize_t n = read(file, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("floor: cannot read %s", path.c_str());
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const ssize_t sent = send(fd, buffer.data() + at, static_cast<size_t>(n - at), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) Fail("floor: send failed: %s", std::strerror(errno));
      at += sent;
    }
  }
  shutdown(fd, SHUT_WR);
  std::string reply;
  char c;
  while (recv(fd, &c, 1, 0) == 1 && c != '\n') reply.push_back(c);
  close(fd);
  close(file);
  return reply;
}

// ---- the files ----

struct JobFile {
  std::string path;
  std::string sum;  // StreamSum of its bytes
};

// A sparse file of kFileSize bytes with a 64 KiB block of data every 64 MiB
// (at offsets of its own) and in its last bytes.
JobFile MakeFile(const std::string& path, unsigned seed) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(kFileSize)) != 0)
    Fail("cannot make %s", path.c_str());
  std::vector<char> block(64 * 1024);
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : block) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  constexpr uint64_t kStride = uint64_t{64} << 20;
  for (uint64_t at = seed * 4096; at + block.size() <= kFileSize; at += kStride)
    if (pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) !=
        static_cast<ssize_t>(block.size()))
      Fail("cannot write %s", path.c_str());
  if (pwrite(fd, block.data(), 1000, static_cast<off_t>(kFileSize - 1000)) != 1000)
    Fail("cannot write %s", path.c_str());
  // The sum a receiver must arrive at.
  js::StreamSum sum;
  std::vector<char> buffer(1 << 20);
  if (lseek(fd, 0, SEEK_SET) != 0) Fail("cannot seek %s", path.c_str());
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    sum.Add(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  if (sum.size() != kFileSize) Fail("%s reads back short", path.c_str());
  return {path, sum.Hex()};
}

// ---- the host ----

// What the host heard of one job (record form).
struct JobEvents {
  Clock::time_point started{}, cancelled{}, done{};
  int32_t percent = -1;
  bool failed = false;
  std::string error;
};

class Host {
 public:
  static void Record(void* user, int32_t event, int32_t, int32_t ticketId, int32_t,
                     const TICKET_MULTIPAR* records) {
    auto* self = static_cast<Host*>(user);
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(self->lock_);
    JobEvents& e = self->jobs_[ticketId];
    switch (event) {
      case GUINOTIFICATION_SENDJOB_START:
        e.started = now;
        break;
      case GUINOTIFICATION_SENDJOB_PROGRESS:
        for (int i = 0; records && records[i].key; ++i)
          if (std::strcmp(records[i].key, "Percentage") == 0)
            e.percent = *static_cast<const int32_t*>(records[i].value);
        break;
      case GUINOTIFICATION_SENDJOB_CANCELLED:
        e.cancelled = now;
        break;
      case GUINOTIFICATION_SENDJOB_DONE:
        e.done = now;
        for (int i = 0; records && records[i].key; ++i) {
          if (std::strcmp(records[i].key, "ErrorCode") == 0) e.failed = true;
          if (std::strcmp(records[i].key, "ErrorCodeMessage") == 0)
            e.error = static_cast<const char*>(records[i].value);
        }
        break;
      default:
        break;
    }
    self->changed_.notify_all();
  }

  // Waits until `ready(events of ticket)` holds; the events then.
  template <typename Ready>
  JobEvents WaitFor(int32_t ticket, const char* what, Ready&& ready) {
    std::unique_lock<std::mutex> lock(lock_);
    if (!changed_.wait_for(lock, kJobTimeout, [&] { return ready(jobs_[ticket]); }))
      Fail("job %d: no %s within %lld s", ticket, what,
           static_cast<long long>(kJobTimeout.count()));
    return jobs_[ticket];
  }
  JobEvents WaitDone(int32_t ticket) {
    return WaitFor(ticket, "end (event 11)",
                   [](const JobEvents& e) { return e.done != Clock::time_point{}; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<int32_t, JobEvents> jobs_;
};

// A login to the discarding job server through the entry table, with the
// host's record callback set.
class Connection {
 public:
  explicit Connection(uint32_t basePort) : session_(basePort, {"--discard-attachments"}) {
    if (table().ComSetGUI2Notification(session_.id(), &host_, Host::Record, nullptr) != 0)
      Fail("ComSetGUI2Notification(%lld) failed", static_cast<long long>(session_.id()));
  }

  Host& host() { return host_; }
  js::JobServerProcess& server() { return session_.server(); }

  // Queues the upload of `file` as job `ticket`; when it was called.
  Clock::time_point Send(int32_t ticket, const std::string& path, int fileIndex) {
    sJobBlock job{};
    job.iUserID = 5;
    job.iWorkflowID = 6;
    job.iTicketID = static_cast<uint32_t>(ticket);
    job.iMultiFileMagic = static_cast<uint32_t>(fileIndex);
    bench::SetText(job.cUserPassword, sizeof job.cUserPassword, "pw");
    job.cWorkflowName = "bench";
    const std::string remote = "job" + std::to_string(fileIndex) + ".pdf";
    const auto at = Clock::now();
    const int32_t rc = table().ComSendJob(session_.id(), &job, path.c_str(), remote.c_str());
    if (rc != 0) Fail("ComSendJob(%s) answered %d", path.c_str(), rc);
    return at;
  }
  int32_t Cancel(int32_t ticket) {
    const std::string number = std::to_string(ticket);
    return table().ComCancelJob(session_.id(), number.c_str());
  }

 private:
  const sComInterface& table() const { return session_.table(); }

  Host host_;  // declared first: the session logs out before it goes
  bench::Session session_;
};

// ---- the measures ----

struct Runs {
  std::vector<Sample> upload, floor;
};

struct Bench {
  js::JobServerProcess& server;
  FloorReceiver& receiver;
  Connection& connection;
  std::vector<JobFile>& files;
  int32_t nextTicket = 1000;
  int uploadsDone = 0;

  // `jobs` uploads at once, files 0..jobs-1; every one must end cleanly.
  void Uploads(int jobs) {
    std::vector<int32_t> tickets;
    for (int i = 0; i < jobs; ++i) {
      tickets.push_back(nextTicket++);
      connection.Send(tickets.back(), files[static_cast<size_t>(i)].path, i);
    }
    for (int32_t t : tickets) {
      const JobEvents e = connection.host().WaitDone(t);
      if (e.failed) Fail("job %d failed: %s", t, e.error.c_str());
      if (e.percent != 100) Fail("job %d ended at %d%%", t, e.percent);
    }
    uploadsDone += jobs;
  }

  // The same bytes over plain TCP, `jobs` transfers at once.
  void Floor(int jobs) {
    std::vector<std::string> replies(static_cast<size_t>(jobs));
    std::vector<std::thread> threads;
    for (int i = 0; i < jobs; ++i)
      threads.emplace_back([&, i] {
        replies[static_cast<size_t>(i)] =
            FloorSend(files[static_cast<size_t>(i)].path, receiver.port());
      });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < jobs; ++i) {
      const std::string want = std::to_string(kFileSize) + " " + files[static_cast<size_t>(i)].sum;
      if (replies[static_cast<size_t>(i)] != want)
        Fail("floor transfer %d arrived as \"%s\", not \"%s\"", i,
             replies[static_cast<size_t>(i)].c_str(), want.c_str());
    }
  }

  // Interleaved rounds; the median of the per-round time ratios.
  double Compare(int jobs, Runs& runs) {
    return bench::MedianRatio(
        kRounds, [&] { runs.upload.push_back(Measure(server.pid(), [&] { Uploads(jobs); })); },
        [&] { runs.floor.push_back(Measure(receiver.pid(), [&] { Floor(jobs); })); });
  }

  // Every upload that ended arrived whole at the server.
  void CheckServerRecords() {
    int seen = 0;
    for (const js::Json& r : server.Records()) {
      if (r.Find("op")->AsString() != "sendjob") continue;
      ++seen;
      const js::Json& request = *r.Find("request");
      const std::string name = request.Find("cFilename")->AsString();
      const js::Json* data = request.Find("data");
      const size_t digit = name.find_last_of("0123456789");
      const int index = digit == std::string::npos ? -1 : name[digit] - '0';
      if (index < 0 || index >= kFiles) Fail("the server got an unknown file %s", name.c_str());
      if (!data->Find("discarded") ||
          data->Find("size")->AsInt() != static_cast<int64_t>(kFileSize) ||
          data->Find("sum")->AsString() != files[static_cast<size_t>(index)].sum)
        Fail("the server got %s as %s", name.c_str(), data->Dump().c_str());
    }
    if (seen != uploadsDone)
      Fail("the server recorded %d whole uploads, not %d", seen, uploadsDone);
  }

  // Queue latency (ComSendJob to event 16) and cancel latency (ComCancelJob
  // to event 19) of a running upload, in microseconds.
  void Latencies(std::vector<double>& queue, std::vector<double>& cancel) {
    for (int rep = 0; rep < kLatencyReps; ++rep) {
      const int32_t ticket = nextTicket++;
      const auto sent = connection.Send(ticket, files[0].path, 0);
      Host& host = connection.host();
      const JobEvents started = host.WaitFor(ticket, "start (event 16)", [](const JobEvents& e) {
        return e.started != Clock::time_point{};
      });
      queue.push_back(std::chrono::duration<double, std::micro>(started.started - sent).count());
      host.WaitFor(ticket, "progress", [](const JobEvents& e) {
        return e.percent >= kCancelAtPercent || e.done != Clock::time_point{};
      });
      const auto asked = Clock::now();
      if (connection.Cancel(ticket) != 1)
        Fail("ComCancelJob(%d) did not find the running job", ticket);
      const JobEvents cancelled = host.WaitFor(ticket, "cancel (event 19)", [](const JobEvents& e) {
        return e.cancelled != Clock::time_point{};
      });
      cancel.push_back(
          std::chrono::duration<double, std::micro>(cancelled.cancelled - asked).count());
      const JobEvents done = host.WaitDone(ticket);
      if (!done.failed) Fail("the cancelled job %d ended without an error", ticket);
      if (done.percent >= 100) Fail("the cancelled job %d reported 100%%", ticket);
    }
  }
};

void PrintRow(const char* what, int jobs, const std::vector<Sample>& samples, bool serverKnown) {
  std::vector<double> secs, cpu, server;
  for (const Sample& s : samples) {
    secs.push_back(s.seconds);
    cpu.push_back(s.cpu);
    server.push_back(s.serverCpu);
  }
  const double t = Median(secs);
  const double mb = static_cast<double>(kFileSize) * jobs / 1e6;
  const double gib = static_cast<double>(kFileSize) * jobs / (1 << 30);
  std::printf("  %-7s %4d %8.3f %9.0f %9.0f %10.2f", what, jobs, t, mb / t, mb / t / jobs,
              Median(cpu) / gib);
  if (serverKnown) {
    std::printf(" %12.2f\n", Median(server) / gib);
  } else {
    std::printf(" %12s\n", "-");
  }
}

// The medians of the per-round ratios upload/floor: time, CPU here, CPU of
// the server side.
void PrintRatios(int jobs, const Runs& runs, double timeRatio, bool serverKnown) {
  std::vector<double> cpu, server;
  for (size_t i = 0; i < runs.upload.size() && i < runs.floor.size(); ++i) {
    cpu.push_back(runs.upload[i].cpu / runs.floor[i].cpu);
    server.push_back(runs.upload[i].serverCpu / runs.floor[i].serverCpu);
  }
  std::printf("  %d job%s: time %.2fx, cpu here %.2fx, cpu of the server side ", jobs,
              jobs == 1 ? " " : "s", timeRatio, Median(cpu));
  if (serverKnown) {
    std::printf("%.2fx\n", Median(server));
  } else {
    std::printf("not measurable\n");
  }
}

}  // namespace

int main() {
  // Forked first, while this process has no thread yet.
  FloorReceiver receiver;

  testsupport::TempFolder folder("tl-sendjob-bench");
  std::vector<JobFile> files;
  for (int i = 0; i < kFiles; ++i)
    files.push_back(
        MakeFile(folder.File("job" + std::to_string(i) + ".pdf"), static_cast<unsigned>(i + 1)));

  Connection connection(bench::ListenerBasePort());
  js::JobServerProcess& server = connection.server();
  const bool serverCpu = ProcessCpuSeconds(server.pid()) >= 0;

  Bench bench{server, receiver, connection, files};
  // Warm: the first upload opens the pooled connection.
  bench.Uploads(1);
  bench.Floor(1);

  Runs one, three;
  const double ratio1 = bench.Compare(1, one);
  const double ratio3 = bench.Compare(3, three);
  std::vector<double> queue, cancel;
  bench.Latencies(queue, cancel);
  bench.CheckServerRecords();

  std::printf(
      "Job uploads of 1 GiB sparse files through ComSendJob to the test job server (discarding,\n"
      "summing), against the same bytes over a plain loopback TCP socket (%zu KiB reads and\n"
      "sends, a receiver process that sums the same way); median of %d interleaved rounds.\n\n",
      kFloorBuffer / 1024, kRounds);
  std::printf("  %-7s %4s %8s %9s %9s %10s %12s\n", "", "jobs", "seconds", "MB/s", "MB/s/job",
              "cpu s/GiB", "server s/GiB");
  PrintRow("upload", 1, one.upload, serverCpu);
  PrintRow("floor", 1, one.floor, serverCpu);
  PrintRow("upload", 3, three.upload, serverCpu);
  PrintRow("floor", 3, three.floor, serverCpu);
  std::printf(
      "\n  cpu: this process (getrusage: the library's threads, or the floor's senders);\n"
      "  server: the job server's process, or the floor's receiver (/proc/<pid>/stat).\n"
      "\nUpload / floor, medians of the per-round ratios:\n");
  PrintRatios(1, one, ratio1, serverCpu);
  PrintRatios(3, three, ratio3, serverCpu);
  std::sort(queue.begin(), queue.end());
  std::sort(cancel.begin(), cancel.end());
  std::printf(
      "\nLatencies, %d repetitions on an idle queue (microseconds: median, min, max):\n"
      "  queue  (ComSendJob to event 16)            %9.0f %9.0f %9.0f\n"
      "  cancel (ComCancelJob to event 19, running)  %9.0f %9.0f %9.0f\n\n",
      kLatencyReps, Median(queue), queue.front(), queue.back(), Median(cancel), cancel.front(),
      cancel.back());
  bench::PrintRatio("send_job 1 GiB, 1 job: upload time / loopback TCP floor", ratio1);
  bench::PrintRatio("send_job 1 GiB, 3 jobs at once: upload time / loopback TCP floor", ratio3);
  return 0;
}
