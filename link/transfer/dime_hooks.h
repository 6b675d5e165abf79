// The DIME hooks of the library's contexts, through which an outgoing
// attachment is read straight from an open file and an incoming one is
// written straight into a file, so whole files are never held in memory.
//
// The runtime reads a request's attachments before any handler runs, and
// the write-open hook is its only say per attachment: so the hook on every
// listener copy decides, before a byte of an attachment is read, whether the
// caller may send one at all.
//
// Every hook finds its context's state in the context's TransferRecord
// (transfer_record.h). All six are installed once on the client template
// and the listener; every copy inherits them.
#pragma once

#include <cstddef>
#include <string>

#include "ticketlink/com_transfer.h"

struct soap;

// An attachment kept in memory (not streamed into a file) is at most this big.
inline constexpr size_t kMaxInMemoryAttachment = size_t{256} << 20;
// A chunk of a chunked putfile or sendjob carries at most this much.
inline constexpr size_t kMaxReceivedChunk = 0x100000;
// The transfer codes whose request carries a chunk.
inline bool CarriesChunk(int filetype) {
  return filetype == FILEOP_CREATE || filetype == FILEOP_APPEND || filetype == FILEOP_APPEND_LAST;
}
// The socket receive buffer while a file streams in.
inline constexpr int kStreamReceiveBuffer = 0x100000;

// Installs the transfer record and the six hooks on the client template;
// its copies stream getfile answers into their call's local path.
bool InstallClientDimeHooks(soap* tmpl);
// Installs the transfer record, the six hooks and the end-of-request clean
// up on a listener context; the request copies inherit them.
bool InstallListenerDimeHooks(soap* listener);

// The read hooks. Open: an attachment whose option type is 1, 2 or 3 and
// whose data is a file that the context's record holds streams from that
// file (the progress record, if any, is started); any other is sent from
// memory (NULL). Read: up to `length` bytes; 0 ends the attachment early,
// also when the progress record answers a cancel (the socket is shut down so
// the call fails at once). Close: closes the file and ends the progress, as
// reaching its end only when every byte went out without a send error.
void* DimeReadOpen(soap* ctx, void* handle, const char* id, const char* type, const char* options);
size_t DimeRead(soap* ctx, void* handle, char* buffer, size_t length);
void DimeReadClose(soap* ctx, void* handle);

// The write-open hook.
// - On a listener copy, a caller that is not the server host of a registered
//   connection gets no attachment read: a sender fault ("Request refused")
//   is set and the request ends, and with it the connection.
// - On a listener copy, only a putfile or sendjob that the listener's own
//   skeletons serve (TransferRecord::Upload) is written to disk, and only
//   when its request belongs to a registered connection (the whole
//   connection rule; otherwise refused as a stranger's). One with no name
//   is read and dropped, for its handler to answer. A whole one
//   (FILEOP_WHOLE) with option type 2 or 3: the text's path field, resolved
//   (ResolveReceivePath), is the target; the bytes go to a new temporary
//   file beside it (TransferRecord::sReceived), which the handler renames
//   into place. A target that cannot be created answers the receiver fault
//   "Cannot create file" before a byte is read. A chunk's bytes, whatever
//   its option, stay in memory for its handler to append, up to
//   kMaxReceivedChunk: past it they are read and dropped, and the upload
//   record is marked (TransferRecord::sUpload::chunkTooLarge) for the
//   handler to refuse the chunk.
// - Option type 1 on a client copy with a local path set for the call: the
//   bytes go into that path. A path that cannot be created fails the call
//   before a byte is read; the record keeps the system's error number.
// - Anything else is kept in memory for the handler or the caller, up to
//   kMaxInMemoryAttachment counting every chunk of a chunked attachment; a
//   larger one is refused as a stranger's is (past the cap, nothing more is
//   kept and the message fails).
void* DimeWriteOpen(soap* ctx, const char* id, const char* type, const char* options);
// Writes every byte (into a file, or into a kept attachment); a write that
// writes nothing sets the context's errnum and answers SOAP_EOF.
int DimeWrite(soap* ctx, void* handle, const char* buffer, size_t length);
void DimeWriteClose(soap* ctx, void* handle);

// The option text of a DIME attachment split at its first three commas:
// callback URL, two numbers and the path (missing fields are empty).
struct sDimeOptionText {
  int type = -1;  // -1 when there is no (whole) option record
  std::string url, first, second, path;
};
sDimeOptionText ParseDimeOption(const char* options);
