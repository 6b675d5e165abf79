// One server connection: its endpoint, its id, its validity and failure
// count, its pool of client contexts and its client container.
//
// Entries are shared: the connection list holds one share, and every caller
// that found an entry holds another for as long as it uses it, so an entry
// that the list erases stays whole until the last user lets go. What the
// entry owns (pool, container) is itself shared in the same way: release()
// drops the entry's shares, and a call that is still running keeps its own.
//
// Lock order: the list lock before an entry's lock; the entry lock before
// its pool's lock and its container's connection lock. No entry lock is
// held across a SOAP call or while the container is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "link/connection/connection_owner.h"
#include "link/connection/container_keeper.h"
#include "link/connection/soap_pool.h"
#include "platform/sync.h"
#include "service/soap_context.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/ticket_tables.h"

class clConnectList;
class clSOAP;

struct sConnectEntry {
  // The host's callbacks of this connection, read and written as one.
  struct sHostCallbacks {
    GUI_NOTIFICATION_FN pGUINotification = nullptr;
    GUI2_NOTIFICATION_FN pGUI2Notification = nullptr;
    void* pUser = nullptr;
  };
  enum class eFolder { kPreview, kThumbnail, kJDF };

  // `remoteEndpoint` is the server's URL; `owner` the SOAP engine of the
  // communication object that makes the entry (the unload's logout goes
  // through it only while it lives); `pool` may be NULL, and then every call
  // gets a fresh context. `madeByPeer` marks an entry that a peer's register
  // request made (the list keeps only so many of them). `ownerCOM` is that
  // communication object itself (none for an entry that no object made).
  sConnectEntry(std::string remoteEndpoint, std::weak_ptr<clSOAP> owner,
                std::shared_ptr<ISoapPool> pool, bool madeByPeer = false,
                std::weak_ptr<IConnectionOwner> ownerCOM = {});
  ~sConnectEntry();
  sConnectEntry(const sConnectEntry&) = delete;
  sConnectEntry& operator=(const sConnectEntry&) = delete;

  // Fixed when the entry is made.
  const std::string cRemoteEndpoint;  // "http://%s:%d" of the server
  const std::weak_ptr<clSOAP> pOwnerSoap;
  // The entry functions carry a call on the connection out through it
  // while it lives.
  const std::weak_ptr<IConnectionOwner> pOwnerCOM;
  const bool bMadeByPeer;

  // Set when the list adds the entry, fixed afterwards: the highest id in
  // the list plus one, and the id the host callbacks are given (the same).
  int32_t iConnectID = 0;
  int32_t iCallbackConnectID = 0;

  std::atomic<uint32_t> bValid{0};              // set by the register call, cleared on release
  std::atomic<uint32_t> iUserID{0};             // what the server assigned at login
  std::atomic<int32_t> iGUINotificationID{-1};  // the host subscription's id

  // Valid means never set invalid; bValid is a separate flag.
  bool isInvalid() const;
  // Seconds since 1970 at which the entry was (last) set invalid; 0 while valid.
  int64_t invalidSince() const;
  // Consecutive failed calls.
  uint32_t numFail() const;

  // Sets the entry invalid now (again, when it is already) and closes the
  // pooled contexts.
  void markInvalid();
  // Counts one call: a failure raises the count, and the sixth consecutive
  // failure and every one after it set the entry invalid; a success on a
  // valid entry resets the count.
  void setFail(bool failed);

  // A context for one call: from the pool, or a fresh one-call copy of
  // `tmpl` when the entry has no pool. False when none could be had.
  bool getSoap(const soap* tmpl, svc::SoapPtr& out);
  // Hands a call's context back: pooled when `ok` and there is a pool,
  // otherwise freed; then counts the call with setFail(!ok). Every call
  // through the entry ends here, so each counts once.
  void releaseSoap(bool ok, svc::SoapPtr ctx);

  // Drops what the entry owns: bValid cleared, the container, its
  // notification interface and the pool released. Idempotent.
  void release();

  std::shared_ptr<ISoapPool> soapPool() const;

  // This library's callback URL as the server sees it, "http://%d.%d.%d.%d:%d".
  std::string localEndpoint() const;
  void setLocalEndpoint(std::string url);

  // Takes over a client container made by the ticket factory (NULL: none);
  // its server-side table becomes the entry's notification interface. A
  // container held before is released.
  void setTicketClient(MTICKET_INTERFACE* container);
  // The container, kept alive by the share; NULL when there is none.
  std::shared_ptr<MTICKET_INTERFACE> ticketClient() const;
  // The container's server-side table; the share keeps the container alive.
  std::shared_ptr<NOTIFICATION_INTERFACE> notificationInterface() const;
  // Releases the container (and with it the notification interface).
  void releaseTicketClient();
  // Where the container goes when the list erases the entry while a host
  // may still hold it (the keeper of the object that made the entry).
  void setContainerKeeper(std::weak_ptr<ContainerKeeper> keeper);
  // Cuts the container off its server at once, without a call: its bridge
  // names the connection by id, and the list hands the id of an erased
  // entry out again. Its copies still read, and its release sends nothing.
  void cutOffTicketClient();
  // Hands the container to the keeper, if it still lives, instead of
  // freeing it; the entry keeps no container afterwards.
  void parkTicketClient();

  std::string folder(eFolder which) const;
  void setFolder(eFolder which, std::string path);

  sHostCallbacks hostCallbacks() const;
  // Each sets one callback together with pUser.
  void setGUINotification(void* user, GUI_NOTIFICATION_FN fn);
  void setGUI2Notification(void* user, GUI2_NOTIFICATION_FN fn);

 private:
  friend class clConnectList;

  // Seconds since 1970 by the list's clock (the system's without a list).
  int64_t now() const;

  mutable port::CriticalSection lock_;
  // Guarded by lock_:
  clConnectList* pList_ = nullptr;  // the list that holds the entry
  int64_t tInvalidSince_ = 0;
  uint32_t iNumFail_ = 0;
  std::string cLocalEndpoint_;
  std::string cPreviewFolder_;
  std::string cThumbnailFolder_;
  std::string cJDFFolder_;
  sHostCallbacks callbacks_;
  std::shared_ptr<ISoapPool> pSoapPool_;
  std::shared_ptr<MTICKET_INTERFACE> pTicketClient_;
  std::shared_ptr<NOTIFICATION_INTERFACE> pNotificationInterface_;  // aliases pTicketClient_
  std::weak_ptr<ContainerKeeper> pKeeper_;
};
