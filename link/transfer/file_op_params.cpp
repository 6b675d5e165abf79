#include "link/transfer/file_op_params.h"

#include <utility>

void sFileOpParams::SetJobStrings(const char* userName, SecretText password,
                                  const char* workflowName) {
  auto keep = [](std::string& own, const char* text) -> char* {
    if (!text) return nullptr;
    own = text;
    return own.data();
  };
  sJobIdent.cUserName = keep(user_name_, userName);
  password_ = std::move(password);
  sJobIdent.cUserPassword = password_.data();
  sJobIdent.cWorkflowName = keep(workflow_name_, workflowName);
}
