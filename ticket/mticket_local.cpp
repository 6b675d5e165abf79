#include "ticket/mticket_local.h"

#include <cstdio>
#include <cstring>

#include "common/file_util.h"
#include "ticket/folder_variables_imp.h"
#include "ticket/sticket.h"
#include "ticket/table_call.h"
#include "ticket/ticket_factory.h"

namespace {

// The system ticket's file, looked for at creation whatever type 0 is named.
constexpr const char* kSystemFile = "SYS_0000.xml";

// sscanf's "%d" of a text: -1 when it holds no number.
int32_t ParseNumber(const std::string& text) {
  // A leading number is enough and is read as decimal: "0012" gives 12, and so does "12a".
  int value = -1;
  if (std::sscanf(text.c_str(), "%d", &value) != 1) return -1;
  return value;
}

}  // namespace

MTICKET_INTERFACE* MTICKET_LOCAL::Create(const char* folder, const char* typeSpecification) {
  try {
    // Owned by the table from here on: TICKET_Release frees it.
    return (new MTICKET_LOCAL(folder, typeSpecification))->GetInterface();
  } catch (...) {
    return nullptr;
  }
}

MTICKET_LOCAL::MTICKET_LOCAL(const char* folder, const char* typeSpecification)
    : folder_(folder ? folder : "") {
  FillCoreSlots(Interface);
  Interface.bClient = 0;
  Interface.pfnGetNotificationInterface = TableGetNotificationInterface;

  FillCoreServerSlots(ServerInterface);
  ServerInterface.bClient = 0;
  ServerInterface.pfnMSetParameter = TableSetParameter;
  ServerInterface.pfnMSetMultiParameter = TableSetMultiParameter;
  ServerInterface.pfnMOperation = TableOperation;
  ServerInterface.pfnMLock = TableLock;

  // Comes last, because opening tickets and making the folder variables hand out this object and
  // its Interface, whose slots must be filled by then.
  LoadFolder(typeSpecification);
}

MTICKET_LOCAL::~MTICKET_LOCAL() { ReleaseAllTickets(); }

// With type 3 named ORD, ticket 3/12 is stored as ORD_0012.xml; a type past the specification's
// names uses its number, so 7/12 becomes 007_0012.xml. LoadFolder parses these forms back. folder_
// is put in front as it stands, so it has to end with its separator.
std::string MTICKET_LOCAL::FileName(int32_t type, int32_t id) const {
  char name[64];
  if (type == 0 && id == 0) {
    std::snprintf(name, sizeof name, "%s", kSystemFile);
  } else if (static_cast<size_t>(type) < typeNames_.size()) {
    std::snprintf(name, sizeof name, "%.3s_%04d.xml", typeNames_[type].c_str(), id);
  } else {
    std::snprintf(name, sizeof name, "%03d_%04d.xml", type, id);
  }
  return folder_ + name;
}

void MTICKET_LOCAL::ParseTypeSpec(std::array<uint8_t, TICKET_MAX_TYPES>& discard,
                                  const char* specification) {
  // One name is added for each element accepted, so the position in typeNames_ equals the type. In
  // "ORD,-TMP,,0LOG" type 0 is ORD, type 1 is TMP without files, type 2 has neither name nor
  // files, and type 3 is LOG, whose tickets are discarded at start. An element of another length
  // ends the parsing; the types from there on stay persisted and appear by number in file names.
  const char* p = specification;
  for (int32_t n = 0;; ++n) {
    const char* comma = std::strchr(p, ',');
    const size_t length = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
    // Only types 0..49 exist; further elements are ignored.
    if (n >= TICKET_MAX_TYPES) return;
    if (length == 0) {
      persisted_[n] = 0;
      typeNames_.emplace_back();
    } else if (length == 3) {
      typeNames_.emplace_back(p, 3);
    } else if (length == 4) {
      if (p[0] == '-') persisted_[n] = 0;
      if (p[0] == '0') discard[n] = 1;
      typeNames_.emplace_back(p + 1, 3);
    } else {
      return;
    }
    if (!comma) return;
    p = comma + 1;
  }
}

void MTICKET_LOCAL::LoadFolder(const char* typeSpecification) {
  std::array<uint8_t, TICKET_MAX_TYPES> discard{};
  // A NULL specification keeps no type in files; an empty one persists all types without naming
  // them.
  persisted_.fill(typeSpecification ? 1 : 0);
  if (typeSpecification && *typeSpecification) ParseTypeSpec(discard, typeSpecification);

  std::vector<std::string> names;
  ListFolder(names, folder_, ".xml");
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (*it == kSystemFile) {
      // The system ticket is taken out and opened ahead of the others, so the folder variables
      // exist when those are opened and can be given to them. The erase invalidates the iterator,
      // so the loop has to end here.
      names.erase(it);
      OpenTicket(0, 0, nullptr, nullptr, true);
      MakeFolderVariables();
      break;
    }
  }
  for (const std::string& name : names) {
    int32_t type = -1;
    const std::string prefix = name.substr(0, 3);
    for (size_t t = 0; t < typeNames_.size() && t < TICKET_MAX_TYPES; ++t) {
      if (typeNames_[t] == prefix) {
        type = static_cast<int32_t>(t);
        break;
      }
    }
    if (type < 0) type = ParseNumber(prefix);
    int32_t id = -1;
    // In ORD_0012.xml the id text starts at 4 and ends before the dot at 8, which gives 12. A name
    // too short to hold an id keeps -1.
    if (name.size() > 4) {
      const size_t dot = name.find('.', 4);
      id = ParseNumber(name.substr(4, dot == std::string::npos ? std::string::npos : dot - 4));
    }
    if (!TICKET_Valid(type, id)) continue;
    OpenTicket(type, id, nullptr, nullptr, true);
    // The ticket is opened and then closed by force, not passed over, so that it goes through the
    // delete notice and the clear in CloseTicket.
    if (discard[type]) CloseTicket(type, id, true);
  }
}

void MTICKET_LOCAL::MakeFolderVariables() {
  pFolderVariables = clFOLDER_VARIABLES_IMP::Create(&Interface);
}

bool MTICKET_LOCAL::OpenTicket(int32_t type, int32_t id, const char* const* keys,
                               TICKET_LOCK_HOLDER* holder, bool includeRemote) {
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  STICKET_INTERFACE* ticket = nullptr;
  {
    port::CriticalSectionLock lock(*mutex);
    // The reserving caller's hold of the same mutex is handed over to ours.
    if (holder) {
      holder->lock = {};
      holder->mutex.reset();
    }
    if (GetOrInsertEntry(type, id)->pTicket) return RaiseOpenCount(type, id);
    const TICKET_WHOAMI who = NewTicketIdentity(type, id, mutex);
    const std::string file = persisted_[type] ? FileName(type, id) : std::string();
    ticket = STICKET_CreateTicket(persisted_[type] ? file.c_str() : nullptr, who);
    if (!ticket) {
      EraseEntry(type, id);
      return false;
    }
    AdoptTicket(type, id, ticket);
  }
  SubscribeNewTicket(type, id, ticket, keys, includeRemote);
  return true;
}

bool MTICKET_LOCAL::CloseTicket(int32_t type, int32_t id, bool force) {
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  port::CriticalSectionLock lock(*mutex);
  // Three opens need three closes: the first two end with false below, and the third notifies,
  // clears and erases. With force one call is enough.
  const int64_t left = LowerOpenCount(type, id, force);
  if (left != 0) return false;  // still open, or missing
  if (STICKET_INTERFACE* ticket = GetTicket(type, id); ticket && ticket->context) {
    uint32_t hops = 0;
    // Subscribers hear of the deletion before the values are cleared. The entry goes last, because
    // both calls still need the ticket.
    ticket->pfnOperation(ticket->context, STICKET_OP_DEL_NOTIF, &hops);
    ticket->pfnOperation(ticket->context, STICKET_OP_CLEAR, nullptr);
  }
  EraseEntry(type, id);
  return true;
}

int32_t MTICKET_LOCAL::CreateNext(int32_t type, bool includeRemote) {
  if (!TICKET_ValidType(type)) return -1;
  TICKET_LOCK_HOLDER holder;
  // Reserves the id and leaves its mutex held in holder, so no other thread can open the ticket
  // before OpenTicket takes that hold over.
  const int32_t id = InsertNextEntry(type, &holder);
  if (id < 0) return -1;
  return OpenTicket(type, id, nullptr, &holder, includeRemote) ? id : -1;
}

bool MTICKET_LOCAL::CreateClear(int32_t type, int32_t id, const char* const* keys) {
  if (!TICKET_Valid(type, id)) return false;
  TICKET_MUTEX mutex = GetMutexInstance(type, id);
  port::CriticalSectionLock lock(*mutex);
  STICKET_INTERFACE* ticket = GetTicket(type, id);
  if (ticket) {
    if (!ticket->pfnOperation(ticket->context, STICKET_OP_CLEAR, nullptr)) return false;
  } else {
    OpenTicket(type, id, keys, nullptr, true);
    ticket = GetTicket(type, id);
    if (!ticket) return false;
  }
  // Values for 0/0 may still follow, so the folder variables are not built yet. The next call for
  // another ticket, say 3/7, finds the flag and builds them.
  if (type == 0 && id == 0) {
    if (!FolderVariables()) folderVariablesPending_ = true;
  } else if (folderVariablesPending_) {
    folderVariablesPending_ = false;
    MakeFolderVariables();
  }
  return ticket->pfnOperation(ticket->context, STICKET_OP_SET_PARTIAL, const_cast<char**>(keys)) !=
         0;
}

bool MTICKET_LOCAL::Operation(int32_t type, int32_t id, uint32_t op, void* option) {
  if (op >= 100) {
    // Refused operations are not reported, and a delete that merely lowers the open count returns
    // false and so counts as refused.
    if (!ContainerOperation(type, id, op, option)) return false;
    NotifyOperation(type, id, op, option, true);
    return true;
  }
  return TicketOperation(type, id, op, option);
}

bool MTICKET_LOCAL::ContainerOperation(int32_t type, int32_t id, uint32_t op, void* option) {
  switch (op) {
    case MTICKET_OP_EXISTS:
      return TICKET_Valid(type, id) && GetTicket(type, id);
    case MTICKET_OP_GET_TICKET:
      if (!option || !TICKET_Valid(type, id)) return false;
      *static_cast<STICKET_INTERFACE**>(option) = GetTicket(type, id);
      return *static_cast<STICKET_INTERFACE**>(option) != nullptr;
    case MTICKET_OP_CREATE:
      return OpenTicket(type, id, static_cast<const char* const*>(option), nullptr, true);
    case MTICKET_OP_CREATE_NEXT:
      if (!option) return false;
      *static_cast<int32_t*>(option) = CreateNext(type, id != TICKET_NEXT_QUIET);
      return *static_cast<int32_t*>(option) != -1;
    case MTICKET_OP_CREATE_CLEAR:
      return CreateClear(type, id, static_cast<const char* const*>(option));
    case MTICKET_OP_DELETE:
      return CloseTicket(type, id, option && *static_cast<uint8_t*>(option));
    case MTICKET_OP_COLLECT_GARBAGE:
      return CollectGarbageOperation(type, option);
    case MTICKET_OP_SET_ID_MODE:
      return SetIdMode(option && *static_cast<uint8_t*>(option));
    default:  // 107 and 108 are refused, like unknown codes
      return SharedOperation(type, id, op, option).value_or(false);
  }
}

bool MTICKET_LOCAL::TicketOperation(int32_t type, int32_t id, uint32_t op, void* option) {
  if (std::optional<bool> shared = SharedOperation(type, id, op, option)) return *shared;
  if (type == TICKET_ALL || id == TICKET_ALL) {
    if (!TICKET_ValidAll(type, id)) return false;
    if (op != STICKET_OP_SAVE && op != STICKET_OP_UNLOAD && op != STICKET_OP_CLEAR &&
        op != STICKET_OP_SET_PARTIAL && op != STICKET_OP_RESEND_NOTIF)
      return false;
    bool ok = true;
    WalkTickets(type, [&](int32_t, int32_t, STICKET_INTERFACE* ticket) {
      ok = ticket->pfnOperation(ticket->context, op, option) != 0;
      return ok;
    });
    return ok;
  }
  return WithTicket(type, id, [&](STICKET_INTERFACE* ticket) {
    return ticket->pfnOperation(ticket->context, op, option) != 0;
  });
}

bool MTICKET_LOCAL::Lock(int32_t type, int32_t id, int32_t slot, uint32_t* owner, bool acquire) {
  if (type == TICKET_ALL || id == TICKET_ALL) {
    if (!TICKET_ValidAll(type, id)) return false;
    if (!owner || acquire) return false;
    bool any = false, all_free = true;
    WalkTickets(type, [&](int32_t, int32_t, STICKET_INTERFACE* ticket) {
      uint32_t copy = *owner;
      if (ticket->pfnLock(ticket->context, slot, &copy, false)) any = true;
      if (copy != TICKET_LOCK_FREE) all_free = false;
      return true;
    });
    if (all_free) *owner = TICKET_LOCK_FREE;
    return any;
  }
  return WithTicket(type, id, [&](STICKET_INTERFACE* ticket) {
    return ticket->pfnLock(ticket->context, slot, owner, acquire) != 0;
  });
}

bool MTICKET_LOCAL::SetParameter(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype,
                                 const void* value, uint32_t index) {
  return WithTicket(type, id, [&](STICKET_INTERFACE* t) {
    return t->pfnSetParameter(t->context, key, vtype, value, index) != 0;
  });
}

bool MTICKET_LOCAL::SetMultiParameter(int32_t type, int32_t id, TICKET_MULTIPAR* records) {
  return WithTicket(type, id, [&](STICKET_INTERFACE* t) {
    return t->pfnSetMultiParameter(t->context, records) != 0;
  });
}

// ---- table functions ----

NOTIFICATION_INTERFACE* MTICKET_LOCAL::TableGetNotificationInterface(void* context) {
  // The table is a member of the container and ends with it, so callers must not free it or keep
  // it longer.
  return TableCall<MTICKET_LOCAL>(
      context, [&](MTICKET_LOCAL& c) { return &c.ServerInterface; },
      [&](MTICKET_LOCAL& c) {
        c.Trace(0, "MTICKET_LOCAL::GetNotificationInterface() catch(...)");
      });
}
