#include "link/server/handler_support.h"

#include <cstdio>

#include "common/file_util.h"
#include "link/base/trace.h"
#include "link/connection/connection_rule.h"
#include "link/transfer/dime_hooks.h"
#include "link/transfer/received_path.h"
#include "link/transfer/transfer_record.h"
#include "platform/file.h"

namespace handler {

std::shared_ptr<sConnectEntry> CallerConnection(const soap* ctx, const char* endpoint,
                                                const char* noConnection) {
  std::shared_ptr<sConnectEntry> entry =
      endpoint ? FindCallerConnection(*clConnectList::getInstance(), endpoint, CallerIp(ctx))
               : nullptr;
  if (!entry) Trace(0, "%s", noConnection);
  return entry;
}

// Three keys give four entries, the last one null; a missing or empty array gives no entries, not
// even the null.
KeyTable::KeyTable(const SOAP_STRING_ARRAY& keys) {
  if (!keys.__ptr || keys.__size <= 0) return;
  keys_.reserve(static_cast<size_t>(keys.__size) + 1);
  for (int i = 0; i < keys.__size; ++i) keys_.push_back(keys.__ptr[i]);
  keys_.push_back(nullptr);
}

bool ChunkTooLarge(const soap* ctx, const xsd__base64Binary& data) {
  const TransferRecord* record = TransferRecord::Of(ctx);
  if (record && record->Upload() && record->Upload()->chunkTooLarge) return true;
  return data.__ptr && data.__size > 0 && static_cast<size_t>(data.__size) > kMaxReceivedChunk;
}

bool AppendChunk(const std::string& path, const xsd__base64Binary& data) {
  std::FILE* file = port::OpenFile(path, "r+b");
  if (!file) return false;
  const size_t size = data.__ptr && data.__size > 0 ? static_cast<size_t>(data.__size) : 0;
  bool ok = std::fseek(file, 0, SEEK_END) == 0 && std::fwrite(data.__ptr, 1, size, file) == size;
  // The close stands first so that it also runs after a failed write; buffered bytes may fail only
  // here.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

std::string CommitWhole(soap* ctx, const std::string& path, const xsd__base64Binary& data) {
  TransferRecord* record = TransferRecord::Of(ctx);
  if (record && !record->Received().empty()) return record->AcceptReceived(path);
  std::string temp;
  std::FILE* file = OpenTempBeside(path, temp);
  if (!file) return "cannot create";
  const size_t size = data.__ptr && data.__size > 0 ? static_cast<size_t>(data.__size) : 0;
  bool ok = std::fwrite(data.__ptr, 1, size, file) == size;
  ok = std::fclose(file) == 0 && ok;
  if (ok) return LandTemp(temp, path);
  port::RemoveFile(temp);
  return "cannot write";
}

void DiscardReceived(soap* ctx) {
  if (TransferRecord* record = TransferRecord::Of(ctx)) record->DiscardReceived();
}

int ReceiveFault(soap* ctx, const char* text) {
  DiscardReceived(ctx);
  return soap_receiver_fault(ctx, text, nullptr);
}

}  // namespace handler
