/*
 * Keeps a job's strings alive behind the raw pointers of its identification, and clears the
 * password at the end.
 */
#include "link/transfer/file_op_params.h"

#include <strings.h>

sFileOpParams::~sFileOpParams() {
  // Unlike a plain memset, explicit_bzero is not optimized away before the string is freed.
  if (!password_.empty()) explicit_bzero(password_.data(), password_.size());
}

void sFileOpParams::SetJobStrings(const char* userName, const char* password,
                                  const char* workflowName) {
  auto keep = [](std::string& own, const char* text) -> char* {
    if (!text) return nullptr;
    own = text;
    return own.data();
  };
  sJobIdent.cUserName = keep(user_name_, userName);
  sJobIdent.cUserPassword = keep(password_, password);
  sJobIdent.cWorkflowName = keep(workflow_name_, workflowName);
}
