/*
 * Passes ticket changes on to the callbacks that a host has set for its connection. MakeGuiNotify
 * builds a table whose context carries the connection id as a number, and each slot function turns
 * it back and looks the connection up anew, so a connection that has left the list is noticed
 * rather than reached through a stale pointer. The slots then copy the callbacks and call the
 * value form first and the record form second.
 */
#include "link/host/gui_notify.h"

#include <memory>

#include "common/table_header.h"
#include "link/base/boundary.h"
#include "link/base/trace.h"
#include "link/connection/connect_list.h"
#include "ticketlink/com_interface.h"

namespace {

// Kinds of the value form.
constexpr int32_t kKindValue = 2;
constexpr int32_t kKindOperation = 3;

std::shared_ptr<sConnectEntry> FindEntry(void* context) {
  return clConnectList::getInstance()->findConnectID(reinterpret_cast<intptr_t>(context));
}

}  // namespace

namespace GuiNotify {

TICKET_BOOL setParameter(void* context, int32_t type, int32_t id, const char* key,
                         TICKET_VTYPE vtype, const void* value, uint32_t index) {
  return Boundary("GuiNotify.setParameter() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    std::shared_ptr<sConnectEntry> entry = FindEntry(context);
    if (!entry) return 0;
    // One copy serves both calls below, so they see the same callbacks and user pointer even if
    // the connection's own are replaced in between.
    const sConnectEntry::sHostCallbacks host = entry->hostCallbacks();
    const int32_t connectId = entry->iCallbackConnectID;
    if (host.pGUINotification) {
      Trace(4000, "GuiNotify.setParameter()");
      host.pGUINotification(host.pUser, GUINOTIFICATION_SETPARAMETER, kKindValue, connectId, id,
                            type, static_cast<int32_t>(vtype), key);
    }
    if (host.pGUI2Notification) {
      // The second record, with its null key, ends the array. Both live on the stack, so the host
      // may read them only during the callback.
      const TICKET_MULTIPAR records[2] = {{key, vtype, const_cast<void*>(value), index, 0},
                                          {nullptr, 0, nullptr, 0, 0}};
      host.pGUI2Notification(host.pUser, GUINOTIFICATION_SETPARAMETER, connectId, id, type,
                             records);
    }
    return 1;
  });
}

TICKET_BOOL setMultipar(void* context, int32_t type, int32_t id, TICKET_MULTIPAR* records) {
  return Boundary("GuiNotify.setMultipar() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    std::shared_ptr<sConnectEntry> entry = FindEntry(context);
    if (!entry) return 0;
    const sConnectEntry::sHostCallbacks host = entry->hostCallbacks();
    const int32_t connectId = entry->iCallbackConnectID;
    if (host.pGUINotification && records) {
      Trace(4000, "GuiNotify.setMultipar()");
      // The array must end with a null key, as nothing else stops this loop. With two keyed
      // records the value callback runs twice and the record form below still runs once.
      for (TICKET_MULTIPAR* r = records; r->key; ++r) {
        r->result = 1;
        host.pGUINotification(host.pUser, GUINOTIFICATION_SETPARAMETER, kKindValue, connectId, id,
                              type, static_cast<int32_t>(r->type), r->key);
      }
    }
    if (host.pGUI2Notification)
      host.pGUI2Notification(host.pUser, GUINOTIFICATION_SETPARAMETER, connectId, id, type,
                             records);
    return 1;
  });
}

TICKET_BOOL op(void* context, int32_t type, int32_t id, uint32_t code, void*) {
  return Boundary("GuiNotify.op() catch(...)").Run(0, [&]() -> TICKET_BOOL {
    std::shared_ptr<sConnectEntry> entry = FindEntry(context);
    if (!entry) return 0;
    Trace(4000, "GuiNotify.op(%d)", static_cast<int>(code));
    int32_t event;
    if (code == MTICKET_OP_DELETE) {
      event = GUINOTIFICATION_DELETE;
    } else if (code == MTICKET_OP_CREATE_NOTIF) {
      event = GUINOTIFICATION_CREATE;
    } else {
      // Other codes have been traced but reach no callback, and they still count as handled.
      return 1;
    }
    const sConnectEntry::sHostCallbacks host = entry->hostCallbacks();
    const int32_t connectId = entry->iCallbackConnectID;
    if (host.pGUINotification)
      host.pGUINotification(host.pUser, event, kKindOperation, connectId, id, type, TICKET_VT_NONE,
                            "");
    if (host.pGUI2Notification)
      host.pGUI2Notification(host.pUser, event, connectId, id, type, nullptr);
    return 1;
  });
}

}  // namespace GuiNotify

NOTIFICATION_INTERFACE MakeGuiNotify(int32_t connectId) {
  NOTIFICATION_INTERFACE table{};
  FillTableHeader(table, NOTIFICATION_INTERFACE_VERSION);
  // Widened to pointer size first, so that the conversion to a pointer keeps the value; FindEntry
  // reverses it.
  table.context = reinterpret_cast<void*>(static_cast<intptr_t>(connectId));
  table.bClient = 0;
  table.pfnMSetParameter = GuiNotify::setParameter;
  table.pfnMSetMultiParameter = GuiNotify::setMultipar;
  table.pfnMOperation = GuiNotify::op;
  return table;
}
