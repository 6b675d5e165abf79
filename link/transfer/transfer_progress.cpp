#include "link/transfer/transfer_progress.h"

// No record kind exists yet besides none: job uploads bring theirs.
bool TransferProgressStart(sTransferProgress*) { return true; }
bool UpdateTransferProgress(sTransferProgress*, uint64_t) { return true; }
bool TransferProgressEnd(sTransferProgress*) { return true; }
