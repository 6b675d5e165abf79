#include "ticket/sticket_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

#include "common/file_util.h"
#include "common/unique_handles.h"
#include "platform/error.h"
#include "platform/file.h"
#include "ticket/folder_variables.h"
#include "ticket/table_call.h"
#include "ticket/ticket_xml_reader.h"
#include "ticket/ticket_xml_writer.h"

namespace {

// What an unreadable ticket file is renamed to: no ".xml" name, so that a
// local container does not open it as a ticket.
constexpr const char* kUnreadableSuffix = ".unreadable";

// The default clock, in whole seconds, which is the unit the save and unload delays are compared
// in.
int64_t SystemNow() { return static_cast<int64_t>(std::time(nullptr)); }


// Writes what `writer` holds as the whole content of a new file at path; ""
// on success, otherwise the failure.
std::string WriteWholeFile(const std::string& path, const TICKET_XML_WRITER& writer) {
  UniqueFile file(port::OpenFile(path, "wb"));
  if (!file) {
    const uint32_t code = port::LastError();
    return FormatPathError("cannot create", path, code);
  }
  // Unbuffered: each fwrite is one write of a whole piece.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  bool written = false;
  try {
    written = writer.WriteTo([&file](std::string_view piece) {
      return std::fwrite(piece.data(), 1, piece.size(), file.get()) == piece.size();
    });
  } catch (const std::bad_alloc&) {
    // No half-written file stays behind.
    file.reset();
    port::RemoveFile(path);
    throw;
  }
  if (!written) {
    const std::string failure = FormatPathError("cannot write", path, port::Win32Code(errno));
    file.reset();
    port::RemoveFile(path);
    return failure;
  }
  if (std::fclose(file.release()) != 0) {
    const std::string failure = FormatPathError("cannot close", path, port::Win32Code(errno));
    port::RemoveFile(path);
    return failure;
  }
  return {};
}

}  // namespace

STICKET_INTERFACE* STICKET_FILE::Create(const char* fileName, TICKET_WHOAMI whoAmI) {
  return Create(fileName, std::move(whoAmI), SystemNow);
}

STICKET_INTERFACE* STICKET_FILE::Create(const char* fileName, TICKET_WHOAMI whoAmI, Clock clock) {
  // A file ticket needs a name; without one no object is made and the caller gets NULL.
  if (!fileName) return nullptr;
  // Owned by the table from here on: TICKET_Release or the container frees it.
  return (new STICKET_FILE(fileName, std::move(whoAmI), std::move(clock)))->GetInterface();
}

STICKET_FILE::STICKET_FILE(std::string fileName, TICKET_WHOAMI whoAmI, Clock clock)
    : STICKET_STORED(std::move(whoAmI)),
      FileName(std::move(fileName)),
      Now(clock ? std::move(clock) : Clock(SystemNow)) {
  Interface.pfnGetParameter = TableGetParameter;
  Interface.pfnGetMultiParameter = TableGetMultiParameter;
  Interface.pfnWalkParameter = TableWalkParameter;
  LastAccess = FirstUnsavedModification = Now();
}

STICKET_FILE::~STICKET_FILE() {
  if (!Modified) return;
  try {
    Save();
  } catch (...) {
    try {
      TraceCatch("~STICKET_FILE");
    } catch (...) {
    }
  }
}

// ---- the file ----

void STICKET_FILE::Load() {
  // Like a missing file it loads empty, but it is no new ticket: say so.
  // A value takes some 60 bytes of a file or more: room for the keys of a
  // large file at once, rather than growing the index as they come.
  // Only a hint: the keys find room as they come should it fail.
  const auto reserve = [this](size_t bytes) {
    try {
      Params.ReserveKeys(bytes / 64);
    } catch (const std::bad_alloc&) {
    }
  };
  std::string reason;
  const TicketFileRead read =
      TICKET_ReadXmlFile(FileName, LocalSetParameter, this, reserve, &reason);
  if (read == TicketFileRead::kNotRegular)
    Trace(0, "STICKET_FILE::Load(%d, %d) cannot read \"%s\": not a regular file",
          WhoAmI_.iTicketType, WhoAmI_.iTicketId, FileName.c_str());
  // Whatever the file held beyond the fault would be lost with the next
  // save: that save moves it aside first.
  Unreadable = read == TicketFileRead::kUnparsable;
  if (Unreadable)
    Trace(0, "STICKET_FILE::Load(%d, %d) cannot parse \"%s\": %s", WhoAmI_.iTicketType,
          WhoAmI_.iTicketId, FileName.c_str(), reason.c_str());
  Loaded = true;
  LastAccess = Now();
}

TICKET_BOOL STICKET_FILE::LocalSetParameter(void* context, const char* key, uint32_t type,
                                            const void* value, uint32_t index) {
  auto& t = *static_cast<STICKET_FILE*>(context);
  try {
    if (t.Partial && t.IsOutsidePartial(key)) return 1;
    const char* text = static_cast<const char*>(value);
    if (type == TICKET_VT_STRING && text && *text && t.WhoAmI_.pFolderVariables) {
      const std::string expanded = t.WhoAmI_.pFolderVariables->ExpandPath(text, false);
      return t.Params.SetParameter(key, TICKET_VT_STRING, expanded.c_str(), index);
    }
    return t.Params.SetParameter(key, static_cast<TICKET_VTYPE>(type), value, index);
  } catch (...) {
    t.TraceCatch("LocalSetParameter");
    return 0;
  }
}

bool STICKET_FILE::MoveUnreadableAside() {
  if (!Unreadable) return true;
  const std::string aside = FileName + kUnreadableSuffix;
  if (!port::MoveReplace(FileName, aside)) {
    const uint32_t code = port::LastError();
    // Gone already: nothing is left to keep.
    if (code != port::kErrorFileNotFound && code != port::kErrorPathNotFound) {
      Trace(0, "STICKET_FILE::Save(%d, %d) %s", WhoAmI_.iTicketType, WhoAmI_.iTicketId,
            FormatPathError("cannot move aside", FileName, code).c_str());
      return false;
    }
  } else {
    Trace(2000, "STICKET_FILE moved unreadable \"%s\" to \"%s\"", FileName.c_str(), aside.c_str());
  }
  Unreadable = false;
  return true;
}

bool STICKET_FILE::Save() {
  const int32_t type = WhoAmI_.iTicketType, id = WhoAmI_.iTicketId;
  if (!MoveUnreadableAside()) return false;
  if (!Params.HasValues()) {
    if (!port::RemoveFile(FileName)) {
      const uint32_t code = port::LastError();
      if (code != port::kErrorFileNotFound && code != port::kErrorPathNotFound) {
        Trace(0, "STICKET_FILE::Save(%d, %d) %s", type, id,
              FormatPathError("cannot delete", FileName, code).c_str());
        return false;
      }
    }
    Trace(2000, "STICKET_FILE deleted empty ticket \"%s\"", FileName.c_str());
    Modified = false;
    return true;
  }

  TICKET_XML_WRITER writer(WhoAmI_.pFolderVariables, [this](const std::string& at) {
    Trace(0, "STICKET_FILE Illegal key .../%s creates empty node", at.c_str());
  });
  // Room for what the last save held: a large ticket is not copied as the
  // writer grows.
  writer.Reserve(LastSaveSizes);
  Params.WalkParameter(TICKET_XML_WRITER::SaveCallback, &writer, "", 8000);
  LastSaveSizes = writer.GetSizes();

  // The file is replaced only by a complete new one.
  const std::string temporary = FileName + ".tmp";
  std::string failure = WriteWholeFile(temporary, writer);
  if (failure.empty()) failure = ForceRename(temporary, FileName);
  if (!failure.empty()) {
    Trace(0, "STICKET_FILE::Save(%d, %d) %s", type, id, failure.c_str());
    return false;
  }
  Modified = false;
  return true;
}

// Saving comes before clearing, because the store is the only place that holds the unsaved
// changes. An unloaded ticket just changes what its next load reads.
bool STICKET_FILE::Unload(bool partialWanted) {
  if (Loaded) {
    if (Modified && !Save()) return false;
    Params.Clear();
    Loaded = false;
  }
  Partial = partialWanted;
  return true;
}

void STICKET_FILE::MarkModified() {
  LastAccess = Now();
  // The time of the first change is kept while later ones follow. With changes at 100 and 130, a
  // save delay of 60 is due at 161 and not at 191, so steady writing cannot postpone the save
  // forever.
  if (!Modified) {
    Modified = true;
    FirstUnsavedModification = LastAccess;
  }
}

void STICKET_FILE::BeforeWrite() {
  // A partial ticket is never modified, so this unload never saves.
  if (Partial) Unload(false);
  if (!Loaded) Load();
  MarkModified();
}

// A NULL key counts as outside, which leads to a load of the whole file.
bool STICKET_FILE::IsOutsidePartial(const char* key) const {
  return !key || PartialKeys.find(std::string_view(key)) == PartialKeys.end();
}

// One key outside the set is enough to drop the partial values; the caller then loads the whole
// file once for all records.
void STICKET_FILE::AnyOutsidePartial(const TICKET_MULTIPAR* records) {
  if (!Partial) return;
  for (const TICKET_MULTIPAR* r = records; r->key; ++r) {
    if (IsOutsidePartial(r->key)) {
      Unload(false);
      return;
    }
  }
}

// Strings handed out would otherwise point into the store, whose values go away on an unload or
// overwrite. Set nodes do not move when others are added, so earlier pointers stay valid, and
// equal strings share one entry.
void STICKET_FILE::PoolString(const char*& text) {
  if (!text) return;
  auto it = StringPool.find(std::string_view(text));
  if (it == StringPool.end()) it = StringPool.emplace(text).first;
  text = it->c_str();
}

// The option points to a 32-bit number of seconds, and the comparison is strict: with since 1000
// and a delay of 60, 1060 is not yet due and 1061 is. The pointer must not be NULL; callers test
// it first.
bool STICKET_FILE::MoreThan(int64_t since, const void* seconds) const {
  return Now() - since > *static_cast<const int32_t*>(seconds);
}

// ---- reads ----

bool STICKET_FILE::GetParameter(const char* key, TICKET_VTYPE type, void* out, uint32_t index) {
  // Decided before the load, so a key of the set costs a partial load at most.
  if (Partial && IsOutsidePartial(key)) Unload(false);
  if (!Loaded) Load();
  LastAccess = Now();
  if (!Params.GetParameter(key, type, out, index)) return false;
  if (type == TICKET_VT_STRING && out) PoolString(*static_cast<const char**>(out));
  return true;
}

// The answer is true even if single records found nothing; each record's result tells that.
bool STICKET_FILE::GetMultiParameter(TICKET_MULTIPAR* records) {
  if (!records) return false;
  AnyOutsidePartial(records);
  if (!Loaded) Load();
  LastAccess = Now();
  Params.GetMultiParameter(records);
  // The store stops at the first NULL or empty key.
  for (TICKET_MULTIPAR* r = records; r->key && r->key[0]; ++r)
    if (r->result && r->type == TICKET_VT_STRING && r->value)
      PoolString(*static_cast<const char**>(r->value));
  return true;
}

// A walk must see every key, so a partial store is never enough. The callback runs while the
// ticket's mutex is held.
bool STICKET_FILE::WalkParameter(TICKET_WALK_CALLBACK callback, void* callbackContext,
                                 const char* prefix, int32_t level) {
  if (Partial) Unload(false);
  if (!Loaded) Load();
  LastAccess = Now();
  return Params.WalkParameter(callback, callbackContext, prefix, level);
}

// ---- operations ----

std::optional<bool> STICKET_FILE::KindOperation(uint32_t code, void* option) {
  switch (code) {
    case STICKET_OP_SAVE:
      if (!Modified) return true;
      if (!option || MoreThan(FirstUnsavedModification, option)) return Save();
      return true;
    case STICKET_OP_UNLOAD:
      if (!option || (Loaded && MoreThan(LastAccess, option))) return Unload(!PartialKeys.empty());
      return true;
    case STICKET_OP_CLEAR:
      // The file's content is dropped without being read.
      Partial = false;
      Loaded = true;
      MarkModified();
      Params.Clear();
      return true;
    case STICKET_OP_SET_PARTIAL: {
      const auto* table = static_cast<const char* const*>(option);
      if (!table) {
        PartialKeys.clear();
      } else if (table[0] && !table[0][0]) {
        for (const char* const* key = table + 1; *key; ++key) {
          auto it = PartialKeys.find(std::string_view(*key));
          if (it != PartialKeys.end()) PartialKeys.erase(it);
        }
      } else {
        for (const char* const* key = table; *key; ++key) PartialKeys.emplace(*key);
      }
      return Unload(!PartialKeys.empty());
    }
    case STICKET_OP_GET_COUNT:
    case STICKET_OP_RESEND_NOTIF:
      // Both need the whole file, then answer as every ticket does; the
      // loaded count of 5 does not.
      if (Partial) Unload(false);
      if (!Loaded) Load();
      LastAccess = Now();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// ---- the table ----

TICKET_BOOL STICKET_FILE::TableGetParameter(void* context, const char* key, TICKET_VTYPE type,
                                            void* out, uint32_t index) {
  return TableCall<STICKET_FILE>(
      context,
      [&](STICKET_FILE& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.GetParameter(key, type, out, index);
      },
      [](STICKET_FILE& t) { t.TraceCatch("GetParameter"); });
}

TICKET_BOOL STICKET_FILE::TableGetMultiParameter(void* context, TICKET_MULTIPAR* records) {
  return TableCall<STICKET_FILE>(
      context,
      [&](STICKET_FILE& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.GetMultiParameter(records);
      },
      [](STICKET_FILE& t) { t.TraceCatch("GetMultiParameter"); });
}

TICKET_BOOL STICKET_FILE::TableWalkParameter(void* context, TICKET_WALK_CALLBACK callback,
                                             void* callbackContext, const char* prefix,
                                             int32_t level) {
  return TableCall<STICKET_FILE>(
      context,
      [&](STICKET_FILE& t) {
        port::CriticalSectionLock lock(t.GetMutexInstance());
        return t.WalkParameter(callback, callbackContext, prefix, level);
      },
      [](STICKET_FILE& t) { t.TraceCatch("WalkParameter"); });
}
