// The transfer state of one gSOAP context, kept in a small gSOAP plugin so
// that every copy of a context (pooled client copies, request copies of the
// listener) has a record of its own: the runtime copies the context's `user`
// pointer by value, which cannot hold per-call state.
//
// A record holds what the context's DIME hooks need: the context's role, its
// owner (for received names), the current call's local target or progress
// record, and the files that the hooks have open or have written. What a
// call sets is cleared with ResetCall(); a copy starts with the role and the
// owner only.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/connection/context_owner.h"
#include "link/transfer/kept_attachment.h"

struct soap;
struct sTransferProgress;

class TransferRecord {
 public:
  enum class eRole {
    kClient,    // makes calls: a getfile answer streams into LocalPath()
    kListener,  // serves a job server: putfile and sendjob attachments stream in
  };

  // A streamed attachment received on the listener: written to `temp`, which
  // becomes `target` only when the handler accepts the request.
  struct sReceived {
    std::string temp;
    std::string target;
  };

  // Registers the plugin on `ctx` with `role`; copies made afterwards carry
  // a record of their own. False when the plugin could not be registered.
  static bool Install(soap* ctx, eRole role);
  // The context's record; NULL when the plugin is not on the context.
  static TransferRecord* Of(const soap* ctx);

  explicit TransferRecord(eRole role) : role_(role) {}
  // Closes what the hooks left open and removes received files that were
  // never accepted.
  ~TransferRecord();
  TransferRecord(const TransferRecord&) = delete;
  TransferRecord& operator=(const TransferRecord&) = delete;

  eRole Role() const { return role_; }

  // The communication object behind the context; NULL for none.
  // REQUIRES: the owner outlives every context that names it.
  IContextOwner* Owner() const { return owner_; }
  void SetOwner(IContextOwner* owner) { owner_ = owner; }

  // The current call: the getfile target ("" for none) and the progress
  // record (NULL for none).
  const std::string& LocalPath() const { return local_path_; }
  void SetLocalPath(std::string path) { local_path_ = std::move(path); }
  sTransferProgress* Progress() const { return progress_; }
  void SetProgress(sTransferProgress* progress) { progress_ = progress; }

  // Outgoing files: the record closes a file that the read hooks never
  // closed (the call failed before its attachment went out). It also gives
  // the file a read buffer of kOutgoingBuffer bytes: the runtime asks the
  // read hook for a few KiB at a time, which the stream's own buffer would
  // turn into as many system reads.
  // REQUIRES: nothing was read from `file` yet.
  void AddOutgoing(std::FILE* file);
  bool HoldsOutgoing(std::FILE* file) const;
  // Closes `file` and forgets it; false when the record did not hold it.
  bool CloseOutgoing(std::FILE* file);

  // Incoming files. The write hooks note every file they open and the error
  // of an open, a write or a close that failed (errno, 0 for none).
  void AddIncoming(std::FILE* file) { incoming_.push_back(file); }
  void CloseIncoming(std::FILE* file);
  int OpenErrno() const { return open_errno_; }
  void SetOpenErrno(int err) { open_errno_ = err; }
  // Whether a getfile answer was streamed into LocalPath() by this call.
  bool Streamed() const { return streamed_; }
  void SetStreamed() { streamed_ = true; }

  // Listener: the putfile or sendjob request being served, as its envelope
  // named it, so that the write hooks can apply the whole connection rule
  // and see the transfer code before an attachment's first byte. Only the
  // listener's own skeletons of those two operations set it; ResetCall
  // clears it.
  struct sUpload {
    bool job = false;      // sendjob (else putfile)
    std::string endpoint;  // cRemoteEndpoint
    bool named = false;    // cFilename is given and not empty
    int filetype = 0;      // iFiletype
    // The write hooks dropped the chunk's bytes: it carried more than a
    // chunk may (kMaxReceivedChunk).
    bool chunkTooLarge = false;
  };
  const std::optional<sUpload>& Upload() const { return upload_; }
  void SetUpload(sUpload upload) { upload_ = std::move(upload); }
  void ClearUpload() { upload_.reset(); }
  void MarkChunkTooLarge() {
    if (upload_) upload_->chunkTooLarge = true;
  }

  // Attachments that the write hooks keep in memory themselves (or drop),
  // counted against the limit of what memory may hold. The record owns
  // them until ResetCall.
  KeptAttachment* AddKept(std::unique_ptr<KeptAttachment> kept);
  KeptAttachment* FindKept(void* handle) const;
  void RemoveKept(KeptAttachment* kept);

  // Listener: received files awaiting the handler's verdict.
  void AddReceived(sReceived received) { received_.push_back(std::move(received)); }
  const std::vector<sReceived>& Received() const { return received_; }
  // Renames the received file for `target` into place; "" on success, the
  // failure's text otherwise (also when none was received for `target`, or
  // when writing a received file failed).
  // Every other received file is removed.
  std::string AcceptReceived(const std::string& target);
  // Removes every received file that was not accepted.
  void DiscardReceived();

  // The socket that the context's calls use, kept by its open and close
  // hooks, so that another thread can shut it down (a stopping engine ends
  // an upload whose server does not answer) without racing its close.
  void NoteSocket(int fd);
  void ForgetSocket(int fd);
  void ShutdownSocket();
  // Whether the call's upload was cancelled (its socket is shut at once).
  bool CallCancelled() const;

  // Ends the current call: closes what is open, discards what was not
  // accepted, and clears the call's fields (the role and owner stay).
  void ResetCall();

 private:
  const eRole role_;
  IContextOwner* owner_ = nullptr;
  std::string local_path_;
  sTransferProgress* progress_ = nullptr;
  struct sOutgoing {
    std::FILE* file;
    std::unique_ptr<char[]> buffer;  // the stream's; freed after its close
  };
  static constexpr size_t kOutgoingBuffer = size_t{1} << 20;
  std::vector<sOutgoing> outgoing_;
  std::vector<std::FILE*> incoming_;
  std::vector<sReceived> received_;
  std::optional<sUpload> upload_;
  std::vector<std::unique_ptr<KeptAttachment>> kept_;
  int open_errno_ = 0;
  mutable std::mutex socket_lock_;  // guards socket_ against its close
  int socket_ = -1;
  bool streamed_ = false;
};

// The owner that contexts of `ctx`'s kind name from now on (the listener
// sets its own before it accepts). Nothing when the plugin is not there.
void SetContextOwner(soap* ctx, IContextOwner* owner);
