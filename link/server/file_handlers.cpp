// The job server's file requests on the listener: getfile (the server
// downloads a local file) and putfile (the server uploads one, whole and
// streamed, or in chunks). Both need the caller's registered connection.
//
// A whole upload has already streamed into a temporary file beside its
// target when the handler runs (transfer/dime_hooks.h); the handler renames
// it into place only when it accepts the request, so a refused or failed
// request leaves no file. A chunk's bytes reach the handler in memory,
// whatever its attachment's option; putfile is served through the
// listener's own skeleton (request_serve.h), which lets the hooks see the
// request first. A chunk that carried more than 1 MiB is refused, and
// nothing of it is written.
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/file_util.h"
#include "common/unique_handles.h"
#include "link/base/trace.h"
#include "link/server/handler_support.h"
#include "link/transfer/dime_hooks.h"
#include "link/transfer/received_path.h"
#include "link/transfer/transfer_record.h"
#include "platform/file.h"
#include "soapH.h"
#include "ticketlink/com_transfer.h"

namespace {

constexpr long long kLargestStreamed = 0x7FFFFFFF;
constexpr size_t kInlineMax = 0x100000;
constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kChunkTooLarge = "Chunk too large";

using handler::DiscardReceived;

int Fault(soap* ctx, const char* text) { return handler::ReceiveFault(ctx, text); }

}  // namespace

int nsquenlar__getfile(struct soap* ctx, char* cRemoteEndpoint, int, char* cFilename,
                       xsd__base64Binary& data) {
  return handler::Serve(ctx, "nsquenlar__getfile() catch(...)", [&]() -> int {
    if (!handler::CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__getfile(), no connection"))
      return RefuseRequest(ctx);
    if (!cFilename || !*cFilename) {
      Trace(0, "nsquenlar__getfile(), no filename");
      return soap_receiver_fault(ctx, "Name required", nullptr);
    }
    Trace(4000, "nsquenlar__getfile(%s)", cFilename);
    const std::string path = ResolveReceivePath(ctx, cFilename);
    std::FILE* file = OpenFileToSend(path).release();
    if (!file) {
      Trace(0, "nsquenlar__getfile(%s), cannot open file", path.c_str());
      return soap_receiver_fault(ctx, "Cannot open file", nullptr);
    }
    const long long size = port::FileSize(file);
    TransferRecord* record = TransferRecord::Of(ctx);
    if (size > kLargestStreamed) {
      // Its first 1 MiB would pass for the whole file.
      std::fclose(file);
      Trace(0, "nsquenlar__getfile(%s), file too large", path.c_str());
      return soap_receiver_fault(ctx, "File too large", nullptr);
    }
    if (size >= 1 && record) {
      record->AddOutgoing(file);  // the read hooks close it, or the record does
      data.__ptr = reinterpret_cast<unsigned char*>(file);
      data.__size = static_cast<int>(size);
      data.type = const_cast<char*>(kOctetStream);
      data.options = soap_dime_option(ctx, DIMEOPT_GETFILE, cFilename);
    } else {
      auto* buffer = static_cast<unsigned char*>(soap_malloc(ctx, kInlineMax));
      const size_t n = buffer ? std::fread(buffer, 1, kInlineMax, file) : 0;
      std::fclose(file);
      if (!buffer) return soap_receiver_fault(ctx, "Cannot open file", nullptr);
      data.__ptr = buffer;
      data.__size = static_cast<int>(n);
    }
    Trace(4000, "nsquenlar__getfile(%s) done.", path.c_str());
    return SOAP_OK;
  });
}

int nsquenlar__putfile(struct soap* ctx, char* cRemoteEndpoint, int iFiletype, char* cFilename,
                       xsd__base64Binary data, int& result) {
  return handler::Serve(ctx, "nsquenlar__putfile() catch(...)", [&]() -> int {
    result = 0;
    if (!handler::CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__putfile(), no connection")) {
      DiscardReceived(ctx);
      return RefuseRequest(ctx);
    }
    if (!cFilename || !*cFilename) {
      Trace(0, "nsquenlar__putfile(), no filename");
      return Fault(ctx, "Name required");
    }
    Trace(4000, "nsquenlar__putfile(%s)", cFilename);
    const std::string path = ResolveReceivePath(ctx, cFilename);
    if (CarriesChunk(iFiletype) && handler::ChunkTooLarge(ctx, data)) {
      Trace(0, "nsquenlar__putfile(%s), chunk too large", path.c_str());
      return Fault(ctx, kChunkTooLarge);
    }
    switch (iFiletype) {
      case FILEOP_WHOLE: {
        const std::string failure = handler::CommitWhole(ctx, path, data);
        if (!failure.empty() || !port::Exists(path)) {
          Trace(0, "nsquenlar__putfile(%s), cannot create file", path.c_str());
          return Fault(ctx, "Cannot create file");
        }
        break;
      }
      case FILEOP_CREATE: {
        std::FILE* file = port::OpenFile(path, "wb");
        if (!file || std::fclose(file) != 0) {
          Trace(0, "nsquenlar__putfile(%s), cannot create file", path.c_str());
          return Fault(ctx, "Cannot create file");
        }
        if (soap_valid_socket(ctx->socket)) {
          const int size = kStreamReceiveBuffer;
          setsockopt(ctx->socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        break;
      }
      case FILEOP_APPEND:
      case FILEOP_APPEND_LAST:
        if (!handler::AppendChunk(path, data)) {
          Trace(0, "nsquenlar__putfile(%s), cannot append to file", path.c_str());
          return Fault(ctx, "Cannot append to file");
        }
        break;
      default:
        break;
    }
    DiscardReceived(ctx);
    Trace(4000, "nsquenlar__putfile(%s) done.", path.c_str());
    return SOAP_OK;
  });
}
