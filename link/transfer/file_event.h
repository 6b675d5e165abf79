// The end event of a file transfer (GUINOTIFICATION_GETFILE or
// GUINOTIFICATION_PUTFILE) to the connection's host callbacks, each only
// when it is set: the value form with the file name, the record form with
// "Filename", "ErrorCode" and "ErrorCodeMessage".
#pragma once

#include <cstdint>
#include <string>

struct sConnectEntry;

// The longest file name an event carries, in bytes.
inline constexpr size_t kEventFilenameMax = 257;

void RaiseFileEvent(const sConnectEntry& entry, int32_t event, const std::string& filename,
                    int32_t errorCode, const std::string& message);
