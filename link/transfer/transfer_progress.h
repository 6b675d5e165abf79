// The progress calls that the DIME read hooks make for every outgoing
// streamed attachment. Only job uploads carry a progress record; file
// transfers carry none, and for a NULL record each call does nothing and
// answers true.
#pragma once

#include <cstdint>

struct sTransferProgress;

bool TransferProgressStart(sTransferProgress* record);
// False means that the upload was cancelled and sending stops.
bool UpdateTransferProgress(sTransferProgress* record, uint64_t bytes);
bool TransferProgressEnd(sTransferProgress* record);
