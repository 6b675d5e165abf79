// The communication object's file transfers: each finds the connection and
// hands the transfer to its engine.
#include "link/com/com_object.h"
#include "link/connection/connect_list.h"

int32_t clCOMSOAP::TransferFile(int64_t connectId, const std::string& localPath,
                                const std::string& remotePath, bool upload, bool synchronous) {
  if (Stopping()) return -1;
  std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(connectId);
  if (!entry) return COM_ERROR_CONNECTION;
  // The engine that made the connection runs it (this one once that is gone).
  std::shared_ptr<clSOAP> engine = entry->pOwnerSoap.lock();
  if (!engine) engine = pSOAP;
  return upload ? engine->PutFile(entry.get(), localPath, remotePath, synchronous,
                                  pFolderVariables.get())
                : engine->GetFile(entry.get(), localPath, remotePath, synchronous);
}

int32_t clCOMSOAP::PutFile(int64_t connectId, std::string localPath, std::string remotePath) {
  return TransferFile(connectId, localPath, remotePath, true, false);
}

int32_t clCOMSOAP::PutFileSync(int64_t connectId, std::string localPath, std::string remotePath) {
  return TransferFile(connectId, localPath, remotePath, true, true);
}

int32_t clCOMSOAP::GetFile(int64_t connectId, std::string localPath, std::string remotePath) {
  return TransferFile(connectId, localPath, remotePath, false, false);
}

int32_t clCOMSOAP::GetFileSync(int64_t connectId, std::string localPath, std::string remotePath) {
  return TransferFile(connectId, localPath, remotePath, false, true);
}
