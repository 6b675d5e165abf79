#include "link/connection/connect_list.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "common/no_destructor.h"
#include "link/base/boundary.h"

clConnectList::clConnectList(Clock clock) : clock_(std::move(clock)) {}

clConnectList::~clConnectList() {
  port::CriticalSectionLock lock(lock_);
  for (const auto& entry : entries_) {
    port::CriticalSectionLock entryLock(entry->lock_);
    entry->pList_ = nullptr;
  }
}

clConnectList* clConnectList::getInstance() {
  static NoDestructor<clConnectList> list;
  return list.get();
}

int64_t clConnectList::SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t clConnectList::now() const {
  std::lock_guard<std::mutex> hold(clock_lock_);
  return clock_();
}

void clConnectList::setClock(Clock clock) {
  std::lock_guard<std::mutex> hold(clock_lock_);
  clock_ = clock ? std::move(clock) : Clock(SystemClock);
}

std::shared_ptr<sConnectEntry> clConnectList::push_back(std::shared_ptr<sConnectEntry> entry) {
  if (!entry) return nullptr;
  Erased erased;
  {
    port::CriticalSectionLock lock(lock_);
    collectGarbage(erased);
    addLocked(entry);
  }
  releaseErased(erased);
  return entry;
}

std::shared_ptr<sConnectEntry> clConnectList::findConnectID(int64_t id) {
  if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max())
    return nullptr;
  port::CriticalSectionLock lock(lock_);
  for (const auto& entry : entries_) {
    if (entry->isInvalid()) continue;
    if (entry->iConnectID == static_cast<int32_t>(id)) return entry;
  }
  return nullptr;
}

std::shared_ptr<sConnectEntry> clConnectList::findEndpoint(const char* url) {
  if (!url) return nullptr;
  port::CriticalSectionLock lock(lock_);
  for (const auto& entry : entries_) {
    if (entry->isInvalid()) continue;
    if (entry->cRemoteEndpoint == url) return entry;
  }
  return nullptr;
}

std::shared_ptr<sConnectEntry> clConnectList::findIf(
    const std::function<bool(const sConnectEntry&)>& match) {
  port::CriticalSectionLock lock(lock_);
  for (const auto& entry : entries_) {
    if (entry->isInvalid()) continue;
    if (match(*entry)) return entry;
  }
  return nullptr;
}

std::shared_ptr<sConnectEntry> clConnectList::pushPeer(std::shared_ptr<sConnectEntry> entry) {
  if (!entry) return nullptr;
  Erased erased;
  bool added = false;
  {
    port::CriticalSectionLock lock(lock_);
    collectGarbage(erased);
    const bool live = std::any_of(entries_.begin(), entries_.end(), [&](const auto& held) {
      return !held->isInvalid() && held->cRemoteEndpoint == entry->cRemoteEndpoint;
    });
    size_t peers = 0;
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!(*it)->bMadeByPeer) continue;
      ++peers;
      if (oldest == entries_.end() && !(*it)->bValid) oldest = it;
    }
    if (!live && peers >= kPeerEntries && oldest != entries_.end()) {
      diagnose(2000, **oldest, "clConnectList::pushPeer erase", nullptr);
      unlink(oldest, erased);
      --peers;
    }
    if (!live && peers < kPeerEntries) {
      added = true;
      addLocked(entry);
    }
  }
  releaseErased(erased);
  return added ? entry : nullptr;
}

int32_t clConnectList::highestConnectID() {
  port::CriticalSectionLock lock(lock_);
  int32_t highest = 0;
  bool any = false;
  for (const auto& entry : entries_) {
    if (!any || entry->iConnectID > highest) highest = entry->iConnectID;
    any = true;
  }
  return highest;
}

bool clConnectList::setInvalid(sConnectEntry* entry, const char* reason) {
  if (!entry || !reason) return false;
  Erased erased;
  bool found = false;
  {
    port::CriticalSectionLock lock(lock_);
    collectGarbage(erased);
    for (const auto& held : entries_) {
      if (held.get() != entry) continue;
      found = true;
      if (!entry->isInvalid()) {
        diagnose(2000, *entry, "clConnectList::setInvalid", reason);
        entry->markInvalid();
      } else {
        const std::string text = std::string(reason) + " already invalid";
        diagnose(0, *entry, "clConnectList::setInvalid", text.c_str());
      }
      break;
    }
  }
  releaseErased(erased);
  return found;
}

bool clConnectList::erase(sConnectEntry* entry) {
  Erased erased;
  {
    port::CriticalSectionLock lock(lock_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [entry](const auto& held) { return held.get() == entry; });
    if (it == entries_.end()) return false;
    diagnose(2000, **it, "clConnectList::erase", nullptr);
    unlink(it, erased);
  }
  releaseErased(erased);
  return true;
}

void clConnectList::garbageCollection() {
  Erased erased;
  {
    port::CriticalSectionLock lock(lock_);
    collectGarbage(erased);
  }
  releaseErased(erased);
}

void clConnectList::addLocked(const std::shared_ptr<sConnectEntry>& entry) {
  assert(lock_.HeldByThisThread());
  const int32_t id = highestConnectID() + 1;
  {
    port::CriticalSectionLock entryLock(entry->lock_);
    entry->iConnectID = id;
    entry->iCallbackConnectID = id;
    entry->pList_ = this;
  }
  diagnose(2000, *entry, "clConnectList::push_back", nullptr);
  entries_.push_back(entry);
}

void clConnectList::unlink(std::list<std::shared_ptr<sConnectEntry>>::iterator it, Erased& erased) {
  assert(lock_.HeldByThisThread());
  {
    port::CriticalSectionLock entryLock((*it)->lock_);
    (*it)->pList_ = nullptr;
  }
  // Before the list lock goes: from then on the id may be handed out again.
  (*it)->cutOffTicketClient();
  erased.push_back(std::move(*it));
  entries_.erase(it);
}

void clConnectList::collectGarbage(Erased& erased) {
  assert(lock_.HeldByThisThread());
  const int64_t now = this->now();
  for (auto it = entries_.begin(); it != entries_.end();) {
    sConnectEntry& entry = **it;
    const int64_t since = entry.invalidSince();
    if (since == 0 || std::difftime(static_cast<std::time_t>(now),
                                    static_cast<std::time_t>(since)) <= kEraseAfter) {
      ++it;
      continue;
    }
    diagnose(entry.numFail() != 0 ? 0 : 2000, entry, "clConnectList::garbageCollection erase",
             nullptr);
    {
      port::CriticalSectionLock entryLock(entry.lock_);
      entry.pList_ = nullptr;
    }
    entry.cutOffTicketClient();
    erased.push_back(std::move(*it));
    it = entries_.erase(it);
  }
}

void clConnectList::releaseErased(Erased& erased) {
  for (auto& entry : erased) {
    // Its host may still read the container it was handed: kept, not freed.
    entry->parkTicketClient();
    entry->release();
  }
  erased.clear();
}

void clConnectList::releaseAll(const Logout& logout) {
  // Each connection still logged in ends as a logout ends it: its tickets
  // disconnect first, while the entry is still in the list (their bridge
  // finds the connection by its id), then it logs out. Outside the list
  // lock: both are SOAP calls.
  auto end = [&](sConnectEntry& entry) {
    Boundary("clConnectList::releaseAll(%d) catch(...)", entry.iConnectID).RunVoid([&] {
      // Still logged in: a registered container, or a registration that the
      // server refused on a connection that was never logged out.
      const bool loggedIn = entry.ticketClient() || (entry.bValid && !entry.isInvalid());
      entry.releaseTicketClient();
      if (loggedIn && logout) logout(entry);
    });
  };
  Erased ended;
  {
    port::CriticalSectionLock lock(lock_);
    ended.assign(entries_.begin(), entries_.end());
  }
  for (auto& entry : ended) end(*entry);

  Erased all;
  {
    port::CriticalSectionLock lock(lock_);
    for (auto& entry : entries_) {
      port::CriticalSectionLock entryLock(entry->lock_);
      entry->pList_ = nullptr;
      all.push_back(std::move(entry));
    }
    entries_.clear();
  }
  for (auto& entry : all) {
    // One that came while the others ended: its tickets can no longer be
    // disconnected, but it is logged out all the same.
    if (std::find(ended.begin(), ended.end(), entry) == ended.end()) end(*entry);
    Boundary("clConnectList::releaseAll(%d) catch(...)", entry->iConnectID).RunVoid([&] {
      entry->release();
    });
  }
}

size_t clConnectList::size() {
  port::CriticalSectionLock lock(lock_);
  return entries_.size();
}

void clConnectList::setDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard<std::mutex> lock(sink_lock_);
  sink_ = std::move(sink);
}

void clConnectList::diagnose(uint32_t level, const sConnectEntry& entry, const char* prefix,
                             const char* reason) {
  // A diagnostic line never stops the list's work.
  Boundary(nullptr).RunVoid([&] {
    DiagnosticSink sink;
    {
      std::lock_guard<std::mutex> lock(sink_lock_);
      if (!sink_) return;
      sink = sink_;
    }
    // Built without the sink lock: reading the entry takes its lock.
    std::string line = prefix;
    char field[96];
    if (entry.iConnectID != 0) {
      std::snprintf(field, sizeof field, " iConnectID=%d", entry.iConnectID);
      line += field;
    }
    if (const uint32_t user = entry.iUserID; user != 0) {
      std::snprintf(field, sizeof field, " iUserID=%u", user);
      line += field;
    }
    if (!entry.cRemoteEndpoint.empty()) line += " cRemoteEndpoint=" + entry.cRemoteEndpoint;
    if (entry.bValid) line += " bValid";
    if (const uint32_t fails = entry.numFail(); fails != 0) {
      std::snprintf(field, sizeof field, " iNumFail=%u", fails);
      line += field;
    }
    if (const int64_t since = entry.invalidSince(); since != 0) {
      const std::time_t t = static_cast<std::time_t>(since);
      std::tm local{};
      localtime_r(&t, &local);
      std::snprintf(field, sizeof field, " invalid(%02d:%02d:%02d)", local.tm_hour, local.tm_min,
                    local.tm_sec);
      line += field;
    }
    if (reason) {
      line += ' ';
      line += reason;
    }
    sink(level, line);
  });
}
