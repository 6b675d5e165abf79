#include "link/connection/connect_entry.h"

#include <ctime>
#include <utility>

#include "link/connection/connect_list.h"
#include "ticket/mticket_client.h"
#include "ticket/ticket_factory.h"

namespace {

// Consecutive failures an entry survives; the next one sets it invalid.
constexpr uint32_t kFailuresTolerated = 5;

// The deleter of the container's shares. The factory gets the address of the local parameter, so
// whatever it writes there does not reach the entry.
void ReleaseContainer(MTICKET_INTERFACE* container) {
  const MTICKET_FACTORY* factory = MticketFactory();
  if (container && factory && factory->pfnRelease) factory->pfnRelease(&container);
}

}  // namespace

sConnectEntry::sConnectEntry(std::string remoteEndpoint, std::weak_ptr<clSOAP> owner,
                             std::shared_ptr<ISoapPool> pool, bool madeByPeer,
                             std::weak_ptr<IConnectionOwner> ownerCOM)
    : cRemoteEndpoint(std::move(remoteEndpoint)),
      pOwnerSoap(std::move(owner)),
      pOwnerCOM(std::move(ownerCOM)),
      bMadeByPeer(madeByPeer),
      pSoapPool_(std::move(pool)) {}

sConnectEntry::~sConnectEntry() { release(); }

// markInvalid calls this with the lock already held, so the lock must let the same thread enter
// again.
int64_t sConnectEntry::now() const {
  port::CriticalSectionLock lock(lock_);
  return pList_ ? pList_->now() : static_cast<int64_t>(std::time(nullptr));
}

bool sConnectEntry::isInvalid() const {
  port::CriticalSectionLock lock(lock_);
  return tInvalidSince_ != 0;
}

int64_t sConnectEntry::invalidSince() const {
  port::CriticalSectionLock lock(lock_);
  return tInvalidSince_;
}

uint32_t sConnectEntry::numFail() const {
  port::CriticalSectionLock lock(lock_);
  return iNumFail_;
}

void sConnectEntry::markInvalid() {
  port::CriticalSectionLock lock(lock_);
  tInvalidSince_ = now();
  // The pool is emptied but kept; only release() gives up the entry's share of it.
  if (pSoapPool_) pSoapPool_->clear();
}

void sConnectEntry::setFail(bool failed) {
  port::CriticalSectionLock lock(lock_);
  if (failed) {
    ++iNumFail_;
    // With a limit of 5, the fifth failure in a row leaves the count at 5 and the entry valid; the
    // sixth makes it 6 and sets it invalid. A seventh moves the invalid time forward.
    if (iNumFail_ > kFailuresTolerated) {
      markInvalid();
      if (pList_) pList_->diagnose(0, *this, "sConnectEntry::setFail", "setInvalid");
    }
    return;
  }
  if (tInvalidSince_ != 0) return;  // an invalid entry keeps its count
  // Reported before the reset, so the entry passed along still carries its count.
  if (iNumFail_ != 0 && pList_) pList_->diagnose(1000, *this, "sConnectEntry::setFail", "recover");
  iNumFail_ = 0;
}

bool sConnectEntry::getSoap(const soap* tmpl, svc::SoapPtr& out) {
  // The local share keeps the pool alive through the call when release() runs on another thread.
  std::shared_ptr<ISoapPool> pool = soapPool();
  if (pool) return pool->get(tmpl, out);
  if (!tmpl) return false;
  out = svc::CopyForSingleCall(tmpl);
  return out != nullptr;
}

// A context that comes back after release() finds no pool and is freed even if its call succeeded.
// The count depends on ok alone, so a NULL context is counted too.
void sConnectEntry::releaseSoap(bool ok, svc::SoapPtr ctx) {
  std::shared_ptr<ISoapPool> pool = soapPool();
  if (ok && pool && ctx) {
    pool->put(std::move(ctx));
  } else {
    ctx.reset();
  }
  setFail(!ok);
}

void sConnectEntry::release() {
  bValid = 0;
  std::shared_ptr<NOTIFICATION_INTERFACE> notification;
  std::shared_ptr<MTICKET_INTERFACE> container;
  std::shared_ptr<ISoapPool> pool;
  {
    port::CriticalSectionLock lock(lock_);
    // Moving leaves the members empty, so a second release(), such as the destructor's, finds
    // nothing to free.
    notification = std::move(pNotificationInterface_);
    container = std::move(pTicketClient_);
    pool = std::move(pSoapPool_);
  }
  // Released outside the lock, in this order: a container disconnecting
  // from its server may look the connection up again.
  notification.reset();
  // The notification pointer shares ownership with the container, so the container can only be
  // freed here, once both are gone, and later still if a caller holds a share.
  container.reset();
  pool.reset();
}

std::shared_ptr<ISoapPool> sConnectEntry::soapPool() const {
  port::CriticalSectionLock lock(lock_);
  return pSoapPool_;
}

std::string sConnectEntry::localEndpoint() const {
  port::CriticalSectionLock lock(lock_);
  return cLocalEndpoint_;
}

void sConnectEntry::setLocalEndpoint(std::string url) {
  port::CriticalSectionLock lock(lock_);
  cLocalEndpoint_ = std::move(url);
}

void sConnectEntry::setTicketClient(MTICKET_INTERFACE* container) {
  std::shared_ptr<MTICKET_INTERFACE> table;
  std::shared_ptr<NOTIFICATION_INTERFACE> notification;
  if (container) {
    table = std::shared_ptr<MTICKET_INTERFACE>(container, ReleaseContainer);
    NOTIFICATION_INTERFACE* serverSide =
        container->pfnGetNotificationInterface
            ? container->pfnGetNotificationInterface(container->context)
            : nullptr;
    // Points at the server-side table but counts as a share of the container, so a holder of the
    // table alone keeps the container alive.
    if (serverSide) notification = std::shared_ptr<NOTIFICATION_INTERFACE>(table, serverSide);
  }
  {
    port::CriticalSectionLock lock(lock_);
    // Both members change under one lock, so they belong to the same container. With a NULL
    // argument the locals are empty and the swap clears the entry.
    std::swap(pTicketClient_, table);
    std::swap(pNotificationInterface_, notification);
  }
  // The previous container, if any, goes here, outside the lock.
}

std::shared_ptr<MTICKET_INTERFACE> sConnectEntry::ticketClient() const {
  port::CriticalSectionLock lock(lock_);
  return pTicketClient_;
}

std::shared_ptr<NOTIFICATION_INTERFACE> sConnectEntry::notificationInterface() const {
  port::CriticalSectionLock lock(lock_);
  return pNotificationInterface_;
}

void sConnectEntry::releaseTicketClient() { setTicketClient(nullptr); }

void sConnectEntry::setContainerKeeper(std::weak_ptr<ContainerKeeper> keeper) {
  port::CriticalSectionLock lock(lock_);
  pKeeper_ = std::move(keeper);
}

void sConnectEntry::cutOffTicketClient() {
  port::CriticalSectionLock lock(lock_);
  if (pTicketClient_) MTICKET_CLIENT::CutOff(pTicketClient_.get());
}

void sConnectEntry::parkTicketClient() {
  std::shared_ptr<MTICKET_INTERFACE> container;
  std::shared_ptr<NOTIFICATION_INTERFACE> notification;
  std::shared_ptr<ContainerKeeper> keeper;
  {
    port::CriticalSectionLock lock(lock_);
    container = std::move(pTicketClient_);
    notification = std::move(pNotificationInterface_);
    // Locking the weak pointer keeps the keeper alive until the container has been handed over,
    // even if its object goes meanwhile.
    keeper = pKeeper_.lock();
  }
  notification.reset();
  if (keeper) keeper->Keep(std::move(container));
  // Without a keeper the container goes here, outside the lock.
}

std::string sConnectEntry::folder(eFolder which) const {
  port::CriticalSectionLock lock(lock_);
  switch (which) {
    case eFolder::kPreview:
      return cPreviewFolder_;
    case eFolder::kThumbnail:
      return cThumbnailFolder_;
    case eFolder::kJDF:
      return cJDFFolder_;
  }
  // Reached only by a value outside the enumeration.
  return {};
}

void sConnectEntry::setFolder(eFolder which, std::string path) {
  port::CriticalSectionLock lock(lock_);
  switch (which) {
    case eFolder::kPreview:
      cPreviewFolder_ = std::move(path);
      break;
    case eFolder::kThumbnail:
      cThumbnailFolder_ = std::move(path);
      break;
    case eFolder::kJDF:
      cJDFFolder_ = std::move(path);
      break;
  }
}

sConnectEntry::sHostCallbacks sConnectEntry::hostCallbacks() const {
  port::CriticalSectionLock lock(lock_);
  return callbacks_;
}

void sConnectEntry::setGUINotification(void* user, GUI_NOTIFICATION_FN fn) {
  port::CriticalSectionLock lock(lock_);
  callbacks_.pGUINotification = fn;
  callbacks_.pUser = user;
}

// Both callbacks share one pUser: after setGUINotification with user A and this with user B, both
// are paired with B.
void sConnectEntry::setGUI2Notification(void* user, GUI2_NOTIFICATION_FN fn) {
  port::CriticalSectionLock lock(lock_);
  callbacks_.pGUI2Notification = fn;
  callbacks_.pUser = user;
}
