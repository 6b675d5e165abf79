// A client ticket: the local copy of one ticket of a remote server.
//
// Reads and walks answer from the copy. Writes are not applied to it: their
// keys must pass the ticket's filter, their folder-variable forms are
// expanded, and they go to the server; the copy changes only when the
// server pushes the change back through the ticket's server-side table,
// which stores it (strings in folder-variable form) and tells the
// subscribers. No ticket mutex is held while the server is called: its push
// arrives on another thread and takes the mutex then.
#pragma once

#include "ticket/client_connection.h"
#include "ticket/sticket.h"

class STICKET_CLIENT final : public STICKET {
 public:
  // NULL when the connection holds no server or the address is invalid.
  // *server receives the ticket's server-side table.
  static STICKET_INTERFACE* Create(const CLIENT_CONNECTION* connection,
                                   STICKET_SERVER_INTERFACE** server, TICKET_WHOAMI whoAmI);

  STICKET_CLIENT(const CLIENT_CONNECTION* connection, TICKET_WHOAMI whoAmI);
  STICKET_INTERFACE* GetInterface() override { return &Interface; }
  const char* KindName() const override { return "STICKET_CLIENT"; }
  STICKET_SERVER_INTERFACE* GetServerInterface() override { return &ServerInterface; }

 private:
  bool SetParameter(const char* key, TICKET_VTYPE type, const void* value, uint32_t index);
  bool SetMultiParameter(TICKET_MULTIPAR* records);
  bool Operation(uint32_t code, void* option);
  bool Lock(int32_t slot, uint32_t* owner, bool acquire);
  bool ServerSetParameter(const char* key, TICKET_VTYPE type, const void* value, uint32_t index);
  bool ServerSetMultiParameter(TICKET_MULTIPAR* records);
  bool ServerOperation(uint32_t code, void* option);

  static TICKET_BOOL TableSetParameter(void* context, const char* key, TICKET_VTYPE type,
                                       const void* value, uint32_t index);
  static TICKET_BOOL TableSetMultiParameter(void* context, TICKET_MULTIPAR* records);
  static TICKET_BOOL TableOperation(void* context, uint32_t code, void* option);
  static TICKET_BOOL TableLock(void* context, int32_t slot, uint32_t* owner, TICKET_BOOL acquire);
  static TICKET_BOOL TableServerSetParameter(void* context, const char* key, TICKET_VTYPE type,
                                             const void* value, uint32_t index);
  static TICKET_BOOL TableServerSetMultiParameter(void* context, TICKET_MULTIPAR* records);
  static TICKET_BOOL TableServerOperation(void* context, uint32_t code, void* option);

  const CLIENT_CONNECTION* pConnection;
  STICKET_SERVER_INTERFACE ServerInterface{};
  STICKET_INTERFACE Interface;
  TICKET_PARTIAL Filter;  // the keys users may write; empty: every key
};
