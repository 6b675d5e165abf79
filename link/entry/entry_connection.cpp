// The entries that open, use and close a server connection: login, logout,
// the host callbacks and the ticket connection.
#include <memory>
#include <string>

#include "common/coding.h"
#include "link/base/boundary.h"
#include "link/connection/connect_list.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"
#include "link/host/client_profile.h"

namespace entry {

int32_t ComLogin(sConnectBlock* block) {
  return Boundary(nullptr).Run(COM_ERROR_NOT_ALIVE, [&]() -> int32_t {
    std::shared_ptr<clCOMSOAP> object = block ? HostObject(block->pComObject) : nullptr;
    if (!object) return COM_ERROR_CONNECTION;
    const int32_t productCode = static_cast<int32_t>(block->iUserID);
    const std::string host(LoadFieldText(block->cServerHost));
    if (object->IsAlive(host, block->iServerPort) < 0) return COM_ERROR_NOT_ALIVE;
    const int32_t userId = object->Login(block);
    block->iUserID = static_cast<uint32_t>(userId);
    if (userId < 0) return userId;
    const char* const* keys =
        block->iBlockVersion >= CONNECT_BLOCK_PARTIAL_TABLE_VERSION
            ? reinterpret_cast<const char* const*>(static_cast<uintptr_t>(block->pPartialTable))
            : nullptr;
    TICKET_TYPE_LIST types =
        GetClientProfile(productCode, static_cast<int32_t>(block->iAccessLevel));
    // A connection that went meanwhile (a negative answer) is no success either.
    const int32_t connected = object->Ticket_Connect2(
        clConnectList::getInstance()->findConnectID(static_cast<int64_t>(block->iConnectID)), types,
        keys);
    return connected > 0 ? 0 : COM_ERROR_NOT_ALIVE;
  });
}

int32_t ComLogout(int64_t connectId) {
  Boundary(nullptr).RunVoid([&] {
    const auto [entry, object] = ConnectionCall(connectId);
    if (object) object->Logout(entry);
  });
  return 0;
}

int32_t ComSetGUINotification(int64_t connectId, void* user, GUI_NOTIFICATION_FN fn) {
  return Boundary(nullptr).Run(COM_ERROR_CONNECTION, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    return object ? object->SetGUINotification(entry, user, fn) : COM_ERROR_CONNECTION;
  });
}

int32_t ComSetGUI2Notification(int64_t connectId, void* user, GUI2_NOTIFICATION_FN fn,
                               uint32_t* notificationId) {
  return Boundary(nullptr).Run(COM_ERROR_CONNECTION, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    if (!object) return COM_ERROR_CONNECTION;
    int32_t id = 0;
    const int32_t result =
        object->SetGUI2Notification(entry, user, fn, notificationId ? &id : nullptr);
    if (notificationId && result == 0) *notificationId = static_cast<uint32_t>(id);
    return result;
  });
}

MTICKET_INTERFACE* ComGetTicketInterface(int64_t connectId) {
  return Boundary(nullptr).Run(nullptr, [&]() -> MTICKET_INTERFACE* {
    if (connectId == 0) return nullptr;
    std::shared_ptr<sConnectEntry> entry = clConnectList::getInstance()->findConnectID(connectId);
    // The host receives a bare pointer and no share. The hold on the entry ends with this return,
    // so something else must keep the client while the host uses it.
    return entry ? entry->ticketClient().get() : nullptr;
  });
}

int32_t ComTicketConnect2(int64_t connectId, TICKET_TYPE_LIST types, const char* const* keys) {
  return Boundary(nullptr).Run(0, [&]() -> int32_t {
    if (connectId == 0) return COM_ERROR_CONNECTION;
    const auto [entry, object] = ConnectionCall(connectId);
    if (!object) return COM_ERROR_CONNECTION;
    // No type list is nothing to connect: refused as a failed connect (a
    // host reads non-zero as success), and the tickets stay connected as
    // they were. NULL keys mean no partial table.
    if (!types) return 0;
    return object->Ticket_Connect2(entry, types, keys);
  });
}

}  // namespace entry
