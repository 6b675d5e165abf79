/*
 * Maps a peer's file name to a local path by one of two routes, depending on the context's owner.
 */
#include "link/transfer/received_path.h"

#include <algorithm>

#include "link/transfer/transfer_record.h"
#include "ticket/folder_variables.h"

std::string ResolveReceivePath(const soap* ctx, const char* name) {
  std::string path = name ? name : "";
  const TransferRecord* record = TransferRecord::Of(ctx);
  // A missing record, owner or variables object each lead to the plain separator replacement.
  clFOLDER_VARIABLES* variables =
      record && record->Owner() ? record->Owner()->FolderVariables() : nullptr;
  if (variables) return variables->ExpandPath(path, false);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}
