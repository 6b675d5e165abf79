/*
 * Reports one finished transfer synchronously to up to two host callbacks, on the calling thread.
 */
#include "link/transfer/file_event.h"

#include "link/connection/connect_entry.h"

void RaiseFileEvent(const sConnectEntry& entry, int32_t event, const std::string& filename,
                    int32_t errorCode, const std::string& message) {
  // Counted in bytes: a 300-byte name keeps its first 257, in both forms.
  const std::string name = filename.substr(0, kEventFilenameMax);
  const sConnectEntry::sHostCallbacks callbacks = entry.hostCallbacks();
  if (callbacks.pGUINotification)
    callbacks.pGUINotification(callbacks.pUser, event, 2, entry.iConnectID, -1, 0, TICKET_VT_STRING,
                               name.c_str());
  if (callbacks.pGUI2Notification) {
    int32_t code = errorCode;
    // The records point at locals and at the caller's message, so they are valid only until the
    // callback returns; the entry with a null name ends the list.
    TICKET_MULTIPAR records[] = {
        {"Filename", TICKET_VT_STRING, const_cast<char*>(name.c_str()), TICKET_INDEX_SINGLE, 0},
        {"ErrorCode", TICKET_VT_INT, &code, TICKET_INDEX_SINGLE, 0},
        {"ErrorCodeMessage", TICKET_VT_STRING, const_cast<char*>(message.c_str()),
         TICKET_INDEX_SINGLE, 0},
        {nullptr, TICKET_VT_NONE, nullptr, 0, 0},
    };
    callbacks.pGUI2Notification(callbacks.pUser, event, entry.iConnectID, -1, 0, records);
  }
}
