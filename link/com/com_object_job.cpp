// The communication object's job uploads: each finds the connection and
// hands the job to the engine that made it.
#include <cstring>
#include <memory>
#include <string>

#include "link/com/com_object.h"
#include "link/connection/connect_list.h"

namespace {

// The engine that made the connection, or this object's own once it is gone.
std::shared_ptr<clSOAP> EngineOf(const sConnectEntry& entry, const std::shared_ptr<clSOAP>& own) {
  std::shared_ptr<clSOAP> engine = entry.pOwnerSoap.lock();
  return engine ? engine : own;
}

}  // namespace

int32_t clCOMSOAP::SendJob(int64_t connectId, const sJobBlock* job, std::string localPath,
                           std::string remotePath) {
  if (!job) return -1;
  std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(connectId);
  if (!entry) return COM_ERROR_CONNECTION;
  // The block's password field need not hold a NUL: never read past it.
  std::string password(job->cUserPassword, strnlen(job->cUserPassword, sizeof job->cUserPassword));
  std::string workflow = job->cWorkflowName ? job->cWorkflowName : "";
  xsd__sJobIdentification ident{};
  ident.cUserName = nullptr;
  ident.cUserPassword = password.data();
  ident.iUserID = static_cast<int32_t>(job->iUserID);
  ident.cWorkflowName = job->cWorkflowName ? workflow.data() : nullptr;
  ident.iWorkflowID = static_cast<int32_t>(job->iWorkflowID);
  ident.iMultiFileMagic = static_cast<int32_t>(job->iMultiFileMagic);
  ident.iTicketID = static_cast<int32_t>(job->iTicketID);
  const int32_t result =
      EngineOf(*entry, pSOAP)->SendJob(entry.get(), ident, localPath, remotePath);
  if (!password.empty()) explicit_bzero(password.data(), password.size());
  return result;
}

int32_t clCOMSOAP::CancelJob(sConnectEntry* entry, std::string jobNumber) {
  if (!entry) return 0;
  return EngineOf(*entry, pSOAP)->CancelTransfer(entry, jobNumber);
}

void clCOMSOAP::StopSendQueue() {
  if (pSOAP) pSOAP->StopSendQueue();
}
