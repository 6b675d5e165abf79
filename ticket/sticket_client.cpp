#include "ticket/sticket_client.h"

#include <string>

#include "common/table_header.h"
#include "ticket/folder_variables.h"
#include "ticket/table_call.h"

namespace {

// The type is tested first because value may point to a number or a struct; only for a string is
// its first byte a character. NULL and "" both give false, so neither goes through the folder
// variables.
bool NonEmptyString(TICKET_VTYPE type, const void* value) {
  return type == TICKET_VT_STRING && value && *static_cast<const char*>(value);
}

}  // namespace

// Answers the user-side table and, when server is given, also hands out the server-side one; both
// belong to the same object. On a refusal *server is left untouched.
STICKET_INTERFACE* STICKET_CLIENT::Create(const CLIENT_CONNECTION* connection,
                                          STICKET_SERVER_INTERFACE** server, TICKET_WHOAMI whoAmI) {
  if (!connection || !connection->Get().pRemoteServer) return nullptr;
  // The casts to unsigned let one comparison catch negative numbers too: an id of -1 becomes
  // 4294967295 and fails the upper limit. The type limit is exclusive, the id limit inclusive.
  if (static_cast<uint32_t>(whoAmI.iTicketType) >= TICKET_MAX_TYPES ||
      static_cast<uint32_t>(whoAmI.iTicketId) > TICKET_MAX_ID)
    return nullptr;
  // Owned by the table from here on: TICKET_Release or the container frees it.
  auto* ticket = new STICKET_CLIENT(connection, std::move(whoAmI));
  if (server) *server = ticket->GetServerInterface();
  return ticket->GetInterface();
}

STICKET_CLIENT::STICKET_CLIENT(const CLIENT_CONNECTION* connection, TICKET_WHOAMI whoAmI)
    : STICKET(std::move(whoAmI)), pConnection(connection), Interface(MakeInterface()) {
  // These four replace whatever MakeInterface put in the slots; the other slots keep what it gave
  // them.
  Interface.pfnSetParameter = TableSetParameter;
  Interface.pfnSetMultiParameter = TableSetMultiParameter;
  Interface.pfnOperation = TableOperation;
  Interface.pfnLock = TableLock;

  FillTableHeader(ServerInterface, STICKET_SERVER_INTERFACE_VERSION);
  // A void pointer forgets its type, and a base can sit at another address than the whole object,
  // so whoever casts the context back must start from TICKET_OBJECT*.
  ServerInterface.context = static_cast<TICKET_OBJECT*>(this);
  ServerInterface.pfnServerSetParameter = TableServerSetParameter;
  ServerInterface.pfnServerSetMultiParameter = TableServerSetMultiParameter;
  ServerInterface.pfnServerOperation = TableServerOperation;
}

// ---- user side: writes go to the server ----

bool STICKET_CLIENT::SetParameter(const char* key, TICKET_VTYPE type, const void* value,
                                  uint32_t index) {
  // Declared out here because value may point into it until the server call returns.
  std::string expanded;
  {
    // Held for the filter check only, so a push arriving on another thread can take the mutex
    // while this call waits for the server.
    port::CriticalSectionLock lock(GetMutexInstance());
    if (!Filter.IsAllowedOrEmpty(key)) return false;
  }
  // One State serves the whole call, so the pointer that is checked is the pointer that is used.
  const CLIENT_CONNECTION::State connection = pConnection->Get();
  NOTIFICATION_INTERFACE* server = connection.pRemoteServer;
  if (!server || !server->pfnMSetParameter) return false;
  if (NonEmptyString(type, value) && WhoAmI_.pFolderVariables) {
    expanded = WhoAmI_.pFolderVariables->ExpandPath(static_cast<const char*>(value), false);
    value = expanded.c_str();
  }
  return server->pfnMSetParameter(server->context, WhoAmI_.iTicketType, WhoAmI_.iTicketId, key,
                                  type, value, index) != 0;
}

bool STICKET_CLIENT::SetMultiParameter(TICKET_MULTIPAR* records) {
  if (!records) return false;
  {
    port::CriticalSectionLock lock(GetMutexInstance());
    // A single refused key turns the whole table down before anything is sent, and the records'
    // result bytes stay as they were.
    if (!Filter.IsEmpty())
      for (const TICKET_MULTIPAR* r = records; r->key; ++r)
        if (!Filter.IsAllowed(r->key)) return false;
  }
  NOTIFICATION_INTERFACE* server = pConnection->Get().pRemoteServer;
  if (!server || !server->pfnMSetMultiParameter) return false;
  clSETMULTIPAR_FOLDER_VARIABLES expanded(WhoAmI_.pFolderVariables, records, false);
  const bool sent = server->pfnMSetMultiParameter(server->context, WhoAmI_.iTicketType,
                                                  WhoAmI_.iTicketId, expanded.array()) != 0;
  // Runs whether or not the server accepted the table, so the caller gets its per-record results
  // after a failed send as well.
  expanded.CopyResults();
  return sent;
}

bool STICKET_CLIENT::Operation(uint32_t code, void* option) {
  const CLIENT_CONNECTION::State connection = pConnection->Get();
  NOTIFICATION_INTERFACE* server = connection.pRemoteServer;
  switch (code) {
    // Answered with success here, without reaching the server or the copy.
    case STICKET_OP_SAVE:
    case STICKET_OP_UNLOAD:
      return true;
    case STICKET_OP_CLEAR:
      // The copy is cleared when the server pushes the clear back.
      return server && server->pfnMOperation &&
             server->pfnMOperation(server->context, WhoAmI_.iTicketType, WhoAmI_.iTicketId, code,
                                   option) != 0;
    case STICKET_OP_SET_PARTIAL:
      if (!server || !server->pfnMClientOpenClose) return false;
      {
        // The server pushes the ticket again for the new keys.
        port::CriticalSectionLock lock(GetMutexInstance());
        // Must come before the request: values pushed while the request is still running would
        // otherwise be wiped.
        Params.Clear();
      }
      return server->pfnMClientOpenClose(server->context, WhoAmI_.iTicketType, WhoAmI_.iTicketId,
                                         connection.iConnectionId, 1,
                                         static_cast<const char* const*>(option)) != 0;
    // Refused from the user side; ServerOperation is where these two codes are handled.
    case STICKET_OP_DEL_NOTIF:
    case STICKET_OP_CLOSE_NOTIF:
      return false;
    default: {
      port::CriticalSectionLock lock(GetMutexInstance());
      // A code for which SharedOperation returns no answer counts as failed.
      return SharedOperation(code, option).value_or(false);
    }
  }
}

// Keeps no lock state here: slot, owner and the result pass straight between caller and server,
// and without a server the answer is false.
bool STICKET_CLIENT::Lock(int32_t slot, uint32_t* owner, bool acquire) {
  NOTIFICATION_INTERFACE* server = pConnection->Get().pRemoteServer;
  return server && server->pfnMLock &&
         server->pfnMLock(server->context, WhoAmI_.iTicketType, WhoAmI_.iTicketId, slot, owner,
                          acquire) != 0;
}

// ---- server side: pushes change the copy ----

bool STICKET_CLIENT::ServerSetParameter(const char* key, TICKET_VTYPE type, const void* value,
                                        uint32_t index) {
  // The scope runs past the notification, so the store and NotifySetParameter are both reached
  // with the mutex taken.
  port::CriticalSectionLock lock(GetMutexInstance());
  const void* stored = value;
  std::string encoded;
  if (NonEmptyString(type, value) && WhoAmI_.pFolderVariables) {
    encoded = WhoAmI_.pFolderVariables->EncodePath(static_cast<const char*>(value));
    stored = encoded.c_str();
  }
  // A value the store refuses is not announced. The encoded text goes to the store alone; the
  // notification carries the value as pushed.
  if (!Params.SetParameter(key, type, stored, index)) return false;
  NotifySetParameter(key, type, value, index);
  AfterNotification();
  return true;
}

bool STICKET_CLIENT::ServerSetMultiParameter(TICKET_MULTIPAR* records) {
  if (!records) return false;
  port::CriticalSectionLock lock(GetMutexInstance());
  clSETMULTIPAR_FOLDER_VARIABLES encoded(WhoAmI_.pFolderVariables, records, true);
  const bool stored = Params.SetMultiParameter(encoded.array());
  // Only a stored table is announced, but the results are copied back and AfterNotification runs
  // either way.
  if (stored) NotifySetMultiParameter(encoded.array());
  encoded.CopyResults();
  AfterNotification();
  return stored;
}

bool STICKET_CLIENT::ServerOperation(uint32_t code, void* option) {
  port::CriticalSectionLock lock(GetMutexInstance());
  switch (code) {
    case STICKET_OP_SAVE:
    case STICKET_OP_UNLOAD:
      break;
    case STICKET_OP_CLEAR:
      Params.Clear();
      break;
    case STICKET_OP_SET_PARTIAL:
      // Here the filter takes the new key list; the user-side request for the same code only
      // clears the copy and asks the server.
      Filter.Apply(static_cast<const char* const*>(option));
      break;
    case STICKET_OP_DEL_NOTIF:
    case STICKET_OP_CLOSE_NOTIF:
      if (!option) return false;
      // Here option is a counter to which this object adds itself, before NotifyOperation passes
      // it on: a 2 coming in is 3 by then. Without a counter the push fails and nobody is
      // notified.
      ++*static_cast<uint32_t*>(option);
      break;
    default:
      return false;
  }
  NotifyOperation(code, option);
  AfterNotification();
  return true;
}

// ---- table functions ----

TICKET_BOOL STICKET_CLIENT::TableSetParameter(void* context, const char* key, TICKET_VTYPE type,
                                              const void* value, uint32_t index) {
  return TableCall<STICKET_CLIENT>(
      context, [&](STICKET_CLIENT& t) { return t.SetParameter(key, type, value, index); },
      [](STICKET_CLIENT& t) { t.TraceCatch("SetParameter"); });
}

TICKET_BOOL STICKET_CLIENT::TableSetMultiParameter(void* context, TICKET_MULTIPAR* records) {
  return TableCall<STICKET_CLIENT>(
      context, [&](STICKET_CLIENT& t) { return t.SetMultiParameter(records); },
      [](STICKET_CLIENT& t) { t.TraceCatch("SetMultiParameter"); });
}

TICKET_BOOL STICKET_CLIENT::TableOperation(void* context, uint32_t code, void* option) {
  return TableCall<STICKET_CLIENT>(
      context, [&](STICKET_CLIENT& t) { return t.Operation(code, option); },
      [&](STICKET_CLIENT& t) { t.TraceCatch("Operation", code); });
}

TICKET_BOOL STICKET_CLIENT::TableLock(void* context, int32_t slot, uint32_t* owner,
                                      TICKET_BOOL acquire) {
  return TableCall<STICKET_CLIENT>(
      context, [&](STICKET_CLIENT& t) { return t.Lock(slot, owner, acquire != 0); },
      [&](STICKET_CLIENT& t) { t.TraceCatch("Lock", slot); });
}

TICKET_BOOL STICKET_CLIENT::TableServerSetParameter(void* context, const char* key,
                                                    TICKET_VTYPE type, const void* value,
                                                    uint32_t index) {
  return TableCall<STICKET_CLIENT>(
      context, [&](STICKET_CLIENT& t) { return t.ServerSetParameter(key, type, value, index); },
      [](STICKET_CLIENT& t) { t.TraceCatch("ServerSetParameter"); });
}

TICKET_BOOL STICKET_CLIENT::TableServerSetMultiParameter(void* context, TICKET_MULTIPAR* records) {
  return TableCall<STICKET_CLIENT>(
      context, [&](STICKET_CLIENT& t) { return t.ServerSetMultiParameter(records); },
      [](STICKET_CLIENT& t) { t.TraceCatch("ServerSetMultiParameter"); });
}

TICKET_BOOL STICKET_CLIENT::TableServerOperation(void* context, uint32_t code, void* option) {
  return TableCall<STICKET_CLIENT>(
      context, [&](STICKET_CLIENT& t) { return t.ServerOperation(code, option); },
      [&](STICKET_CLIENT& t) { t.TraceCatch("ServerOperation", code); });
}
