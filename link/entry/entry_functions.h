// The entry functions behind the words of the entry table. Each is thin: it
// checks its arguments, finds the object or the connection that the host
// names (host_objects.h), and hands the call to the communication object.
// Each runs through a Boundary, so none lets an exception out; none traces a
// line of its own. They live in files by group: entry_object.cpp (create,
// destroy), entry_probe.cpp (is-alive, echo), entry_connection.cpp (login,
// logout, callbacks, tickets), entry_command.cpp (commands, information),
// entry_file.cpp (file transfers), entry_job.cpp (job
// uploads), entry_table.cpp (the table's words).
#pragma once

#include <cstdint>

#include "ticketlink/com_interface.h"

namespace entry {

int32_t ComCreate(sConnectBlock* block);
int32_t ComIsAlive(const char* host, uint32_t port);
int32_t ComLogin(sConnectBlock* block);
int32_t ComLogout(int64_t connectId);
int32_t ComDestroy(sConnectBlock* block);
// Destroys the block's object on a thread of its own; pComObject is NULL
// when it returns. Always 0.
int32_t ComDestroyAsync(sConnectBlock* block);
int32_t ComGetRecord(int64_t connectId, uint32_t recordType, uint32_t operation, uint32_t index,
                     uint32_t* size, void* data);
int32_t ComChangeRecord(int64_t connectId, uint32_t recordType, uint32_t operation, uint32_t index,
                        uint32_t* size, void* data);

// Library unload: every connection still logged in logs out and every entry
// is released, after the asynchronous destroys still running have ended.
void UnloadLibrary();
int32_t ComSetGUINotification(int64_t connectId, void* user, GUI_NOTIFICATION_FN fn);
int32_t ComEcho(const char* host, uint32_t port);
MTICKET_INTERFACE* ComGetTicketInterface(int64_t connectId);
int32_t ComSetGUI2Notification(int64_t connectId, void* user, GUI2_NOTIFICATION_FN fn,
                               uint32_t* notificationId);
int32_t ComIsAlive2(const char* host, uint32_t port);
int32_t ComTicketConnect2(int64_t connectId, TICKET_TYPE_LIST types, const char* const* keys);
int32_t ComCreateUTF8(sConnectBlock* block);
int32_t ComCommand(int64_t connectId, const char* command, uint32_t argument, void* data);
int32_t ComGetInfo(const char* host, uint32_t port, uint32_t unused, STICKET_INTERFACE* ticket);
int32_t ComSendCommand2(int64_t connectId, const char* command, STICKET_INTERFACE* input,
                        STICKET_INTERFACE* output);
int32_t ComPutFile(int64_t connectId, const char* localPath, const char* remotePath);
int32_t ComGetFile(int64_t connectId, const char* localPath, const char* remotePath);
int32_t ComPutFileSync(int64_t connectId, const char* localPath, const char* remotePath);
int32_t ComGetFileSync(int64_t connectId, const char* localPath, const char* remotePath);
int32_t ComSendJob(int64_t connectId, const sJobBlock* job, const char* localPath,
                   const char* remotePath);
int32_t ComCancelJob(int64_t connectId, const char* jobNumber);

// What the create entries do, from a listener base port of the caller's
// choice: the entries pass the production base, tests one of their own.
int32_t CreateOnBasePort(sConnectBlock* block, uint32_t basePort, bool utf8);

// Fills the words of the entries above into `table`.
void FillEntryTable(sComInterface& table);

}  // namespace entry
