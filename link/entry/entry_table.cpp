/*
 * Binds the library's entry functions to the slots of the interface table. Each slot takes the
 * function of its own name, so a function whose signature does not fit the slot's type fails to
 * compile.
 */
#include "link/entry/entry_functions.h"

namespace entry {

// Writes just the slots named below; anything else in the table keeps the caller's value.
void FillEntryTable(sComInterface& table) {
  table.ComCreate = ComCreate;
  table.ComGetRecord = ComGetRecord;
  table.ComChangeRecord = ComChangeRecord;
  table.ComDestroyAsync = ComDestroyAsync;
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
  table.ComCommand = ComCommand;
  table.ComGetInfo = ComGetInfo;
  table.ComSendCommand2 = ComSendCommand2;
  table.ComPutFile = ComPutFile;
  table.ComGetFile = ComGetFile;
  table.ComPutFileSync = ComPutFileSync;
  table.ComGetFileSync = ComGetFileSync;
  table.ComSendJob = ComSendJob;
  table.ComCancelJob = ComCancelJob;
}

}  // namespace entry
