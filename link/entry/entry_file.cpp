// The entries of file transfers: uploads and downloads on a thread of their
// own (words 10 and 11) or on the caller's thread (words 17 and 19). A NULL
// path becomes "".
#include <memory>
#include <string>

#include "link/base/boundary.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"

namespace entry {

namespace {

enum class eTransfer { kPut, kPutSync, kGet, kGetSync };

int32_t Transfer(eTransfer kind, int64_t connectId, const char* localPath, const char* remotePath) {
  return Boundary(nullptr).Run(COM_ERROR_CONNECTION, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    if (!object) return COM_ERROR_CONNECTION;
    std::string local = localPath ? localPath : "";
    std::string remote = remotePath ? remotePath : "";
    switch (kind) {
      case eTransfer::kPut:
        return object->PutFile(entry, std::move(local), std::move(remote));
      case eTransfer::kPutSync:
        return object->PutFileSync(entry, std::move(local), std::move(remote));
      case eTransfer::kGet:
        return object->GetFile(entry, std::move(local), std::move(remote));
      case eTransfer::kGetSync:
        return object->GetFileSync(entry, std::move(local), std::move(remote));
    }
    return COM_ERROR_CONNECTION;
  });
}

}  // namespace

int32_t ComPutFile(int64_t connectId, const char* localPath, const char* remotePath) {
  return Transfer(eTransfer::kPut, connectId, localPath, remotePath);
}

int32_t ComGetFile(int64_t connectId, const char* localPath, const char* remotePath) {
  return Transfer(eTransfer::kGet, connectId, localPath, remotePath);
}

int32_t ComPutFileSync(int64_t connectId, const char* localPath, const char* remotePath) {
  return Transfer(eTransfer::kPutSync, connectId, localPath, remotePath);
}

int32_t ComGetFileSync(int64_t connectId, const char* localPath, const char* remotePath) {
  return Transfer(eTransfer::kGetSync, connectId, localPath, remotePath);
}

}  // namespace entry
