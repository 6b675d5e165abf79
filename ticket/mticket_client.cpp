#include "ticket/mticket_client.h"

#include "common/table_header.h"
#include "ticket/folder_variables_imp.h"
#include "ticket/sticket_client.h"
#include "ticket/table_call.h"

MTICKET_INTERFACE* MTICKET_CLIENT::Create() {
  try {
    // Owned by the table from here on: TICKET_Release frees it.
    return (new MTICKET_CLIENT())->GetInterface();
  } catch (...) {
    return nullptr;
  }
}

MTICKET_CLIENT::MTICKET_CLIENT() {
  FillCoreSlots(Interface);
  Interface.bClient = 1;
  Interface.pfnGetNotificationInterface = TableGetNotificationInterface;
  Interface.pfnConnect = TableConnect;
  Interface.pfnConnect2 = TableConnect2;

  FillTableHeader(ServerSide, NOTIFICATION_INTERFACE_VERSION);
  ServerSide.context = static_cast<TICKET_OBJECT*>(this);
  ServerSide.bClient = 1;
  ServerSide.pfnMSetParameter = TableServerSetParameter;
  ServerSide.pfnMSetMultiParameter = TableServerSetMultiParameter;
  ServerSide.pfnMOperation = TableServerOperation;
}

MTICKET_CLIENT::~MTICKET_CLIENT() {
  // The connection goes first: once Connection is empty OpenTicket refuses, so a late push cannot
  // start a new copy while the others are released.
  Disconnect();
  ReleaseAllTickets();
}

// ---- connection ----

bool MTICKET_CLIENT::CutOff(MTICKET_INTERFACE* table) {
  if (!table || !table->context) return false;
  auto* self = dynamic_cast<MTICKET_CLIENT*>(static_cast<TICKET_OBJECT*>(table->context));
  if (!self) return false;
  self->Connection.Set(nullptr, NOTIFICATION_NONE);
  return true;
}

bool MTICKET_CLIENT::Connect(NOTIFICATION_INTERFACE* server, const bool* allTypes,
                             TICKET_TYPE_LIST types, const char* const* keys) {
  // Runs before the checks, so a NULL server or one that lacks the needed slot leaves the
  // container disconnected, not on its old server.
  Disconnect();
  if (!server) return false;
  const bool list_form = !allTypes;
  if ((list_form && !server->pfnMClientConnect2) || (!list_form && !server->pfnMClientConnect))
    return false;
  // Set before the call: the server may push its tickets while it runs.
  Connection.Set(server, NOTIFICATION_NEW);
  // Goes in as NOTIFICATION_NEW and is read back after the call as this connection's id, which
  // later open, close and disconnect calls pass along.
  int32_t id = NOTIFICATION_NEW;
  const bool connected =
      list_form
          ? server->pfnMClientConnect2(server->context, &id, &ServerSide, types, keys) != 0
          : server->pfnMClientConnect(server->context, &id, &ServerSide, *allTypes, keys) != 0;
  if (connected)
    Connection.Set(server, id);
  else
    Connection.Set(nullptr, NOTIFICATION_NONE);
  return connected;
}

void MTICKET_CLIENT::Disconnect() {
  const CLIENT_CONNECTION::State state = Connection.Get();
  // Emptied before the server is called, so new operations are refused at once and a second
  // Disconnect finds no server and returns.
  Connection.Set(nullptr, NOTIFICATION_NONE);
  if (!state.pRemoteServer || !state.pRemoteServer->pfnMClientConnect) return;
  int32_t id = state.iConnectionId;
  // The destructor comes through here, and an exception leaving a destructor would end the
  // program.
  try {
    state.pRemoteServer->pfnMClientConnect(state.pRemoteServer->context, &id, nullptr, 0, nullptr);
  } catch (...) {
    Trace(0, "MTICKET_CLIENT::Disconnect() catch(...)");
  }
}

// ---- local copies ----

bool MTICKET_CLIENT::OpenTicket(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id) || !Connection.Get().pRemoteServer) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  STICKET_INTERFACE* ticket = nullptr;
  {
    port::CriticalSectionLock lock(*mutex);
    if (GetOrInsertEntry(type, id)->pTicket) return RaiseOpenCount(type, id);
    const TICKET_WHOAMI who = NewTicketIdentity(type, id, mutex);
    STICKET_SERVER_INTERFACE* server_side = nullptr;
    ticket = STICKET_CLIENT::Create(&Connection, &server_side, who);
    if (!ticket) {
      EraseEntry(type, id);
      return false;
    }
    AdoptTicket(type, id, ticket, server_side);
  }
  SubscribeNewTicket(type, id, ticket, nullptr, true);
  return true;
}

// A close may go ahead if it would drop the copy: with 3 opens it is refused, with 1 or with force
// it passes. MTICKET_OP_CLOSE asks this before it tells the server.
bool MTICKET_CLIENT::MayClose(int32_t type, int32_t id, bool force) {
  return FindEntry(type, id) && (force || OpenCount(type, id) == 1);
}

bool MTICKET_CLIENT::ReleaseTicket(int32_t type, int32_t id, bool force, bool closeNotice) {
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  port::CriticalSectionLock lock(*mutex);
  if (LowerOpenCount(type, id, force) != 0) return false;  // still open, or missing
  TICKET_ENTRY* entry = FindEntry(type, id);
  // The notice has to precede EraseEntry, as it is sent through the table that the entry holds.
  if (STICKET_SERVER_INTERFACE* server = entry ? entry->pServer : nullptr;
      closeNotice && server && server->context && server->pfnServerOperation) {
    uint32_t hops = 0;
    server->pfnServerOperation(server->context, STICKET_OP_CLOSE_NOTIF, &hops);
  }
  EraseEntry(type, id);
  return true;
}

// An invalid address gives an empty reference, which the callers test before use. The mutex covers
// just the lookup and is free again when the caller enters the copy's table, from where a write
// may go on to the server.
TICKET_REF MTICKET_CLIENT::LookUp(int32_t type, int32_t id) {
  if (!TICKET_Valid(type, id)) return {};
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  port::CriticalSectionLock lock(*mutex);
  return GetTicketRef(type, id);
}

// ---- operations ----

bool MTICKET_CLIENT::Operation(int32_t type, int32_t id, uint32_t code, void* option) {
  // Read once: another thread may disconnect meanwhile.
  const CLIENT_CONNECTION::State connection = Connection.Get();
  // Without a server even questions about the local copies, such as MTICKET_OP_EXISTS, are
  // refused.
  if (!connection.pRemoteServer) return false;
  return code >= 100 ? ContainerOperation(connection, type, id, code, option)
                     : TicketOperation(type, id, code, option);
}

bool MTICKET_CLIENT::ContainerOperation(const CLIENT_CONNECTION::State& connection, int32_t type,
                                        int32_t id, uint32_t code, void* option) {
  NOTIFICATION_INTERFACE* server = connection.pRemoteServer;
  switch (code) {
    case MTICKET_OP_EXISTS:
      return GetTicket(type, id) != nullptr;
    case MTICKET_OP_GET_TICKET:
      if (!option) return false;
      *static_cast<STICKET_INTERFACE**>(option) = GetTicket(type, id);
      return *static_cast<STICKET_INTERFACE**>(option) != nullptr;
    case MTICKET_OP_CREATE: {
      if (!TICKET_Valid(type, id)) return false;
      {
        TICKET_MUTEX mutex = GetMutexInstance(type, id);
        port::CriticalSectionLock lock(*mutex);
        if (RaiseOpenCount(type, id)) return true;
      }
      // The server pushes the ticket while this call runs.
      if (!server->pfnMClientOpenClose ||
          !server->pfnMClientOpenClose(server->context, type, id, connection.iConnectionId, 1,
                                       static_cast<const char* const*>(option)))
        return false;
      return GetTicket(type, id) != nullptr;
    }
    case MTICKET_OP_CREATE_NEXT: {
      if (!TICKET_ValidType(type) || !option || !server->pfnMOperation) return false;
      if (!server->pfnMOperation(server->context, type, id, code, option)) return false;
      if (server->pfnMClientOpenClose)
        server->pfnMClientOpenClose(server->context, type, *static_cast<int32_t*>(option),
                                    connection.iConnectionId, 1, nullptr);
      return true;
    }
    case MTICKET_OP_DELETE:
      // The copy goes when the server pushes the delete.
      return TICKET_Valid(type, id) && server->pfnMOperation &&
             server->pfnMOperation(server->context, type, id, code, option) != 0;
    case MTICKET_OP_CLOSE: {
      const bool force = option && *static_cast<uint8_t*>(option);
      if (!TICKET_Valid(type, id) || !MayClose(type, id, force)) return false;
      if (server->pfnMClientOpenClose)
        server->pfnMClientOpenClose(server->context, type, id, connection.iConnectionId, 0,
                                    nullptr);
      return ReleaseTicket(type, id, force, true);
    }
    default:  // 105 and 108 come only as pushes; 113 and 114 are not the client's
      return SharedOperation(type, id, code, option).value_or(false);
  }
}

bool MTICKET_CLIENT::TicketOperation(int32_t type, int32_t id, uint32_t code, void* option) {
  if (std::optional<bool> shared = SharedOperation(type, id, code, option)) return *shared;
  if (type == TICKET_ALL || id == TICKET_ALL) {
    if (!TICKET_ValidAll(type, id)) return false;
    if (code != STICKET_OP_CLEAR && code != STICKET_OP_SET_PARTIAL &&
        code != STICKET_OP_RESEND_NOTIF)
      return false;
    // Clear and set-partial reach the server: without the tickets' mutexes.
    const bool locked = code == STICKET_OP_RESEND_NOTIF;
    bool ok = true;
    WalkTickets(
        type,
        [&](int32_t t, int32_t i, STICKET_INTERFACE* ticket) {
          TICKET_REF ref = locked ? TICKET_REF{ticket, nullptr} : GetTicketRef(t, i);
          if (!ref) return true;
          ok = ref.table->pfnOperation(ref.table->context, code, option) != 0;
          return ok;
        },
        locked);
    return ok;
  }
  TICKET_REF ref = LookUp(type, id);
  return ref && ref.table->pfnOperation(ref.table->context, code, option) != 0;
}

// Needs a local copy: a ticket that exists on the server but is not open here is refused, since
// the write goes through the copy's table.
bool MTICKET_CLIENT::SetParameter(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype,
                                  const void* value, uint32_t index) {
  TICKET_REF ref = LookUp(type, id);
  return ref && ref.table->pfnSetParameter(ref.table->context, key, vtype, value, index) != 0;
}

bool MTICKET_CLIENT::SetMultiParameter(int32_t type, int32_t id, TICKET_MULTIPAR* records) {
  TICKET_REF ref = LookUp(type, id);
  return ref && ref.table->pfnSetMultiParameter(ref.table->context, records) != 0;
}

// Goes to the server without LookUp, so it does not depend on a local copy. The owner pointer is
// passed on, and what the server writes there reaches the caller.
bool MTICKET_CLIENT::Lock(int32_t type, int32_t id, int32_t slot, uint32_t* owner, bool acquire) {
  NOTIFICATION_INTERFACE* server = Connection.Get().pRemoteServer;
  return server && server->pfnMLock &&
         server->pfnMLock(server->context, type, id, slot, owner, acquire) != 0;
}

// ---- server side ----

bool MTICKET_CLIENT::ServerSetParameter(int32_t type, int32_t id, const char* key,
                                        TICKET_VTYPE vtype, const void* value, uint32_t index) {
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  port::CriticalSectionLock lock(*mutex);
  TICKET_ENTRY* entry = FindEntry(type, id);
  // A push goes to pServer, the side that changes the copy; pTicket is the side whose writes
  // travel to the server. A push for a ticket with no copy is refused.
  STICKET_SERVER_INTERFACE* server = entry ? entry->pServer : nullptr;
  return server && server->pfnServerSetParameter &&
         server->pfnServerSetParameter(server->context, key, vtype, value, index) != 0;
}

bool MTICKET_CLIENT::ServerSetMultiParameter(int32_t type, int32_t id, TICKET_MULTIPAR* records) {
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  // One hold spans the whole set of records, so a thread waiting for this mutex does not get in
  // between two of them.
  port::CriticalSectionLock lock(*mutex);
  TICKET_ENTRY* entry = FindEntry(type, id);
  STICKET_SERVER_INTERFACE* server = entry ? entry->pServer : nullptr;
  return server && server->pfnServerSetMultiParameter &&
         server->pfnServerSetMultiParameter(server->context, records) != 0;
}

bool MTICKET_CLIENT::ServerOperation(int32_t type, int32_t id, uint32_t code, void* option) {
  if (code >= 100) {
    if (!ServerContainerOperation(type, id, code, option)) return false;
    // Reported after the change is done and the helpers have left their own holds of the mutex; a
    // refused operation is not reported.
    NotifyOperation(type, id, code, option, true);
    return true;
  }
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  port::CriticalSectionLock lock(*mutex);
  TICKET_ENTRY* entry = FindEntry(type, id);
  STICKET_SERVER_INTERFACE* server = entry ? entry->pServer : nullptr;
  return server && server->pfnServerOperation &&
         server->pfnServerOperation(server->context, code, option) != 0;
}

bool MTICKET_CLIENT::ServerContainerOperation(int32_t type, int32_t id, uint32_t code,
                                              void* option) {
  switch (code) {
    case MTICKET_OP_CREATE_CLEAR:
      return ServerCreateClear(type, id, static_cast<const char* const*>(option));
    case MTICKET_OP_DELETE:
      return ReleaseTicket(type, id, option && *static_cast<uint8_t*>(option), false);
    case MTICKET_OP_COLLECT_GARBAGE:
      return CollectGarbageOperation(type, option);
    default:
      return false;
  }
}

bool MTICKET_CLIENT::ServerCreateClear(int32_t type, int32_t id, const char* const* keys) {
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  // Held to the end, so no thread that needs this mutex can close or fill the copy between the
  // clear and the key list.
  port::CriticalSectionLock lock(*mutex);
  TICKET_ENTRY* entry = FindEntry(type, id);
  if (entry && entry->pTicket) {
    if (!entry->pServer->pfnServerOperation(entry->pServer->context, STICKET_OP_CLEAR, nullptr))
      return false;
  } else {
    // Made after the system ticket's values arrived, before this ticket opens.
    if (bMakeFolderVariables.exchange(false))
      pFolderVariables = clFOLDER_VARIABLES_IMP::Create(&Interface);
    if (!OpenTicket(type, id)) return false;
    // The earlier lookup found no entry or one without a ticket; OpenTicket has changed that, so
    // the entry is fetched again.
    entry = FindEntry(type, id);
    if (!entry || !entry->pServer) return false;
  }
  // For 0/0 the flag is raised, and its values follow in later pushes. A push that creates ticket
  // 3/7 then finds the flag, takes it down with exchange so that one thread alone builds the
  // variables, and opens 3/7 afterwards.
  if (!FolderVariables() && type == 0 && id == 0) bMakeFolderVariables = true;
  return entry->pServer->pfnServerOperation(entry->pServer->context, STICKET_OP_SET_PARTIAL,
                                            const_cast<char**>(keys)) != 0;
}

// ---- table functions ----

NOTIFICATION_INTERFACE* MTICKET_CLIENT::TableGetNotificationInterface(void* context) {
  // The table is a member, so the pointer is good for as long as the container lives.
  return TableCall<MTICKET_CLIENT>(
      context, [&](MTICKET_CLIENT& c) { return &c.ServerSide; },
      [&](MTICKET_CLIENT& c) {
        c.Trace(0, "MTICKET_CLIENT::GetNotificationInterface() catch(...)");
      });
}

// The address of the local flag is passed; being non-NULL, it selects the flag form in Connect
// even when allTypes is 0.
TICKET_BOOL MTICKET_CLIENT::TableConnect(void* context, NOTIFICATION_INTERFACE* server,
                                         TICKET_BOOL allTypes, const char* const* keys) {
  return TableCall<MTICKET_CLIENT>(
      context,
      [&](MTICKET_CLIENT& c) {
        const bool all = allTypes != 0;
        return c.Connect(server, &all, nullptr, keys);
      },
      [&](MTICKET_CLIENT& c) { c.Trace(0, "MTICKET_CLIENT::Connect() catch(...)"); });
}

// A NULL flag pointer makes Connect use the list form with types.
TICKET_BOOL MTICKET_CLIENT::TableConnect2(void* context, NOTIFICATION_INTERFACE* server,
                                          TICKET_TYPE_LIST types, const char* const* keys) {
  return TableCall<MTICKET_CLIENT>(
      context, [&](MTICKET_CLIENT& c) { return c.Connect(server, nullptr, types, keys); },
      [&](MTICKET_CLIENT& c) { c.Trace(0, "MTICKET_CLIENT::Connect() catch(...)"); });
}

TICKET_BOOL MTICKET_CLIENT::TableServerSetParameter(void* context, int32_t type, int32_t id,
                                                    const char* key, TICKET_VTYPE vtype,
                                                    const void* value, uint32_t index) {
  return TableCall<MTICKET_CLIENT>(
      context,
      [&](MTICKET_CLIENT& c) { return c.ServerSetParameter(type, id, key, vtype, value, index); },
      [&](MTICKET_CLIENT& c) {
        c.Trace(0, "MTICKET_CLIENT::ServerSetParameter(%d, %d) catch(...)", type, id);
      });
}

TICKET_BOOL MTICKET_CLIENT::TableServerSetMultiParameter(void* context, int32_t type, int32_t id,
                                                         TICKET_MULTIPAR* records) {
  return TableCall<MTICKET_CLIENT>(
      context, [&](MTICKET_CLIENT& c) { return c.ServerSetMultiParameter(type, id, records); },
      [&](MTICKET_CLIENT& c) {
        c.Trace(0, "MTICKET_CLIENT::ServerSetMultiParameter(%d, %d) catch(...)", type, id);
      });
}

TICKET_BOOL MTICKET_CLIENT::TableServerOperation(void* context, int32_t type, int32_t id,
                                                 uint32_t code, void* option) {
  return TableCall<MTICKET_CLIENT>(
      context, [&](MTICKET_CLIENT& c) { return c.ServerOperation(type, id, code, option); },
      [&](MTICKET_CLIENT& c) {
        c.Trace(0, "MTICKET_CLIENT::ServerOperation(%d, %d, %d) catch(...)", type, id, code);
      });
}
