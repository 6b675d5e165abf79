/*
 * Brings a benchmark's connection up in stages, each needing the one before: the server runs, the
 * entry table is filled, the object exists on its base port, and only then does the login go
 * through the table.
 */
#include "bench/bench_session.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "bench/bench_ratio.h"
#include "link/entry/entry_functions.h"
#include "link/server/listener.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/ports.h"

namespace bench {

void SetText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  // The last byte stays zero from the memset: ten characters into a field of 8 leave 7 and the
  // NUL.
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

uint32_t ListenerBasePort() {
  const uint32_t base = testsupport::FreeBasePort(kListenerPortCount);
  if (base == 0) Fail("no free range of %u ports", kListenerPortCount);
  return base;
}

Session::Session(uint32_t basePort, const std::vector<std::string>& serverOptions)
    : server_(js::LoginRules(), serverOptions) {
  if (!server_.ok()) Fail("the job server did not start: %s", server_.error().c_str());
  table_.cbSize = sizeof table_;
  entry::FillEntryTable(table_);
  block_.iBlockVersion = CONNECT_BLOCK_PARTIAL_TABLE_VERSION;
  if (entry::CreateOnBasePort(&block_, basePort, false) != 0) Fail("no object was created");
  created_ = true;
  SetText(block_.cUserName, sizeof block_.cUserName, "admin");
  SetText(block_.cServerHost, sizeof block_.cServerHost, "127.0.0.1");
  // Known only once the server runs, so it is read here, after the ok() check.
  block_.iServerPort = static_cast<uint32_t>(server_.port());
  block_.iUserID = 5;
  block_.iMajorVersion = 1;
  const int32_t login = table_.ComLogin(&block_);
  if (login != 0) Fail("ComLogin to %s answered %d", server_.url().c_str(), login);
  // Read after the login, whose block carries the id that the destructor logs out.
  id_ = static_cast<int64_t>(block_.iConnectID);
}

Session::~Session() {
  if (id_) table_.ComLogout(id_);
  if (created_) table_.ComDestroy(&block_);
}

void Session::Rule(const std::string& line) {
  // REQUIRES: `line` is valid JSON, since the parsed result is dereferenced directly.
  const std::optional<js::Json> got = server_.Command(*js::Json::Parse(line));
  // No reply, a reply without "ok" and a false "ok" all count as refusal.
  if (!got || !got->Find("ok") || !got->Find("ok")->AsBool()) Fail("the job server refused a rule");
}

}  // namespace bench
