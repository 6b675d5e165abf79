// The communication object's commands: the local settings it carries out
// itself, the commands it sends to a connection's server, and the server's
// information ticket.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/coding.h"
#include "link/com/com_object.h"

namespace {

// A folder text is at most this long, as the folder fields the hosts and
// servers know hold it with its NUL.
constexpr size_t kFolderRoom = 258;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The host's callbacks, read from the ticket as pointer values.
void* PointerValue(STICKET_INTERFACE* ticket, const char* key, bool* found) {
  void* value = nullptr;
  *found =
      ticket->pfnGetParameter && ticket->pfnGetParameter(ticket->context, key, TICKET_VT_POINTER,
                                                         &value, TICKET_INDEX_SINGLE) != 0;
  return *found ? value : nullptr;
}

}  // namespace

int32_t clCOMSOAP::Command(const ConnectEntryPtr& entry, const char* command, uint32_t argument,
                           void* data) {
  if (!command || Stopping()) return -1;
  const std::string_view text = command;

  if (Contains(text, "local.connect")) {
    if (!data) return -1;
    // A connection to this library's own listener.
    std::shared_ptr<sConnectEntry> own = SetRemoteAddress("127.0.0.1", iListenerPort.load());
    if (!own) return -1;
    StoreLittle32(data, static_cast<uint32_t>(own->iConnectID));
    return 0;
  }

  if (!entry) return COM_ERROR_CONNECTION;

  if (Contains(text, "local.")) {
    struct Folder {
      const char* command;
      sConnectEntry::eFolder which;
      const char* variable;
    };
    static constexpr Folder kFolders[] = {
        {"set.previewfolder", sConnectEntry::eFolder::kPreview, "PreviewFolder"},
        {"set.thumbnailfolder", sConnectEntry::eFolder::kThumbnail, "ThumbnailFolder"},
        {"set.jdffolder", sConnectEntry::eFolder::kJDF, "JDFFolder"},
    };
    for (const Folder& folder : kFolders) {
      if (!Contains(text, folder.command)) continue;
      if (!data) return -1;
      // Read no further than the field the text must fit: a text without
      // its NUL there is refused rather than cut to another folder.
      const size_t length = strnlen(static_cast<const char*>(data), kFolderRoom);
      if (length == kFolderRoom) return -1;
      const std::string path(static_cast<const char*>(data), length);
      entry->setFolder(folder.which, path);
      if (pFolderVariables) pFolderVariables->SetVariable(folder.variable, path.c_str());
      return 0;
    }
    if (Contains(text, "set.callback")) {
      auto* ticket = static_cast<STICKET_INTERFACE*>(data);
      if (!ticket) return -1;
      bool found = false;
      void* user = nullptr;
      void* fn = PointerValue(ticket, "pGUINotification", &found);
      bool userFound = false;
      if (found) {
        user = PointerValue(ticket, "pUser", &userFound);
        entry->setGUINotification(user, reinterpret_cast<GUI_NOTIFICATION_FN>(fn));
      } else {
        fn = PointerValue(ticket, "pGUI2Notification", &found);
        if (!found) return -1;
        user = PointerValue(ticket, "pUser", &userFound);
        entry->setGUI2Notification(user, reinterpret_cast<GUI2_NOTIFICATION_FN>(fn));
      }
      const int32_t notificationId = entry->iGUINotificationID;
      if (ticket->pfnSetParameter)
        ticket->pfnSetParameter(ticket->context, "iGUINotificationID", TICKET_VT_INT,
                                &notificationId, TICKET_INDEX_SINGLE);
      return 0;
    }
    return 0;
  }

  // The host's size as the calls take it: one of 2 GiB or more is no size.
  const int32_t size = static_cast<int32_t>(argument);
  std::shared_ptr<clSOAP> engine = EngineOf(*entry);
  if (Contains(text, "remote.control.")) return engine->Command(entry.get(), command, size, data);
  return static_cast<int32_t>(engine->SendCommand(entry.get(), command, size, data));
}

int32_t clCOMSOAP::SendCommand2(const ConnectEntryPtr& entry, const char* command,
                                STICKET_INTERFACE* input, STICKET_INTERFACE* output) {
  if (Stopping()) return -1;
  if (!entry) return COM_ERROR_CONNECTION;
  return EngineOf(*entry)->SendCommand2(entry.get(), command, input, output);
}

int32_t clCOMSOAP::ComGetInfo(std::string host, uint32_t port, STICKET_INTERFACE* ticket) {
  const std::string url = FormatEndpoint(host.c_str(), port);
  return pSOAP->ComGetInfo(url.c_str(), ticket);
}
