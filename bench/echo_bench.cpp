// What a round trip costs through the library, against what the same bytes
// cost without it.
//
// 1. Kept-alive round trips on one logged-in connection: the host's command
//    entry (its table word) sends a sendcommand of N bytes to the test job
//    server, which answers N bytes, on the connection's pooled context.
//    Baselines in the same run: (b) a plain gSOAP client of the same binding
//    sending the same request on one kept-alive context to the same server
//    (the server, a gSOAP server of the same binding, costs the same on both
//    sides, so the ratio is the client's), and (a) a raw loopback TCP
//    connection exchanging exactly the bytes of a real exchange (counted on
//    the plain client's context) with a raw in-process peer.
// 2. The one-shot echo entry (a new connection every call) against a raw
//    connect, exchange of the same bytes and close: the request bytes of a
//    real echo sent to the same server and its answer read to the end, so
//    the server costs the same on both sides. For orientation also against
//    a raw peer that answers the same sizes without any work.
//
// Every call is checked; anything unexpected stops the run with a message.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_session.h"
#include "service/soap_context.h"
#include "soapH.h"
#include "ticketlink/com_interface.h"

namespace {

using bench::Fail;
using bench::Session;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// `size` bytes of printable text that holds no NUL and no block magic.
std::string Payload(size_t size, char first) {
  std::string bytes(size, ' ');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 23);
  return bytes;
}

// ---- Counting what a plain context sends and receives ----

struct WireCount {
  size_t sent = 0;
  size_t received = 0;
  std::string request;  // what was sent
};
WireCount wire_count;
int (*plain_send)(soap*, const char*, size_t) = nullptr;
size_t (*plain_recv)(soap*, char*, size_t) = nullptr;

int CountingSend(soap* ctx, const char* data, size_t n) {
  wire_count.sent += n;
  wire_count.request.append(data, n);
  return plain_send(ctx, data, n);
}
size_t CountingRecv(soap* ctx, char* data, size_t n) {
  const size_t got = plain_recv(ctx, data, n);
  wire_count.received += got;
  return got;
}

// The bytes one call on `ctx` sends and receives.
template <typename Call>
WireCount Measure(soap* ctx, Call&& call) {
  plain_send = ctx->fsend;
  plain_recv = ctx->frecv;
  ctx->fsend = CountingSend;
  ctx->frecv = CountingRecv;
  wire_count = WireCount();
  call();
  ctx->fsend = plain_send;
  ctx->frecv = plain_recv;
  return wire_count;
}

// ---- The raw peer ----

void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool ReadExactly(int fd, char* data, size_t n) {
  while (n > 0) {
    const ssize_t got = recv(fd, data, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t put = send(fd, data, n, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// A loopback peer that answers every `request` bytes read with `response`
// bytes, one connection at a time, until the client closes: the floor of an
// exchange of those sizes.
class RawPeer {
 public:
  RawPeer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 128) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      Fail("the raw peer cannot listen: %s", std::strerror(errno));
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawPeer() {
    stop_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  // REQUIRES: no connection is open.
  void SetSizes(size_t request, size_t response) {
    request_.assign(request, 'q');
    response_.assign(response, 'r');
  }
  uint16_t port() const { return port_; }

  // A client connection to the peer.
  int Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      Fail("raw connect: %s", std::strerror(errno));
    NoDelay(fd);
    return fd;
  }
  // One exchange on a client connection.
  void Exchange(int fd, std::string& buffer) const {
    buffer.resize(std::max(request_.size(), response_.size()));
    if (!WriteAll(fd, request_.data(), request_.size()) ||
        !ReadExactly(fd, buffer.data(), response_.size()))
      Fail("raw exchange failed");
  }

 private:
  void Serve() {
    std::string buffer;
    while (!stop_) {
      const int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      NoDelay(fd);
      buffer.resize(request_.size());
      while (ReadExactly(fd, buffer.data(), request_.size()) &&
             WriteAll(fd, response_.data(), response_.size())) {
      }
      close(fd);
    }
  }

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::string request_, response_;
  std::thread thread_;
};

// The host where the session's job server listens.
constexpr const char* kServerHost = "127.0.0.1";

// ---- A plain gSOAP client of the binding ----

class PlainClient {
 public:
  explicit PlainClient(bool keepAlive)
      : template_(svc::NewClientTemplate()),
        ctx_(!template_  ? nullptr
             : keepAlive ? svc::CopyForKeptCall(template_.get())
                         : svc::CopyForSingleCall(template_.get())) {
    if (!ctx_) Fail("no plain client context");
  }
  soap* ctx() { return ctx_.get(); }

  // sendcommand with `request` as data; the reply must be `reply_size` bytes.
  void SendCommand(const std::string& url, std::string& local, std::string& command,
                   std::string& request, size_t reply_size) {
    xsd__base64Binary data;
    data.__ptr = request.empty() ? nullptr : reinterpret_cast<unsigned char*>(request.data());
    data.__size = static_cast<int>(request.size());
    data.id = data.type = data.options = nullptr;
    xsd__base64Binary reply;
    const int status = soap_call_nsquenlar__sendcommand(ctx(), url.c_str(), "", local.data(),
                                                        command.data(), data, reply);
    if (status != SOAP_OK) Fail("plain sendcommand: status %d", status);
    const size_t got = reply.__ptr ? static_cast<size_t>(reply.__size) : 0;
    if (got != reply_size) Fail("plain sendcommand: %zu bytes answered, not %zu", got, reply_size);
    End();
  }

  int Echo(const std::string& url) {
    int result = 0;
    const int status = soap_call_nsquenlar__echo(ctx(), url.c_str(), "", result);
    if (status != SOAP_OK) Fail("plain echo: status %d", status);
    End();
    return result;
  }

 private:
  void End() {
    soap_destroy(ctx());
    soap_end(ctx());
  }

  svc::SoapPtr template_;
  svc::SoapPtr ctx_;
};

// ---- Measuring ----

constexpr int kRounds = 9;
// How long one batch of calls should take, in seconds.
constexpr double kBatchSeconds = 0.02;

// How many calls of `op` make a batch of about kBatchSeconds.
template <typename Op>
int BatchSize(Op&& op) {
  int calls = 1;
  for (;;) {
    const double took = bench::Seconds([&] {
      for (int i = 0; i < calls; ++i) op();
    });
    if (took >= kBatchSeconds / 4 || calls >= 1 << 16)
      return std::max(1, static_cast<int>(calls * kBatchSeconds / std::max(took, 1e-9)));
    calls *= 2;
  }
}

template <typename Op>
auto Batch(int calls, Op& op) {
  return [calls, &op] {
    for (int i = 0; i < calls; ++i) op();
  };
}

std::string SizeName(size_t bytes) {
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " B";
}

void KeptAlive(Session& session, RawPeer& raw) {
  std::printf(
      "Kept-alive round trips on one logged-in connection (sendcommand of N bytes,\n"
      "answered with N bytes); median of %d interleaved rounds:\n\n",
      kRounds);
  std::printf("%8s %9s %9s %12s %12s %12s %10s %10s\n", "payload", "request", "response",
              "library us", "gSOAP us", "raw us", "lib/gSOAP", "lib/raw");
  std::vector<std::pair<std::string, double>> ratios;
  const auto command_entry = session.Word<COM_COMMAND_FN>(9);
  const int64_t id = session.id();
  std::string url = session.url();
  std::string local = session.local();
  PlainClient plain(true);

  for (const size_t size : {size_t{0}, size_t{1024}, size_t{8192}, size_t{65536}}) {
    std::string command = "bench.echo." + std::to_string(size);
    const std::string answer = Payload(size, 'a');
    if (size > 0)
      session.Rule(R"({"op":"sendcommand","match":{"cCommand":")" + command +
                   R"("},"answer":{"result":{"hex":")" + Hex(answer) + R"("}}})");
    std::string request = Payload(size, 'A');
    std::string block = request;

    auto ours = [&] {
      const int32_t rc = command_entry(id, command.c_str(), static_cast<uint32_t>(size),
                                       block.empty() ? nullptr : block.data());
      if (rc != 0) Fail("ComCommand(%s) answered %d", command.c_str(), rc);
    };
    auto theirs = [&] { plain.SendCommand(url, local, command, request, size); };
    ours();
    if (block != answer) Fail("ComCommand(%s) did not copy the answer", command.c_str());

    const WireCount bytes = Measure(plain.ctx(), theirs);
    raw.SetSizes(bytes.sent, bytes.received);
    const int fd = raw.Connect();
    std::string buffer;
    auto floor = [&] { raw.Exchange(fd, buffer); };

    const int n = BatchSize(ours);
    const double lib_us = bench::Seconds(Batch(n, ours)) / n * 1e6;
    const double plain_us = bench::Seconds(Batch(n, theirs)) / n * 1e6;
    const double raw_us = bench::Seconds(Batch(n, floor)) / n * 1e6;
    const double lib_plain = bench::MedianRatio(kRounds, Batch(n, ours), Batch(n, theirs));
    const double lib_raw = bench::MedianRatio(kRounds, Batch(n, ours), Batch(n, floor));
    const double plain_raw = bench::MedianRatio(kRounds, Batch(n, theirs), Batch(n, floor));
    close(fd);
    std::printf("%8s %9zu %9zu %12.1f %12.1f %12.1f %9.2fx %9.2fx\n", SizeName(size).c_str(),
                bytes.sent, bytes.received, lib_us, plain_us, raw_us, lib_plain, lib_raw);
    const std::string what = "kept-alive round trip " + SizeName(size) + ": ";
    ratios.push_back({what + "library / plain gSOAP", lib_plain});
    ratios.push_back({what + "library / raw socket pair", -lib_raw});
    ratios.push_back({what + "plain gSOAP / raw socket pair", -plain_raw});
  }
  std::printf(
      "\n  request and response: the bytes of one plain gSOAP exchange, as the raw\n"
      "  pair exchanges them; single-batch times are for orientation only.\n\n");
  for (const auto& [what, ratio] : ratios)
    bench::PrintRatio(what, ratio < 0 ? -ratio : ratio, ratio < 0 ? 0 : 1.0);
  std::printf("\n");
}

// One raw exchange on a new connection to 127.0.0.1:`port`: sends `request`,
// reads until the peer closes, closes. The bytes read.
size_t ConnectExchangeClose(uint16_t port, const std::string& request, std::string& buffer) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    Fail("raw connect: %s", std::strerror(errno));
  NoDelay(fd);
  if (!WriteAll(fd, request.data(), request.size())) Fail("raw send failed");
  size_t total = 0;
  for (;;) {
    if (buffer.size() < total + 4096) buffer.resize(total + 4096);
    const ssize_t got = recv(fd, buffer.data() + total, buffer.size() - total, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  close(fd);
  return total;
}

void OneShot(Session& session, RawPeer& raw) {
  const auto echo_entry = session.Word<COM_ECHO_FN>(13);
  const uint32_t port = static_cast<uint32_t>(session.port());
  const std::string url = session.url();
  constexpr int32_t kLoopback = 0x7f000001;
  PlainClient plain(false);

  auto ours = [&] {
    const int32_t ip = echo_entry(kServerHost, port);
    if (ip != kLoopback) Fail("ComEcho answered %#x, not 127.0.0.1", static_cast<unsigned>(ip));
  };
  auto theirs = [&] {
    if (plain.Echo(url) != kLoopback) Fail("plain echo answered no 127.0.0.1");
  };
  ours();
  const WireCount bytes = Measure(plain.ctx(), theirs);
  std::string buffer;
  // The floor: the same request bytes to the same server, its answer read to
  // the end, with no SOAP runtime on this side.
  auto floor = [&] {
    const size_t got = ConnectExchangeClose(static_cast<uint16_t>(port), bytes.request, buffer);
    if (got != bytes.received || buffer.compare(0, 12, "HTTP/1.1 200") != 0)
      Fail("the raw echo got %zu bytes, not an answer of %zu", got, bytes.received);
  };
  // The same sizes against the raw peer: what a server that does nothing costs.
  raw.SetSizes(bytes.sent, bytes.received);
  auto bare = [&] {
    const int fd = raw.Connect();
    raw.Exchange(fd, buffer);
    close(fd);
  };

  const int n = BatchSize(ours);
  const double lib_us = bench::Seconds(Batch(n, ours)) / n * 1e6;
  const double plain_us = bench::Seconds(Batch(n, theirs)) / n * 1e6;
  const double raw_us = bench::Seconds(Batch(n, floor)) / n * 1e6;
  const double bare_us = bench::Seconds(Batch(n, bare)) / n * 1e6;
  const double lib_raw = bench::MedianRatio(kRounds, Batch(n, ours), Batch(n, floor));
  const double plain_raw = bench::MedianRatio(kRounds, Batch(n, theirs), Batch(n, floor));
  const double lib_plain = bench::MedianRatio(kRounds, Batch(n, ours), Batch(n, theirs));
  const double lib_bare = bench::MedianRatio(kRounds, Batch(n, ours), Batch(n, bare));
  std::printf(
      "One-shot echo (a new connection per call): request %zu bytes, response %zu bytes;\n"
      "median of %d interleaved rounds of %d calls:\n\n",
      bytes.sent, bytes.received, kRounds, n);
  std::printf("  ComEcho entry                                  %10.1f us\n", lib_us);
  std::printf("  plain gSOAP one-shot echo                      %10.1f us\n", plain_us);
  std::printf("  raw connect, same request, read to close       %10.1f us\n", raw_us);
  std::printf("  the same sizes with the raw peer               %10.1f us\n\n", bare_us);
  bench::PrintRatio("one-shot echo: ComEcho / raw connect-exchange-close", lib_raw, 2.0);
  bench::PrintRatio("one-shot echo: plain gSOAP / raw connect-exchange-close", plain_raw);
  bench::PrintRatio("one-shot echo: ComEcho / plain gSOAP one-shot", lib_plain);
  bench::PrintRatio("one-shot echo: ComEcho / raw peer connect-exchange-close", lib_bare);
}

}  // namespace

int main() {
  RawPeer raw;
  Session session(bench::ListenerBasePort());
  KeptAlive(session, raw);
  OneShot(session, raw);
  return 0;
}
