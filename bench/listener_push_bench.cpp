// Pushes of a job server over the wire into one client ticket: a logged-in
// connection, a host value callback that counts, and a kept-alive gSOAP
// client in this process that sends setmultipar-bs with a STICKET_1 stream
// of 1, 100 or 10,000 values as a DIME attachment to the library's listener.
// Side by side in the same run, as baselines: the same stream decoded and
// applied in process through the container's server side (what the handler
// does after the wire), and an echo round trip on the same kept connection.
// Then two connections on two threads, one of whose host callbacks sleeps:
// the other's pushes must not wait for it.
//
// Every push must answer 1 and reach the callback as often as the stream has
// watched keys; anything else stops the run with a message.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_session.h"
#include "service/soap_context.h"
#include "soapH.h"
#include "ticket/sticket_binstream.h"
#include "ticket/ticket_param_collector.h"
#include "ticketlink/com_transfer.h"
#include "ticketlink/ticketlink.h"

namespace {

using Clock = std::chrono::steady_clock;

// The ticket every push goes to: a job ticket.
constexpr int32_t kType = 3;
constexpr int32_t kId = 1;

// Job ticket keys under Job/ that the host is told of (the key dictionary's
// notification keys); a stream's other keys are stored without a callback.
constexpr const char* kWatched[] = {
    "Job/AnalyseTime",        "Job/PreviewTime",          "Job/ProcessTime",
    "Job/PrintTime",          "Job/Display/Status",       "Job/Display/Priority",
    "Job/Accounting/UsedInk", "Job/Accounting/UsedMedia",
};
constexpr size_t kWatchedCount = sizeof kWatched / sizeof kWatched[0];

using bench::Fail;

// A stream of `count` values: the watched keys first, then keys under
// Job/Section<n>/; texts and numbers in turn.
struct Stream {
  std::string bytes;
  uint64_t watched = 0;  // callbacks one push makes

  explicit Stream(size_t count) {
    STICKET_BINSTREAM_WRITER writer(64 * 1024);
    for (size_t i = 0; i < count; ++i) {
      const std::string key =
          i < kWatchedCount ? std::string(kWatched[i])
                            : "Job/Section" + std::to_string(i % 13) + "/Value" + std::to_string(i);
      watched += i < kWatchedCount;
      bool put;
      if (i % 2 == 0) {
        const std::string text = "/srv/preview/job" + std::to_string(i) + "/page.tif";
        put = writer.Put(key.c_str(), TICKET_VT_STRING, text.c_str(), TICKET_INDEX_SINGLE);
      } else {
        const int32_t number = static_cast<int32_t>(i);
        put = writer.Put(key.c_str(), TICKET_VT_INT, &number, TICKET_INDEX_SINGLE);
      }
      if (!put) Fail("the stream writer refused value %zu", i);
    }
    bytes.swap(writer.buffer());
  }
};

// The host side of one connection: its value callback counts, and sleeps
// when told to.
struct Host {
  std::atomic<uint64_t> values{0};
  std::atomic<int> sleep_ms{0};
};

void OnNotification(void* user, int32_t event, int32_t kind, int32_t, int32_t, int32_t, int32_t,
                    const char*) {
  auto* host = static_cast<Host*>(user);
  if (event != GUINOTIFICATION_SETPARAMETER || kind != 2) return;
  host->values.fetch_add(1, std::memory_order_relaxed);
  if (const int ms = host->sleep_ms.load(std::memory_order_relaxed))
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A login to a job server of its own, with the host callback set.
class Connection {
 public:
  explicit Connection(uint32_t basePort) : session_(basePort) {
    const sComInterface& table = session_.table();
    const int64_t id = session_.id();
    if (table.ComSetGUINotification(id, &host_, OnNotification) != 0)
      Fail("ComSetGUINotification(%lld) failed", static_cast<long long>(id));
    MTICKET_INTERFACE* tickets = table.ComGetTicketInterface(id);
    side_ = tickets && tickets->pfnGetNotificationInterface
                ? tickets->pfnGetNotificationInterface(tickets->context)
                : nullptr;
    if (!side_ || !side_->pfnMSetMultiParameter) Fail("the connection has no container");
  }

  // Where the pushes go, and the server URL they name.
  std::string listener() const { return session_.local(); }
  std::string server() const { return session_.url(); }
  Host& host() { return host_; }

  // The baseline: the stream decoded and applied in process, as the handler
  // does after the wire.
  void ApplyInProcess(const Stream& stream) {
    TICKET_PARAM_COLLECTOR values(true);
    if (!STICKET_BINSTREAM::Read(&values, stream.bytes.data(), stream.bytes.size(), false))
      Fail("the stream does not read back");
    if (!side_->pfnMSetMultiParameter(side_->context, kType, kId, values.GetTable(false)))
      Fail("the in-process apply answered 0");
  }

 private:
  Host host_;  // declared first: the session logs out before it goes
  bench::Session session_;
  NOTIFICATION_INTERFACE* side_ = nullptr;
};

// A kept-alive client of one connection's listener, acting as its server.
class Pusher {
 public:
  explicit Pusher(const Connection& connection)
      : template_(svc::NewClientTemplate()),
        ctx_(template_ ? svc::CopyForKeptCall(template_.get()) : nullptr),
        listener_(connection.listener()),
        server_(connection.server()) {
    if (!ctx_) Fail("no client context");
  }

  // The ticket, made (or cleared) by the server's create-clear push.
  void CreateTicket() {
    int result = 0;
    SOAP_STRING_ARRAY keys;
    const int status = soap_call_nsquenlar__m_op_create_clear(
        ctx_.get(), listener_.c_str(), "", Text(server_), kType, kId, keys, result);
    Check(status, "m-op-create-clear");
    if (result != 1) Fail("m-op-create-clear(%d, %d) answered %d", kType, kId, result);
    End();
  }

  void Push(const Stream& stream) {
    soap* c = ctx_.get();
    xsd__base64Binary data;
    data.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(stream.bytes.data()));
    data.__size = static_cast<int>(stream.bytes.size());
    data.id = const_cast<char*>("setmultipar");
    data.type = const_cast<char*>("application/octet-stream");
    data.options = soap_dime_option(c, DIMEOPT_SETMULTIPAR, "Set_MultiPar");
    int result = 0;
    const int status = soap_call_nsquenlar__setmultipar_bs(c, listener_.c_str(), "", Text(server_),
                                                           kType, kId, &data, result);
    Check(status, "setmultipar-bs");
    if (result != 1) Fail("setmultipar-bs answered %d, not 1", result);
    End();
  }

  void Echo() {
    int result = 0;
    Check(soap_call_nsquenlar__echo(ctx_.get(), listener_.c_str(), "", result), "echo");
    End();
  }

 private:
  char* Text(std::string& text) { return text.data(); }
  void Check(int status, const char* what) {
    if (status == SOAP_OK) return;
    const char* fault = soap_fault_string(ctx_.get());
    const char** detail = soap_faultdetail(ctx_.get());
    Fail("%s to %s: status %d, fault \"%s\"%s%s", what, listener_.c_str(), status,
         fault ? fault : "", detail && *detail ? ", detail " : "",
         detail && *detail ? *detail : "");
  }
  // Frees what the call read; the kept connection stays open.
  void End() {
    soap_destroy(ctx_.get());
    soap_end(ctx_.get());
  }

  svc::SoapPtr template_;
  svc::SoapPtr ctx_;
  std::string listener_;
  std::string server_;
};

// Calls of `op` per second over at least `seconds`.
template <typename Op>
double Rate(double seconds, Op&& op) {
  uint64_t calls = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  do {
    op();
    ++calls;
  } while (Clock::now() < end);
  return calls / std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `op` as Rate does and checks that each call made `perCall` callbacks.
template <typename Op>
double CountedRate(Host& host, uint64_t perCall, const char* what, double seconds, Op&& op) {
  uint64_t calls = 0;
  const uint64_t before = host.values.load();
  const double rate = Rate(seconds, [&] {
    op();
    ++calls;
  });
  const uint64_t got = host.values.load() - before;
  if (got != calls * perCall)
    Fail("%s: %llu calls made %llu callbacks, not %llu", what,
         static_cast<unsigned long long>(calls), static_cast<unsigned long long>(got),
         static_cast<unsigned long long>(calls * perCall));
  return rate;
}

using bench::Median;

constexpr int kRounds = 5;
constexpr double kRoundSeconds = 0.3;
constexpr double kPairSeconds = 2.0;

void OneConnection(uint32_t base) {
  Connection connection(base);
  Pusher pusher(connection);
  pusher.CreateTicket();
  Host& host = connection.host();

  std::printf(
      "One connection, ticket (%d, %d); median of %d rounds of %.1f s each, "
      "the three kinds interleaved:\n\n",
      kType, kId, kRounds, kRoundSeconds);
  std::printf("%8s %9s %14s %14s %12s %12s %12s\n", "values", "bytes", "wire push/s",
              "in-process/s", "echo/s", "wire/in-proc", "wire/echo");
  std::vector<std::pair<std::string, double>> ratios;
  for (const size_t count : {size_t{1}, size_t{100}, size_t{10000}}) {
    const Stream stream(count);
    pusher.Push(stream);  // warm: the first push stores the keys
    std::vector<double> wire, local, echo;
    for (int round = 0; round < kRounds; ++round) {
      wire.push_back(CountedRate(host, stream.watched, "wire push", kRoundSeconds,
                                 [&] { pusher.Push(stream); }));
      local.push_back(CountedRate(host, stream.watched, "in-process apply", kRoundSeconds,
                                  [&] { connection.ApplyInProcess(stream); }));
      echo.push_back(Rate(kRoundSeconds, [&] { pusher.Echo(); }));
    }
    const double w = Median(wire), l = Median(local), e = Median(echo);
    // Ratios of time per call: how many times longer a wire push takes.
    std::printf("%8zu %9zu %14.0f %14.0f %12.0f %11.2fx %11.2fx\n", count, stream.bytes.size(), w,
                l, e, l / w, e / w);
    ratios.emplace_back("listener push / in-process apply, " + std::to_string(count) + " values",
                        l / w);
    ratios.emplace_back(
        "listener push / echo on the kept connection, " + std::to_string(count) + " values", e / w);
  }
  std::printf(
      "\n  wire/in-proc: time of a wire push over time of the same stream decoded and\n"
      "  applied in process; wire/echo: over time of an echo on the same kept connection.\n"
      "  Host callbacks per push: %zu for 1 value, %zu for 100 and 10,000 (the watched "
      "keys).\n\n",
      size_t{1}, kWatchedCount);
  for (const auto& [what, ratio] : ratios) bench::PrintRatio(what, ratio);
}

// Pushes from its own thread until told to stop; pushes per second.
struct PushLoop {
  std::atomic<bool> stop{false};
  uint64_t calls = 0;
  double seconds = 0;
  void Run(Pusher& pusher, const Stream& stream) {
    const auto start = Clock::now();
    while (!stop.load()) {
      pusher.Push(stream);
      ++calls;
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  double rate() const { return calls / seconds; }
};

void TwoConnections(uint32_t base) {
  Connection a(base), b(base);
  Pusher pushA(a), pushB(b);
  pushA.CreateTicket();
  pushB.CreateTicket();
  const Stream stream(1);
  pushA.Push(stream);
  pushB.Push(stream);

  auto bAlone = [&] {
    double rate = 0;
    std::thread t([&] {
      rate = CountedRate(b.host(), 1, "B alone", kPairSeconds, [&] { pushB.Push(stream); });
    });
    t.join();
    return rate;
  };
  const double before = bAlone();

  a.host().sleep_ms = 10;
  const uint64_t aBefore = a.host().values.load();
  PushLoop loopA;
  std::thread threadA([&] { loopA.Run(pushA, stream); });
  // A's first push is in its callback's sleep before B starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  double during = 0;
  std::thread threadB([&] {
    during =
        CountedRate(b.host(), 1, "B while A sleeps", kPairSeconds, [&] { pushB.Push(stream); });
  });
  threadB.join();
  loopA.stop = true;
  threadA.join();
  a.host().sleep_ms = 0;
  if (a.host().values.load() - aBefore != loopA.calls)
    Fail("A: %llu pushes made %llu callbacks", static_cast<unsigned long long>(loopA.calls),
         static_cast<unsigned long long>(a.host().values.load() - aBefore));

  const double after = bAlone();
  const double alone = (before + after) / 2;
  std::printf(
      "Two connections (two job servers, two logins, a client and a thread each), "
      "1-value pushes, %.0f s per phase:\n\n",
      kPairSeconds);
  std::printf("  B alone, before                %10.0f pushes/s\n", before);
  std::printf("  B while A's callbacks sleep    %10.0f pushes/s  (%.2f of B alone)\n", during,
              during / alone);
  std::printf("  B alone, after                 %10.0f pushes/s\n", after);
  std::printf("  A, callback sleeping 10 ms     %10.1f pushes/s  (at most 100)\n", loopA.rate());
  // Time per push of B while A sleeps, over B alone.
  bench::PrintRatio("listener push of B while A's callbacks sleep / B alone", alone / during);
  std::printf("\n  B %s\n", during >= 0.8 * alone ? "goes on at (nearly) full rate"
                                                  : "is slowed by A's sleeping callbacks");
}

}  // namespace

int main() {
  const uint32_t base = bench::ListenerBasePort();
  OneConnection(base);
  TwoConnections(base);
  return 0;
}
