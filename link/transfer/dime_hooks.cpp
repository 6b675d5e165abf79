#include "link/transfer/dime_hooks.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/coding.h"
#include "common/file_util.h"
#include "link/base/boundary.h"
#include "link/base/trace.h"
#include "link/connection/connection_rule.h"
#include "link/connection/request_deadline.h"
#include "link/connection/server_refusal.h"
#include "link/transfer/kept_attachment.h"
#include "link/transfer/received_path.h"
#include "link/transfer/transfer_progress.h"
#include "link/transfer/transfer_record.h"
#include "platform/file.h"
#include "stdsoap2.h"
#include "ticketlink/com_transfer.h"

namespace {

constexpr const char* kCannotCreate = "Cannot create file";

// Refuses the attachment, and with it the request.
void* Refuse(soap* ctx, const char* why) {
  char peer[kDottedAddressRoom];
  FormatDottedAddress(static_cast<uint32_t>(ctx->ip), peer);
  Trace(0, "DimeWriteOpen() attachment from %s refused: %s", peer, why);
  RefuseRequest(ctx);
  return nullptr;
}

// Kept in memory, within the cap. One record is left to the runtime, which
// reads it whole into memory; the chunks of a chunked one are counted
// together by a kept attachment of the record's own.
void* KeepInMemory(soap* ctx, TransferRecord* record) {
  if (ctx->dime.size > kMaxInMemoryAttachment) return Refuse(ctx, "too large");
  ctx->error = SOAP_OK;
  if (!record || !(ctx->dime.flags & SOAP_DIME_CF)) return nullptr;
  return record->AddKept(
      std::make_unique<KeptAttachment>(ctx, KeptAttachment::eMode::kKeep, kMaxInMemoryAttachment));
}

// A chunk of an upload: kept for its handler up to the chunk's cap, past it
// read and dropped, so that refusing it holds no more than the cap.
void* KeepChunk(soap* ctx, TransferRecord& record) {
  if (ctx->dime.size > kMaxInMemoryAttachment) return Refuse(ctx, "too large");
  ctx->error = SOAP_OK;
  return record.AddKept(std::make_unique<KeptAttachment>(
      ctx, KeptAttachment::eMode::kKeep, kMaxInMemoryAttachment, kMaxReceivedChunk));
}

// Read and dropped: the handler answers the request without its bytes.
void* Drop(soap* ctx, TransferRecord& record) {
  ctx->error = SOAP_OK;
  return record.AddKept(
      std::make_unique<KeptAttachment>(ctx, KeptAttachment::eMode::kDrop, SIZE_MAX));
}

void RaiseReceiveBuffer(soap* ctx) {
  if (!soap_valid_socket(ctx->socket)) return;
  const int size = kStreamReceiveBuffer;
  setsockopt(ctx->socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

void Announce(soap* ctx, const std::string& path) {
  std::fprintf(stderr, "Streaming data id=%s type=%s into file %s\n",
               ctx->dime.id ? ctx->dime.id : "", ctx->dime.type ? ctx->dime.type : "",
               path.c_str());
  const std::string touched = TouchFileParent(path);
  if (!touched.empty()) {
    Trace(0, "%s", touched.c_str());
  } else {
    Trace(3000, "Receiving %s", path.c_str());
  }
}

// A listener copy's type 2 or 3: into a temporary beside the resolved path.
void* OpenReceived(soap* ctx, TransferRecord& record, const std::string& name) {
  const std::string target = ResolveReceivePath(ctx, name.c_str());
  std::string temp;
  std::FILE* file = target.empty() ? nullptr : OpenTempBeside(target, temp);
  if (!file) {
    ctx->errnum = errno;
    Trace(0, "DimeWriteOpen() cannot create a file beside %s", target.c_str());
    soap_receiver_fault(ctx, kCannotCreate, nullptr);
    return nullptr;
  }
  record.AddReceived({temp, target});
  record.AddIncoming(file);
  RaiseReceiveBuffer(ctx);
  Announce(ctx, target);
  return file;
}

// A client copy's type 1: into a temporary beside the call's local path,
// which the download renames into place once the call has succeeded.
void* OpenDownload(soap* ctx, TransferRecord& record) {
  const std::string path = record.LocalPath();
  std::string temp;
  std::FILE* file = OpenTempBeside(path, temp);
  if (!file) {
    const int err = errno ? errno : ENOENT;
    ctx->errnum = err;
    record.SetOpenErrno(err);
    Trace(0, "DimeWriteOpen() cannot create a file beside %s", path.c_str());
    // Failing the call here keeps a download that has nowhere to go out of
    // memory; the transfer reports the error.
    soap_receiver_fault(ctx, kCannotCreate, nullptr);
    return nullptr;
  }
  record.AddReceived({temp, path});
  record.AddIncoming(file);
  record.SetStreamed();
  RaiseReceiveBuffer(ctx);
  Announce(ctx, path);
  return file;
}

int ServeLoopEnd(soap* ctx) {
  if (TransferRecord* record = TransferRecord::Of(ctx)) record->ResetCall();
  return SOAP_OK;
}

// The runtime's own connect and close, wrapped so that the context's record
// knows its socket (TransferRecord::NoteSocket). The same for every context.
SOAP_SOCKET (*runtime_open)(soap*, const char*, const char*, int) = nullptr;
int (*runtime_close_socket)(soap*, SOAP_SOCKET) = nullptr;

SOAP_SOCKET TrackedOpen(soap* ctx, const char* endpoint, const char* host, int port) {
  const SOAP_SOCKET fd = runtime_open(ctx, endpoint, host, port);
  if (soap_valid_socket(fd))
    if (TransferRecord* record = TransferRecord::Of(ctx)) record->NoteSocket(fd);
  return fd;
}

int TrackedCloseSocket(soap* ctx, SOAP_SOCKET fd) {
  // Forgotten before it closes: a shutdown from another thread can never
  // reach a number that the system has handed out again.
  if (TransferRecord* record = TransferRecord::Of(ctx)) record->ForgetSocket(fd);
  return runtime_close_socket(ctx, fd);
}

void SetHooks(soap* ctx) {
  ctx->fdimereadopen = DimeReadOpen;
  ctx->fdimeread = DimeRead;
  ctx->fdimereadclose = DimeReadClose;
  ctx->fdimewriteopen = DimeWriteOpen;
  ctx->fdimewrite = DimeWrite;
  ctx->fdimewriteclose = DimeWriteClose;
}

}  // namespace

sDimeOptionText ParseDimeOption(const char* options) {
  sDimeOptionText parsed;
  if (!options) return parsed;
  parsed.type = LoadBig16(options);
  // The text's length as the peer claims it, but never past the option
  // field, which the runtime ends with a NUL: a peer's claim alone must not
  // make the hook read beyond what arrived.
  const size_t length = strnlen(options + 4, LoadBig16(options + 2));
  const std::string text(options + 4, length);
  std::string* fields[] = {&parsed.url, &parsed.first, &parsed.second, &parsed.path};
  size_t at = 0;
  for (size_t i = 0; i < 4 && at <= text.size(); ++i) {
    const size_t comma = i < 3 ? text.find(',', at) : std::string::npos;
    *fields[i] = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return parsed;
}

bool InstallClientDimeHooks(soap* tmpl) {
  if (!tmpl || !TransferRecord::Install(tmpl, TransferRecord::eRole::kClient)) return false;
  SetHooks(tmpl);
  static std::once_flag runtime_hooks;
  std::call_once(runtime_hooks, [tmpl] {
    runtime_open = tmpl->fopen;
    runtime_close_socket = tmpl->fclosesocket;
  });
  if (runtime_open && runtime_close_socket) {
    tmpl->fopen = TrackedOpen;
    tmpl->fclosesocket = TrackedCloseSocket;
  }
  return true;
}

bool InstallListenerDimeHooks(soap* listener) {
  if (!listener || !TransferRecord::Install(listener, TransferRecord::eRole::kListener))
    return false;
  SetHooks(listener);
  listener->fserveloop = ServeLoopEnd;
  return true;
}

void* DimeReadOpen(soap* ctx, void* handle, const char*, const char*, const char* options) {
  return Boundary("DimeReadOpen() catch(...)").Run(nullptr, [&]() -> void* {
    TransferRecord* record = TransferRecord::Of(ctx);
    const int type = options ? LoadBig16(options) : -1;
    if (!record || (type != DIMEOPT_GETFILE && type != DIMEOPT_PUTFILE && type != DIMEOPT_SENDJOB))
      return nullptr;
    // Only a file that this context's sender handed over is read as one.
    if (!record->HoldsOutgoing(static_cast<std::FILE*>(handle))) return nullptr;
    TransferProgressStart(record->Progress());
    return handle;
  });
}

size_t DimeRead(soap* ctx, void* handle, char* buffer, size_t length) {
  return Boundary("DimeRead() catch(...)").Run(size_t{0}, [&]() -> size_t {
    const size_t n = std::fread(buffer, 1, length, static_cast<std::FILE*>(handle));
    TransferRecord* record = TransferRecord::Of(ctx);
    if (!UpdateTransferProgress(record ? record->Progress() : nullptr, n)) {
      // Cancelled: the peer waits for announced bytes, so end the exchange.
      if (soap_valid_socket(ctx->socket)) shutdown(ctx->socket, SHUT_RDWR);
      return 0;
    }
    return n;
  });
}

void DimeReadClose(soap* ctx, void* handle) {
  Boundary("DimeReadClose() catch(...)").RunVoid([&] {
    TransferRecord* record = TransferRecord::Of(ctx);
    if (!record) return;
    record->CloseOutgoing(static_cast<std::FILE*>(handle));
    // The runtime closes the attachment also when sending it failed: only
    // a file that went out whole, without a send error, reached its end.
    sTransferProgress* progress = record->Progress();
    const bool whole = ctx->error == SOAP_OK && (!progress || progress->iSent >= progress->iTotal);
    TransferProgressEnd(progress, whole);
  });
}

namespace {

// A listener copy's attachment from a registered server's host.
void* OpenOnListener(soap* ctx, TransferRecord* record, const sDimeOptionText& option) {
  // Only a putfile or sendjob served by the listener's own skeletons names
  // its connection and transfer code before its attachments: anything else
  // stays in memory.
  if (!record || !record->Upload()) return KeepInMemory(ctx, record);
  const TransferRecord::sUpload& upload = *record->Upload();
  if (!FindCallerConnection(*clConnectList::getInstance(), upload.endpoint.c_str(),
                            static_cast<uint32_t>(ctx->ip)))
    return Refuse(ctx, "no connection");
  if (upload.job && option.type == DIMEOPT_MEMAPI) return KeepInMemory(ctx, record);
  // The handler answers "Name required"; nothing is written.
  if (!upload.named) return Drop(ctx, *record);
  // Only a whole file streams into a file; a chunk's bytes go to its handler.
  if (upload.filetype == FILEOP_WHOLE &&
      (option.type == DIMEOPT_PUTFILE || option.type == DIMEOPT_SENDJOB))
    return OpenReceived(ctx, *record, option.path);
  if (CarriesChunk(upload.filetype)) return KeepChunk(ctx, *record);
  return KeepInMemory(ctx, record);
}

}  // namespace

void* DimeWriteOpen(soap* ctx, const char*, const char*, const char* options) {
  return Boundary("DimeWriteOpen() catch(...)")
      .Run(
          nullptr,
          [&]() -> void* {
            TransferRecord* record = TransferRecord::Of(ctx);
            const bool listener = !record || record->Role() == TransferRecord::eRole::kListener;
            if (listener && !IsRegisteredServerHost(*clConnectList::getInstance(),
                                                    static_cast<uint32_t>(ctx->ip)))
              return Refuse(ctx, "not a registered server");
            // The envelope has arrived; the attachment keeps the per-read limit.
            LiftRequestDeadline(ctx);
            const sDimeOptionText option = ParseDimeOption(options);
            if (listener) return OpenOnListener(ctx, record, option);
            if (option.type == DIMEOPT_GETFILE && !record->LocalPath().empty())
              return OpenDownload(ctx, *record);
            return KeepInMemory(ctx, record);
          },
          [&] { RefuseRequest(ctx); });
}

int DimeWrite(soap* ctx, void* handle, const char* buffer, size_t length) {
  return Boundary("DimeWrite() catch(...)").Run(SOAP_EOF, [&]() -> int {
    TransferRecord* kept_by = TransferRecord::Of(ctx);
    if (KeptAttachment* kept = kept_by ? kept_by->FindKept(handle) : nullptr) {
      const bool first = !kept->Refused();
      if (kept->Write(buffer, length)) return SOAP_OK;
      // Past the cap: the message fails with the fault, and nothing more is kept.
      if (first) Refuse(ctx, "too large");
      return SOAP_FAULT;
    }
    auto* file = static_cast<std::FILE*>(handle);
    while (length > 0) {
      const size_t n = std::fwrite(buffer, 1, length, file);
      if (n == 0) {
        ctx->errnum = errno ? errno : EIO;
        if (TransferRecord* record = TransferRecord::Of(ctx)) record->SetOpenErrno(ctx->errnum);
        return SOAP_EOF;
      }
      buffer += n;
      length -= n;
    }
    return SOAP_OK;
  });
}

void DimeWriteClose(soap* ctx, void* handle) {
  Boundary("DimeWriteClose() catch(...)").RunVoid([&] {
    TransferRecord* record = TransferRecord::Of(ctx);
    if (!record) return;
    if (KeptAttachment* kept = record->FindKept(handle)) {
      if (kept->Oversized()) record->MarkChunkTooLarge();
      // The runtime checks the error after the close: no memory fails the message.
      if (!kept->Deliver(ctx)) ctx->error = SOAP_EOM;
      record->RemoveKept(kept);
      return;
    }
    record->CloseIncoming(static_cast<std::FILE*>(handle));
  });
}
