/*
 * Moves data between tickets in the container and the fixed-layout records the host exchanges by
 * type number, id and buffer. GetRecord and ChangeRecord check the buffer size, then hand over to
 * the count, list, create, delete, read and write functions, which can also be called directly. A
 * read first asks whether the ticket is there, then lets the dictionary rows say which key goes to
 * which offset; a write runs the same rows the other way and sends the values in one call. The
 * functions that touch tickets run their bodies inside a Boundary, whose first argument is the
 * result given when the body throws. No state is kept between calls.
 */
#include "link/host/record_bridge.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "common/coding.h"
#include "link/base/boundary.h"
#include "link/base/trace.h"
#include "link/host/key_dictionary.h"
#include "ticket/ticket_param_collector.h"
#include "ticket/ticket_partial.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/com_records.h"

namespace {

constexpr size_t kRecordCountSize = sizeof(uint32_t);
// One id in a list answer. The list operation divides the host's byte count by this and multiplies
// the ids written by it again.
constexpr size_t kIdSize = sizeof(uint32_t);

// A walk callback returns 1 to go on and 0 to stop, so this one ends the walk at the first value
// it is shown.
TICKET_BOOL StopAtOnce(void*, const char*, uint32_t, const void*, uint32_t) { return 0; }

// Whether ticket (type, id) is there. Asked through a walk that stops at
// once, which the container runs under the ticket's lock: its get-ticket
// operation reads the ticket table without that lock, and a ticket the
// server deletes meanwhile would be read after it is freed.
bool HasTicket(MTICKET_INTERFACE* container, int32_t type, int32_t id) {
  // The answer holds only for the moment of the walk: the ticket may be gone by the next call, so
  // what follows must cope with failed gets. A true result also proves that container is not null,
  // which TicketToRecord and WalkTicket rely on.
  return container && container->pfnWalkParameter &&
         container->pfnWalkParameter(container->context, type, id, StopAtOnce, nullptr, "", 0);
}

// Record fields at byte offsets of the host's buffer, which need no alignment.
template <typename T>
T LoadAt(const void* record, size_t offset) {
  return LoadUnaligned<T>(static_cast<const char*>(record) + offset);
}

// The type of the value passed decides how many bytes are written. Changing a local from int32_t
// to int64_t at a call would spill into the next field of the record.
template <typename T>
void StoreAt(void* record, size_t offset, T value) {
  StoreUnaligned(static_cast<char*>(record) + offset, value);
}

// A text into a field of `room` bytes: cut to room - 1 bytes, always ended.
void StoreText(void* record, size_t offset, size_t room, std::string_view text) {
  StoreFieldText(static_cast<char*>(record) + offset, room, text);
}

// A text the host wrote into a field: up to its NUL, or to the field's end
// when it has none.
std::string LoadText(const void* record, size_t offset, size_t room) {
  return std::string(LoadFieldText(static_cast<const char*>(record) + offset, room));
}

// A string value handed out by a ticket points into its store and is freed
// when the server's next push of that key arrives; the walk reports each
// value under the ticket's lock, so texts are copied there.
struct TextWanted {
  // Must be at least 1, because the callback computes room - 1 and 0 would wrap to a huge length.
  // TicketToRecord enters only rows with a positive room.
  size_t room;  // bytes to keep, with the NUL
  // Stays empty when the walk reports no single text for the key, and the record field then
  // becomes an empty text.
  std::string text;
};
using TextSnapshot = std::map<std::string, TextWanted, std::less<>>;

// Context of CollectSingleTexts. The map belongs to the caller and must outlive the walk; its keys
// are all entered beforehand, the callback only fills in texts.
struct TextWalk {
  TextSnapshot* wanted;
  bool failed = false;
};

// Copies the texts of the wanted keys and passes over everything else, returning 1 so that the
// walk goes on. List elements are skipped, since a record field holds one value.
TICKET_BOOL CollectSingleTexts(void* context, const char* key, uint32_t type, const void* value,
                               uint32_t index) {
  auto* walk = static_cast<TextWalk*>(context);
  // The container calls this function, so an exception must not travel back through it. A throw,
  // such as a failed allocation, gives 0, which stops the walk, and sets failed, by which the
  // caller can tell the texts are incomplete.
  return Boundary(nullptr).Run(
      0,
      [&]() -> TICKET_BOOL {
        if (type != TICKET_VT_STRING || index != TICKET_INDEX_SINGLE || !key || !value) return 1;
        // The map's transparent comparison allows a lookup by string_view, so no temporary string
        // is built for each value walked.
        auto it = walk->wanted->find(std::string_view(key));
        if (it == walk->wanted->end()) return 1;
        const char* text = static_cast<const char*>(value);
        // Looks at no more than room - 1 bytes, so a long text is neither scanned nor copied
        // whole: with a room of 16, a text of 40 bytes is kept as its first 15.
        it->second.text.assign(text, strnlen(text, it->second.room - 1));
        return 1;
      },
      [&] { walk->failed = true; });
}

// Context of CollectKeyTexts. It writes straight into the caller's vector, so after a failed walk
// that vector may hold part of a list and has to be cleared.
struct ValuesWalk {
  const char* key;
  std::vector<std::string>* values;
  bool failed = false;
};

// Collects the texts of one key, compared in full, so a longer key that merely starts with the
// same characters does not match.
TICKET_BOOL CollectKeyTexts(void* context, const char* key, uint32_t type, const void* value,
                            uint32_t index) {
  auto* walk = static_cast<ValuesWalk*>(context);
  return Boundary(nullptr).Run(
      0,
      [&]() -> TICKET_BOOL {
        if (type != TICKET_VT_STRING || !key || !value || std::strcmp(key, walk->key) != 0)
          return 1;
        // A single value is the key's only one; list elements come in order.
        if (index == TICKET_INDEX_SINGLE) walk->values->clear();
        // The copy has to be made here, inside the callback, while the ticket's lock still keeps
        // the pointer valid.
        walk->values->emplace_back(static_cast<const char*>(value));
        return 1;
      },
      [&] { walk->failed = true; });
}

// Does not test container itself; callers have done so. A container without the walk operation
// gives false, which callers treat like a failed walk.
bool WalkTicket(MTICKET_INTERFACE* container, int32_t type, int32_t id,
                TICKET_WALK_CALLBACK callback, void* context) {
  return container->pfnWalkParameter &&
         container->pfnWalkParameter(container->context, type, id, callback, context, "", 8000);
}

// Every field of the rows, from ticket (type, id).
void TicketToRecord(MTICKET_INTERFACE* container, int32_t type, int32_t id,
                    const std::vector<sFieldMapping>& rows, void* record) {
  TextSnapshot texts;
  // Texts are gathered in one walk before any field is stored, so they all come from the same pass
  // under the lock. Numbers are copied out by value and can be fetched one by one below.
  for (const sFieldMapping& row : rows)
    if (row.iValueType == TICKET_VT_STRING && row.iRoom > 0)
      texts[row.pKey] = TextWanted{static_cast<size_t>(row.iRoom), {}};
  TextWalk walk{&texts};
  // After a failed walk the texts gathered so far are dropped too, so the record shows either all
  // the texts found or none. Without text rows the walk is saved.
  if (!texts.empty() &&
      (!WalkTicket(container, type, id, CollectSingleTexts, &walk) || walk.failed))
    for (auto& [key, wanted] : texts) wanted.text.clear();

  auto get = container->pfnGetParameter;
  // A key the ticket lacks still writes its 0 or empty text, so old bytes of the host's buffer do
  // not pass for ticket data. Bytes that no row covers are left as they were. The order of the
  // rows matters where two share an offset: the last store stays.
  for (const sFieldMapping& row : rows) {
    const size_t offset = static_cast<size_t>(row.iOffset);
    switch (row.iValueType) {
      case TICKET_VT_INT: {
        int32_t value = 0;
        if (!get || !get(container->context, type, id, row.pKey, TICKET_VT_INT, &value,
                         TICKET_INDEX_SINGLE))
          value = 0;
        StoreAt(record, offset, value);
        break;
      }
      case TICKET_VT_DOUBLE: {
        double value = 0.0;
        if (!get || !get(container->context, type, id, row.pKey, TICKET_VT_DOUBLE, &value,
                         TICKET_INDEX_SINGLE))
          value = 0.0;
        StoreAt(record, offset, value);
        break;
      }
      case TICKET_VT_STRING: {
        auto it = texts.find(std::string_view(row.pKey));
        StoreText(record, offset, static_cast<size_t>(row.iRoom),
                  it == texts.end() ? std::string_view() : std::string_view(it->second.text));
        break;
      }
      default:
        break;
    }
  }
}

// Only the rows are shared between the two workflow types. Ticket calls still get the type the
// caller named, so a type 8 id is looked up among type 8 tickets.
const std::vector<sFieldMapping>& RowsOf(int32_t type) {
  return KeyDictionary::Get().FieldMap(type == COM_RECORD_WORKFLOW8 ? COM_RECORD_WORKFLOW : type);
}

// A null record and a missing ticket give the same error, and both are found before the first
// store, so the buffer is then unchanged.
int32_t ReadPlainRecord(MTICKET_INTERFACE* container, int32_t type, int32_t id, void* record) {
  if (!record || !HasTicket(container, type, id)) return COM_ERROR_NO_TICKET;
  TicketToRecord(container, type, id, RowsOf(type), record);
  return 0;
}

// A job ticket that lives inside another (a nested job) is left out of counts and lists.
bool IsHidden(int32_t type, STICKET_INTERFACE* ticket) {
  // Other ticket types are never hidden, and a job that cannot be asked counts as visible.
  if (type != COM_RECORD_JOB || !ticket || !ticket->pfnGetParameter) return false;
  // -1 stands for no parent, also when the key cannot be read.
  int32_t parent = -1;
  if (!ticket->pfnGetParameter(ticket->context, "General/ParentID", TICKET_VT_INT, &parent,
                               TICKET_INDEX_SINGLE))
    parent = -1;
  int32_t child = 0;
  if (!ticket->pfnGetParameter(ticket->context, "Nesting/Child", TICKET_VT_INT, &child,
                               TICKET_INDEX_SINGLE))
    child = 0;
  // With ParentID 12 and Child 0 the job is hidden; with ParentID 12 and Child 1 it is listed;
  // without a ParentID it is listed whatever Child says.
  return parent != -1 && child == 0;
}

struct IdWalk {
  std::vector<uint32_t> ids;
  bool failed = false;
};

// Called by the container for each ticket of the walk. A throw is caught here as in the text
// callbacks and ends the walk with the ids found so far still in place.
TICKET_BOOL CollectVisibleIds(void* context, int32_t type, int32_t id, STICKET_INTERFACE* ticket) {
  auto* walk = static_cast<IdWalk*>(context);
  return Boundary(nullptr).Run(
      0,
      [&]() -> TICKET_BOOL {
        if (!IsHidden(type, ticket)) walk->ids.push_back(static_cast<uint32_t>(id));
        return 1;
      },
      [&] { walk->failed = true; });
}

// The visible tickets' ids; what a failed walk found before it failed stays.
std::vector<uint32_t> VisibleIds(MTICKET_INTERFACE* container, int32_t type) {
  IdWalk walk;
  if (container && container->pfnWalkTickets)
    container->pfnWalkTickets(container->context, CollectVisibleIds, &walk, type);
  // The move is needed because ids is a member of the local, not the local itself; a plain return
  // would copy the vector.
  return std::move(walk.ids);
}

}  // namespace

// Gives -1 for a type without a record. Callers must test for a negative size before comparing it
// with the host's unsigned one, since -1 would turn into 4294967295. The struct sizes are part of
// the agreement with the host, which has to pass exactly this number for a read, create or write.
int32_t GetRecordSize(int32_t recordType) noexcept {
  switch (recordType) {
    case COM_RECORD_USER:
      return static_cast<int32_t>(sizeof(sUserRecord));
    case COM_RECORD_WORKFLOW:
    case COM_RECORD_WORKFLOW8:
      return static_cast<int32_t>(sizeof(sWorkflowRecord));
    case COM_RECORD_JOB:
      return static_cast<int32_t>(sizeof(sJobRecord));
    case COM_RECORD_PRINTER:
      return static_cast<int32_t>(sizeof(sPrinterRecord));
    default:
      return -1;
  }
}

// Counts by building the same id list that ListRecordTickets uses, so both leave out the same
// nested jobs. A failure reads as 0 tickets.
uint32_t CountRecordTickets(MTICKET_INTERFACE* container, int32_t type) noexcept {
  return Boundary("CountRecordTickets(%d) catch(...)", type).Run(0, [&]() -> uint32_t {
    return static_cast<uint32_t>(VisibleIds(container, type).size());
  });
}

// On entry capacity is the number of ids that fit, on success the number written. With room for 10
// and 3 tickets it becomes 3; with room for 2 and 5 tickets it becomes 2 and the result is still
// 0. On an error it keeps its old value.
int32_t ListRecordTickets(MTICKET_INTERFACE* container, int32_t type, int32_t* capacity,
                          uint32_t* ids) noexcept {
  return Boundary("ListRecordTickets(%d) catch(...)", type)
      .Run(COM_ERROR_NO_TICKETS, [&]() -> int32_t {
        if (!capacity) return COM_ERROR_NO_TICKETS;
        const std::vector<uint32_t> found = VisibleIds(container, type);
        if (found.empty()) return COM_ERROR_NO_TICKETS;
        // A null array or a capacity of 0 or less means no room. The call then still succeeds if
        // there are tickets, with capacity set to 0.
        const size_t room = ids && *capacity > 0 ? static_cast<size_t>(*capacity) : 0;
        const size_t n = std::min(room, found.size());
        // memcpy must not be given a null pointer even for 0 bytes, hence the test.
        if (n) std::memcpy(ids, found.data(), n * sizeof(uint32_t));
        *capacity = static_cast<int32_t>(n);
        return 0;
      });
}

// An id below 1 asks the container to pick the next one, which is returned through id; any other
// value is the exact id to create and stays as it is.
int32_t CreateRecordTicket(MTICKET_INTERFACE* container, int32_t type, uint32_t* id) noexcept {
  return Boundary("CreateRecordTicket(%d) catch(...)", type)
      .Run(COM_ERROR_RECORD_CREATE, [&]() -> int32_t {
        if (!container || !id) return COM_ERROR_RECORD_CREATE;
        // The signed view decides the branch, so host ids from 0x80000000 up become negative and
        // also ask for the next id.
        const int32_t requested = static_cast<int32_t>(*id);
        if (requested < 1) {
          // Stays or is set back to -1 on failure, so the caller then finds 0xFFFFFFFF in id.
          int32_t created = -1;
          if (!container->pfnOperation ||
              !container->pfnOperation(container->context, type, TICKET_NEXT,
                                       MTICKET_OP_CREATE_NEXT, &created))
            created = -1;
          *id = static_cast<uint32_t>(created);
          return created < 0 ? COM_ERROR_RECORD_CREATE : 0;
        }
        if (!container->pfnCreateTicket ||
            !container->pfnCreateTicket(container->context, type, requested, nullptr))
          return COM_ERROR_RECORD_CREATE;
        return 0;
      });
}

int32_t DeleteRecordTicket(MTICKET_INTERFACE* container, int32_t type, uint32_t* id) noexcept {
  return Boundary("DeleteRecordTicket(%d) catch(...)", type)
      .Run(COM_ERROR_RECORD_DELETE, [&]() -> int32_t {
        // The id is only read here; it is not reset after the ticket is deleted.
        if (!container || !id || !container->pfnOperation) return COM_ERROR_RECORD_DELETE;
        uint8_t force = 0;
        if (!container->pfnOperation(container->context, type, static_cast<int32_t>(*id),
                                     MTICKET_OP_DELETE, &force))
          return COM_ERROR_RECORD_DELETE;
        return 0;
      });
}

int32_t ReadUserRecord(MTICKET_INTERFACE* container, int32_t id, void* record) noexcept {
  return Boundary("ReadUserRecord(%d) catch(...)", id).Run(COM_ERROR_NO_TICKET, [&]() -> int32_t {
    return ReadPlainRecord(container, COM_RECORD_USER, id, record);
  });
}

int32_t ReadPrinterRecord(MTICKET_INTERFACE* container, int32_t id, void* record) noexcept {
  return Boundary("ReadPrinterRecord(%d) catch(...)", id)
      .Run(COM_ERROR_NO_TICKET,
           [&]() -> int32_t { return ReadPlainRecord(container, COM_RECORD_PRINTER, id, record); });
}

// Fills the shared workflow rows, then adds the two connection counts, which are the lengths of
// ticket lists. For type 8 both counts are 0 and the lists are not asked for.
int32_t ReadWorkflowRecord(MTICKET_INTERFACE* container, int32_t type, int32_t id,
                           void* record) noexcept {
  return Boundary("ReadWorkflowRecord(%d, %d) catch(...)", type, id)
      .Run(COM_ERROR_NO_TICKET, [&]() -> int32_t {
        if (type != COM_RECORD_WORKFLOW && type != COM_RECORD_WORKFLOW8) return COM_ERROR_NO_TICKET;
        const int32_t status = ReadPlainRecord(container, type, id, record);
        if (status != 0) return status;
        uint32_t users = 0;
        uint32_t printers = 0;
        if (type == COM_RECORD_WORKFLOW) {
          std::vector<int32_t> values;
          // GetIntValues clears the vector first, so one vector serves both lists. When a list is
          // missing or unreadable its count stays 0.
          if (GetIntValues(container, type, id, "Workflow/ConnectedUser/ID", values))
            users = static_cast<uint32_t>(values.size());
          if (GetIntValues(container, type, id, "Workflow/ConnectedPrinter/ID", values))
            printers = static_cast<uint32_t>(values.size());
        }
        StoreAt(record, offsetof(sWorkflowRecord, iConnectedUserCount), users);
        StoreAt(record, offsetof(sWorkflowRecord, iConnectedPrinterCount), printers);
        return 0;
      });
}

// Besides the record, fills two arrays of the host to which the record points. That makes the
// record an input as well: its counts and pointers must be set before the call, and a count of 0
// or a null pointer skips that array.
int32_t ReadJobRecord(MTICKET_INTERFACE* container, int32_t id, void* record) noexcept {
  return Boundary("ReadJobRecord(%d) catch(...)", id).Run(COM_ERROR_NO_TICKET, [&]() -> int32_t {
    if (!record || !HasTicket(container, COM_RECORD_JOB, id)) return COM_ERROR_NO_TICKET;
    // The counts are the capacities of the caller's arrays until the fill
    // overwrites them.
    const int32_t colorCapacity = LoadAt<int32_t>(record, offsetof(sJobRecord, iInputColorCount));
    const int32_t subfileCapacity = LoadAt<int32_t>(record, offsetof(sJobRecord, iInputFileCount));
    // The pointers are taken before the fill like the counts, so what is used below is what the
    // host passed in.
    auto* colors = LoadAt<unsigned char*>(record, offsetof(sJobRecord, pColors));
    auto* subfiles = LoadAt<unsigned char*>(record, offsetof(sJobRecord, pSubfiles));
    TicketToRecord(container, COM_RECORD_JOB, id, RowsOf(COM_RECORD_JOB), record);

    std::vector<std::string> values;
    if (subfileCapacity > 0 && subfiles &&
        GetStringValues(container, COM_RECORD_JOB, id, "Input/Subfile/FileName", values)) {
      // Room for 4 entries and 6 file names gives the first 4. Entries past the names found are
      // not touched, and the number stored is not reported separately.
      const size_t n = std::min(values.size(), static_cast<size_t>(subfileCapacity));
      for (size_t i = 0; i < n; ++i)
        StoreText(subfiles + i * sizeof(sJobSubfileEntry), offsetof(sJobSubfileEntry, cFileName),
                  sizeof(sJobSubfileEntry::cFileName), values[i]);
    }
    if (colorCapacity > 0 && colors &&
        GetStringValues(container, COM_RECORD_JOB, id, "Input/Colors", values)) {
      // The colour names follow the same rule with their own capacity; a job without colours
      // leaves the array unchanged.
      const size_t n = std::min(values.size(), static_cast<size_t>(colorCapacity));
      for (size_t i = 0; i < n; ++i)
        StoreText(colors + i * sizeof(sJobColorEntry), offsetof(sJobColorEntry, cName),
                  sizeof(sJobColorEntry::cName), values[i]);
    }
    return 0;
  });
}

// Gathers the fields marked for writing and sends them together. Rows that share an offset each
// read the same bytes, so one field may set several keys.
int32_t RecordToTicket(MTICKET_INTERFACE* container, int32_t type, int32_t id,
                       const void* record) noexcept {
  return Boundary("RecordToTicket(%d, %d) catch(...)", type, id)
      .Run(COM_ERROR_RECORD_WRITE, [&]() -> int32_t {
        if (!record || !HasTicket(container, type, id)) return COM_ERROR_NO_TICKET;
        TICKET_PARAM_COLLECTOR values(true);
        for (const sFieldMapping& row : RowsOf(type)) {
          // Fields that are only read are skipped here, so whatever the host left in them does not
          // reach the ticket.
          if (!row.bWriteBack) continue;
          const size_t offset = static_cast<size_t>(row.iOffset);
          switch (row.iValueType) {
            case TICKET_VT_INT: {
              const int32_t value = LoadAt<int32_t>(record, offset);
              values.Add(row.pKey, TICKET_VT_INT, &value, TICKET_INDEX_SINGLE);
              break;
            }
            case TICKET_VT_DOUBLE: {
              const double value = LoadAt<double>(record, offset);
              values.Add(row.pKey, TICKET_VT_DOUBLE, &value, TICKET_INDEX_SINGLE);
              break;
            }
            case TICKET_VT_STRING: {
              const std::string text = LoadText(record, offset, static_cast<size_t>(row.iRoom));
              values.Add(row.pKey, TICKET_VT_STRING, text.c_str(), TICKET_INDEX_SINGLE);
              break;
            }
            default:
              break;
          }
        }
        // A type whose rows are all read-only, or that has no rows, has nothing to send, and that
        // counts as success.
        if (values.count() == 0) return 0;
        if (!container->pfnSetMultiParameter ||
            !container->pfnSetMultiParameter(container->context, type, id, values.GetTable(false)))
          return COM_ERROR_RECORD_WRITE;
        return 0;
      });
}

bool RegisterGUINotification(MTICKET_INTERFACE* container, int32_t* notificationId,
                             NOTIFICATION_INTERFACE* sink) noexcept {
  return Boundary("RegisterGUINotification() catch(...)").Run(false, [&]() -> bool {
    if (!container || !notificationId || !sink || !container->pfnSetNotification) return false;
    std::set<std::string> keys;
    // The set merges keys that several ticket types have in common, so each is in the table once.
    CollectNotificationKeys(keys, TICKET_ALL);
    std::vector<const char*> table;
    table.reserve(keys.size() + 1);
    // The table holds pointers into the strings of keys, so keys must not change or go away while
    // the table is in use.
    for (const std::string& key : keys) table.push_back(key.c_str());
    table.push_back(nullptr);
    TICKET_PARTIAL filter;
    filter.Apply(table.data());
    const TICKET_PARTIAL_LIST list = filter.GetList();

    // One key table is passed for all the types, so a key registered for one type is in the filter
    // for the others too. The list of types carries no length; the -1 added below marks its end.
    std::vector<int32_t> types = KeyDictionary::Get().NotificationTypes();
    types.push_back(-1);
    return container->pfnSetNotification(container->context, notificationId, sink, types.data(),
                                         list.partialTable()) != 0;
  });
}

// Asks for the number of elements, then fetches them in one call. True means at least one value
// was read; otherwise values is empty, whatever it held before.
bool GetIntValues(MTICKET_INTERFACE* container, int32_t type, int32_t id, const char* key,
                  std::vector<int32_t>& values) noexcept {
  return Boundary("GetIntValues(%d, %d) catch(...)", type, id)
      .Run(
          false,
          [&]() -> bool {
            values.clear();
            if (!container || !key || !container->pfnGetParameter ||
                !container->pfnGetMultiParameter)
              return false;
            uint64_t count = 0;
            if (!container->pfnGetParameter(container->context, type, id, key, TICKET_VT_COUNT,
                                            &count, TICKET_INDEX_SINGLE) ||
                count == 0)
              return false;
            // Positions from 0x80000000 address nothing.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(count, 0x7FFFFFFF));
            // Sized before the addresses of its elements are taken. Growing the vector between
            // here and the fetch could move the elements and leave the records pointing at freed
            // memory.
            values.resize(n);
            // One record more than needed: the last stays zeroed, and its null key ends the table.
            std::vector<TICKET_MULTIPAR> records(n + 1, TICKET_MULTIPAR{});
            for (size_t i = 0; i < n; ++i) {
              records[i].key = key;
              records[i].type = TICKET_VT_INT;
              records[i].value = &values[i];
              records[i].index = static_cast<uint32_t>(i);
            }
            container->pfnGetMultiParameter(container->context, type, id, records.data());
            // Closes the gaps left by elements that were not delivered. With values 10, 0, 30 and
            // results 1, 0, 1 the vector becomes 10, 30, so a position in it need not be the index
            // in the ticket. kept never passes i, so no value is overwritten before it is read.
            size_t kept = 0;
            for (size_t i = 0; i < n; ++i)
              if (records[i].result) values[kept++] = values[i];
            values.resize(kept);
            return kept != 0;
          },
          [&] { values.clear(); });
}

// Uses a walk instead of the fetch that GetIntValues makes, because the texts must be copied under
// the ticket's lock. A walk that fails midway yields an empty list, not a part of one.
bool GetStringValues(MTICKET_INTERFACE* container, int32_t type, int32_t id, const char* key,
                     std::vector<std::string>& values) noexcept {
  return Boundary("GetStringValues(%d, %d) catch(...)", type, id)
      .Run(
          false,
          [&]() -> bool {
            values.clear();
            if (!container || !key) return false;
            ValuesWalk walk{key, &values};
            if (!WalkTicket(container, type, id, CollectKeyTexts, &walk) || walk.failed)
              values.clear();
            return !values.empty();
          },
          [&] { values.clear(); });
}

// The meaning of size depends on the operation: exactly 4 for a count, the buffer's capacity in
// bytes for a list, the exact record size for a read. Only the list changes it, to the bytes
// written.
int32_t GetRecord(MTICKET_INTERFACE* container, uint32_t recordType, uint32_t operation,
                  uint32_t recordId, uint32_t* size, void* data) noexcept {
  return Boundary("GetRecord(%u, %u) catch(...)", recordType, operation)
      .Run(COM_ERROR_RECORD_READ, [&]() -> int32_t {
        if (!container) return COM_ERROR_CONNECTION;
        const int32_t type = static_cast<int32_t>(recordType);
        const int32_t id = static_cast<int32_t>(recordId);
        switch (operation) {
          case COM_RECORD_OP_COUNT:
            if (!size || *size != kRecordCountSize || !data) return COM_ERROR_RECORD_SIZE;
            StoreAt(data, 0, CountRecordTickets(container, type));
            return 0;
          case COM_RECORD_OP_LIST: {
            // Room for ids but nowhere to put them is no size that fits.
            if (!size || (!data && *size >= kIdSize)) return COM_ERROR_RECORD_SIZE;
            // Written with memcpy: the host's buffer need not be aligned.
            int32_t count = data ? static_cast<int32_t>(*size / kIdSize) : 0;
            // A size of 10 bytes gives room for 2 ids, and with 2 or more tickets size comes back
            // as 8. The largest size gives 1073741823 ids, which still fits the signed count.
            if (ListRecordTickets(container, type, &count, static_cast<uint32_t*>(data)) != 0)
              return COM_ERROR_RECORD_LIST;
            *size = static_cast<uint32_t>(count) * kIdSize;
            return 0;
          }
          case COM_RECORD_OP_READ: {
            const int32_t recordSize = GetRecordSize(type);
            // This is where the buffer's length is checked; the read functions get no size and
            // write the whole record.
            if (!size || recordSize < 0 || *size != static_cast<uint32_t>(recordSize) || !data)
              return COM_ERROR_RECORD_SIZE;
            int32_t status = COM_ERROR_NO_TICKET;
            switch (type) {
              case COM_RECORD_USER:
                status = ReadUserRecord(container, id, data);
                break;
              case COM_RECORD_WORKFLOW:
              case COM_RECORD_WORKFLOW8:
                status = ReadWorkflowRecord(container, type, id, data);
                break;
              case COM_RECORD_JOB:
                status = ReadJobRecord(container, id, data);
                break;
              case COM_RECORD_PRINTER:
                status = ReadPrinterRecord(container, id, data);
                break;
              default:
                break;
            }
            // The host gets one code for a failed read; the reason, such as a missing ticket, is
            // not passed on.
            return status == 0 ? 0 : COM_ERROR_RECORD_READ;
          }
          default:
            return COM_ERROR_RECORD_OPERATION;
        }
      });
}

// Create and write both need a full record and end in RecordToTicket; delete needs only the id and
// ignores size and data.
int32_t ChangeRecord(MTICKET_INTERFACE* container, uint32_t recordType, uint32_t operation,
                     uint32_t recordId, uint32_t* size, const void* data) noexcept {
  return Boundary("ChangeRecord(%u, %u) catch(...)", recordType, operation)
      .Run(COM_ERROR_RECORD_WRITE, [&]() -> int32_t {
        if (!container) return COM_ERROR_CONNECTION;
        const int32_t type = static_cast<int32_t>(recordType);
        const int32_t recordSize = GetRecordSize(type);
        // Tested before the operation, so even a delete is refused for a type without a record.
        if (recordSize < 0) return COM_ERROR_RECORD_TYPE;
        const bool sizeMatches = size && *size == static_cast<uint32_t>(recordSize) && data;
        // A copy, because a create with an id below 1 replaces it with the one the container
        // picked, and the write below must go to that ticket.
        uint32_t id = recordId;
        switch (operation) {
          case COM_RECORD_OP_CREATE:
            // Checked before the ticket is created, so a wrong size does not leave a new ticket
            // without its values.
            if (!sizeMatches) return COM_ERROR_RECORD_SIZE;
            if (CreateRecordTicket(container, type, &id) != 0) return COM_ERROR_RECORD_CREATE;
            break;
          case COM_RECORD_OP_WRITE:
            if (!sizeMatches) return COM_ERROR_RECORD_SIZE;
            break;
          case COM_RECORD_OP_DELETE:
            return DeleteRecordTicket(container, type, &id) == 0 ? 0 : COM_ERROR_RECORD_DELETE;
          default:
            return COM_ERROR_RECORD_OPERATION;
        }
        return RecordToTicket(container, type, static_cast<int32_t>(id), data) == 0
                   ? 0
                   : COM_ERROR_RECORD_WRITE;
      });
}
