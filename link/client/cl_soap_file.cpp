// File transfers between the host and its job server: downloads (getfile)
// and uploads (putfile), synchronously or on a thread of their own, each
// ending with its host event. Whole files of 1 to 0x7FFFFFFF bytes stream
// through the DIME hooks (transfer/dime_hooks.h) and are never held in
// memory; every other upload goes in chunks of 1 MiB.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "common/file_util.h"
#include "common/unique_handles.h"
#include "link/base/boundary.h"
#include "link/base/converter_pair.h"
#include "link/base/own_thread.h"
#include "link/base/trace.h"
#include "link/client/cl_soap.h"
#include "link/connection/connect_list.h"
#include "link/connection/endpoint.h"
#include "link/transfer/chunk_source.h"
#include "link/transfer/file_event.h"
#include "link/transfer/received_path.h"
#include "link/transfer/transfer_record.h"
#include "platform/error.h"
#include "platform/file.h"
#include "ticket/folder_variables.h"
#include "ticketlink/com_transfer.h"

namespace {

constexpr long long kLargestWhole = 0x7FFFFFFF;
constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kBufferOption = "PutFile(Buffer)";
constexpr const char* kMissingFolder =
    "Invalid LocalFileName (one of the directory in path does not exist)";
constexpr const char* kCannotOpen = "Cannot open file";
constexpr const char* kNoContextText = "No context for the call";

using sOutcome = clSOAP::sFileOutcome;

// A local target that could not be written: the missing folder's text of
// the download events for ENOENT, the system's text otherwise.
std::string LocalFileText(int err, const std::string& detail) {
  if (err == ENOENT) return kMissingFolder;
  if (err != 0) return Win32ErrorText(port::Win32Code(err));
  return detail;
}

char* Option(soap* ctx, unsigned short type, const std::string& text) {
  return soap_dime_option(ctx, type, text.c_str());
}

// Writes an answer's inline bytes as the whole local file, through a
// temporary beside it; "" on success, else the failure's text (and `err`).
std::string WriteWholeFile(const std::string& path, const xsd__base64Binary& data, int& err) {
  std::string temp;
  UniqueFile file(OpenTempBeside(path, temp));
  if (!file) {
    err = errno ? errno : ENOENT;
    return FormatPathError("GetFile", path, port::Win32Code(err));
  }
  const size_t size = data.__ptr && data.__size > 0 ? static_cast<size_t>(data.__size) : 0;
  const bool written = std::fwrite(data.__ptr, 1, size, file.get()) == size;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    err = errno ? errno : EIO;
    port::RemoveFile(temp);
    return FormatPathError("GetFile", path, port::Win32Code(err));
  }
  return LandTemp(temp, path);
}

}  // namespace

void clSOAP::sFileOutcome::NoteFault(soap* ctx, int status) {
  code = status;
  if (status == SOAP_OK) return;
  const char* text = soap_fault_string(ctx);
  if (!text || !*text) {
    soap_set_fault(ctx);
    text = soap_fault_string(ctx);
  }
  if (text && *text) message = text;
}

std::unique_ptr<sFileOpParams> clSOAP::MakeFileOp(sConnectEntry& entry,
                                                  const std::string& localPath,
                                                  const std::string& remotePath) const {
  const ConverterPair* pair = GetConverterPair();
  if (!pair) pair = &AnsiConverterPair();
  // A path that cannot be converted must not travel as another one.
  Malloced<char> local(EncodeStringDup(pair, localPath.c_str()));
  Malloced<char> remote(EncodeStringDup(pair, remotePath.c_str()));
  if (!local || !remote) return nullptr;
  auto p = std::make_unique<sFileOpParams>();
  p->pContext = ClientTemplate();
  p->cRemoteEndpoint = entry.cRemoteEndpoint;
  p->cLocalEndpoint = entry.localEndpoint();
  p->cLocalPath = local.get();
  p->cRemotePath = remote.get();
  return p;
}

void clSOAP::RunFileOp(std::unique_ptr<sFileOpParams> p, bool synchronous, bool upload) {
  auto body = [upload](std::unique_ptr<sFileOpParams> item) {
    if (upload) {
      PutFileThread(std::move(item));
    } else {
      GetFileThread(std::move(item));
    }
  };
  if (synchronous) {
    body(std::move(p));
    return;
  }
  // The engine holds the template that the item names: the thread keeps it.
  std::shared_ptr<clSOAP> engine = FindEngine(p->cRemoteEndpoint);
  std::thread([body, engine, item = std::move(p)]() mutable {
    // It calls the host: a callback's destroy of the object must not wait
    // for this thread.
    OwnThreadMark mark(engine.get());
    Boundary(nullptr).RunVoid([&] { body(std::move(item)); });
  }).detach();
}

std::shared_ptr<clSOAP> clSOAP::FindEngine(const std::string& remoteEndpoint) {
  std::shared_ptr<sConnectEntry> entry =
      clConnectList::getInstance()->findEndpoint(remoteEndpoint.c_str());
  return entry ? entry->pOwnerSoap.lock() : nullptr;
}

int32_t clSOAP::GetFile(sConnectEntry* entry, const std::string& localPath,
                        const std::string& remotePath, bool synchronous) {
  Trace(4000, "clSOAP::GetFile()");
  if (!entry) return COM_ERROR_CONNECTION;
  std::unique_ptr<sFileOpParams> p = MakeFileOp(*entry, localPath, remotePath);
  if (!p) return -1;
  RunFileOp(std::move(p), synchronous, false);
  return 0;
}

int32_t clSOAP::PutFile(sConnectEntry* entry, const std::string& localPath,
                        const std::string& remotePath, bool synchronous,
                        clFOLDER_VARIABLES* variables) {
  Trace(4000, "clSOAP::PutFile()");
  if (!entry) return COM_ERROR_CONNECTION;
  if (localPath.empty()) return -1;
  std::unique_ptr<sFileOpParams> p = MakeFileOp(*entry, localPath, remotePath);
  if (!p) return -1;
  if (p->cLocalPath[0] != '&' && !OpenFileToSend(p->cLocalPath)) return -1;
  if (variables && IsSameHost(p->cLocalEndpoint.c_str(), p->cRemoteEndpoint.c_str()) &&
      variables->ExpandPath(p->cRemotePath, false) == p->cLocalPath) {
    Trace(2000, "clSOAP::PutFile() nothing to do");
    return 0;
  }
  RunFileOp(std::move(p), synchronous, true);
  return 0;
}

void clSOAP::GetFileThread(std::unique_ptr<sFileOpParams> p) {
  Boundary("clSOAP::GetFileThread() exception").RunVoid([&] {
    const soap* tmpl = p->pContext;
    p->pContext = nullptr;
    std::shared_ptr<sConnectEntry> entry =
        clConnectList::getInstance()->findEndpoint(p->cRemoteEndpoint.c_str());
    if (!entry) {
      Trace(0, "clSOAP::GetFileThread() lost connection");
      return;
    }
    Trace(4000, "clSOAP::GetFileThread() started");
    sOutcome outcome;
    outcome.message = "GetFile Completed";
    int openErrno = 0;
    std::string localError;
    const int status =
        SoapCall::Uncounted(*entry, tmpl, entry->cRemoteEndpoint.c_str())
            .LogFaultAs("clSOAP::GetFileThread()")
            .ExchangeLimit(0)
            .Run([&](soap* ctx, const char* url, char* local) {
              TransferRecord* record = TransferRecord::Of(ctx);
              if (record) record->SetLocalPath(p->cLocalPath);
              xsd__base64Binary data;
              int rc = soap_call_nsquenlar__getfile(
                  ctx, url, "", local, 0, const_cast<char*>(p->cRemotePath.c_str()), data);
              outcome.NoteFault(ctx, rc);
              if (record) openErrno = record->OpenErrno();
              if (rc == SOAP_OK) {
                if (record && record->Streamed()) {
                  localError = record->AcceptReceived(p->cLocalPath);
                } else {
                  // Inline (an empty remote file): written all the same.
                  localError = WriteWholeFile(p->cLocalPath, data, openErrno);
                }
                if (!localError.empty()) rc = SOAP_FAULT;
              }
              if (record) record->ResetCall();
              return rc;
            });
    outcome.code = status;
    if (status == kNoContext) outcome.message = kNoContextText;
    if (status != SOAP_OK && (openErrno != 0 || !localError.empty()))
      outcome.message = LocalFileText(openErrno, localError);
    RaiseFileEvent(*entry, GUINOTIFICATION_GETFILE, p->cLocalPath, outcome.code, outcome.message);
    p.reset();
    Trace(4000, "clSOAP::GetFileThread() ended");
    std::fputs("GetFile() Thread Ended\n", stderr);
  });
}

void clSOAP::PutFileThread(std::unique_ptr<sFileOpParams> p) {
  UniqueFile file;
  Boundary("clSOAP::PutFileThread() exception")
      .RunVoid(
          [&] {
            const soap* tmpl = p->pContext;
            p->pContext = nullptr;
            std::shared_ptr<sConnectEntry> entry =
                clConnectList::getInstance()->findEndpoint(p->cRemoteEndpoint.c_str());
            if (!entry) {
              Trace(0, "clSOAP::PutFileThread() lost connection");
              return;
            }
            Trace(4000, "clSOAP::PutFileThread() started");
            const bool fromStdin = !p->cLocalPath.empty() && p->cLocalPath[0] == '&';
            if (fromStdin) {
              p->cLocalPath.erase(0, 1);
            } else {
              file = OpenFileToSend(p->cLocalPath);
            }
            sOutcome outcome;
            outcome.message = "PutFile Completed";
            if (!fromStdin && !file) {
              Trace(0, "clSOAP::PutFileThread() cannot open %s", p->cLocalPath.c_str());
              outcome.code = SOAP_FAULT;
              outcome.message = kCannotOpen;
            } else {
              const long long size = file ? port::FileSize(file.get()) : -1;
              if (size >= 1 && size <= kLargestWhole) {
                outcome = PutWhole(*entry, tmpl, *p, std::move(file), size);
              } else {
                outcome = PutChunks(*entry, tmpl, *p, file.get());
              }
              file.reset();
            }
            RaiseFileEvent(*entry, GUINOTIFICATION_PUTFILE, p->cLocalPath, outcome.code,
                           outcome.message);
            p.reset();
            Trace(4000, "clSOAP::PutFileThread() ended");
            std::fputs("PutFile() Thread Ended\n", stderr);
          },
          [&] { file.reset(); });
}

clSOAP::sFileOutcome clSOAP::PutWhole(sConnectEntry& entry, const soap* tmpl,
                                      const sFileOpParams& p, UniqueFile file, long long size) {
  sFileOutcome outcome{0, "PutFile Completed"};
  const int status =
      SoapCall::Uncounted(entry, tmpl, entry.cRemoteEndpoint.c_str())
          .LogFaultAs("clSOAP::PutFileThread()")
          .ExchangeLimit(0)
          .Run([&](soap* ctx, const char* url, char* local) {
            TransferRecord* record = TransferRecord::Of(ctx);
            if (!record) return soap_receiver_fault(ctx, "No transfer record", nullptr);
            std::FILE* handle = file.release();
            record->AddOutgoing(handle);  // the record closes it, sent or not
            xsd__base64Binary data;
            data.__ptr = reinterpret_cast<unsigned char*>(handle);
            data.__size = static_cast<int>(size);
            data.type = const_cast<char*>(kOctetStream);
            data.options = Option(ctx, DIMEOPT_PUTFILE,
                                  std::string(local ? local : "") + ",-1,-1," + p.cRemotePath);
            int result = 0;
            const int rc = soap_call_nsquenlar__putfile(ctx, url, "", local, FILEOP_WHOLE,
                                                        const_cast<char*>(p.cRemotePath.c_str()),
                                                        data, result);
            outcome.NoteFault(ctx, rc);
            record->ResetCall();
            return rc;
          });
  outcome.code = status;
  if (status == kNoContext) outcome.message = kNoContextText;
  return outcome;
}

clSOAP::sFileOutcome clSOAP::PutChunks(sConnectEntry& entry, const soap* tmpl,
                                       const sFileOpParams& p, std::FILE* source) {
  sFileOutcome outcome{0, "PutFile Completed"};
  ChunkSource chunks(source, ChunkSource::FileEnd::kAtShortRead);
  auto send = [&](int code, size_t size) {
    const int status = SoapCall::Uncounted(entry, tmpl, entry.cRemoteEndpoint.c_str())
                           .LogFaultAs("clSOAP::PutFileThread()")
                           .ExchangeLimit(0)
                           .Run([&](soap* ctx, const char* url, char* local) {
                             xsd__base64Binary data;
                             data.__ptr = reinterpret_cast<unsigned char*>(chunks.data());
                             data.__size = static_cast<int>(size);
                             data.type = const_cast<char*>(kOctetStream);
                             data.options = Option(ctx, DIMEOPT_BUFFER, kBufferOption);
                             int result = 0;
                             const int rc = soap_call_nsquenlar__putfile(
                                 ctx, url, "", local, code,
                                 const_cast<char*>(p.cRemotePath.c_str()), data, result);
                             outcome.NoteFault(ctx, rc);
                             return rc;
                           });
    outcome.code = status;
    if (status == kNoContext) outcome.message = kNoContextText;
    return status == SOAP_OK;
  };
  // Every chunk's result counts: the first that fails ends the transfer.
  if (!send(FILEOP_CREATE, 0)) return outcome;
  while (!chunks.atEnd()) {
    const size_t n = chunks.Fill();
    if (chunks.failed()) {
      outcome.code = SOAP_FAULT;
      outcome.message = "Cannot read file";
      return outcome;
    }
    if (!send(chunks.atEnd() ? FILEOP_APPEND_LAST : FILEOP_APPEND, n)) return outcome;
  }
  return outcome;
}
