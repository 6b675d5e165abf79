// The progress of one job upload and the host events it raises: started
// (GUINOTIFICATION_SENDJOB_START), how far it got (..._PROGRESS, in steps of
// at least 5 points, never 100 while data is still being sent), cancelled
// (..._CANCELLED) and finished (..._DONE). The DIME read hooks call the
// progress functions for every outgoing streamed attachment; file transfers
// carry no record, and for a NULL record each does nothing and answers true.
//
// A record lives on the uploading thread for the length of the upload; the
// send-job registry (send_job_registry.h) points to it between
// RegisterTransfer and FinishTransfer, so that a host thread can cancel it.
// None of the functions lets an exception out, and none holds a lock while
// it calls the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "soapH.h"

class TransferRecord;
struct sConnectEntry;
struct sFileOpParams;

struct sTransferProgress {
  sTransferProgress() = default;
  sTransferProgress(const sTransferProgress&) = delete;
  sTransferProgress& operator=(const sTransferProgress&) = delete;

  std::shared_ptr<sConnectEntry> pEntry;  // NULL when the connection was not found
  int64_t iTotal = 0;
  std::string cReportName;  // "%s,%d": local path and iMultiFileMagic
  int64_t iSent = 0;        // the uploading thread's alone, like iLastPercent
  int32_t iLastPercent = 0;
  // Set by a cancel from any thread; read without a lock on every block.
  std::atomic<bool> bCancelled{false};
  int32_t iJobNumber = -1;

  // The registry key besides the number, and the engine that runs the upload.
  std::string cRemoteEndpoint_;
  const void* pOwner_ = nullptr;
  // Whether the upload noticed a cancel and stopped before its end (then
  // there is a 19 and no 100), and whether the end was reported.
  bool bStopped_ = false;
  bool bEnded_ = false;

  // The context of the call in flight, whose socket a stopping engine shuts
  // down. REQUIRES: the call's context outlives the time it is set here.
  void SetCall(TransferRecord* call);
  // Shuts the socket of the call in flight down, if there is one.
  void ShutdownCall();

 private:
  std::mutex call_lock_;  // guards call_
  TransferRecord* call_ = nullptr;
};

// Fills `record` for the upload of `item` (its local path, connection and
// job number), enters it in the registry and tells the host (event 16). The
// record goes into the user-data slot of `ctx` when ctx is not NULL.
// REQUIRES: FinishTransfer(record) runs before the record ceases to exist.
bool RegisterTransfer(const sFileOpParams& item, const xsd__sJobIdentification& ident,
                      int64_t total, sTransferProgress* record, const void* owner);
// Event 17 with 0.
bool TransferProgressStart(sTransferProgress* record);
// Counts `bytes`; false means that the upload was cancelled (event 19 the
// first time) and sending stops.
bool UpdateTransferProgress(sTransferProgress* record, uint64_t bytes);
// Event 17 with 100, once, unless the upload stopped early. An upload that
// did not reach its end (`reachedEnd` false: a send failed, or less than the
// whole file went) stopped early: it gets no 100, now or later.
bool TransferProgressEnd(sTransferProgress* record, bool reachedEnd = true);
// Event 11, then the record leaves the registry. With a non-zero
// errorCode the record form tells why the upload failed.
bool FinishTransfer(sTransferProgress* record, int32_t errorCode = 0,
                    const std::string& message = std::string());
// Event 11 for an upload that never got a record (its file could not be
// opened): `reportName` as RegisterTransfer would have made it.
void RaiseJobFailed(const sConnectEntry& entry, int32_t jobNumber, const std::string& reportName,
                    int32_t errorCode, const std::string& message);
