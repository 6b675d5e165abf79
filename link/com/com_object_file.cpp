// The communication object's file transfers: each hands the transfer to
// the engine of its connection.
#include "link/com/com_object.h"

int32_t clCOMSOAP::TransferFile(const ConnectEntryPtr& entry, const std::string& localPath,
                                const std::string& remotePath, bool upload, bool synchronous) {
  if (Stopping()) return -1;
  if (!entry) return COM_ERROR_CONNECTION;
  std::shared_ptr<clSOAP> engine = EngineOf(*entry);
  return upload ? engine->PutFile(entry.get(), localPath, remotePath, synchronous,
                                  pFolderVariables.get())
                : engine->GetFile(entry.get(), localPath, remotePath, synchronous);
}

int32_t clCOMSOAP::PutFile(const ConnectEntryPtr& entry, std::string localPath,
                           std::string remotePath) {
  return TransferFile(entry, localPath, remotePath, true, false);
}

int32_t clCOMSOAP::PutFileSync(const ConnectEntryPtr& entry, std::string localPath,
                               std::string remotePath) {
  return TransferFile(entry, localPath, remotePath, true, true);
}

int32_t clCOMSOAP::GetFile(const ConnectEntryPtr& entry, std::string localPath,
                           std::string remotePath) {
  return TransferFile(entry, localPath, remotePath, false, false);
}

int32_t clCOMSOAP::GetFileSync(const ConnectEntryPtr& entry, std::string localPath,
                               std::string remotePath) {
  return TransferFile(entry, localPath, remotePath, false, true);
}
