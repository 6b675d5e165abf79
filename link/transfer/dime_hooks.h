// The DIME hooks of the library's contexts. The runtime reads a request's
// attachments before any handler runs, and the write-open hook is its only
// say per attachment: so the hook on every listener copy decides, before a
// byte of an attachment is read, whether the caller may send one at all.
#pragma once

#include <cstddef>

struct soap;

// An attachment kept in memory (not streamed into a file) is at most this big.
inline constexpr size_t kMaxInMemoryAttachment = size_t{256} << 20;

// Installs the hooks on a listener context; the request copies inherit them.
void InstallListenerDimeHooks(soap* listener);

// The write-open hook. A caller that is not the server host of a registered
// connection gets no attachment read: a sender fault ("Request refused") is
// set and the request ends, and with it the connection. A registered
// server's attachment larger than kMaxInMemoryAttachment is refused the same
// way. Any other attachment is left to the runtime, which reads it into
// memory for the handler (NULL with no error).
void* DimeWriteOpen(soap* ctx, const char* id, const char* type, const char* options);
