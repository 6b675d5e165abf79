// File transfers through the entry words at their offsets, as a host makes
// them, against the test job server: uploads and downloads of 0 bytes, 1
// byte and several MiB (streamed, without the file in memory), standard
// input in chunks, the end events in both forms with their codes and texts;
// and the job server's own putfile and getfile calls into the library's
// listener (temporary files renamed only on success, chunks, refusals,
// strangers).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/client/cl_soap.h"
#include "link/com/com_object.h"
#include "link/connection/connect_list.h"
#include "link/connection/connection_rule.h"
#include "soapH.h"
#include "tests/jobserver/job_server_process.h"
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
using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::ScopedUmask;
using testsupport::TempFolder;
using testsupport::WriteFile;

constexpr size_t kMiB = size_t{1} << 20;

// ThreadSanitizer's runtime moves the resident size on its own.
#if defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

// Peak resident set since the last reset, in bytes; resets it first when asked.
long long PeakRss() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }
long long CurrentRss() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

// What the host's callbacks were told.
struct Event {
  int32_t event = 0;
  std::string valueText;  // the value form's text
  bool record = false;
  std::string filename, message;
  int32_t code = -12345;
};

class Host {
 public:
  static void Value(void* user, int32_t event, int32_t kind, int32_t, int32_t ticketId,
                    int32_t ticketType, int32_t valueType, const char* text) {
    auto* self = static_cast<Host*>(user);
    std::lock_guard<std::mutex> lock(self->lock_);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(ticketId, -1);
    EXPECT_EQ(ticketType, 0);
    EXPECT_EQ(valueType, TICKET_VT_STRING);
    self->values_.push_back({event, text ? text : "(null)"});
    self->changed_.notify_all();
  }
  static void Record(void* user, int32_t event, int32_t, int32_t ticketId, int32_t ticketType,
                     const TICKET_MULTIPAR* r) {
    auto* self = static_cast<Host*>(user);
    std::lock_guard<std::mutex> lock(self->lock_);
    Event e;
    e.event = event;
    e.record = true;
    EXPECT_EQ(ticketId, -1);
    EXPECT_EQ(ticketType, 0);
    if (r && r[0].key && r[1].key && r[2].key && !r[3].key) {
      EXPECT_STREQ(r[0].key, "Filename");
      EXPECT_STREQ(r[1].key, "ErrorCode");
      EXPECT_STREQ(r[2].key, "ErrorCodeMessage");
      EXPECT_EQ(r[1].type, TICKET_VT_INT);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i].index, TICKET_INDEX_SINGLE);
      e.filename = static_cast<const char*>(r[0].value);
      e.code = *static_cast<const int32_t*>(r[1].value);
      e.message = static_cast<const char*>(r[2].value);
    } else {
      ADD_FAILURE() << "the record form carries three records";
    }
    self->records_.push_back(e);
    self->changed_.notify_all();
  }

  // Waits for the next event of both forms; false on time-out.
  bool Next(Event& out, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(lock_);
    if (!changed_.wait_for(lock, timeout,
                           [&] { return values_.size() > taken_ && records_.size() > taken_; }))
      return false;
    out = records_[taken_];
    EXPECT_EQ(values_[taken_].event, out.event);
    EXPECT_EQ(values_[taken_].valueText, out.filename) << "both forms name the same file";
    ++taken_;
    return true;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(lock_);
    return std::max(values_.size(), records_.size());
  }

 private:
  struct ValueCall {
    int32_t event;
    std::string valueText;
  };
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ValueCall> values_;
  std::vector<Event> records_;
  size_t taken_ = 0;
};

class FileTransferTest : public handlertest::HostSuite<FileTransferTest> {
 protected:
  void TearDown() override { Close(); }

  // Creates, logs in and sets both callbacks.
  void Connect() {
    ASSERT_NO_FATAL_FAILURE(Create());
    ASSERT_NO_FATAL_FAILURE(LoginAsHost(block_, server(), &host_, Host::Value, Host::Record, id_));
  }

  int32_t PutSync(const std::string& local, const std::string& remote) {
    return Word<COM_PUT_FILE_SYNC_FN>(17)(id_, local.c_str(), remote.c_str());
  }
  int32_t GetSync(const std::string& local, const std::string& remote) {
    return Word<COM_GET_FILE_SYNC_FN>(19)(id_, local.c_str(), remote.c_str());
  }

  // The putfile requests recorded since `from`.
  static std::vector<Json> Putfiles(size_t from) {
    std::vector<Json> out;
    std::vector<Json> records = server().Records();
    for (size_t i = from; i < records.size(); ++i)
      if (records[i].Find("op")->AsString() == "putfile")
        out.push_back(*records[i].Find("request"));
    return out;
  }

  // Adds a rule; true when the server took it.
  static bool Rule(const std::string& line) {
    std::optional<Json> reply = server().Command(*Json::Parse(line));
    return reply && reply->Find("ok") && reply->Find("ok")->AsBool();
  }

  // The server answers a getfile of "one" with `one` streamed, written here
  // to hold `byte`, and a getfile of "empty" inline.
  static void ServeOneAndEmpty(const std::string& one, const std::string& byte) {
    WriteFile(one, byte);
    ASSERT_TRUE(Rule(R"({"op":"getfile","match":{"cFilename":"one"},"answer":{"data":{"file":")" +
                     one + R"(","type":"application/octet-stream","options":")" +
                     Hex(DimeOption(DIMEOPT_GETFILE, "one")) + R"("}}})"));
    ASSERT_TRUE(
        Rule(R"({"op":"getfile","match":{"cFilename":"empty"},"answer":{"data":{"hex":""}}})"));
  }

  // The job server calls `op` on the library's listener.
  Json Call(const std::string& op, Json args) {
    Json command = Json::MakeObject();
    command.Set("call", op);
    command.Set("url", listener_url_);
    command.Set("args", std::move(args));
    std::optional<Json> reply = server().Command(command, std::chrono::seconds(60));
    return reply ? *reply : Json();
  }
  static int Status(const Json& reply) {
    return reply.Find("status") ? static_cast<int>(reply.Find("status")->AsInt()) : -999;
  }
  static std::string FaultText(const Json& reply) {
    const Json* fault = reply.Find("fault");
    return fault && fault->Find("string") && fault->Find("string")->IsString()
               ? fault->Find("string")->AsString()
               : "";
  }

  Json PutArgs(const std::string& endpoint, int filetype, const std::string& name, Json data) {
    Json args = Json::MakeObject();
    args.Set("cRemoteEndpoint", endpoint);
    args.Set("iFiletype", filetype);
    args.Set("cFilename", name);
    args.Set("data", std::move(data));
    return args;
  }
  static Json StreamedBlock(const std::string& file, const std::string& option) {
    Json data = Json::MakeObject();
    data.Set("file", file);
    data.Set("type", "application/octet-stream");
    data.Set("options", Hex(DimeOption(DIMEOPT_PUTFILE, option)));
    return data;
  }
  static Json ChunkBlock(const std::string& bytes) {
    Json data = Json::MakeObject();
    data.Set("hex", Hex(bytes));
    data.Set("type", "application/octet-stream");
    data.Set("options", Hex(DimeOption(DIMEOPT_BUFFER, "PutFile(Buffer)")));
    return data;
  }

  // The names in `folder`, to see that nothing was left behind.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Host host_;
  TempFolder folder_{"tl-files"};
};

TEST_F(FileTransferTest, UploadsWholeFilesStreamedAndEmptyFilesInChunks) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    size_t size;
    std::vector<int> codes;  // the transfer codes in order
  };
  const Case cases[] = {
      {1, {FILEOP_WHOLE}},
      {3 * kMiB + 17, {FILEOP_WHOLE}},
      {0, {FILEOP_CREATE, FILEOP_APPEND_LAST}},
  };
  for (const Case& c : cases) {
    const std::string local = folder_.File("up" + std::to_string(c.size));
    const std::string content = Pattern(c.size, static_cast<unsigned>(c.size));
    WriteFile(local, content);
    const std::string remote = "/jobs/up" + std::to_string(c.size);
    const size_t from = server().Records().size();
    ASSERT_EQ(PutSync(local, remote), 0) << c.size;
    Event e;
    ASSERT_TRUE(host_.Next(e)) << c.size;
    EXPECT_EQ(e.event, GUINOTIFICATION_PUTFILE);
    EXPECT_EQ(e.filename, local);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message, "PutFile Completed");
    std::vector<Json> puts = Putfiles(from);
    ASSERT_EQ(puts.size(), c.codes.size()) << c.size;
    std::string received;
    for (size_t i = 0; i < puts.size(); ++i) {
      EXPECT_EQ(puts[i].Find("iFiletype")->AsInt(), c.codes[i]) << c.size << " #" << i;
      EXPECT_EQ(puts[i].Find("cFilename")->AsString(), remote);
      const Json* data = puts[i].Find("data");
      received += data->Find("hex")->AsString();
      const std::string option =
          c.codes[i] == FILEOP_WHOLE
              ? DimeOption(DIMEOPT_PUTFILE, std::string(block_.cLocalEndpoint) + ",-1,-1," + remote)
              : DimeOption(DIMEOPT_BUFFER, "PutFile(Buffer)");
      EXPECT_EQ(data->Find("options")->AsString(), Hex(option)) << c.size;
      EXPECT_EQ(data->Find("type")->AsString(), "application/octet-stream");
    }
    EXPECT_TRUE(received == Hex(content)) << "the server received other bytes, size " << c.size;
  }
}

TEST_F(FileTransferTest, StreamedUploadAndDownloadDoNotHoldTheFileInMemory) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const size_t size = 24 * kMiB;
  const std::string source = folder_.File("big.bin");
  WriteFile(source, Pattern(size, 7));
  ASSERT_TRUE(Rule(R"({"op":"getfile","match":{"cFilename":"big"},"answer":{"data":{"file":")" +
                   source + R"(","type":"application/octet-stream","options":")" +
                   Hex(DimeOption(DIMEOPT_GETFILE, "big")) + R"("}}})"));
  const std::string target = folder_.File("big.down");
  const long long before = CurrentRss();
  ResetPeakRss();
  ASSERT_EQ(GetSync(target, "big"), 0);
  const long long downPeak = PeakRss();
  Event e;
  ASSERT_TRUE(host_.Next(e));
  EXPECT_EQ(e.event, GUINOTIFICATION_GETFILE);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.message, "GetFile Completed");
  EXPECT_TRUE(ReadFile(target) == ReadFile(source)) << "the downloaded file differs";
  ASSERT_GT(before, 0);
  ASSERT_GT(downPeak, 0);
  if (kMeasuresMemory) {
    EXPECT_LT(downPeak - before, static_cast<long long>(size / 3)) << "held in memory";
  }

  const size_t from = server().Records().size();
  const long long before2 = CurrentRss();
  ResetPeakRss();
  ASSERT_EQ(PutSync(source, "/jobs/big"), 0);
  const long long upPeak = PeakRss();
  ASSERT_TRUE(host_.Next(e));
  EXPECT_EQ(e.event, GUINOTIFICATION_PUTFILE);
  EXPECT_EQ(e.code, 0);
  if (kMeasuresMemory) {
    EXPECT_LT(upPeak - before2, static_cast<long long>(size / 3)) << "held in memory";
  }
  std::vector<Json> puts = Putfiles(from);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].Find("iFiletype")->AsInt(), FILEOP_WHOLE);
  EXPECT_EQ(puts[0].Find("data")->Find("size")->AsInt(), static_cast<int64_t>(size));
  EXPECT_TRUE(puts[0].Find("data")->Find("hex")->AsString() == Hex(ReadFile(source)));
}

TEST_F(FileTransferTest, DownloadsOneByteStreamedAndAnEmptyFileInline) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string one = folder_.File("one.src");
  ASSERT_NO_FATAL_FAILURE(ServeOneAndEmpty(one, "Z"));
  struct Case {
    const char* remote;
    std::string expected;
  };
  for (const Case& c : {Case{"one", "Z"}, Case{"empty", ""}}) {
    const std::string target = folder_.File(std::string("got-") + c.remote);
    WriteFile(target, "old content that must go");
    // Asynchronous (word 11): the event comes from the transfer's thread.
    ASSERT_EQ(Word<COM_GET_FILE_FN>(11)(id_, target.c_str(), c.remote), 0);
    Event e;
    ASSERT_TRUE(host_.Next(e)) << c.remote;
    EXPECT_EQ(e.event, GUINOTIFICATION_GETFILE);
    EXPECT_EQ(e.filename, target);
    EXPECT_EQ(e.code, 0) << e.message;
    EXPECT_EQ(ReadFile(target), c.expected) << c.remote;
  }
  EXPECT_EQ(Names(folder_.path()).size(), 3u) << "no temporary file is left";
}

TEST_F(FileTransferTest, FailedTransfersReportTheirErrors) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(Rule(
      R"({"op":"getfile","match":{"cFilename":"gone"},"fault":{"code":"receiver","string":"Cannot open file"}})"));
  ASSERT_TRUE(Rule(
      R"({"op":"putfile","match":{"cFilename":"/refused"},"fault":{"code":"receiver","string":"Disk full"}})"));
  const std::string one = folder_.File("one.src");
  ASSERT_NO_FATAL_FAILURE(ServeOneAndEmpty(one, "Q"));
  std::filesystem::create_directory(folder_.File("adir"));
  struct Case {
    bool upload;
    std::string local, remote;
    std::string message;  // "" for any text but the success one
  };
  const Case cases[] = {
      {false, folder_.File("x.out"), "gone", "Cannot open file"},
      {false, folder_.File("no/such/folder/x.out"), "one",
       "Invalid LocalFileName (one of the directory in path does not exist)"},
      {false, folder_.File("adir"), "one", ""},
      {true, one, "/refused", "Disk full"},
  };
  for (const Case& c : cases) {
    const int32_t rc = c.upload ? PutSync(c.local, c.remote) : GetSync(c.local, c.remote);
    EXPECT_EQ(rc, 0);
    Event e;
    ASSERT_TRUE(host_.Next(e)) << c.remote;
    EXPECT_EQ(e.event, c.upload ? GUINOTIFICATION_PUTFILE : GUINOTIFICATION_GETFILE);
    EXPECT_NE(e.code, 0) << c.local;
    if (c.message.empty()) {
      EXPECT_FALSE(e.message.empty());
      EXPECT_NE(e.message, "GetFile Completed");
    } else {
      EXPECT_EQ(e.message, c.message) << c.local;
    }
  }
  EXPECT_FALSE(testsupport::FileExists(folder_.File("x.out")));
  EXPECT_TRUE(std::filesystem::is_directory(folder_.File("adir")));

  // A missing local file is refused at once, with no event.
  const size_t events = host_.Count();
  EXPECT_EQ(PutSync(folder_.File("missing"), "/x"), -1);
  EXPECT_EQ(Word<COM_PUT_FILE_FN>(10)(id_, folder_.File("missing").c_str(), "/x"), -1);
  EXPECT_EQ(PutSync(folder_.path(), "/x"), -1) << "a folder is no file to send";
  EXPECT_EQ(Word<COM_PUT_FILE_FN>(10)(id_, nullptr, nullptr), -1);
  // One that goes missing after the check ends its transfer with the event.
  std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(id_);
  ASSERT_NE(entry, nullptr);
  auto item = std::make_unique<sFileOpParams>();
  std::shared_ptr<clSOAP> engine = entry->pOwnerSoap.lock();
  ASSERT_NE(engine, nullptr);
  item->pContext = engine->ClientTemplate();
  item->cRemoteEndpoint = entry->cRemoteEndpoint;
  item->cLocalEndpoint = entry->localEndpoint();
  item->cLocalPath = folder_.File("vanished");
  item->cRemotePath = "/x";
  clSOAP::PutFileThread(std::move(item));
  Event e;
  ASSERT_TRUE(host_.Next(e));
  EXPECT_EQ(e.event, GUINOTIFICATION_PUTFILE);
  EXPECT_NE(e.code, 0);
  EXPECT_EQ(e.message, "Cannot open file");
  EXPECT_EQ(host_.Count(), events + 1);
}

TEST_F(FileTransferTest, OnlyRegularFilesAreSentAndOthersAreRefusedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  testsupport::Fifo fifo(folder_.File("fifo"));
  const size_t events = host_.Count();
  const size_t from = server().Records().size();
  for (const std::string& local : {fifo.path(), std::string("/dev/null"), folder_.path()}) {
    for (const bool sync : {true, false}) {
      SCOPED_TRACE(local + (sync ? " sync" : " async"));
      const auto start = std::chrono::steady_clock::now();
      const int32_t rc =
          sync ? PutSync(local, "/x") : Word<COM_PUT_FILE_FN>(10)(id_, local.c_str(), "/x");
      EXPECT_EQ(rc, -1);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
  }
  EXPECT_FALSE(fifo.Freed()) << "the FIFO was opened and waited for a writer";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host_.Count(), events) << "no transfer started";
  EXPECT_TRUE(Putfiles(from).empty());
}

TEST_F(FileTransferTest, ReceivedFilesGetAPlainCreatesModeOrTheModeOfTheFileTheyReplace) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string one = folder_.File("one.src");
  ASSERT_NO_FATAL_FAILURE(ServeOneAndEmpty(one, "Z"));
  const std::string server_url = server().url();
  // Distinct from the 0600 of a private temporary and from the usual 0644.
  const ScopedUmask mask(027);
  enum class Way { kStreamedDownload, kInlineDownload, kStreamedPut, kInMemoryPut };
  struct Case {
    const char* name;
    Way way;
    int before;  // the mode of the file it replaces; -1: none there
    const char* after;
  };
  const Case cases[] = {
      {"streamed download", Way::kStreamedDownload, -1, "0640"},
      {"streamed download over 0604", Way::kStreamedDownload, 0604, "0604"},
      {"inline download", Way::kInlineDownload, -1, "0640"},
      {"inline download over 0604", Way::kInlineDownload, 0604, "0604"},
      {"streamed put", Way::kStreamedPut, -1, "0640"},
      {"streamed put over 0604", Way::kStreamedPut, 0604, "0604"},
      {"put in memory", Way::kInMemoryPut, -1, "0640"},
      {"put in memory over 0660", Way::kInMemoryPut, 0660, "0660"},
  };
  TempFolder into("tl-modes");
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = into.File("t" + std::to_string(i++));
    if (c.before >= 0) {
      WriteFile(target, "old");
      ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    Json reply;
    switch (c.way) {
      case Way::kStreamedDownload:
      case Way::kInlineDownload: {
        const char* remote = c.way == Way::kStreamedDownload ? "one" : "empty";
        ASSERT_EQ(GetSync(target, remote), 0);
        Event e;
        ASSERT_TRUE(host_.Next(e));
        EXPECT_EQ(e.code, 0) << e.message;
        break;
      }
      case Way::kStreamedPut:
        reply = Call("putfile", PutArgs(server_url, FILEOP_WHOLE, target,
                                        StreamedBlock(one, server_url + ",-1,-1," + target)));
        EXPECT_EQ(Status(reply), SOAP_OK) << reply.Dump();
        break;
      case Way::kInMemoryPut:
        reply = Call("putfile", PutArgs(server_url, FILEOP_WHOLE, target, ChunkBlock("Z")));
        EXPECT_EQ(Status(reply), SOAP_OK) << reply.Dump();
        break;
    }
    EXPECT_EQ(ReadFile(target), c.way == Way::kInlineDownload ? "" : "Z");
    EXPECT_EQ(ModeOf(target), c.after);
  }
  EXPECT_EQ(Names(into.path()).size(), std::size(cases)) << "no temporary is left";
}

TEST_F(FileTransferTest, TemporaryNamesAreTheirOwnAndAFailedTransferLeavesNone) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string one = folder_.File("one.src");
  ASSERT_NO_FATAL_FAILURE(ServeOneAndEmpty(one, "Z"));
  TempFolder into("tl-temps");
  // Another transfer's temporary of a name that the transfer itself might
  // pick stands in the way: it is not the transfer's to write or remove.
  const std::string inline_target = into.File("inline.bin");
  const std::string memory_target = into.File("memory.bin");
  for (const std::string& taken : {inline_target + ".tl-inline", memory_target + ".tl-upload"})
    ASSERT_TRUE(std::filesystem::create_directory(taken));
  ASSERT_EQ(GetSync(inline_target, "empty"), 0);
  Event e;
  ASSERT_TRUE(host_.Next(e));
  EXPECT_EQ(e.code, 0) << e.message;
  EXPECT_TRUE(testsupport::FileExists(inline_target));
  Json reply =
      Call("putfile", PutArgs(server().url(), FILEOP_WHOLE, memory_target, ChunkBlock("M")));
  EXPECT_EQ(Status(reply), SOAP_OK) << reply.Dump();
  EXPECT_EQ(ReadFile(memory_target), "M");

  // Failed: the rename onto a folder fails, and the temporary goes too.
  const std::string folder = into.File("adir");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  for (const char* remote : {"one", "empty"}) {
    ASSERT_EQ(GetSync(folder, remote), 0);
    ASSERT_TRUE(host_.Next(e));
    EXPECT_NE(e.code, 0) << remote;
  }
  reply = Call("putfile", PutArgs(server().url(), FILEOP_WHOLE, folder, ChunkBlock("M")));
  EXPECT_NE(Status(reply), SOAP_OK);
  reply = Call("putfile", PutArgs(server().url(), FILEOP_WHOLE, folder,
                                  StreamedBlock(one, server().url() + ",-1,-1," + folder)));
  EXPECT_NE(Status(reply), SOAP_OK);
  EXPECT_EQ(Names(into.path()),
            (std::vector<std::string>{"adir", "inline.bin", "inline.bin.tl-inline", "memory.bin",
                                      "memory.bin.tl-upload"}));
}

TEST_F(FileTransferTest, StandardInputGoesUpInChunksInOrder) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string content = Pattern(2 * kMiB, 3);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
  close(fds[0]);
  std::thread writer([&] {
    size_t at = 0;
    while (at < content.size()) {
      const ssize_t n = write(fds[1], content.data() + at, content.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fds[1]);
  });
  const size_t from = server().Records().size();
  const int32_t rc = PutSync("&", "/jobs/stdin");
  writer.join();
  dup2(saved, STDIN_FILENO);
  close(saved);
  ASSERT_EQ(rc, 0);
  Event e;
  ASSERT_TRUE(host_.Next(e));
  EXPECT_EQ(e.event, GUINOTIFICATION_PUTFILE);
  EXPECT_EQ(e.filename, "") << "the name after the \"&\"";
  EXPECT_EQ(e.code, 0);
  std::vector<Json> puts = Putfiles(from);
  const int codes[] = {FILEOP_CREATE, FILEOP_APPEND, FILEOP_APPEND, FILEOP_APPEND_LAST};
  const size_t sizes[] = {0, kMiB, kMiB, 0};
  ASSERT_EQ(puts.size(), 4u);
  std::string received;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(puts[i].Find("iFiletype")->AsInt(), codes[i]) << i;
    EXPECT_EQ(puts[i].Find("data")->Find("size")->AsInt(), static_cast<int64_t>(sizes[i])) << i;
    received += puts[i].Find("data")->Find("hex")->AsString();
  }
  EXPECT_TRUE(received == Hex(content));
}

TEST_F(FileTransferTest, ServerUploadsIntoTheLibrary) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string source = folder_.File("src.bin");
  const std::string content = Pattern(3 * kMiB + 5, 11);
  WriteFile(source, content);
  TempFolder into("tl-into");
  const std::string target = into.File("whole.bin");
  const std::string server_url = server().url();

  // Whole and streamed: lands under its name, with no temporary left.
  Json reply = Call("putfile", PutArgs(server_url, FILEOP_WHOLE, target,
                                       StreamedBlock(source, server_url + ",-1,-1," + target)));
  EXPECT_EQ(Status(reply), SOAP_OK) << reply.Dump();
  EXPECT_TRUE(ReadFile(target) == content);
  EXPECT_EQ(Names(into.path()), std::vector<std::string>{"whole.bin"});

  // Refused or failed: the existing file stays as it was, nothing else lands.
  // (A small attachment, so that the peer still reads the fault when the
  // listener refuses before reading it.)
  const std::string small = folder_.File("small.bin");
  WriteFile(small, Pattern(3000, 2));
  WriteFile(target, "before");
  struct Case {
    std::string endpoint, name, option_path;
    std::string fault;
  };
  const Case refusals[] = {
      {"http://127.0.0.1:1", target, target, "Request refused"},
      {server_url, target, into.File("other.bin"), "Cannot create file"},
      {server_url, target, into.File("no/such/x.bin"), "Cannot create file"},
      {server_url, "", target, "Name required"},
      {server_url, "", "", "Name required"},
  };
  for (const Case& c : refusals) {
    reply = Call("putfile", PutArgs(c.endpoint, FILEOP_WHOLE, c.name,
                                    StreamedBlock(small, server_url + ",-1,-1," + c.option_path)));
    EXPECT_NE(Status(reply), SOAP_OK) << c.option_path;
    EXPECT_EQ(FaultText(reply), c.fault) << c.option_path;
    EXPECT_EQ(ReadFile(target), "before") << c.option_path;
    EXPECT_EQ(Names(into.path()), std::vector<std::string>{"whole.bin"}) << c.option_path;
  }

  // Chunks: CREATE truncates, APPEND and APPEND_LAST append in order.
  const std::string chunked = into.File("chunked.txt");
  WriteFile(chunked, "stale bytes");
  for (const auto& [code, bytes] : std::vector<std::pair<int, std::string>>{
           {FILEOP_CREATE, ""}, {FILEOP_APPEND, "abc"}, {FILEOP_APPEND_LAST, "def"}}) {
    reply = Call("putfile", PutArgs(server_url, code, chunked, ChunkBlock(bytes)));
    EXPECT_EQ(Status(reply), SOAP_OK) << code << reply.Dump();
  }
  EXPECT_EQ(ReadFile(chunked), "abcdef");
  reply =
      Call("putfile", PutArgs(server_url, FILEOP_APPEND, into.File("none/c.txt"), ChunkBlock("x")));
  EXPECT_EQ(FaultText(reply), "Cannot append to file");
  reply =
      Call("putfile", PutArgs(server_url, FILEOP_CREATE, into.File("none/c.txt"), ChunkBlock("")));
  EXPECT_EQ(FaultText(reply), "Cannot create file");
  reply = Call("putfile", PutArgs("http://127.0.0.1:1", FILEOP_CREATE, chunked, ChunkBlock("")));
  EXPECT_EQ(FaultText(reply), "Request refused");
  EXPECT_EQ(ReadFile(chunked), "abcdef") << "a refused create truncates nothing";
}

TEST_F(FileTransferTest, ServerChunksAppendTheirBytesWhateverTheirOption) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  TempFolder into("tl-chunks");
  const std::string target = into.File("typed.txt");
  const std::string server_url = server().url();
  struct Chunk {
    int code;
    std::string bytes;
    int option;  // -1: none
  };
  // A chunk's attachment may carry any option, one that names a file too.
  const Chunk chunks[] = {
      {FILEOP_CREATE, "", DIMEOPT_PUTFILE},        {FILEOP_APPEND, "ABCD", DIMEOPT_PUTFILE},
      {FILEOP_APPEND, "ef", DIMEOPT_SENDJOB},      {FILEOP_APPEND, "gh", -1},
      {FILEOP_APPEND_LAST, "IJ", DIMEOPT_PUTFILE},
  };
  for (const Chunk& c : chunks) {
    Json data = Json::MakeObject();
    data.Set("hex", Hex(c.bytes));
    data.Set("type", "application/octet-stream");
    if (c.option >= 0)
      data.Set("options", Hex(DimeOption(c.option, server_url + ",-1,-1," + target)));
    const Json reply = Call("putfile", PutArgs(server_url, c.code, target, std::move(data)));
    EXPECT_EQ(Status(reply), SOAP_OK) << c.code << " " << c.bytes << reply.Dump();
  }
  EXPECT_EQ(ReadFile(target), "ABCDefghIJ");
  EXPECT_EQ(Names(into.path()), std::vector<std::string>{"typed.txt"}) << "no temporary left";
}

TEST_F(FileTransferTest, ServerDownloadsFromTheLibrary) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const std::string big = folder_.File("big.bin");
  const std::string content = Pattern(2 * kMiB + 3, 5);
  WriteFile(big, content);
  const std::string empty = folder_.File("empty.bin");
  WriteFile(empty, "");
  const std::string huge = folder_.File("huge.bin");
  {
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0x80000000LL), 0);  // sparse: takes no room
    close(fd);
  }
  auto args = [&](const std::string& endpoint, const std::string& name) {
    Json a = Json::MakeObject();
    a.Set("cRemoteEndpoint", endpoint);
    a.Set("iFiletype", 0);
    a.Set("cFilename", name);
    return a;
  };
  const std::string url = server().url();
  Json reply = Call("getfile", args(url, big));
  ASSERT_EQ(Status(reply), SOAP_OK) << reply.Dump();
  const Json* data = reply.Find("answer")->Find("data");
  EXPECT_TRUE(data->Find("hex")->AsString() == Hex(content));
  EXPECT_EQ(data->Find("options")->AsString(), Hex(DimeOption(DIMEOPT_GETFILE, big)));
  EXPECT_EQ(data->Find("type")->AsString(), "application/octet-stream");

  reply = Call("getfile", args(url, empty));
  ASSERT_EQ(Status(reply), SOAP_OK) << reply.Dump();
  data = reply.Find("answer")->Find("data");
  EXPECT_EQ(data->Find("size")->AsInt(), 0);
  EXPECT_TRUE(data->Find("options")->IsNull()) << "an empty file goes inline";
  EXPECT_TRUE(data->Find("type")->IsNull());

  struct Case {
    std::string endpoint, name, fault;
  };
  // A FIFO's open would wait for a writer: only regular files are served.
  const std::string fifo = folder_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Case faults[] = {
      {url, folder_.File("missing.bin"), "Cannot open file"},
      {url, folder_.path(), "Cannot open file"},
      {url, fifo, "Cannot open file"},
      {url, "", "Name required"},
      {url, huge, "File too large"},
      {"http://127.0.0.1:1", big, "Request refused"},
  };
  for (const Case& c : faults) {
    reply = Call("getfile", args(c.endpoint, c.name));
    EXPECT_NE(Status(reply), SOAP_OK) << c.name;
    EXPECT_EQ(FaultText(reply), c.fault) << c.name;
  }
}

TEST_F(FileTransferTest, StrangersPutfileGetsNoByteOnDisk) {
  // No login: the job server's host is no registered server's host.
  ASSERT_NO_FATAL_FAILURE(Create());
  ASSERT_FALSE(IsRegisteredServerHost(*clConnectList::getInstance(), 0x7F000001))
      << "a connection of an earlier test is still registered";
  const std::string source = folder_.File("src.bin");
  WriteFile(source, Pattern(3000, 9));
  TempFolder into("tl-stranger");
  const std::string target = into.File("t.bin");
  Json reply = Call("putfile", PutArgs(server().url(), FILEOP_WHOLE, target,
                                       StreamedBlock(source, "x,-1,-1," + target)));
  EXPECT_NE(Status(reply), SOAP_OK);
  EXPECT_EQ(FaultText(reply), "Request refused");
  EXPECT_TRUE(Names(into.path()).empty()) << "not a byte reached the disk";
}

}  // namespace
