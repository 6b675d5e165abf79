// The communication object's job uploads: each hands the job to the engine
// that made its connection.
#include <memory>
#include <string>

#include "common/coding.h"
#include "common/secret_text.h"
#include "link/com/com_object.h"

int32_t clCOMSOAP::SendJob(const ConnectEntryPtr& entry, const sJobBlock* job,
                           std::string localPath, std::string remotePath) {
  if (!job || Stopping()) return -1;
  if (!entry) return COM_ERROR_CONNECTION;
  // The block's password field need not hold a NUL: never read past it.
  // The copy wipes itself on every way out, a throw of the send included.
  SecretText password(LoadFieldText(job->cUserPassword));
  std::string workflow = job->cWorkflowName ? job->cWorkflowName : "";
  xsd__sJobIdentification ident{};
  ident.cUserName = nullptr;
  ident.cUserPassword = password.data();
  ident.iUserID = static_cast<int32_t>(job->iUserID);
  ident.cWorkflowName = job->cWorkflowName ? workflow.data() : nullptr;
  ident.iWorkflowID = static_cast<int32_t>(job->iWorkflowID);
  ident.iMultiFileMagic = static_cast<int32_t>(job->iMultiFileMagic);
  ident.iTicketID = static_cast<int32_t>(job->iTicketID);
  return EngineOf(*entry)->SendJob(entry.get(), ident, localPath, remotePath);
}

int32_t clCOMSOAP::CancelJob(const ConnectEntryPtr& entry, std::string jobNumber) {
  if (!entry || Stopping()) return 0;
  return EngineOf(*entry)->CancelTransfer(entry.get(), jobNumber);
}

void clCOMSOAP::StopSendQueue() {
  if (pSOAP) pSOAP->StopSendQueue();
}
