// A client container: the local mirror of one remote server's tickets.
//
// Reads are answered from the local copies (client tickets); writes,
// operations and locks go to the server through the connection's table.
// The server's pushes arrive through the container's own server-side table
// (GetNotificationInterface) and change the copies, which then tell their
// subscribers. No ticket mutex is held while the server is called: its
// pushes come back on other threads and take the mutexes then.
#pragma once

#include "ticket/client_connection.h"
#include "ticket/mticket.h"

class MTICKET_CLIENT final : public MTICKET {
 public:
  // pfnCreateClient: a container not yet connected; NULL when it cannot be made.
  static MTICKET_INTERFACE* Create();
  // Cuts the container behind `table` off its server without calling it:
  // the copies still read, every call that would reach the server fails
  // from now on, and the container's release sends nothing. For a server
  // table that may come to stand for another server (its connection is
  // gone). False when `table` is not a client container's.
  static bool CutOff(MTICKET_INTERFACE* table);

  MTICKET_CLIENT();
  // Disconnects, then releases every copy.
  ~MTICKET_CLIENT() override;

  MTICKET_INTERFACE* GetInterface() override { return &Interface; }
  const char* KindName() const override { return "MTICKET_CLIENT"; }

 private:
  // Registers the container's server side with `server` (NULL: disconnect).
  // A container that is connected already is disconnected first.
  bool Connect(NOTIFICATION_INTERFACE* server, const bool* allTypes, TICKET_TYPE_LIST types,
               const char* const* keys);
  void Disconnect();

  bool OpenTicket(int32_t type, int32_t id);
  bool MayClose(int32_t type, int32_t id, bool force);
  // Lowers the open count (to 0 with force) and at 0 drops the copy, after
  // telling its subscribers with STICKET_OP_CLOSE_NOTIF when closeNotice.
  bool ReleaseTicket(int32_t type, int32_t id, bool force, bool closeNotice);
  bool SetParameter(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype,
                    const void* value, uint32_t index) override;
  bool SetMultiParameter(int32_t type, int32_t id, TICKET_MULTIPAR* records) override;
  bool Operation(int32_t type, int32_t id, uint32_t code, void* option) override;
  bool Lock(int32_t type, int32_t id, int32_t slot, uint32_t* owner, bool acquire) override;
  bool ContainerOperation(const CLIENT_CONNECTION::State& connection, int32_t type, int32_t id,
                          uint32_t code, void* option);
  bool TicketOperation(int32_t type, int32_t id, uint32_t code, void* option);
  bool ServerSetParameter(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype,
                          const void* value, uint32_t index);
  bool ServerSetMultiParameter(int32_t type, int32_t id, TICKET_MULTIPAR* records);
  bool ServerOperation(int32_t type, int32_t id, uint32_t code, void* option);
  bool ServerContainerOperation(int32_t type, int32_t id, uint32_t code, void* option);
  bool ServerCreateClear(int32_t type, int32_t id, const char* const* keys);
  // The copy's table with a share that keeps it alive, looked up under its
  // mutex; the caller uses it after the mutex is left.
  TICKET_REF LookUp(int32_t type, int32_t id);

  static NOTIFICATION_INTERFACE* TableGetNotificationInterface(void* context);
  static TICKET_BOOL TableConnect(void* context, NOTIFICATION_INTERFACE* server,
                                  TICKET_BOOL allTypes, const char* const* keys);
  static TICKET_BOOL TableConnect2(void* context, NOTIFICATION_INTERFACE* server,
                                   TICKET_TYPE_LIST types, const char* const* keys);
  static TICKET_BOOL TableServerSetParameter(void* context, int32_t type, int32_t id,
                                             const char* key, TICKET_VTYPE vtype, const void* value,
                                             uint32_t index);
  static TICKET_BOOL TableServerSetMultiParameter(void* context, int32_t type, int32_t id,
                                                  TICKET_MULTIPAR* records);
  static TICKET_BOOL TableServerOperation(void* context, int32_t type, int32_t id, uint32_t code,
                                          void* option);

  CLIENT_CONNECTION Connection;
  MTICKET_INTERFACE Interface{};
  NOTIFICATION_INTERFACE ServerSide{};
  std::atomic<bool> bMakeFolderVariables{false};
};
