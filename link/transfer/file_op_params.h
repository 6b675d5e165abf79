// The work item of one file transfer or job upload. It belongs to the
// transfer from the moment it is made; the transfer frees it at its end.
#pragma once

#include <string>

#include "common/secret_text.h"
#include "soapH.h"

class clSOAP;
struct soap;

struct sFileOpParams {
  sFileOpParams() = default;
  // sJobIdent points into the item's own strings: never copied or moved.
  sFileOpParams(const sFileOpParams&) = delete;
  sFileOpParams& operator=(const sFileOpParams&) = delete;
  // The job password wipes itself.
  ~sFileOpParams() = default;

  // The engine that runs a job upload; NULL for file transfers.
  clSOAP* pOwnerSOAP = nullptr;
  // The engine's client template until the transfer starts.
  const soap* pContext = nullptr;
  // The server's URL and this library's callback URL as the server sees it.
  std::string cRemoteEndpoint;
  std::string cLocalEndpoint;
  // Job uploads: the job identification; empty for file transfers. Its
  // strings are the item's own (SetJobStrings).
  xsd__sJobIdentification sJobIdent{};
  // UTF-8. A leading "&" means standard input; "$(MEMAPI)" a job in memory.
  std::string cLocalPath;
  std::string cRemotePath;

  // Gives sJobIdent UTF-8 copies of its three strings (NULL stays NULL);
  // the password is taken over.
  void SetJobStrings(const char* userName, SecretText password, const char* workflowName);

 private:
  std::string user_name_, workflow_name_;
  SecretText password_;
};
