/*
 * Ties one TransferRecord to each gSOAP context through the plugin callbacks, and owns the files,
 * received temporaries and kept attachments of the call in flight. The hooks hand streams in and
 * close them through the record; whatever is left over is released by ResetCall, which the
 * destructor runs too. Received files stay temporaries until AcceptReceived moves the wanted one
 * into place. The socket number has a lock of its own, because it is the one part that another
 * thread reaches, through ShutdownSocket.
 */
#include "link/transfer/transfer_record.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "common/file_util.h"
#include "link/base/trace.h"
#include "link/transfer/received_path.h"
#include "link/transfer/transfer_progress.h"
#include "platform/file.h"
#include "stdsoap2.h"

namespace {

// The plugin's name, by which the runtime finds a context's record.
constexpr const char* kPluginId = "ticketlink-transfer";

// Lives on Install's stack; CreateRecord reads it during the registration and keeps no pointer to
// it.
struct PluginArg {
  TransferRecord::eRole role;
};

void DeleteRecord(soap*, soap_plugin* plugin) {
  delete static_cast<TransferRecord*>(plugin->data);
  plugin->data = nullptr;
}

// A copy gets a record of its own: the role and the owner, no call state.
int CopyRecord(soap*, soap_plugin* dst, soap_plugin* src) {
  // The runtime has already copied the plugin entry bytewise, so `dst` still points at the
  // source's record. Unless it is replaced, both contexts would share that record and each would
  // delete it.
  const auto* from = static_cast<const TransferRecord*>(src->data);
  auto* record = new (std::nothrow) TransferRecord(from->Role());
  if (!record) return SOAP_EOM;
  record->SetOwner(from->Owner());
  dst->data = record;
  return SOAP_OK;
}

int CreateRecord(soap*, soap_plugin* plugin, void* arg) {
  auto* record = new (std::nothrow) TransferRecord(static_cast<PluginArg*>(arg)->role);
  if (!record) return SOAP_EOM;
  plugin->id = kPluginId;
  plugin->data = record;
  plugin->fcopy = CopyRecord;
  plugin->fdelete = DeleteRecord;
  return SOAP_OK;
}

}  // namespace

bool TransferRecord::Install(soap* ctx, eRole role) {
  if (!ctx) return false;
  // A second Install changes nothing: the record there keeps its role, even when `role` differs.
  if (Of(ctx)) return true;
  PluginArg arg{role};
  return soap_register_plugin_arg(ctx, CreateRecord, &arg) == SOAP_OK;
}

TransferRecord* TransferRecord::Of(const soap* ctx) {
  if (!ctx) return nullptr;
  return static_cast<TransferRecord*>(soap_lookup_plugin(const_cast<soap*>(ctx), kPluginId));
}

TransferRecord::~TransferRecord() { ResetCall(); }

void TransferRecord::AddOutgoing(std::FILE* file) {
  if (!file) return;
  // Held first, so that it is closed even when no buffer can be had.
  outgoing_.push_back({file, nullptr});
  sOutgoing& entry = outgoing_.back();
  entry.buffer = std::make_unique_for_overwrite<char[]>(kOutgoingBuffer);
  // Refused, the stream keeps its small buffer.
  if (std::setvbuf(file, entry.buffer.get(), _IOFBF, kOutgoingBuffer) != 0) entry.buffer.reset();
}

bool TransferRecord::HoldsOutgoing(std::FILE* file) const {
  return file && std::any_of(outgoing_.begin(), outgoing_.end(),
                             [file](const sOutgoing& o) { return o.file == file; });
}

bool TransferRecord::CloseOutgoing(std::FILE* file) {
  auto it = std::find_if(outgoing_.begin(), outgoing_.end(),
                         [file](const sOutgoing& o) { return o.file == file; });
  if (it == outgoing_.end()) return false;
  std::fclose(file);
  outgoing_.erase(it);  // the buffer goes after the stream that used it
  return true;
}

void TransferRecord::CloseIncoming(std::FILE* file) {
  auto it = std::find(incoming_.begin(), incoming_.end(), file);
  if (it == incoming_.end()) return;
  // Forgotten before it is closed, so that ResetCall cannot close the stream a second time.
  incoming_.erase(it);
  // A failed close may have lost buffered bytes: the file is not whole.
  if (std::fclose(file) != 0) open_errno_ = errno ? errno : EIO;
}

std::string TransferRecord::AcceptReceived(const std::string& target) {
  auto it = std::find_if(received_.begin(), received_.end(),
                         [&](const sReceived& r) { return r.target == target; });
  std::string result = "nothing received for \"" + target + "\"";
  // One failed write spoils the whole request: the error is not tied to a file, so no target is
  // accepted, not even one that arrived whole.
  if (open_errno_ != 0) {
    result = "writing \"" + target + "\" failed";
  } else if (it != received_.end()) {
    result = LandTemp(it->temp, it->target);
    if (result.empty()) received_.erase(it);
  }
  // Runs on success and failure alike. With files for A and B received and A accepted, A has left
  // the list by now and B's temporary is removed.
  DiscardReceived();
  return result;
}

void TransferRecord::DiscardReceived() {
  for (const sReceived& r : received_) port::RemoveFile(r.temp);
  received_.clear();
}

KeptAttachment* TransferRecord::AddKept(std::unique_ptr<KeptAttachment> kept) {
  kept_.push_back(std::move(kept));
  return kept_.back().get();
}

// Only compares addresses and never reads through `handle`, so a handle of another kind simply
// gives NULL.
KeptAttachment* TransferRecord::FindKept(void* handle) const {
  for (const std::unique_ptr<KeptAttachment>& kept : kept_)
    if (kept.get() == handle) return kept.get();
  return nullptr;
}

void TransferRecord::RemoveKept(KeptAttachment* kept) {
  std::erase_if(kept_,
                [kept](const std::unique_ptr<KeptAttachment>& k) { return k.get() == kept; });
}

// Streams are closed before DiscardReceived removes the temporaries they may have been writing.
// The progress record is only pointed to and belongs to the upload. Role, owner and socket stay,
// as the connection may outlast the call.
void TransferRecord::ResetCall() {
  for (const sOutgoing& o : outgoing_) std::fclose(o.file);
  outgoing_.clear();
  for (std::FILE* f : incoming_) std::fclose(f);
  incoming_.clear();
  DiscardReceived();
  upload_.reset();
  kept_.clear();
  local_path_.clear();
  progress_ = nullptr;
  open_errno_ = 0;
  streamed_ = false;
}

void SetContextOwner(soap* ctx, IContextOwner* owner) {
  if (TransferRecord* record = TransferRecord::Of(ctx)) record->SetOwner(owner);
}

void TransferRecord::NoteSocket(int fd) {
  // Storing the number and checking the flag under one lock closes the gap: a stop that sets the
  // flag and then finds no socket in ShutdownSocket is seen here, and a later one finds the
  // number.
  std::lock_guard<std::mutex> lock(socket_lock_);
  socket_ = fd;
  // A cancel that came before the connection existed ends it now.
  if (fd >= 0 && CallCancelled()) shutdown(fd, SHUT_RDWR);
}

void TransferRecord::ForgetSocket(int fd) {
  std::lock_guard<std::mutex> lock(socket_lock_);
  // A late call for an old socket must not wipe the number of a newer one.
  if (socket_ == fd) socket_ = -1;
}

void TransferRecord::ShutdownSocket() {
  // The lock keeps ForgetSocket waiting until the shutdown is done, so the number cannot pass to
  // another connection meanwhile, provided the close hook forgets a socket before closing it. The
  // descriptor itself stays open for its own thread to close.
  std::lock_guard<std::mutex> lock(socket_lock_);
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

bool TransferRecord::CallCancelled() const {
  // Only the flag is atomic; `progress_` is read without a lock, so this belongs on the thread
  // that sets it.
  return progress_ && progress_->bCancelled.load(std::memory_order_relaxed);
}
