// Job uploads: SendJob prepares a work item and queues it (a memory upload
// runs at once), the send queue's workers run SendJobThread, and
// CancelTransfer takes a queued job out or flags a running one. Whole files
// of 1 to 0x7FFFFFFF bytes stream through the DIME read hooks, which report
// the progress; every other source goes in 1 MiB chunks.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/secret_text.h"
#include "common/unique_handles.h"
#include "link/base/boundary.h"
#include "link/base/converter_pair.h"
#include "link/base/trace.h"
#include "link/client/cl_soap.h"
#include "link/client/send_queue.h"
#include "link/connection/connect_list.h"
#include "link/transfer/chunk_source.h"
#include "link/transfer/send_job_registry.h"
#include "link/transfer/transfer_progress.h"
#include "link/transfer/transfer_record.h"
#include "platform/file.h"
#include "ticketlink/com_transfer.h"

namespace {

constexpr long long kLargestWhole = 0x7FFFFFFF;
constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kMemApi = "$(MEMAPI)";
constexpr const char* kCannotOpen = "Cannot open file";
constexpr const char* kCancelled = "Cancelled";
constexpr int32_t kJobTicketType = 3;

using sOutcome = clSOAP::sFileOutcome;

using OwnedText = Malloced<char>;

// The record always leaves the registry before it ceases to exist, also
// when the upload ends by an exception.
struct RegistryGuard {
  sTransferProgress& record;
  ~RegistryGuard() { SendJobRegistry::Instance().Remove(&record); }
};

// The call of one request of the upload: the progress record is the
// context's for the call, and a stopping engine can reach its socket.
class CallScope {
 public:
  CallScope(soap* ctx, sTransferProgress& progress)
      : record_(TransferRecord::Of(ctx)), progress_(progress) {
    if (!record_) return;
    record_->SetProgress(&progress_);
    progress_.SetCall(record_);
  }
  ~CallScope() {
    if (!record_) return;
    progress_.SetCall(nullptr);
    record_->ResetCall();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  TransferRecord* record() const { return record_; }

 private:
  TransferRecord* const record_;
  sTransferProgress& progress_;
};

// An upload's calls take their context from the pool without counting
// towards the connection's failures: a cancel fails the call on purpose, and
// a host that cancels a few uploads in a row must not lose its connection.
SoapCall JobCall(sConnectEntry& entry, const soap* tmpl) {
  return SoapCall::Uncounted(entry, tmpl, entry.cRemoteEndpoint.c_str());
}

std::string ReportName(const sFileOpParams& p) {
  return p.cLocalPath + "," + std::to_string(p.sJobIdent.iMultiFileMagic);
}

}  // namespace

std::string EscapeRemoteName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '/':
        out += "&sl";
        break;
      case '\\':
        out += "&bs";
        break;
      case ':':
        out += "&pe";
        break;
      case '<':
        out += "&ls";
        break;
      case '>':
        out += "&gt";
        break;
      case '|':
        out += "&pi";
        break;
      case '?':
        out += "&qm";
        break;
      case '*':
        out += "&st";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

int32_t clSOAP::SendJob(sConnectEntry* entry, const xsd__sJobIdentification& ident,
                        const std::string& localPath, const std::string& remotePath) {
  Trace(4000, "clSOAP::SendJob()");
  if (!entry) return COM_ERROR_CONNECTION;
  if (localPath.empty()) return -1;
  std::unique_ptr<sFileOpParams> p = MakeFileOp(*entry, localPath, remotePath);
  if (!p) return -1;
  const bool memory = p->cLocalPath == kMemApi;
  if (memory) {
    // The address travels in a 32-bit word: only data placed below 2 GiB
    // (MAP_32BIT) can be named, and nothing else is followed.
    if (ident.iWorkflowID <= 0 || ident.iMultiFileMagic < 0) return -1;
  } else if (p->cLocalPath[0] != '&' && !OpenFileToSend(p->cLocalPath)) {
    return -1;
  }
  if (p->cRemotePath.rfind("$(", 0) != 0)
    p->cRemotePath = "$(JOB)/" + EscapeRemoteName(p->cRemotePath);

  const ConverterPair* pair = GetConverterPair();
  if (!pair) pair = &AnsiConverterPair();
  auto dup = [pair](const char* text, bool& ok) {
    OwnedText out(text ? EncodeStringDup(pair, text) : nullptr);
    if (text && !out) ok = false;
    return out;
  };
  bool converted = true;
  OwnedText user = dup(ident.cUserName, converted);
  // The converted password goes straight into a secret, which wipes it on
  // every way out, the refusals below included.
  SecretText password = SecretText::TakeMalloced(dup(ident.cUserPassword, converted).release());
  OwnedText workflow = dup(ident.cWorkflowName, converted);
  if (!converted || password.Lost()) return -1;
  p->pOwnerSOAP = this;
  p->SetJobStrings(user.get(), std::move(password), workflow.get());
  p->sJobIdent.iUserID = ident.iUserID;
  p->sJobIdent.iWorkflowID = ident.iWorkflowID;
  p->sJobIdent.iMultiFileMagic = ident.iMultiFileMagic;
  p->sJobIdent.iTicketID = ident.iTicketID;

  if (memory) {
    RunSendJob(*p);
    return p->sJobIdent.iTicketID;
  }
  if (!send_queue_) return -1;
  return send_queue_->Push(std::move(p)) ? 0 : -1;
}

void clSOAP::SendJobThread(std::unique_ptr<sFileOpParams> p) {
  if (p) RunSendJob(*p);
}

void clSOAP::RunSendJob(sFileOpParams& p) {
  const bool memory = p.cLocalPath == kMemApi;
  Boundary("clSOAP::SendJobThread() exception").RunVoid([&] {
    const soap* tmpl = p.pContext;
    p.pContext = nullptr;
    std::shared_ptr<sConnectEntry> entry =
        clConnectList::getInstance()->findEndpoint(p.cRemoteEndpoint.c_str());
    if (!entry || !tmpl) {
      Trace(0, "clSOAP::SendJobThread() lost connection");
      if (memory) p.sJobIdent.iTicketID = -1;
      return;
    }
    Trace(4000, "clSOAP::SendJobThread() started");
    if (memory) {
      bool answered = false;
      const int32_t result = SendFromMemory(*entry, tmpl, p, &answered);
      // A failed call is no answer of the server's.
      p.sJobIdent.iTicketID = answered ? result : -1;
      Trace(4000, "clSOAP::SebdJobThread() ended");
      return;
    }
    const bool fromStdin = p.cLocalPath[0] == '&';
    UniqueFile file;
    if (fromStdin) {
      p.cLocalPath.erase(0, 1);
    } else {
      file = OpenFileToSend(p.cLocalPath);
      if (!file) {
        Trace(0, "SendJobThread() Cannot open file (%s)", p.cLocalPath.c_str());
        RaiseJobFailed(*entry, p.sJobIdent.iTicketID, ReportName(p), SOAP_FAULT, kCannotOpen);
        Trace(4000, "clSOAP::SebdJobThread() ended catch %d", 4);
        return;
      }
    }
    const long long size = file ? port::FileSize(file.get()) : -1;
    sTransferProgress progress;
    RegistryGuard guard{progress};
    RegisterTransfer(p, p.sJobIdent, size > 0 ? size : 0, &progress, p.pOwnerSOAP);
    sOutcome outcome;
    if (size >= 1 && size <= kLargestWhole) {
      outcome = SendWhole(*entry, tmpl, p, std::move(file), size, progress);
    } else {
      outcome = SendChunks(*entry, tmpl, p, file.get(), progress);
      file.reset();
      TransferProgressEnd(&progress);
    }
    if (progress.bStopped_ && progress.bCancelled) {
      if (outcome.code == SOAP_OK) outcome.code = SOAP_FAULT;
      outcome.message = kCancelled;
    }
    FinishTransfer(&progress, outcome.code, outcome.message);
    Trace(4000, "clSOAP::SebdJobThread() ended");
  });
}

int32_t clSOAP::SendFromMemory(sConnectEntry& entry, const soap* tmpl, const sFileOpParams& p,
                               bool* answered) {
  int result = 0;
  const int status =
      JobCall(entry, tmpl)
          .LogFaultAs("clSOAP::SendJobThread()")
          .ExchangeLimit(0)
          .Run([&](soap* ctx, const char* url, char* local) {
            if (TransferRecord* record = TransferRecord::Of(ctx)) record->SetLocalPath(kMemApi);
            xsd__base64Binary data;
            // Sign-extended, as the peers have it; SendJob refused anything
            // but a positive address.
            data.__ptr = reinterpret_cast<unsigned char*>(
                static_cast<intptr_t>(static_cast<int32_t>(p.sJobIdent.iWorkflowID)));
            data.__size = p.sJobIdent.iMultiFileMagic;
            data.type = const_cast<char*>(kOctetStream);
            const std::string option = std::string(local ? local : "") + "," + p.cRemotePath;
            data.options = soap_dime_option(ctx, DIMEOPT_MEMAPI, option.c_str());
            xsd__sJobIdentification ident = p.sJobIdent;
            const int rc = soap_call_nsquenlar__sendjob(ctx, url, "", local, ident, FILEOP_WHOLE,
                                                        const_cast<char*>(p.cRemotePath.c_str()),
                                                        data, result);
            if (TransferRecord* record = TransferRecord::Of(ctx)) record->ResetCall();
            return rc;
          });
  *answered = status == SOAP_OK;
  return result;
}

clSOAP::sFileOutcome clSOAP::SendWhole(sConnectEntry& entry, const soap* tmpl,
                                       const sFileOpParams& p, UniqueFile file, long long size,
                                       sTransferProgress& progress) {
  sFileOutcome outcome;
  const int status =
      JobCall(entry, tmpl)
          .LogFaultAs("clSOAP::SendJobThread()")
          .ExchangeLimit(0)
          .Run([&](soap* ctx, const char* url, char* local) {
            CallScope scope(ctx, progress);
            if (!scope.record()) return soap_receiver_fault(ctx, "No transfer record", nullptr);
            // Cancelled before a byte went: no call at all.
            if (!UpdateTransferProgress(&progress, 0)) return SOAP_FAULT;
            std::FILE* handle = file.release();
            scope.record()->AddOutgoing(handle);  // the record closes it, sent or not
            xsd__base64Binary data;
            data.__ptr = reinterpret_cast<unsigned char*>(handle);
            data.__size = static_cast<int>(size);
            data.type = const_cast<char*>(kOctetStream);
            char numbers[32];
            std::snprintf(numbers, sizeof numbers, ",%ld,%ld,",
                          static_cast<long>(p.sJobIdent.iWorkflowID),
                          static_cast<long>(p.sJobIdent.iMultiFileMagic));
            const std::string option = std::string(local ? local : "") + numbers + p.cRemotePath;
            data.options = soap_dime_option(ctx, DIMEOPT_SENDJOB, option.c_str());
            xsd__sJobIdentification ident = p.sJobIdent;
            int result = 0;
            const int rc = soap_call_nsquenlar__sendjob(ctx, url, "", local, ident, FILEOP_WHOLE,
                                                        const_cast<char*>(p.cRemotePath.c_str()),
                                                        data, result);
            outcome.NoteFault(ctx, rc);
            return rc;
          });
  outcome.code = status;
  if (status == kNoContext) outcome.message = "No context for the call";
  // A call that failed before the attachment ended did not send it all.
  if (status != SOAP_OK && !progress.bEnded_) progress.bStopped_ = true;
  return outcome;
}

clSOAP::sFileOutcome clSOAP::SendChunks(sConnectEntry& entry, const soap* tmpl,
                                        const sFileOpParams& p, std::FILE* source,
                                        sTransferProgress& progress) {
  sFileOutcome outcome;
  ChunkSource chunks(source, ChunkSource::FileEnd::kLookAhead);
  auto send = [&](int code, size_t size) {
    const int status = JobCall(entry, tmpl)
                           .LogFaultAs("clSOAP::SendJobThread()")
                           .ExchangeLimit(0)
                           .Run([&](soap* ctx, const char* url, char* local) {
                             CallScope scope(ctx, progress);
                             if (!UpdateTransferProgress(&progress, 0)) return SOAP_FAULT;
                             xsd__base64Binary data;
                             data.__ptr = reinterpret_cast<unsigned char*>(chunks.data());
                             data.__size = static_cast<int>(size);
                             data.type = const_cast<char*>(kOctetStream);
                             xsd__sJobIdentification ident = p.sJobIdent;
                             int result = 0;
                             const int rc = soap_call_nsquenlar__sendjob(
                                 ctx, url, "", local, ident, code,
                                 const_cast<char*>(p.cRemotePath.c_str()), data, result);
                             outcome.NoteFault(ctx, rc);
                             return rc;
                           });
    outcome.code = status;
    if (status == kNoContext) outcome.message = "No context for the call";
    if (status == SOAP_OK) return true;
    // Every chunk's result counts: the first that fails ends the upload,
    // which then did not reach its end.
    progress.bStopped_ = true;
    return false;
  };
  if (!UpdateTransferProgress(&progress, 0)) return outcome;
  if (!send(FILEOP_CREATE, 0)) return outcome;
  TransferProgressStart(&progress);
  while (!chunks.atEnd()) {
    const size_t n = chunks.Fill();
    if (chunks.failed()) {
      progress.bStopped_ = true;
      outcome.code = SOAP_FAULT;
      outcome.message = "Cannot read file";
      return outcome;
    }
    if (!UpdateTransferProgress(&progress, n)) return outcome;
    if (!send(chunks.atEnd() ? FILEOP_APPEND_LAST : FILEOP_APPEND, n)) return outcome;
  }
  return outcome;
}

int32_t clSOAP::CancelTransfer(sConnectEntry* entry, const std::string& jobNumber) {
  if (!entry) return 0;
  // As atoi reads it, without its overflow.
  const long long parsed = std::strtoll(jobNumber.c_str(), nullptr, 10);
  // A stopping queue answers at once: its uploads are being cancelled.
  if (parsed < 0 || !send_queue_ || send_queue_->Stopping()) return 0;
  const int32_t n = static_cast<int32_t>(std::min<long long>(parsed, INT32_MAX));
  if (std::unique_ptr<sFileOpParams> item = send_queue_->RemoveQueued(entry->cRemoteEndpoint, n)) {
    item.reset();
    const sConnectEntry::sHostCallbacks cb = entry->hostCallbacks();
    if (cb.pGUI2Notification) {
      char empty[] = "";
      TICKET_MULTIPAR records[] = {
          {"Filename", TICKET_VT_STRING, empty, TICKET_INDEX_SINGLE, 0},
          {nullptr, TICKET_VT_NONE, nullptr, 0, 0},
      };
      cb.pGUI2Notification(cb.pUser, GUINOTIFICATION_SENDJOB_CANCELLED, entry->iConnectID, n,
                           kJobTicketType, records);
    }
    return 1;
  }
  return SendJobRegistry::Instance().Cancel(entry->cRemoteEndpoint, n) ? 1 : 0;
}

void clSOAP::StopSendQueue() {
  if (send_queue_) send_queue_->Stop();
}
