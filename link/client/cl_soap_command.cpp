// clSOAP's commands: the command and sendcommand operations with a command
// block, sendcommand2 with whole tickets, and the server's information
// ticket (getinfo).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/coding.h"
#include "common/unique_handles.h"
#include "link/base/boundary.h"
#include "link/base/converter_pair.h"
#include "link/base/trace.h"
#include "link/client/cl_soap.h"
#include "link/client/command_block.h"
#include "ticket/sticket_binstream.h"

namespace {

constexpr const char* kIsAlive = "remote.system.isalive";
// The local is-alive answer stands for a call made within this many seconds.
constexpr uint32_t kRecentSeconds = 5;
constexpr int32_t kIsAliveConnectTimeout = 2;
constexpr uint64_t kStreamReserve = 0x10000;
// What a call answers that failed before anything was sent.
constexpr int32_t kNotSent = -1;

// Host text to UTF-8; nothing when it cannot be converted.
Malloced<char> Encoded(std::string_view text) {
  const ConverterPair* pair = GetConverterPair();
  if (!pair) pair = &AnsiConverterPair();
  const std::string copy(text);
  return Malloced<char>(EncodeStringDup(pair, copy.c_str()));
}

// The bytes of `block` that go out (cmdblock::SendLength). A whole block
// (one with a magic) has its paths converted in place first, cPath2 before
// cPath1; when either cannot be converted the block is left as it was and
// nothing may go out. Data without a magic has no paths: it goes as its
// bytes, whatever its length.
bool PrepareBlock(void* block, int32_t size, int64_t& length) {
  length = block ? cmdblock::SendLength(block, size) : 0;
  if (cmdblock::MagicOf(block, length) == cmdblock::Magic::kNone) return true;
  if (length < static_cast<int64_t>(cmdblock::kBlockSize)) return true;
  Malloced<char> path2 = Encoded(cmdblock::PathOf(block, cmdblock::kPath2Offset));
  Malloced<char> path1 = Encoded(cmdblock::PathOf(block, cmdblock::kPath1Offset));
  if (!path1 || !path2) {
    Trace(0, "clSOAP: a command block's path cannot be converted");
    return false;
  }
  cmdblock::StorePath(block, cmdblock::kPath2Offset, path2.get());
  cmdblock::StorePath(block, cmdblock::kPath1Offset, path1.get());
  return true;
}

// The request's data: a copy of the first `length` bytes of the block in the
// call's context (base64 inside the XML); empty without a block.
xsd__base64Binary RequestData(soap* ctx, const void* block, int64_t length) {
  xsd__base64Binary data;
  data.__ptr = nullptr;
  data.__size = 0;
  data.id = data.type = data.options = nullptr;
  if (!block || length <= 0) return data;
  auto* copy = static_cast<unsigned char*>(soap_malloc(ctx, static_cast<size_t>(length)));
  if (!copy) return data;
  std::memcpy(copy, block, static_cast<size_t>(length));
  data.__ptr = copy;
  data.__size = static_cast<int>(length);
  return data;
}

// Reads a non-empty answer into the ticket; false when it cannot be read.
bool ReadAnswer(STICKET_INTERFACE* output, const xsd__base64Binary& answer) {
  if (!answer.__ptr || answer.__size <= 0) return true;
  return STICKET_BINSTREAM::ReadToTicket(output, answer.__ptr, static_cast<uint64_t>(answer.__size),
                                         true);
}

}  // namespace

int32_t clSOAP::Command(sConnectEntry* entry, const char* command, int32_t size, void* block) {
  return Boundary("clSOAP::Command() catch(...)").Run(kNoContext, [&]() -> int32_t {
    if (!entry || !command || !ClientTemplate()) return kNotSent;
    Trace(4000, "clSOAP::Command()");
    int64_t length = 0;
    if (!PrepareBlock(block, size, length)) return kNotSent;
    std::string text = command;
    int answer = 0;
    const int status =
        SoapCall::Uncounted(*entry, ClientTemplate(), entry->cRemoteEndpoint.c_str())
            .LogFaultAs("clSOAP::Command()")
            .Run([&](soap* ctx, const char* url, char*) {
              const xsd__base64Binary data = RequestData(ctx, block, length);
              return soap_call_nsquenlar__command(ctx, url, "", text.data(), data, answer);
            });
    if (status == SOAP_OK && block && size >= 4)
      StoreLittle32(block, static_cast<uint32_t>(answer));
    return status;
  });
}

uint32_t clSOAP::SendCommand(sConnectEntry* entry, const char* command, int32_t size, void* block) {
  return Boundary("clSOAP::SendCommand() catch(...)").Run(kNoContext, [&]() -> uint32_t {
    if (!entry || !command || !ClientTemplate()) return static_cast<uint32_t>(kNotSent);
    const bool isAlive = std::strcmp(command, kIsAlive) == 0;
    const bool hasWords = block && size >= static_cast<int32_t>(cmdblock::kWordsEnd);
    std::shared_ptr<ISoapPool> pool = entry->soapPool();
    if (isAlive && hasWords && cmdblock::Word(block, cmdblock::kParam1Offset) == 0 && pool &&
        pool->recentlyUsed(kRecentSeconds)) {
      cmdblock::SetResult(block, 1);
      return 0;
    }
    // A liveness check must see the server now, not a kept connection.
    if (isAlive && pool) pool->clear();
    SoapCall call =
        isAlive ? SoapCall::Fresh(*client_, entry->cRemoteEndpoint.c_str())
                : SoapCall::Uncounted(*entry, ClientTemplate(), entry->cRemoteEndpoint.c_str());
    if (isAlive) call.ConnectTimeout(kIsAliveConnectTimeout);
    Trace(4000, "clSOAP::SendCommand(%s)", command);
    int64_t length = 0;
    if (!PrepareBlock(block, size, length)) return static_cast<uint32_t>(kNotSent);
    std::string text = command;
    std::string local = entry->localEndpoint();
    std::optional<uint32_t> checked;
    const int status =
        call.LogFaultAs("clSOAP::SendCommand()").Run([&](soap* ctx, const char* url, char*) {
          const xsd__base64Binary data = RequestData(ctx, block, length);
          xsd__base64Binary reply;
          const int rc = soap_call_nsquenlar__sendcommand(ctx, url, "", local.data(), text.data(),
                                                          data, reply);
          const int64_t n = rc == SOAP_OK && reply.__ptr ? reply.__size : 0;
          // The reply is copied whatever its check says; only a checked one
          // gives the result.
          if (n < 1 || n > size) return rc;
          checked = cmdblock::CheckedResult(reply.__ptr, n);
          if (block) std::memcpy(block, reply.__ptr, static_cast<size_t>(n));
          return rc;
        });
    const uint32_t result = status == SOAP_OK ? checked.value_or(0) : static_cast<uint32_t>(status);
    Trace(4000, "clSOAP::SendCommand(%s) done", command);
    return result;
  });
}

int32_t clSOAP::SendCommand2(sConnectEntry* entry, const char* command, STICKET_INTERFACE* input,
                             STICKET_INTERFACE* output) {
  return Boundary("clSOAP::SendCommand2() catch(...)").Run(kNoContext, [&]() -> int32_t {
    Trace(4000, "clSOAP::SendCommand2(%s)", command ? command : "");
    if (!entry || !command || !input || !output || !ClientTemplate()) return kNotSent;
    std::string stream;
    bool written = false;
    STICKET_BINSTREAM::WriteTicket(&stream, input, kStreamReserve, &written);
    // Without some of its values the command would act on another ticket.
    if (!written) {
      Trace(0, "clSOAP::SendCommand2(%s) input cannot be encoded", command);
      return kNotSent;
    }
    std::string text = command;
    std::string local = entry->localEndpoint();
    bool readable = true;
    const int status = SoapCall::Uncounted(*entry, ClientTemplate(), entry->cRemoteEndpoint.c_str())
                           .LogFaultAs("clSOAP::SendCommand2()")
                           .Run([&](soap* ctx, const char* url, char*) {
                             const xsd__base64Binary data = RequestData(
                                 ctx, stream.data(), static_cast<int64_t>(stream.size()));
                             xsd__base64Binary answer;
                             const int rc = soap_call_nsquenlar__sendcommand2(
                                 ctx, url, "", local.data(), text.data(), data, answer);
                             if (rc == SOAP_OK) readable = ReadAnswer(output, answer);
                             return rc;
                           });
    Trace(4000, "clSOAP::SendCommand2(%s) done", command);
    if (status == SOAP_OK && !readable) return kNotSent;
    return status;
  });
}

int32_t clSOAP::ComGetInfo(const char* url, STICKET_INTERFACE* output) {
  return Boundary("clSOAP::ComGetInfo() catch(...)").Run(kNoContext, [&]() -> int32_t {
    if (!url || !output || !ClientTemplate()) return kNotSent;
    Trace(4000, "clSOAP::ComGetInfo");
    bool readable = true;
    const int status = SoapCall::Fresh(*client_, url)
                           .LogFaultAs("clSOAP::ComGetInfo()")
                           .Run([&](soap* ctx, const char* to, char*) {
                             xsd__base64Binary answer;
                             const int rc = soap_call_nsquenlar__getinfo(ctx, to, "", answer);
                             if (rc == SOAP_OK) readable = ReadAnswer(output, answer);
                             return rc;
                           });
    if (status == SOAP_OK && !readable) return kNotSent;
    return status;
  });
}
