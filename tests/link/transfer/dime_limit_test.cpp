// The DIME write-open hook of the listener's copies: an attachment from a
// caller that is not the server host of a registered connection is refused
// when its header arrives, before its bytes are read, so that a stranger
// cannot make the library hold what it declares; a registered server's
// attachment kept in memory is capped at 256 MiB, and a chunk of an upload
// at 1 MiB.
//
// The peer is a raw socket that sends one HTTP request of DIME records: the
// envelope of a setmultipar-bs, then an attachment whose header declares far
// more than is ever sent at once; it writes zeros until the listener closes
// the connection, so that the test itself holds no more than one buffer.
// The process's resident memory is sampled meanwhile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/entry/entry_functions.h"
#include "link/server/listener.h"
#include "tests/support/handler_fixture.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/raw_request.h"
#include "tests/support/temp_folder.h"
#include "ticketlink/com_transfer.h"

namespace {

using Clock = std::chrono::steady_clock;
using handlertest::Caller;
using handlertest::Reply;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint32_t kDeclared = 200'000'000;
// What the listener may grow by while it refuses: its buffers and a thread.
constexpr uint64_t kFewMiB = 16 * kMiB;
// What may be held at most while a chunked attachment is counted: the cap,
// those buffers, and under AddressSanitizer the shadow of what is held.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kAtMostTheCap = 256 * kMiB + kFewMiB + 256 * kMiB / 8;
#else
constexpr uint64_t kAtMostTheCap = 256 * kMiB + kFewMiB;
#endif

uint64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int n = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return n == 2 ? static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE))
                : 0;
}

// The highest resident size seen from construction until Stop, sampled every
// millisecond on a thread of its own.
class PeakResident {
 public:
  PeakResident() : base_(ResidentBytes()), peak_(base_), sampler_([this] { Sample(); }) {}
  ~PeakResident() { Stop(); }
  PeakResident(const PeakResident&) = delete;
  PeakResident& operator=(const PeakResident&) = delete;

  // Bytes above the start.
  uint64_t Growth() {
    Stop();
    return peak_ > base_ ? peak_ - base_ : 0;
  }

 private:
  void Sample() {
    while (!stop_) {
      peak_ = std::max(peak_.load(), ResidentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peak_ = std::max(peak_.load(), ResidentBytes());
  }
  void Stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
  }

  const uint64_t base_;
  std::atomic<uint64_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

// Whether anything ever appeared in a folder from construction until Stop,
// looked at every millisecond on a thread of its own.
class FolderWatch {
 public:
  explicit FolderWatch(std::string folder)
      : folder_(std::move(folder)), watcher_([this] { Watch(); }) {}
  ~FolderWatch() { Stop(); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The first name seen; "" when the folder stayed empty.
  std::string Seen() {
    Stop();
    return seen_;
  }

 private:
  void Look() {
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder_, error)) {
      if (seen_.empty()) seen_ = e.path().filename().string();
      return;
    }
  }
  void Watch() {
    while (!stop_) {
      Look();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Look();
  }
  void Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }

  const std::string folder_;
  std::string seen_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

using testsupport::DimeOption;
using testsupport::DimePad;
using testsupport::DimeRecordHead;
using testsupport::SoapEnvelope;

constexpr const char* kAttachmentId = "uuid:dime-limit-attachment";

// What follows the request's head: `bytes`, then `zeros` zero bytes.
struct Piece {
  std::string bytes;
  uint64_t zeros;
};

struct Request {
  std::string head;  // the HTTP header, the envelope's record, the attachment's header
  std::vector<Piece> body;
  uint64_t zeros = 0;  // the attachment's data bytes, all pieces together
};

// The body of a setmultipar-bs naming `endpoint`, its data the attachment.
std::string SetMultiparBody(const std::string& endpoint) {
  return "<q:setmultipar-bs><cRemoteEndpoint>" + endpoint +
         "</cRemoteEndpoint><iTicketType>3</iTicketType><iTicketId>1</iTicketId>"
         "<data href=\"" +
         std::string(kAttachmentId) + "\"/></q:setmultipar-bs>";
}

// The HTTP header of a message whose body is `length` bytes.
using HttpHead = std::function<std::string(uint64_t length)>;

// A DIME POST's header, with `headers` ("Name: value\r\n" each).
HttpHead DimePost(const std::string& headers = "") {
  return [headers](uint64_t length) {
    return testsupport::PostHead("application/dime", length, headers);
  };
}

// The DIME records of a message: `envelope` (the SOAP envelope), then one
// attachment with `option` whose data is `declared` zero bytes, in one
// record or (with `chunk` non-zero) in chunks of that size, each chunk's
// header declaring only its own; or, with `chunks` given, whose chunks hold
// those bytes.
Request MakeMessage(const HttpHead& httpHead, const std::string& envelope,
                    const std::string& option, uint32_t declared, uint32_t chunk,
                    const std::vector<std::string>& chunks = {}) {
  using testsupport::kDimeBegin, testsupport::kDimeEnd, testsupport::kDimeChunk;
  using testsupport::kDimeMediaType, testsupport::kDimeAbsoluteUri;
  std::string dime = DimeRecordHead(kDimeBegin, kDimeAbsoluteUri, "", "",
                                    "http://schemas.xmlsoap.org/soap/envelope/",
                                    static_cast<uint32_t>(envelope.size()));
  dime += envelope;
  DimePad(dime, envelope.size());
  Request request;
  if (!chunks.empty()) {
    for (size_t i = 0; i < chunks.size(); ++i) {
      const bool first = i == 0, last = i + 1 == chunks.size();
      std::string record = DimeRecordHead(last ? kDimeEnd : kDimeChunk, first ? kDimeMediaType : 0,
                                          first ? option : "", first ? kAttachmentId : "",
                                          first ? "application/octet-stream" : "",
                                          static_cast<uint32_t>(chunks[i].size()));
      record += chunks[i];
      DimePad(record, chunks[i].size());
      if (first) {
        dime += record;
      } else {
        request.body.push_back({record, 0});
      }
    }
    if (request.body.empty()) request.body.push_back({"", 0});
  } else {
    const uint32_t first = chunk ? chunk : declared;
    dime += DimeRecordHead(chunk ? kDimeChunk : kDimeEnd, kDimeMediaType, option, kAttachmentId,
                           "application/octet-stream", first);
    request.body.push_back({"", first + (4 - first % 4) % 4});
    if (chunk) {
      const uint32_t count = declared / chunk;
      for (uint32_t i = 1; i < count; ++i)
        request.body.push_back(
            {DimeRecordHead(i + 1 < count ? kDimeChunk : kDimeEnd, 0, "", "", "", chunk),
             chunk + (4 - chunk % 4) % 4});
    }
  }
  uint64_t length = dime.size();
  for (const Piece& piece : request.body) {
    length += piece.bytes.size() + piece.zeros;
    request.zeros += piece.zeros;
  }
  request.head = httpHead(length) + dime;
  return request;
}

// A setmultipar-bs request naming `endpoint` with an attachment of
// `declared` zero bytes (see MakeMessage).
Request MakeRequest(const std::string& endpoint, uint32_t declared, uint32_t chunk = 0) {
  return MakeMessage(DimePost(), SoapEnvelope(SetMultiparBody(endpoint)),
                     DimeOption(DIMEOPT_SETMULTIPAR, "Set_MultiPar"), declared, chunk);
}

struct Outcome {
  bool connected = false;
  bool closed = false;  // the listener closed the connection
  uint64_t sent = 0;    // the attachment's data bytes sent
  std::string answer;   // what came back before the close
  uint64_t growth = 0;  // resident bytes above the start, at the peak
};

// Sends the request from the loopback address `from` to the listener on
// `port`, up to its end or until the listener closes; reads what comes back
// meanwhile. Bounded by a minute.
Outcome Send(const std::string& from, uint32_t port, const Request& request) {
  Outcome out;
  PeakResident memory;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(fd);
    return out;
  }
  out.connected = true;
  const std::vector<char> zeros(64 * 1024, '\0');
  // Where the sending is: the head (piece -1), then each piece's bytes and zeros.
  int piece = -1;
  uint64_t at = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  auto quiet_until = Clock::time_point::max();  // after the last byte: wait for the answer
  while (!out.closed && Clock::now() < deadline && Clock::now() < quiet_until) {
    const bool writing = piece < static_cast<int>(request.body.size());
    pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    if (p.revents & POLLIN) {
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        out.closed = true;
        break;
      }
      out.answer.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (p.revents & (POLLERR | POLLHUP)) {
      out.closed = true;
      break;
    }
    if (!writing || !(p.revents & POLLOUT)) continue;
    const std::string& bytes = piece < 0 ? request.head : request.body[piece].bytes;
    const uint64_t zeroCount = piece < 0 ? 0 : request.body[piece].zeros;
    ssize_t n;
    if (at < bytes.size()) {
      n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    } else {
      const uint64_t left = zeroCount - (at - bytes.size());
      n = send(fd, zeros.data(), static_cast<size_t>(std::min<uint64_t>(zeros.size(), left)),
               MSG_NOSIGNAL);
      if (n > 0) out.sent += static_cast<uint64_t>(n);
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) out.closed = true;
    if (n > 0) at += static_cast<uint64_t>(n);
    if (at == bytes.size() + zeroCount) {
      ++piece;
      at = 0;
      if (piece == static_cast<int>(request.body.size()))
        quiet_until = Clock::now() + std::chrono::seconds(10);
    }
  }
  close(fd);
  out.growth = memory.Growth();
  return out;
}

void ExpectRefusedEarly(const Outcome& out, uint64_t total) {
  ASSERT_TRUE(out.connected);
  EXPECT_TRUE(out.closed) << "the listener closes the connection";
  EXPECT_LT(out.sent, total / 4) << "refused long before the attachment's end";
  EXPECT_LT(out.growth, kFewMiB) << "the resident memory grew by " << out.growth / kMiB << " MiB";
  EXPECT_EQ(out.answer.find(" 200 "), std::string::npos) << out.answer;
  // What came back before the close, if anything did, is the fault.
  if (!out.answer.empty()) {
    EXPECT_EQ(out.answer.rfind("HTTP/1.1 500", 0), 0u) << out.answer;
    EXPECT_NE(out.answer.find("Client"), std::string::npos) << "a sender fault: " << out.answer;
  }
}

uint32_t PortOf(const std::string& url) {
  return static_cast<uint32_t>(std::stoul(url.substr(url.rfind(':') + 1)));
}

TEST(DimeLimitTest, WithNoConnectionAnAttachmentIsRefusedBeforeItIsRead) {
  const uint32_t base = testsupport::FreeBasePort(kListenerPortCount);
  ASSERT_NE(base, 0u);
  sConnectBlock block{};
  ASSERT_EQ(entry::CreateOnBasePort(&block, base, false), 0);
  const std::string url = block.cLocalEndpoint;
  // The first request's thread and buffers, before the baseline is taken.
  Caller(url).Run([](soap* c, const char* to, int& result) {
    return soap_call_nsquenlar__echo(c, to, "", result);
  });
  // gSOAP itself takes chunks of up to 8 MiB in memory.
  for (const uint32_t chunk : {0u, static_cast<uint32_t>(4 * kMiB)}) {
    SCOPED_TRACE(chunk ? "in chunks" : "in one record");
    const Request request = MakeRequest("http://127.0.0.1:1", kDeclared, chunk);
    ExpectRefusedEarly(Send("127.0.0.1", PortOf(url), request), request.zeros);
  }
  entry::ComDestroy(&block);
}

class DimeLimitServerTest : public testsupport::JobServerTest<DimeLimitServerTest> {
 public:
  static std::vector<std::string> Script() { return handlertest::LoginScript(); }

 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(session_.Open(server()));
    ASSERT_TRUE(session_.OpenTicket(3, 1));
  }

  handlertest::Session session_;
};

TEST_F(DimeLimitServerTest, AStrangersAttachmentIsRefusedBeforeItIsRead) {
  // The registered server's own small attachment is taken.
  const std::string data = handlertest::Stream().Int(handlertest::kPercent, 5).bytes();
  const Reply own =
      Caller(session_.listenerUrl()).SetMultipar(session_.serverUrl().c_str(), 3, 1, &data, true);
  EXPECT_EQ(own.status, SOAP_OK) << own;
  EXPECT_EQ(own.result, 1);
  EXPECT_EQ(session_.Int(3, 1, handlertest::kPercent), 5);

  // A peer on another address that made an entry of its own is still no
  // registered server.
  const Reply made = Caller(session_.listenerUrl(), "127.0.0.2").Register(1, 1);
  EXPECT_EQ(made.status, SOAP_OK) << made;
  struct Row {
    const char* label;
    std::string endpoint;
  };
  const Row rows[] = {
      {"naming the live connection", session_.serverUrl()},
      {"naming its own entry", "http://127.0.0.2:1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Request request = MakeRequest(row.endpoint, kDeclared);
    ExpectRefusedEarly(Send("127.0.0.2", PortOf(session_.listenerUrl()), request), request.zeros);
  }
  EXPECT_EQ(session_.Int(3, 1, handlertest::kPercent), 5) << "nothing changed";
}

TEST_F(DimeLimitServerTest, ARegisteredServersAttachmentIsCappedAt256MiB) {
  // Declared in one record, past the cap: never taken whole.
  const uint32_t declared = 256 * kMiB + 4096;
  const Request request = MakeRequest(session_.serverUrl(), declared);
  const Outcome out = Send("127.0.0.1", PortOf(session_.listenerUrl()), request);
  ASSERT_TRUE(out.connected);
  EXPECT_TRUE(out.closed);
  EXPECT_LT(out.sent, request.zeros) << "refused before the attachment's end";
  EXPECT_EQ(out.answer.find(" 200 "), std::string::npos) << out.answer;
  // The listener serves on.
  const std::string data = handlertest::Stream().Int(handlertest::kPercent, 6).bytes();
  const Reply after =
      Caller(session_.listenerUrl()).SetMultipar(session_.serverUrl().c_str(), 3, 1, &data, true);
  EXPECT_EQ(after.status, SOAP_OK) << after;
  EXPECT_EQ(session_.Int(3, 1, handlertest::kPercent), 6);
}

// Past the cap in all though each chunk is small: chunk records are counted
// together, and what was refused is not held.
TEST_F(DimeLimitServerTest, AChunkedAttachmentIsCappedAt256MiBInAll) {
  // 40 chunks of 8 MiB, each within the runtime's own limit per chunk.
  const Request request = MakeMessage(
      DimePost(), SoapEnvelope(SetMultiparBody(session_.serverUrl())), "", 40 * 8 * kMiB, 8 * kMiB);
  const Outcome out = Send("127.0.0.1", PortOf(session_.listenerUrl()), request);
  ASSERT_TRUE(out.connected);
  EXPECT_TRUE(out.closed) << "the listener closes the connection";
  EXPECT_LT(out.sent, request.zeros) << "refused before the attachment's end";
  EXPECT_LT(out.growth, kAtMostTheCap)
      << "the resident memory grew by " << out.growth / kMiB << " MiB";
  EXPECT_EQ(out.answer.find(" 200 "), std::string::npos) << out.answer;
  if (!out.answer.empty()) {
    EXPECT_EQ(out.answer.rfind("HTTP/1.1 500", 0), 0u) << out.answer;
  }

  // Within the cap, a chunked attachment reaches its handler whole.
  const std::string data = handlertest::Stream().Int(handlertest::kPercent, 7).bytes();
  ASSERT_GT(data.size(), 8u);
  const std::vector<std::string> chunks = {data.substr(0, 5), data.substr(5, 3), data.substr(8)};
  const Request small = MakeMessage(DimePost("Connection: close\r\n"),
                                    SoapEnvelope(SetMultiparBody(session_.serverUrl())),
                                    DimeOption(DIMEOPT_SETMULTIPAR, "Set_MultiPar"), 0, 0, chunks);
  const Outcome taken = Send("127.0.0.1", PortOf(session_.listenerUrl()), small);
  EXPECT_EQ(taken.answer.rfind("HTTP/1.1 200", 0), 0u) << taken.answer;
  EXPECT_EQ(session_.Int(3, 1, handlertest::kPercent), 7);
}

// From the registered server's address, an upload whose request names no
// registered connection gets no byte on disk, not even while it arrives.
TEST_F(DimeLimitServerTest, AnUploadNamingAnUnregisteredEndpointWritesNothing) {
  testsupport::TempFolder into("tl-unregistered");
  const std::string target = into.File("t.bin");
  const std::string stranger = "http://127.0.0.1:1";
  struct Row {
    const char* label;
    std::string body;
    std::string option;
  };
  const std::string data = "<data href=\"" + std::string(kAttachmentId) + "\"/>";
  const Row rows[] = {
      {"putfile",
       "<q:putfile><cRemoteEndpoint>" + stranger +
           "</cRemoteEndpoint><iFiletype>0</iFiletype><cFilename>" + target + "</cFilename>" +
           data + "</q:putfile>",
       DimeOption(DIMEOPT_PUTFILE, stranger + ",-1,-1," + target)},
      {"sendjob",
       "<q:sendjob><cRemoteEndpoint>" + stranger +
           "</cRemoteEndpoint><sJobIdent><cWorkflowName>$(PREVIEW)</cWorkflowName>"
           "<iTicketID>1</iTicketID></sJobIdent><iFiletype>0</iFiletype><cFilename>" +
           target + "</cFilename>" + data + "</q:sendjob>",
       DimeOption(DIMEOPT_SENDJOB, stranger + ",0,4," + target)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Request request =
        MakeMessage(DimePost(), SoapEnvelope(row.body), row.option, 64 * kMiB, 0);
    FolderWatch watch(into.path());
    const Outcome out = Send("127.0.0.1", PortOf(session_.listenerUrl()), request);
    EXPECT_EQ(watch.Seen(), "") << "a file appeared beside the target";
    ExpectRefusedEarly(out, request.zeros);
  }
}

// The body of a putfile (or, with `job`, a sendjob of a preview) of
// `name` to `endpoint` with the transfer code `filetype`, its data the
// attachment.
std::string UploadBody(bool job, const std::string& endpoint, int filetype,
                       const std::string& name) {
  const std::string op = job ? "sendjob" : "putfile";
  return "<q:" + op + "><cRemoteEndpoint>" + endpoint + "</cRemoteEndpoint>" +
         (job ? "<sJobIdent><cWorkflowName>$(PREVIEW)</cWorkflowName>"
                "<iTicketID>1</iTicketID></sJobIdent>"
              : "") +
         "<iFiletype>" + std::to_string(filetype) + "</iFiletype><cFilename>" + name +
         "</cFilename><data href=\"" + kAttachmentId + "\"/></q:" + op + ">";
}

// The option of a chunk as the library's own client sends it: the buffer's
// for a putfile, none for a sendjob.
std::string ChunkOption(bool job) {
  return job ? "" : DimeOption(DIMEOPT_BUFFER, "PutFile(Buffer)");
}

// A chunk carries at most 1 MiB: one byte more is answered with a fault and
// writes nothing, however its bytes are framed, and the host hears of no
// file.
TEST_F(DimeLimitServerTest, AChunkPastOneMiBIsRefusedAndWritesNothing) {
  testsupport::TempFolder into("tl-chunk-cap");
  const std::string target = into.File("chunk.bin");
  const std::string before = "before";
  struct Row {
    int filetype;
    size_t size;
    bool taken;
  };
  const Row rows[] = {
      {FILEOP_CREATE, kMiB, true},      {FILEOP_CREATE, kMiB + 1, false},
      {FILEOP_APPEND, kMiB, true},      {FILEOP_APPEND, kMiB + 1, false},
      {FILEOP_APPEND_LAST, kMiB, true}, {FILEOP_APPEND_LAST, kMiB + 1, false},
  };
  for (const bool job : {false, true}) {
    for (const bool framed : {false, true}) {
      for (const Row& row : rows) {
        SCOPED_TRACE(std::string(job ? "sendjob" : "putfile") +
                     (framed ? " in DIME chunks" : " in one record") + ", code " +
                     std::to_string(row.filetype) + ", " + std::to_string(row.size) + " bytes");
        testsupport::WriteFile(target, before);
        session_.calls().Clear();
        const std::string data = handlertest::Pattern(row.size, row.filetype);
        const std::vector<std::string> pieces =
            framed ? std::vector<std::string>{data.substr(0, 300000), data.substr(300000, 400000),
                                              data.substr(700000)}
                   : std::vector<std::string>{data};
        const Request request =
            MakeMessage(DimePost("Connection: close\r\n"),
                        SoapEnvelope(UploadBody(job, session_.serverUrl(), row.filetype, target)),
                        ChunkOption(job), 0, 0, pieces);
        const Outcome out = Send("127.0.0.1", PortOf(session_.listenerUrl()), request);
        ASSERT_TRUE(out.connected);
        const std::vector<handlertest::HostCalls::Value> told =
            session_.calls().ValuesOf(GUINOTIFICATION_GETPREVIEW);
        if (row.taken) {
          EXPECT_EQ(out.answer.rfind("HTTP/1.1 200", 0), 0u) << out.answer;
          const std::string expected = row.filetype == FILEOP_CREATE ? "" : before + data;
          const std::string now = testsupport::ReadFile(target);
          EXPECT_TRUE(now == expected) << "the target holds " << now.size() << " bytes";
          const bool tells = job && row.filetype == FILEOP_APPEND_LAST;
          ASSERT_EQ(told.size(), tells ? 1u : 0u) << told;
          if (tells) {
            EXPECT_EQ(told[0].text, target);
          }
        } else {
          EXPECT_EQ(out.answer.rfind("HTTP/1.1 500", 0), 0u) << out.answer;
          EXPECT_NE(out.answer.find("Chunk too large"), std::string::npos) << out.answer;
          const std::string now = testsupport::ReadFile(target);
          EXPECT_TRUE(now == before)
              << "the target is unchanged; it holds " << now.size() << " bytes";
          EXPECT_TRUE(told.empty()) << told;
        }
        std::error_code error;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(into.path(), error),
                                std::filesystem::directory_iterator()),
                  1)
            << "nothing else landed beside the target";
      }
    }
  }
}

// Refusing a chunk far past 1 MiB holds none of it: its bytes are read and
// dropped, and the fault follows.
TEST_F(DimeLimitServerTest, ARefusedChunkIsReadAndDroppedWithoutBeingHeld) {
  testsupport::TempFolder into("tl-chunk-drop");
  const std::string target = into.File("chunk.bin");
  for (const bool job : {false, true}) {
    for (const uint32_t chunk : {0u, static_cast<uint32_t>(8 * kMiB)}) {
      SCOPED_TRACE(std::string(job ? "sendjob" : "putfile") +
                   (chunk ? " in DIME chunks" : " in one record"));
      testsupport::WriteFile(target, "before");
      const Request request =
          MakeMessage(DimePost("Connection: close\r\n"),
                      SoapEnvelope(UploadBody(job, session_.serverUrl(), FILEOP_APPEND, target)),
                      ChunkOption(job), static_cast<uint32_t>(64 * kMiB), chunk);
      const Outcome out = Send("127.0.0.1", PortOf(session_.listenerUrl()), request);
      ASSERT_TRUE(out.connected);
      EXPECT_EQ(out.sent, request.zeros) << "the chunk is read to its end";
      EXPECT_EQ(out.answer.rfind("HTTP/1.1 500", 0), 0u) << out.answer;
      EXPECT_NE(out.answer.find("Chunk too large"), std::string::npos) << out.answer;
      EXPECT_LT(out.growth, kFewMiB)
          << "the resident memory grew by " << out.growth / kMiB << " MiB";
      const std::string now = testsupport::ReadFile(target);
      EXPECT_TRUE(now == "before")
          << "the target is unchanged; it holds " << now.size() << " bytes";
    }
  }
}

// A server that answers an echo with a chunked attachment past the cap: the
// call fails and the host holds no more than the cap.
class RawServer {
 public:
  RawServer() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
      port_ = ntohs(at.sin_port);
  }
  ~RawServer() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  uint32_t port() const { return port_; }

  // Answers the next request with `answer` on a thread of its own, until
  // the answer's end or the peer's close.
  void Answer(Request answer) {
    thread_ = std::thread([this, answer = std::move(answer)] {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return;
      const int peer = accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      ReadRequest(peer);
      const std::vector<char> zeros(64 * 1024, '\0');
      bool ok = SendAll(peer, answer.head.data(), answer.head.size());
      for (const Piece& piece : answer.body) {
        ok = ok && SendAll(peer, piece.bytes.data(), piece.bytes.size());
        for (uint64_t left = piece.zeros; ok && left > 0;) {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
          ok = SendAll(peer, zeros.data(), n);
          left -= n;
        }
      }
      close(peer);
    });
  }

 private:
  // The HTTP header and as many bytes as it announces.
  static void ReadRequest(int peer) {
    std::string in;
    char buffer[4096];
    size_t end = std::string::npos;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      in.append(buffer, static_cast<size_t>(n));
    }
    const size_t at = in.find("Content-Length: ");
    const size_t length = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
    while (in.size() < end + 4 + length) {
      const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      in.append(buffer, static_cast<size_t>(n));
    }
  }
  static bool SendAll(int peer, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = send(peer, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  int fd_;
  uint32_t port_ = 0;
  std::thread thread_;
};

TEST(DimeLimitClientTest, AnAnswersChunkedAttachmentFailsTheCallPast256MiBInAll) {
  const handlertest::HostTable table;
  const auto echo = table.Word<COM_ECHO_FN>(13);
  const std::string envelope =
      SoapEnvelope("<q:echoResponse><result>12345</result></q:echoResponse>");
  const HttpHead answerHead = [](uint64_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(length) + "\r\n\r\n";
  };
  {
    SCOPED_TRACE("within the cap");
    RawServer server;
    ASSERT_NE(server.port(), 0u);
    server.Answer(MakeMessage(answerHead, envelope, "", 0, 0,
                              {std::string(kMiB, 'a'), std::string(kMiB, 'b'), "c"}));
    EXPECT_EQ(echo("127.0.0.1", server.port()), 12345);
  }
  {
    SCOPED_TRACE("past the cap");
    RawServer server;
    ASSERT_NE(server.port(), 0u);
    server.Answer(MakeMessage(answerHead, envelope, "", 40 * 8 * kMiB, 8 * kMiB));
    PeakResident memory;
    EXPECT_EQ(echo("127.0.0.1", server.port()), 0) << "the call fails";
    const uint64_t growth = memory.Growth();
    EXPECT_LT(growth, kAtMostTheCap) << "the resident memory grew by " << growth / kMiB << " MiB";
  }
}

}  // namespace
