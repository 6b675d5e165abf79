// The listener's request parsing and handlers: the input is what a peer
// sends on one accepted connection (HTTP requests with SOAP envelopes and
// DIME attachments, kept alive), served by the listener's serve loop
// (ServeConnection) on a request copy of the library's listener whose
// receive hook hands out the input and whose send hook drops the answers; no
// socket is involved.
//
// The peer is the server of a registered connection (127.0.0.1, the entry
// "http://127.0.0.1:50000" with a client container), so pushes, operations,
// locks and attachments reach the container as a real server's would. Each
// input gets a new container, so no input depends on the ones before.
//
// A registered server may write files wherever its requests name (putfile,
// sendjob): the process confines itself first (Landlock) so that it can
// write only below the temporary folder (TMPDIR) and the folders libFuzzer
// is given. Without Landlock it refuses to run, unless TL_FUZZ_UNCONFINED
// is set (scripts/test replays the committed inputs so, which name no file).
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "link/base/converter_pair.h"
#include "link/connection/connect_list.h"
#include "link/connection/request_deadline.h"
#include "link/server/listener_owner.h"
#include "link/server/request_serve.h"
#include "link/transfer/dime_hooks.h"
#include "link/transfer/transfer_record.h"
#include "service/soap_context.h"
#include "soapH.h"
#include "ticket/folder_variables_imp.h"
#include "ticket/ticket_factory.h"
#include "ticketlink/ticket_tables.h"

namespace {

constexpr uint32_t kServerIp = 0x7F000001;  // 127.0.0.1
constexpr const char* kServerUrl = "http://127.0.0.1:50000";

// The communication object's part: its three folder variables name folders
// of the process's own, where received files land ("$(PreviewFolder)/...").
class Owner final : public IListenerOwner {
 public:
  Owner() : variables_(clFOLDER_VARIABLES_IMP::Create(nullptr)) {
    for (const char* name : {"PreviewFolder", "ThumbnailFolder", "JDFFolder"}) {
      const std::filesystem::path folder = fuzz::TempFolder() / name;
      std::filesystem::create_directories(folder);
      variables_->SetVariable(name, folder.c_str());
    }
  }
  uint32_t GetApplicationType() const override { return 2; }
  clFOLDER_VARIABLES* FolderVariables() const override { return variables_.get(); }
  std::shared_ptr<sConnectEntry> RegisterPeer(const std::string&, uint32_t) override {
    return nullptr;
  }

 private:
  std::unique_ptr<clFOLDER_VARIABLES> variables_;
};

// The server behind the client container: accepts everything, pushes nothing.
TICKET_BOOL Accept(void*, int32_t, int32_t, const char*, TICKET_VTYPE, const void*, uint32_t) {
  return 1;
}
TICKET_BOOL AcceptMulti(void*, int32_t, int32_t, TICKET_MULTIPAR*) { return 1; }
TICKET_BOOL AcceptOperation(void*, int32_t, int32_t, uint32_t, void*) { return 1; }
TICKET_BOOL AcceptLock(void*, int32_t, int32_t, int32_t, uint32_t*, TICKET_BOOL) { return 1; }
TICKET_BOOL AcceptOpenClose(void*, int32_t, int32_t, int32_t, TICKET_BOOL, const char* const*) {
  return 1;
}
TICKET_BOOL AcceptConnect2(void*, int32_t* notificationId, NOTIFICATION_INTERFACE*,
                           TICKET_TYPE_LIST, const char* const*) {
  if (notificationId) *notificationId = 1;
  return 1;
}

NOTIFICATION_INTERFACE* Server() {
  static NOTIFICATION_INTERFACE* server = [] {
    auto* table = new NOTIFICATION_INTERFACE{};
    table->cbSize = sizeof *table;
    table->nVersion = NOTIFICATION_INTERFACE_VERSION;
    table->bClient = 1;
    table->pfnMSetParameter = Accept;
    table->pfnMSetMultiParameter = AcceptMulti;
    table->pfnMOperation = AcceptOperation;
    table->pfnMLock = AcceptLock;
    table->pfnMClientOpenClose = AcceptOpenClose;
    table->pfnMClientConnect2 = AcceptConnect2;
    return table;
  }();
  return server;
}

struct Process {
  svc::SoapPtr listener = svc::NewListener();
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::shared_ptr<sConnectEntry> entry;

  Process() {
    FUZZ_CHECK(listener != nullptr && InstallListenerDimeHooks(listener.get()), "no listener");
    SetContextOwner(listener.get(), static_cast<IContextOwner*>(owner.get()));
    InitConverterPair(AnsiConverterPair());
    // A password, so that a login can match.
    setenv("TICKETLINK_LOGIN_PASSWORD", "secret", 1);
    entry = clConnectList::getInstance()->push_back(
        std::make_shared<sConnectEntry>(kServerUrl, std::weak_ptr<clSOAP>(), nullptr));
    FUZZ_CHECK(entry != nullptr, "no entry");
    entry->bValid = 1;
  }
};

Process& TheProcess() {
  static Process* process = new Process;  // threads of the library may outlive main
  return *process;
}

// The bytes of the connection, handed out as the socket would.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at;
};
Input input;

size_t Receive(soap*, char* buffer, size_t room) {
  const size_t n = std::min(room, input.size - input.at);
  std::memcpy(buffer, input.data + input.at, n);
  input.at += n;
  return n;
}

// The answers go nowhere, or to standard error when TL_FUZZ_SHOW_ANSWERS is
// set (to see what a seed is answered).
int Send(soap*, const char* data, size_t size) {
  static const bool show = std::getenv("TL_FUZZ_SHOW_ANSWERS") != nullptr;
  if (show) std::fwrite(data, 1, size, stderr);
  return SOAP_OK;
}

// Older headers lack the right of Landlock's third version.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

// The rights that change the file system; reads and execution stay free.
uint64_t WriteRights(int abi) {
  uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                    LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                    LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                    LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  return rights;
}

// Lets the process write only below `folders` (and to /dev/null). False when
// the kernel has no Landlock or a rule could not be made.
bool Confine(const std::vector<std::string>& folders) {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;
  const uint64_t rights = WriteRights(static_cast<int>(abi));
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs = rights;
  const int fd =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (fd < 0) return false;
  auto allow = [&](const std::string& path, uint64_t access) {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = access;
    rule.parent_fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (rule.parent_fd < 0) return false;
    const long added = syscall(SYS_landlock_add_rule, fd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    close(rule.parent_fd);
    return added == 0;
  };
  bool ok = allow("/dev/null",
                  LANDLOCK_ACCESS_FS_WRITE_FILE | (abi >= 3 ? LANDLOCK_ACCESS_FS_TRUNCATE : 0));
  for (const std::string& folder : folders) ok = ok && allow(folder, rights);
  ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
       syscall(SYS_landlock_restrict_self, fd, 0) == 0;
  close(fd);
  return ok;
}

// The folders a run writes to: the temporary folder, the corpus folders
// given, and the folder of the artifacts (the current one by default).
std::vector<std::string> WrittenFolders(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::string> folders{fs::temp_directory_path().string()};
  bool prefixed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      if (arg.rfind(flag, 0) != 0) continue;
      const fs::path value = arg.substr(std::strlen(flag));
      fs::path folder = arg.back() == '/' ? value : value.parent_path();
      folders.push_back(folder.empty() ? "." : folder.string());
      prefixed = true;
    }
    std::error_code error;
    if (arg[0] != '-' && fs::is_directory(arg, error)) folders.push_back(arg);
  }
  if (!prefixed) folders.push_back(".");
  return folders;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!Confine(WrittenFolders(*argc, *argv))) {
    if (!std::getenv("TL_FUZZ_UNCONFINED")) {
      std::fprintf(stderr,
                   "listener_request_fuzz: cannot confine the writes of the process (no "
                   "Landlock); set TL_FUZZ_UNCONFINED=1 to run inputs that name no file\n");
      std::exit(2);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Process& process = TheProcess();
  const MTICKET_FACTORY* factory = MticketFactory();
  MTICKET_INTERFACE* container = factory->pfnCreateClient();
  static const int32_t kAllTypes[] = {TICKET_ALL, -1};
  FUZZ_CHECK(container && container->pfnConnect2(container->context, Server(), kAllTypes, nullptr),
             "no client container");
  process.entry->setTicketClient(container);

  svc::SoapPtr ctx = svc::CopyForRequest(process.listener.get());
  FUZZ_CHECK(ctx != nullptr, "no request copy");
  input = Input{data, size, 0};
  ctx->socket = SOAP_INVALID_SOCKET;
  ctx->ip = kServerIp;
  ctx->port = 50000;
  ctx->frecv = Receive;
  ctx->fsend = Send;
  ArmRequestDeadline(ctx.get(), svc::kIoTimeout);  // as the listener does; it wraps Receive
  ServeConnection(ctx.get());
  ctx.reset();
  process.entry->releaseTicketClient();
  return 0;
}
