// The registry of server connections: hands out connection ids, finds a
// connection by id or by the server's URL, marks connections invalid and
// erases them once they have been invalid for more than 60 seconds.
//
// The process has one list (getInstance), created on first use and never
// destroyed, since threads of the library may use it until the process
// ends. Look-ups hand out shares of the entry, so an entry erased meanwhile
// stays usable for the caller that holds it. One list lock covers every walk;
// it is never held across a SOAP call or while an erased entry's container
// is released.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/connection/connect_entry.h"
#include "platform/sync.h"

class clConnectList {
 public:
  using Clock = std::function<int64_t()>;  // seconds since 1970
  // Receives the diagnostic lines; called with the list lock or an entry
  // lock held, so it must not call back into the list.
  using DiagnosticSink = std::function<void(uint32_t level, const std::string& line)>;

  // Seconds an invalid entry stays in the list before it may be erased.
  static constexpr double kEraseAfter = 60.0;
  // Entries made by peers that the list holds at most.
  static constexpr size_t kPeerEntries = 64;

  explicit clConnectList(Clock clock = SystemClock);
  ~clConnectList();
  clConnectList(const clConnectList&) = delete;
  clConnectList& operator=(const clConnectList&) = delete;

  // The process-wide list.
  static clConnectList* getInstance();

  // Adds the entry with the next id (the highest id in the list plus one,
  // counted after erasing what is due) and returns it; NULL for NULL.
  std::shared_ptr<sConnectEntry> push_back(std::shared_ptr<sConnectEntry> entry);
  // The first valid entry with that id; an id outside int32 finds nothing.
  std::shared_ptr<sConnectEntry> findConnectID(int64_t id);
  // The first valid entry whose server URL is exactly `url`.
  std::shared_ptr<sConnectEntry> findEndpoint(const char* url);
  // The first valid entry for which `match` is true; `match` runs under the
  // list lock and must not call back into the list.
  std::shared_ptr<sConnectEntry> findIf(const std::function<bool(const sConnectEntry&)>& match);
  // Adds an entry that a peer made (bMadeByPeer), as push_back does, unless
  // a valid entry has its URL (NULL then: a peer never displaces a live
  // connection). When kPeerEntries peer-made entries are in the list, the
  // oldest unregistered one is erased first; when none is unregistered, the
  // entry is not added (NULL).
  std::shared_ptr<sConnectEntry> pushPeer(std::shared_ptr<sConnectEntry> entry);
  // The highest id of all entries, valid or not; 0 for an empty list.
  int32_t highestConnectID();
  // Marks the entry invalid (an entry invalid already keeps its time). False
  // when either argument is NULL or the entry is not in the list.
  bool setInvalid(sConnectEntry* entry, const char* reason);
  // Erases the entry now and releases it: for an entry that never became a
  // connection. False when it is not in the list.
  bool erase(sConnectEntry* entry);
  // Erases the entries invalid for more than kEraseAfter seconds.
  void garbageCollection();
  // Library unload: every connection that is still logged in disconnects
  // its tickets (the container's release, while the entry is still in the
  // list) and then logs out through `logout` (which the unload supplies: the
  // list stands below the SOAP engine); then every entry is released and the
  // list is empty. An exception out of one entry's steps is traced and the
  // walk goes on.
  using Logout = std::function<void(sConnectEntry& entry)>;
  void releaseAll(const Logout& logout);

  size_t size();
  // No sink is installed by the library itself.
  void setDiagnosticSink(DiagnosticSink sink);

  // Seconds since 1970 by the list's clock.
  int64_t now() const;
  // Replaces the list's clock (tests move time with it); an empty one puts
  // the system's back.
  void setClock(Clock clock);

 private:
  friend struct sConnectEntry;
  using Erased = std::vector<std::shared_ptr<sConnectEntry>>;

  static int64_t SystemClock();
  // Gives the entry the next id and appends it.
  // REQUIRES: lock_ held.
  void addLocked(const std::shared_ptr<sConnectEntry>& entry);
  // Unlinks one entry into `erased`.
  // REQUIRES: lock_ held.
  void unlink(std::list<std::shared_ptr<sConnectEntry>>::iterator it, Erased& erased);
  // Unlinks the entries that are due into `erased`.
  // REQUIRES: lock_ held.
  void collectGarbage(Erased& erased);
  // Releases erased entries; their containers go to their keepers.
  // REQUIRES: no list lock held (a container's release may look the list up).
  static void releaseErased(Erased& erased);
  // Writes "<prefix><fields>[ <reason>]" to the sink, if there is one.
  void diagnose(uint32_t level, const sConnectEntry& entry, const char* prefix, const char* reason);

  mutable std::mutex clock_lock_;  // innermost: guards clock_ alone
  Clock clock_;
  port::CriticalSection lock_;
  std::list<std::shared_ptr<sConnectEntry>> entries_;  // in the order added

  std::mutex sink_lock_;  // innermost: guards sink_ alone
  DiagnosticSink sink_;
};
