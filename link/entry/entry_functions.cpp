/*
 * Turns plain C-style calls from a host into calls on shared communication objects. Creating an
 * object puts a share of it in a locked list and gives the host its address as a handle; login and
 * destroy look that handle up. Calls after login bring a connection id instead and find their
 * object through the connection list. The is-alive and echo calls need neither and work on a
 * temporary object. Exceptions are caught here and become ordinary return values, since the host
 * calls through bare function pointers.
 */
#include "link/entry/entry_functions.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "link/host/client_profile.h"
#include "link/com/com_object.h"
#include "link/connection/connect_list.h"
#include "link/base/converter_pair.h"
#include "link/server/listener.h"

namespace entry {
namespace {

// The host's shares of the objects it created, by the pointer it was given.
// Never destroyed: host threads may call in while the process ends.
std::mutex host_lock;
// Callers take host_lock first and hold it for as long as they use the reference.
std::vector<std::shared_ptr<clCOMSOAP>>& HostObjects() {
  static auto* objects = new std::vector<std::shared_ptr<clCOMSOAP>>();
  return *objects;
}

// The address serves only as a number to compare. Lookups never turn a handle back into a pointer,
// so a stale one is not dereferenced.
uint64_t HandleOf(const clCOMSOAP* object) { return reinterpret_cast<uintptr_t>(object); }

// Returns a share of its own, which keeps the object alive through the caller's work even if
// another thread destroys the handle meanwhile.
std::shared_ptr<clCOMSOAP> HostObject(uint64_t handle) {
  if (handle == 0) return nullptr;
  std::lock_guard<std::mutex> lock(host_lock);
  for (const auto& object : HostObjects())
    if (HandleOf(object.get()) == handle) return object;
  return nullptr;
}

// Unlike HostObject, this removes the share from the list, so of two threads destroying one handle
// only one gets the object.
std::shared_ptr<clCOMSOAP> TakeHostObject(uint64_t handle) {
  if (handle == 0) return nullptr;
  std::lock_guard<std::mutex> lock(host_lock);
  auto& objects = HostObjects();
  auto it = std::find_if(objects.begin(), objects.end(),
                         [handle](const auto& object) { return HandleOf(object.get()) == handle; });
  if (it == objects.end()) return nullptr;
  // Moved out before the erase, which then drops an empty slot; the object's destructor cannot run
  // under host_lock.
  std::shared_ptr<clCOMSOAP> object = std::move(*it);
  objects.erase(it);
  return object;
}

// The object that carries out a call on connection `connectId`: the one that
// made the connection, or, once that is gone, a throw-away object, whose
// operations work on the entry alone. NULL when no valid connection has the id.
std::shared_ptr<clCOMSOAP> Find(int64_t connectId) {
  std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(connectId);
  if (!entry) return nullptr;
  std::shared_ptr<clCOMSOAP> owner = clCOMSOAP::OwnerOf(*entry);
  return owner ? owner : clCOMSOAP::Create(true);
}

// Stops the object's listener, then lets go of the host's share; what is
// left goes with the last request thread that still serves a connection.
void Destroy(std::shared_ptr<clCOMSOAP> object) {
  // NULL arrives here when the handle was unknown or already taken, and nothing happens.
  if (object) object->StopListener();
}

}  // namespace

// Builds the object, starts its listener, and only then registers it and fills in the block, so
// the host never gets a handle to an object that does not listen. On a failed start the local
// share is the last one this function holds.
int32_t CreateOnBasePort(sConnectBlock* block, uint32_t basePort, bool utf8) {
  try {
    if (!block) return COM_ERROR_CREATE;
    std::shared_ptr<clCOMSOAP> object = clCOMSOAP::Create(false);
    if (!object || object->StartListener(2, basePort) < 0) {
      block->iConnectID = 0;
      return COM_ERROR_CREATE;
    }
    const std::string url = object->OwnURL();
    // Leaves one byte for the terminator and cuts a longer URL: were the field 8 bytes, a URL of
    // 10 characters would keep its first 7.
    const size_t n = std::min(url.size(), sizeof block->cLocalEndpoint - 1);
    std::copy_n(url.data(), n, block->cLocalEndpoint);
    block->cLocalEndpoint[n] = '\0';
    const uint64_t handle = HandleOf(object.get());
    {
      std::lock_guard<std::mutex> lock(host_lock);
      // Registered before the handle is written to the block, so if push_back throws the host has
      // no handle that the list lacks.
      HostObjects().push_back(object);
    }
    // Both fields start with the same handle. Login and destroy go by pComObject; iConnectID is
    // read as a connection id only after a login.
    block->iConnectID = handle;
    block->pComObject = handle;
    // Neither call names the object, so the choice of converters is not tied to it. The UTF-8 pair
    // replaces the ANSI one and must be set second.
    InitConverterPair(AnsiConverterPair());
    if (utf8) ReplaceConverterPair(Utf8ConverterPair());
    return 0;
  } catch (...) {
    // Only the share's bookkeeping can throw here; nothing is left behind
    // that the host could name.
    if (block) block->iConnectID = 0;
    return COM_ERROR_CREATE;
  }
}

int32_t ComCreate(sConnectBlock* block) { return CreateOnBasePort(block, kListenerBasePort, false); }

int32_t ComCreateUTF8(sConnectBlock* block) { return CreateOnBasePort(block, kListenerBasePort, true); }

int32_t ComIsAlive(const char* host, uint32_t port) {
  try {
    if (!host) return COM_ERROR_NOT_ALIVE;
    std::shared_ptr<clCOMSOAP> probe = clCOMSOAP::Create(true);
    // Flattens each non-negative answer to 0: a server answering 3 gives 0 here and 3 from
    // ComIsAlive2, while a negative answer gives COM_ERROR_NOT_ALIVE from both.
    return probe && probe->IsAlive(host, port) >= 0 ? 0 : COM_ERROR_NOT_ALIVE;
  } catch (...) {
    return COM_ERROR_NOT_ALIVE;
  }
}

int32_t ComIsAlive2(const char* host, uint32_t port) {
  try {
    if (!host) return COM_ERROR_NOT_ALIVE;
    std::shared_ptr<clCOMSOAP> probe = clCOMSOAP::Create(true);
    const int32_t type = probe ? probe->IsAlive(host, port) : COM_ERROR_NOT_ALIVE;
    return type >= 0 ? type : COM_ERROR_NOT_ALIVE;
  } catch (...) {
    return COM_ERROR_NOT_ALIVE;
  }
}

// Here 0 is the answer for a NULL host or an exception, whereas in ComIsAlive 0 means success.
int32_t ComEcho(const char* host, uint32_t port) {
  try {
    if (!host) return 0;
    std::shared_ptr<clCOMSOAP> probe = clCOMSOAP::Create(true);
    return probe ? probe->Echo(host, port) : 0;
  } catch (...) {
    return 0;
  }
}

int32_t ComLogin(sConnectBlock* block) {
  try {
    std::shared_ptr<clCOMSOAP> object = block ? HostObject(block->pComObject) : nullptr;
    if (!object) return COM_ERROR_CONNECTION;
    // Saved now because the login result replaces iUserID a few lines down.
    const int32_t productCode = static_cast<int32_t>(block->iUserID);
    // strnlen stops at the end of the field, so a name that fills it without a terminator is read
    // no further.
    const std::string host(block->cServerHost, strnlen(block->cServerHost, sizeof block->cServerHost));
    if (object->IsAlive(host, block->iServerPort) < 0) return COM_ERROR_NOT_ALIVE;
    const int32_t userId = object->Login(block);
    block->iUserID = static_cast<uint32_t>(userId);
    // The negative code goes back to the host unchanged and no tickets are connected.
    if (userId < 0) return userId;
    const char* const* keys = block->iBlockVersion >= CONNECT_BLOCK_PARTIAL_TABLE_VERSION
                                  ? reinterpret_cast<const char* const*>(static_cast<uintptr_t>(block->pPartialTable))
                                  : nullptr;
    TICKET_TYPE_LIST types = GetClientProfile(productCode, static_cast<int32_t>(block->iAccessLevel));
    // A connection that went meanwhile (a negative answer) is no success either.
    const int32_t connected =
        object->Ticket_Connect2(static_cast<int64_t>(block->iConnectID), types, keys);
    // Ticket_Connect2 reports success as a positive number, the host expects 0, so the answer is
    // converted.
    return connected > 0 ? 0 : COM_ERROR_NOT_ALIVE;
  } catch (...) {
    return COM_ERROR_NOT_ALIVE;
  }
}

int32_t ComLogout(int64_t connectId) {
  try {
    // The share held by this condition keeps the object alive until Logout returns, even when it
    // is a temporary one from Find.
    if (std::shared_ptr<clCOMSOAP> object = Find(connectId)) object->Logout(connectId);
  } catch (...) {
  }
  return 0;
}

int32_t ComDestroy(sConnectBlock* block) {
  try {
    // The lookup releases host_lock before Destroy runs, so stopping the listener does not hold up
    // other threads that look up objects.
    if (block) Destroy(TakeHostObject(block->pComObject));
  } catch (...) {
  }
  return 0;
}

int32_t ComSetGUINotification(int64_t connectId, void* user, GUI_NOTIFICATION_FN fn) {
  try {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    std::shared_ptr<clCOMSOAP> object = Find(connectId);
    return object ? object->SetGUINotification(connectId, user, fn) : COM_ERROR_CONNECTION;
  } catch (...) {
    return COM_ERROR_CONNECTION;
  }
}

int32_t ComSetGUI2Notification(int64_t connectId, void* user, GUI2_NOTIFICATION_FN fn,
                               uint32_t* notificationId) {
  try {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    std::shared_ptr<clCOMSOAP> object = Find(connectId);
    if (!object) return COM_ERROR_CONNECTION;
    int32_t id = 0;
    // Passes NULL on when the host wants no id; otherwise the id lands in a local and is copied
    // out only if the result is 0.
    const int32_t result = object->SetGUI2Notification(connectId, user, fn, notificationId ? &id : nullptr);
    if (notificationId && result == 0) *notificationId = static_cast<uint32_t>(id);
    return result;
  } catch (...) {
    return COM_ERROR_CONNECTION;
  }
}

MTICKET_INTERFACE* ComGetTicketInterface(int64_t connectId) {
  try {
    if (connectId == 0) return nullptr;
    std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(connectId);
    // Nothing is added to the client's lifetime for the host: the pointer is good only while the
    // client is kept elsewhere.
    return entry ? entry->ticketClient().get() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

int32_t ComTicketConnect2(int64_t connectId, TICKET_TYPE_LIST types, const char* const* keys) {
  try {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    std::shared_ptr<clCOMSOAP> object = Find(connectId);
    // An unknown connection gives COM_ERROR_CONNECTION, but an exception gives 0, so the two can
    // be told apart.
    return object ? object->Ticket_Connect2(connectId, types, keys) : COM_ERROR_CONNECTION;
  } catch (...) {
    return 0;
  }
}

// Writes only the words of the functions above and leaves the others as they were. A caller should
// therefore clear the table first, as the library's load function does.
void FillEntryTable(sComInterface& table) {
  table.ComCreate = ComCreate;
  table.ComIsAlive = ComIsAlive;
  table.ComLogin = ComLogin;
  table.ComLogout = ComLogout;
  table.ComDestroy = ComDestroy;
  table.ComSetGUINotification = ComSetGUINotification;
  table.ComEcho = ComEcho;
  table.ComGetTicketInterface = ComGetTicketInterface;
  table.ComSetGUI2Notification = ComSetGUI2Notification;
  table.ComIsAlive2 = ComIsAlive2;
  table.ComTicketConnect2 = ComTicketConnect2;
  table.ComCreateUTF8 = ComCreateUTF8;
}

}  // namespace entry
