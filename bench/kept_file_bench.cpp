// A 1 GiB file got back from the test job server, which keeps what a host
// put there (tests/jobserver/README.md, "Files put"): ComGetFileSync through
// the host's entry table against a plain loopback TCP transfer of the same
// bytes, measured in the same run, interleaved.
//
// The session logs in to the job server (bench::Session), and the file is
// put there once with ComPutFileSync. The baseline is a sender process of
// our own that holds the same bytes in memory, as the job server does, and
// writes them to a socket; this process receives them either into a new
// file beside the download's (as the library does) or into memory only. A
// third pair measures the server's side alone: a plain getfile request whose
// answer is read and dropped, against the plain transfer kept nowhere
// either. Every download must succeed and arrive whole (its size each round,
// its sum at the end); anything else stops the run with a message.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_session.h"
#include "bench/loopback_peer.h"
#include "tests/jobserver/stream_sum.h"
#include "tests/support/raw_request.h"
#include "tests/support/temp_folder.h"
#include "ticketlink/ticketlink.h"

namespace {

using bench::Fail;

constexpr size_t kFileSize = size_t{1} << 30;
constexpr int kRounds = 7;
// The baseline's receive and write size.
constexpr size_t kBuffer = 1 << 20;
constexpr const char* kRemoteName = "kept/one-gib.bin";

// The file's bytes: a counting pattern, so that a misplaced piece shows in
// the sum.
std::vector<char> Content() {
  std::vector<char> bytes(kFileSize);
  uint64_t x = 88172645463325252ull;
  for (size_t at = 0; at < bytes.size(); at += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(bytes.data() + at, &x, 8);
  }
  return bytes;
}

std::string SumOf(const void* data, size_t size) {
  js::StreamSum sum;
  sum.Add(data, size);
  return sum.Hex();
}

std::string SumOfFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot read %s", path.c_str());
  js::StreamSum sum;
  std::vector<char> buffer(kBuffer);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sum.Add(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  return sum.Hex();
}

size_t SizeOfFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

void WriteAll(int fd, const char* data, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write failed: %s", std::strerror(errno));
    at += static_cast<size_t>(n);
  }
}

// Reads connection `fd` to its end, writing what comes into `file` unless it
// is negative, then closes `fd`; the number of bytes read.
size_t ReceiveAll(int fd, int file) {
  std::vector<char> buffer(kBuffer);
  size_t got = 0;
  for (;;) {
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (file >= 0) WriteAll(file, buffer.data(), static_cast<size_t>(n));
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got;
}

// ---- the baseline: plain loopback TCP ----

// Writes all of `bytes` to connection `fd`, then closes it.
void SendAll(const std::vector<char>& bytes, int fd) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  close(fd);
}

// A sender process that holds the bytes: each connection gets them, then is
// closed.
class PlainSender : public bench::LoopbackPeer {
 public:
  explicit PlainSender(const std::vector<char>& bytes)
      : LoopbackPeer(
            "plain sender", [&bytes](int fd) { SendAll(bytes, fd); }, false) {}

  // Receives the bytes into `path` (a new file), or into memory only when
  // `path` is empty; fails the run unless all of them came.
  void Receive(const std::string& path) const {
    const int fd = bench::ConnectLoopback(port(), "plain sender");
    const int file =
        path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (!path.empty() && file < 0) Fail("cannot create %s", path.c_str());
    const size_t got = ReceiveAll(fd, file);
    if (file >= 0) close(file);
    if (got != kFileSize) Fail("the plain transfer brought %zu bytes", got);
  }
};

// ---- ours: ComPutFileSync / ComGetFileSync through a logged-in session ----

void Put(const bench::Session& session, const std::string& local) {
  const int32_t rc = session.table().ComPutFileSync(session.id(), local.c_str(), kRemoteName);
  if (rc != 0) Fail("ComPutFileSync(%s) answered %d", local.c_str(), rc);
}

void Get(const bench::Session& session, const std::string& local) {
  const int32_t rc = session.table().ComGetFileSync(session.id(), local.c_str(), kRemoteName);
  if (rc != 0) Fail("ComGetFileSync(%s) answered %d", local.c_str(), rc);
  if (SizeOfFile(local) != kFileSize) Fail("the download %s is not whole", local.c_str());
}

// ---- the server alone: a plain getfile request, its answer read and dropped ----

// Asks the job server at `port` for the kept file on a socket of its own and
// reads the answer (HTTP, DIME, the file) to its end, keeping nothing.
void DroppedGet(int port) {
  const std::string request = testsupport::XmlPost(
      testsupport::SoapEnvelope(std::string("<q:getfile><cRemoteEndpoint>http://127.0.0.1:1"
                                            "</cRemoteEndpoint><iFiletype>0</iFiletype>"
                                            "<cFilename>") +
                                kRemoteName + "</cFilename></q:getfile>"),
      "Connection: close\r\n");
  const int fd = bench::ConnectLoopback(port, "job server");
  for (size_t at = 0; at < request.size();) {
    const ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("the getfile request could not be sent");
    at += static_cast<size_t>(n);
  }
  const size_t got = ReceiveAll(fd, -1);
  if (got < kFileSize) Fail("the job server's answer brought %zu bytes", got);
}

double MBps(double ratio, double seconds) {
  return seconds > 0 ? static_cast<double>(kFileSize) / 1e6 / (seconds * ratio) : 0;
}

}  // namespace

int main() {
  testsupport::TempFolder folder("tl-keptfile-bench");
  const std::string source = folder.File("source.bin");
  std::string expected;
  {
    const std::vector<char> bytes = Content();
    expected = SumOf(bytes.data(), bytes.size());
    const int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot create %s", source.c_str());
    WriteAll(fd, bytes.data(), bytes.size());
    close(fd);
  }
  // Forked first, while this process has no thread yet; it holds the bytes.
  std::vector<char> held = Content();
  PlainSender sender(held);
  std::vector<char>().swap(held);

  const bench::Session session(bench::ListenerBasePort());
  Put(session, source);
  std::remove(source.c_str());

  const std::string ours = folder.File("got.bin"), plain = folder.File("plain.bin");
  // Each side writes a new file: an existing one costs its truncation.
  const auto clear = [&] {
    std::remove(ours.c_str());
    std::remove(plain.c_str());
  };
  // Warm: the first get opens the pooled connection.
  Get(session, ours);
  clear();

  double oursSeconds = 0;
  const auto get = [&] { oursSeconds += bench::Seconds([&] { Get(session, ours); }); };
  const double toFile = bench::MedianRatio(
      kRounds, get, [&] { sender.Receive(plain); }, clear);
  Get(session, ours);
  if (SumOfFile(ours) != expected) Fail("the file got back from the job server differs");
  sender.Receive(plain);
  if (SumOfFile(plain) != expected) Fail("the plain transfer's file differs");
  clear();
  const double oursFirst = oursSeconds / kRounds;
  oursSeconds = 0;
  const double toMemory = bench::MedianRatio(
      kRounds, get, [&] { sender.Receive(""); }, clear);
  const double oursSecond = oursSeconds / kRounds;
  // The server's side alone: both receivers keep nothing.
  double droppedSeconds = 0;
  const double serverAlone = bench::MedianRatio(
      kRounds, [&] { droppedSeconds += bench::Seconds([&] { DroppedGet(session.port()); }); },
      [&] { sender.Receive(""); });
  const double dropped = droppedSeconds / kRounds;

  std::printf(
      "A 1 GiB file kept by the test job server, got with ComGetFileSync into a new file,\n"
      "against the same bytes over a plain loopback TCP socket from a process that holds\n"
      "them in memory (%zu KiB receives); median of %d interleaved rounds.\n\n",
      kBuffer / 1024, kRounds);
  std::printf("  %-34s %8s %8s %10s\n", "", "ours s", "MB/s", "plain MB/s");
  std::printf("  %-34s %8.3f %8.0f %10.0f\n", "plain receiver writes a new file", oursFirst,
              MBps(1, oursFirst), MBps(1 / toFile, oursFirst));
  std::printf("  %-34s %8.3f %8.0f %10.0f\n", "plain receiver keeps nothing", oursSecond,
              MBps(1, oursSecond), MBps(1 / toMemory, oursSecond));
  std::printf("  %-34s %8.3f %8.0f %10.0f\n", "plain getfile, both keep nothing", dropped,
              MBps(1, dropped), MBps(1 / serverAlone, dropped));
  std::printf(
      "\n  speed of ours / plain: %.2f (into a file), %.2f (into nothing), %.2f (the server "
      "alone)\n\n",
      1 / toFile, 1 / toMemory, 1 / serverAlone);
  // Times: at most twice the plain transfer's is at least half its speed.
  bench::PrintRatio("kept 1 GiB getfile from the job server / loopback TCP into a file", toFile,
                    2.0);
  bench::PrintRatio("kept 1 GiB getfile from the job server / loopback TCP, nothing kept",
                    toMemory);
  bench::PrintRatio("kept 1 GiB served by the job server / loopback TCP, both keep nothing",
                    serverAlone, 2.0);
  return 0;
}
