// The request handlers of the server's commands: sendcommand (a command
// with a command block: the liveness check, the order to stop listening,
// file reads) and command (the server announces its restart).
//
// Every reply block is built here from zero in context memory, "IIII" with
// its check word set, so that the library's own client accepts it. A
// received block shorter than 540 bytes counts as absent; its paths are
// read only to the end of their fields.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/coding.h"
#include "common/unique_handles.h"
#include "link/base/trace.h"
#include "link/client/command_block.h"
#include "link/connection/connect_list.h"
#include "link/connection/connection_rule.h"
#include "link/server/handler_support.h"
#include "link/server/listener_owner.h"
#include "platform/file.h"
#include "ticketlink/com_interface.h"

namespace {

using handler::CallerIp;
using handler::Serve;

constexpr const char* kIsAlive = "remote.system.isalive";
constexpr const char* kRestart = "remote.control.server.restart";
constexpr const char* kRestartText = "server.restart";
constexpr int32_t kKindValue = 2;
// The largest file that remote.get.file reads into its reply.
constexpr long long kMaxReplyFile = 256LL << 20;
// Sizes from here on do not fit the reply's signed 32-bit size word.
constexpr long long kMaxMeasuredFile = 0x7FFFFFFFLL;
constexpr uint32_t kCannotOpen = static_cast<uint32_t>(-1);

void SetEmpty(xsd__base64Binary& out) {
  out.__ptr = nullptr;
  out.__size = 0;
  out.id = out.type = out.options = nullptr;
}

// `bytes` copied into context memory as the answer; false when no memory.
bool SetAnswer(soap* ctx, const std::string& bytes, xsd__base64Binary& out) {
  SetEmpty(out);
  auto* copy = static_cast<unsigned char*>(soap_malloc(ctx, bytes.size()));
  if (!copy) return false;
  std::memcpy(copy, bytes.data(), bytes.size());
  out.__ptr = copy;
  out.__size = static_cast<int>(bytes.size());
  return true;
}

// Only a regular file is read or measured (OpenFileToSend).
// "remote.get.file.size": the file's size, -1 when it cannot be opened or
// measures 2 GiB or more.
std::string FileSizeReply(std::string_view path) {
  UniqueFile file = OpenFileToSend(path);
  const long long size = file ? port::FileSize(file.get()) : -1;
  const bool fits = size >= 0 && size <= kMaxMeasuredFile;
  return cmdblock::Reply(fits ? static_cast<uint32_t>(size) : kCannotOpen);
}

// "remote.get.file": the block and the file's bytes; a plain block with -1
// when the file cannot be opened or is larger than a reply carries.
std::string FileReply(std::string_view path) {
  UniqueFile file = OpenFileToSend(path);
  const long long size = file ? port::FileSize(file.get()) : -1;
  if (size < 0 || size > kMaxReplyFile) return cmdblock::Reply(kCannotOpen);
  std::string reply = cmdblock::Reply(0, static_cast<size_t>(size));
  const size_t got =
      std::fread(reply.data() + cmdblock::kBlockSize, 1, static_cast<size_t>(size), file.get());
  // A file that shrank meanwhile answers what was there.
  reply.resize(cmdblock::kBlockSize + got);
  cmdblock::StoreWord(reply.data(), cmdblock::kSizeOffset,
                      static_cast<uint32_t>(cmdblock::kBlockSize + got));
  cmdblock::SetResult(reply.data(), static_cast<uint32_t>(got));
  return reply;
}

// The liveness check: answered for every caller, with the application type
// for a registered connection and COM_ERROR_CONNECTION otherwise.
int IsAliveReply(soap* ctx, const char* endpoint, xsd__base64Binary& result) {
  std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findEndpoint(endpoint);
  uint32_t answer = static_cast<uint32_t>(COM_ERROR_CONNECTION);
  if (entry && entry->bValid) {
    Trace(4000, "nsquenlar__sendcommand(CMD_IS_ALIVE) Connection from Server to Client %s OK",
          endpoint);
    IListenerOwner* owner = IListenerOwner::Of(ctx);
    answer = owner ? owner->GetApplicationType() : 0;
  } else if (entry) {
    Trace(0, "nsquenlar__sendcommand(CMD_IS_ALIVE) Connection is not valid for Client %s",
          endpoint);
  } else {
    Trace(0,
          "nsquenlar__sendcommand(CMD_IS_ALIVE) Connection from Server to Client %s doesnt exist",
          endpoint);
  }
  SetAnswer(ctx, cmdblock::Reply(answer), result);
  return SOAP_OK;
}

// The caller's registered connection, traced when there is none.
std::shared_ptr<sConnectEntry> CommandConnection(soap* ctx, const char* endpoint) {
  clConnectList& list = *clConnectList::getInstance();
  std::shared_ptr<sConnectEntry> entry = list.findEndpoint(endpoint);
  if (entry && !entry->bValid) {
    Trace(0, "nsquenlar__sendcommand() invalid connection %s", endpoint);
    return nullptr;
  }
  if (entry) entry = FindCallerConnection(list, endpoint, CallerIp(ctx));
  if (!entry) Trace(0, "nsquenlar__sendcommand() no connection %s", endpoint);
  return entry;
}

}  // namespace

int nsquenlar__sendcommand(soap* ctx, char* cRemoteEndpoint, char* cCommand, xsd__base64Binary data,
                           xsd__base64Binary& result) {
  return Serve(ctx, "nsquenlar__sendcommand() catch(...)", [&]() -> int {
    SetEmpty(result);
    const char* endpoint = cRemoteEndpoint ? cRemoteEndpoint : "";
    const std::string_view command = cCommand ? cCommand : "";
    if (command == kIsAlive) return IsAliveReply(ctx, endpoint, result);
    if (!CommandConnection(ctx, endpoint)) return RefuseRequest(ctx);
    Trace(4000, "nsquenlar__sendcommand(%s)", cCommand ? cCommand : "");

    if (command == "shutdown" || command == "remote.shutdown") {
      IListenerOwner* owner = IListenerOwner::Of(ctx);
      if (owner) owner->StopListening();
      return SOAP_OK;
    }
    unsigned char* block =
        data.__ptr && data.__size >= static_cast<int>(cmdblock::kBlockSize) ? data.__ptr : nullptr;
    if (!block) return SOAP_OK;
    if (cmdblock::MagicOf(block, data.__size) == cmdblock::Magic::kBig) cmdblock::SwapWords(block);

    const std::string_view path = cmdblock::PathOf(block, cmdblock::kPath2Offset);
    if (command == "remote.get.file.size") {
      if (!SetAnswer(ctx, FileSizeReply(path), result)) return SOAP_EOM;
    } else if (command == "remote.get.file") {
      if (!SetAnswer(ctx, FileReply(path), result)) return SOAP_EOM;
    }
    // Every other command answers empty, the six container commands among
    // them: they act on a local ticket container, which the communication
    // objects of this library do not have.
    return SOAP_OK;
  });
}

int nsquenlar__command(soap* ctx, char* cCommand, xsd__base64Binary data, int& result) {
  return Serve(ctx, "nsquenlar__command() catch(...)", [&]() -> int {
    result = static_cast<int>(CallerIp(ctx));
    if (!cCommand || std::strcmp(cCommand, kRestart) != 0) return SOAP_OK;
    if (!data.__ptr || data.__size < 4) return SOAP_OK;
    const uint32_t connectId = LoadLittle32(data.__ptr);
    clConnectList& list = *clConnectList::getInstance();
    std::shared_ptr<sConnectEntry> entry = list.findConnectID(connectId);
    // Only that connection's own server announces its restart.
    if (!entry ||
        FindCallerConnection(list, entry->cRemoteEndpoint.c_str(), CallerIp(ctx)) != entry)
      return SOAP_OK;
    const sConnectEntry::sHostCallbacks host = entry->hostCallbacks();
    const int32_t id = entry->iCallbackConnectID;
    if (host.pGUINotification)
      host.pGUINotification(host.pUser, GUINOTIFICATION_SERVER_RESTART, kKindValue, id, -1, 0,
                            TICKET_VT_STRING, kRestartText);
    if (host.pGUI2Notification) {
      const TICKET_MULTIPAR records[2] = {
          {"Command", TICKET_VT_STRING, const_cast<char*>(kRestartText), TICKET_INDEX_SINGLE, 0},
          {nullptr, 0, nullptr, 0, 0}};
      host.pGUI2Notification(host.pUser, GUINOTIFICATION_SERVER_RESTART, id, -1, 0, records);
    }
    return SOAP_OK;
  });
}
