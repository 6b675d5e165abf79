// The work item of one file transfer or job upload. It belongs to the
// transfer from the moment it is made; the transfer frees it at its end.
#pragma once

#include <string>

#include "soapH.h"

class clSOAP;
struct soap;

struct sFileOpParams {
  // The engine that runs a job upload; NULL for file transfers.
  clSOAP* pOwnerSOAP = nullptr;
  // The engine's client template until the transfer starts.
  const soap* pContext = nullptr;
  // The server's URL and this library's callback URL as the server sees it.
  std::string cRemoteEndpoint;
  std::string cLocalEndpoint;
  // Job uploads: the job identification; empty for file transfers.
  xsd__sJobIdentification sJobIdent;
  // UTF-8. A leading "&" means standard input.
  std::string cLocalPath;
  std::string cRemotePath;
};
