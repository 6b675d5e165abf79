/*
 * Turns the stages of an upload into host callbacks and keeps the counts behind the percentages.
 * RegisterTransfer fills a record and enters it in the registry, the start, update and end
 * functions follow the bytes on the uploading thread, and FinishTransfer reports the result and
 * takes the record out. A cancel only sets a flag; the next UpdateTransferProgress notices it,
 * tells the host and answers false. Events are raised inside a Boundary, so that an exception from
 * a callback costs the caller a false answer and nothing more.
 */
#include "link/transfer/transfer_progress.h"

#include <cstdio>

#include "link/base/boundary.h"
#include "link/connection/connect_entry.h"
#include "link/connection/connect_list.h"
#include "link/transfer/file_op_params.h"
#include "link/transfer/send_job_registry.h"
#include "link/transfer/transfer_record.h"
#include "ticketlink/com_interface.h"

namespace {

constexpr int32_t kJobTicketType = 3;
constexpr int32_t kStep = 5;

// The record form: {"Filename"} and, for progress, {"Percentage"}.
void RaiseRecord(const sTransferProgress& r, int32_t event, const int32_t* percent) {
  // An upload whose connection was not found still runs; its events are dropped here.
  if (!r.pEntry) return;
  const sConnectEntry::sHostCallbacks cb = r.pEntry->hostCallbacks();
  if (!cb.pGUI2Notification) return;
  int32_t value = percent ? *percent : 0;
  // A null name ends the list, so without a percentage the second entry is already the end. The
  // entries point at a local and at the record's name, and hold only until the callback returns.
  TICKET_MULTIPAR records[] = {
      {"Filename", TICKET_VT_STRING, const_cast<char*>(r.cReportName.c_str()), TICKET_INDEX_SINGLE,
       0},
      {percent ? "Percentage" : nullptr, percent ? TICKET_VT_INT : TICKET_VT_NONE,
       percent ? &value : nullptr, percent ? TICKET_INDEX_SINGLE : 0u, 0},
      {nullptr, TICKET_VT_NONE, nullptr, 0, 0},
  };
  cb.pGUI2Notification(cb.pUser, event, r.pEntry->iConnectID, r.iJobNumber, kJobTicketType,
                       records);
}

// This form carries the name alone, neither job number nor error, which is why RaiseDone raises
// the record form as well.
void RaiseValue(const sConnectEntry& entry, int32_t event, const std::string& name) {
  const sConnectEntry::sHostCallbacks cb = entry.hostCallbacks();
  if (cb.pGUINotification)
    cb.pGUINotification(cb.pUser, event, 2, entry.iConnectID, -1, kJobTicketType, TICKET_VT_STRING,
                        name.c_str());
}

// Event 11 in both forms; the record form names the failure, if any.
void RaiseDone(const sConnectEntry& entry, int32_t jobNumber, const std::string& name,
               int32_t errorCode, const std::string& message) {
  RaiseValue(entry, GUINOTIFICATION_SENDJOB_DONE, name);
  const sConnectEntry::sHostCallbacks cb = entry.hostCallbacks();
  if (!cb.pGUI2Notification) return;
  int32_t code = errorCode;
  const bool failed = errorCode != 0;
  // With errorCode 0 the list ends after Filename; with 5 it goes on with ErrorCode 5 and the
  // message.
  TICKET_MULTIPAR records[] = {
      {"Filename", TICKET_VT_STRING, const_cast<char*>(name.c_str()), TICKET_INDEX_SINGLE, 0},
      {failed ? "ErrorCode" : nullptr, failed ? TICKET_VT_INT : TICKET_VT_NONE,
       failed ? &code : nullptr, failed ? TICKET_INDEX_SINGLE : 0u, 0},
      {failed ? "ErrorCodeMessage" : nullptr, failed ? TICKET_VT_STRING : TICKET_VT_NONE,
       failed ? const_cast<char*>(message.c_str()) : nullptr, failed ? TICKET_INDEX_SINGLE : 0u, 0},
      {nullptr, TICKET_VT_NONE, nullptr, 0, 0},
  };
  cb.pGUI2Notification(cb.pUser, GUINOTIFICATION_SENDJOB_DONE, entry.iConnectID, jobNumber,
                       kJobTicketType, records);
}

}  // namespace

void sTransferProgress::SetCall(TransferRecord* call) {
  std::lock_guard<std::mutex> lock(call_lock_);
  call_ = call;
}

void sTransferProgress::ShutdownCall() {
  // Held across the shutdown too, so that the uploading thread cannot clear the call and let its
  // context go while the socket is being shut. ShutdownSocket takes the socket lock inside this
  // one; nothing may take the two in the other order.
  std::lock_guard<std::mutex> lock(call_lock_);
  if (call_) call_->ShutdownSocket();
}

bool RegisterTransfer(const sFileOpParams& item, const xsd__sJobIdentification& ident,
                      int64_t total, sTransferProgress* record, const void* owner) {
  if (!record) return false;
  return Boundary("RegisterTransfer() catch(...)").Run(false, [&] {
    // Room for the comma, the 11 characters of the longest 32-bit number and the final zero. Path
    // "/in/a.tif" with magic 7 is reported as "/in/a.tif,7".
    char magic[16];
    std::snprintf(magic, sizeof magic, ",%d", ident.iMultiFileMagic);
    record->cReportName = item.cLocalPath + magic;
    record->pEntry = clConnectList::getInstance()->findEndpoint(item.cRemoteEndpoint.c_str());
    record->iTotal = total;
    record->iJobNumber = ident.iTicketID;
    record->cRemoteEndpoint_ = item.cRemoteEndpoint;
    record->pOwner_ = owner;
    // Connection, number and owner must be set by now, as the registry files the record by them.
    // It is entered before the start events, so that a host that cancels from within one finds it.
    SendJobRegistry::Instance().Add(record);
    if (record->pEntry) {
      RaiseValue(*record->pEntry, GUINOTIFICATION_SENDJOB_START, record->cReportName);
      RaiseRecord(*record, GUINOTIFICATION_SENDJOB_START, nullptr);
    }
    return true;
  });
}

bool TransferProgressStart(sTransferProgress* record) {
  if (!record) return true;
  return Boundary("TransferProgressStart() catch(...)").Run(false, [&] {
    const int32_t zero = 0;
    RaiseRecord(*record, GUINOTIFICATION_SENDJOB_PROGRESS, &zero);
    return true;
  });
}

bool UpdateTransferProgress(sTransferProgress* record, uint64_t bytes) {
  if (!record) return true;
  if (record->bStopped_) return false;
  return Boundary("UpdateTransferProgress() catch(...)").Run(false, [&] {
    if (record->bCancelled.load(std::memory_order_relaxed)) {
      // Set before the host is called, so that the cancelled event is raised once even when the
      // callback throws.
      record->bStopped_ = true;
      RaiseRecord(*record, GUINOTIFICATION_SENDJOB_CANCELLED, nullptr);
      return false;
    }
    // Counted whether or not anyone listens: the host may subscribe later.
    record->iSent += static_cast<int64_t>(bytes);
    // With no known size there is no percentage: the bytes are counted and sending goes on.
    if (record->iTotal <= 0) return true;
    const int32_t p = static_cast<int32_t>(static_cast<double>(record->iSent) /
                                           static_cast<double>(record->iTotal) * 100.0);
    // Of 1000 bytes, 40 make 4 percent and stay silent, 50 make 5 and are reported, and the next
    // report comes at 100 bytes. The host sees 99 at most, while iLastPercent keeps the real
    // value; 100 is left to TransferProgressEnd.
    if (p == record->iLastPercent || p - record->iLastPercent < kStep) return true;
    const int32_t reported = p > 99 ? 99 : p;
    record->iLastPercent = p;
    RaiseRecord(*record, GUINOTIFICATION_SENDJOB_PROGRESS, &reported);
    return true;
  });
}

bool TransferProgressEnd(sTransferProgress* record, bool reachedEnd) {
  if (!record) return true;
  // The mark stays on the record, so a later call with reachedEnd true is silent as well.
  if (!reachedEnd) record->bStopped_ = true;
  if (record->bStopped_ || record->bEnded_) return true;
  return Boundary("TransferProgressEnd() catch(...)").Run(false, [&] {
    record->bEnded_ = true;
    const int32_t hundred = 100;
    RaiseRecord(*record, GUINOTIFICATION_SENDJOB_PROGRESS, &hundred);
    return true;
  });
}

// False means that there was no record or that telling the host failed; a record without a
// connection entry counts as told.
bool FinishTransfer(sTransferProgress* record, int32_t errorCode, const std::string& message) {
  if (!record) return false;
  bool told = Boundary("FinishTransfer() catch(...)").Run(false, [&] {
    if (record->pEntry)
      RaiseDone(*record->pEntry, record->iJobNumber, record->cReportName, errorCode, message);
    return true;
  });
  // Whatever the host did, the registry must not keep a record that goes.
  SendJobRegistry::Instance().Remove(record);
  return told;
}

// Works without a record and leaves the registry alone, so nothing has to be finished afterwards.
void RaiseJobFailed(const sConnectEntry& entry, int32_t jobNumber, const std::string& reportName,
                    int32_t errorCode, const std::string& message) {
  Boundary("RaiseJobFailed() catch(...)").RunVoid([&] {
    RaiseDone(entry, jobNumber, reportName, errorCode, message);
  });
}
