#include "link/server/handler_support.h"

#include "link/base/trace.h"
#include "link/connection/connection_rule.h"

namespace handler {

std::shared_ptr<sConnectEntry> CallerConnection(const soap* ctx, const char* endpoint,
                                                const char* noConnection) {
  std::shared_ptr<sConnectEntry> entry =
      endpoint ? FindCallerConnection(*clConnectList::getInstance(), endpoint, CallerIp(ctx))
               : nullptr;
  if (!entry) Trace(0, "%s", noConnection);
  return entry;
}

KeyTable::KeyTable(const SOAP_STRING_ARRAY& keys) {
  if (!keys.__ptr || keys.__size <= 0) return;
  keys_.reserve(static_cast<size_t>(keys.__size) + 1);
  for (int i = 0; i < keys.__size; ++i) keys_.push_back(keys.__ptr[i]);
  keys_.push_back(nullptr);
}

}  // namespace handler
