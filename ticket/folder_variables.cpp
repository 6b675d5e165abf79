/*
 * Replaces a leading "$(NAME)" in a text by a stored path and turns full paths back into that
 * form. Load reads the switches and then the rows of one fixed table from the container's system
 * ticket into Entries, while SetVariable edits the same list at run time. ExpandPath looks an
 * entry up by name and EncodePath by longest value, both under csLock. The multipar class runs the
 * strings of an array through one of these two and swaps in a private copy at the first
 * difference; its CopyResults has to run while that object still exists.
 */
#include "ticket/folder_variables.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "ticket/folder_variables_imp.h"
#include "ticket/ticket_multipar.h"

namespace {

// Row order matters: Load expands a value with the rows loaded before it, so a folder that others
// are expressed in, such as INSTALL, has to stand above them.
constexpr FolderVariableRow kVariableRows[] = {
    {"System/InstallFolder", "INSTALL"},
    {"System/Folders/Temp", "TEMP"},
    {"System/Folders/Thumbnail", "THUMBNAIL"},
    {"System/Folders/Print", "PRINT"},
    {"System/Folders/RemoteIn", "REMOTE_IN"},
    {"System/Folders/RemoteWCC", "REMOTE_WCC"},
    {"System/Folders/RemoteOut", "REMOTE_OUT"},
    {"System/Folders/Log", "LOG"},
    {"System/Folders/Embedded", "EMBEDDED"},
    {"System/Folders/Export", "EXPORT"},
    {"System/Folders/Preview", "PREVIEW"},
    {"System/Folders/Job", "JOB"},
    {"System/Folders/PaperProfiles", "PAPER"},
    {"System/Folders/ReferenceProfiles", "REFERENCE"},
    {"System/Folders/Linearisation/Visual", "LIN_VISUAL"},
    {"System/Folders/Linearisation/Measured", "LIN_MEASURED"},
    {"System/Folders/Linearisation/Plate", "LIN_PLATE"},
    {"System/Folders/Linearisation/SpotColor", "LIN_SPOTCOLOR"},
    {"System/Folders/SpotcolorTable", "SPOTCOLORTAB"},
    {"System/Folders/ControlStrip", "CONTROLSTRIP"},
    {"System/Folders/Update", "UPDATES"},
    {"System/Folders/Backup", "BACKUP"},
    {"System/Folders/SPT", "SPT"},
    {"System/Linearisation/LAB", "LABCORRECTION"},
    {"System/Folders/Environments", "ENVIRONMENTS"},
    {"System/Folders/Logo", "LOGO"},
    {"System/Folders/HotFolder", "HOT"},
};
constexpr size_t kRowCount = std::size(kVariableRows);
static_assert(kRowCount == 27);

constexpr const char* kUseFolderVariablesKey = "System/UseFolderVariables";

void ReplaceChar(std::string& text, size_t from, char oldChar, char newChar) {
  std::replace(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), oldChar, newChar);
}

// Whether `value` equals the first value.size() bytes of `path` once the
// path's '\\' are read as '/'.
bool IsSlashPrefix(const std::string& value, const std::string& path) {
  // The comparison is byte for byte and case-sensitive, and only the path has its separators
  // translated. Values therefore have to hold '/' to match, which Load sees to for the ones it
  // reads.
  if (value.size() > path.size()) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = path[i] == '\\' ? '/' : path[i];
    if (c != value[i]) return false;
  }
  return true;
}

// "$(name)" followed by the relative path with '/' separators, joined by one '/'.
std::string VariableForm(std::string_view name, const std::string& relativePath) {
  std::string result;
  result.reserve(name.size() + relativePath.size() + 4);
  result.append("$(").append(name).append(")");
  // An empty relative path gets no separator, so "LOG" with "" gives "$(LOG)", while "LOG" with
  // "a\b" gives "$(LOG)/a/b".
  if (!relativePath.empty() && relativePath[0] != '/' && relativePath[0] != '\\') result += '/';
  const size_t start = result.size();
  result.append(relativePath);
  ReplaceChar(result, start, '\\', '/');
  return result;
}

bool BeginsWithVariable(const std::string& text) {
  // Four characters is the shortest usable form, "$(X)". The closing bracket is not looked for
  // here; ExpandPath does that.
  return text.size() >= 4 && text[0] == '$' && text[1] == '(';
}

}  // namespace

std::span<const FolderVariableRow> FolderVariableRows() { return kVariableRows; }

// clFOLDER_VARIABLES_IMP

std::unique_ptr<clFOLDER_VARIABLES> clFOLDER_VARIABLES_IMP::Create(MTICKET_INTERFACE* container) {
  try {
    auto object = std::make_unique<clFOLDER_VARIABLES_IMP>(CreateKey{}, container);
    if (container) {
      object->Load();
    } else {
      // Set without csLock, since no other thread can know the object before Create returns it.
      object->iFlags = kExpand | kEncode;
    }
    return object;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The pointer leads into the vector, so it holds only until Entries changes or csLock is left.
FOLDER_VARIABLE* clFOLDER_VARIABLES_IMP::FindByKeyPath(std::string_view text) {
  assert(csLock.HeldByThisThread());
  for (FOLDER_VARIABLE& entry : Entries) {
    if (entry.keyPath == text) return &entry;
  }
  return nullptr;
}

FOLDER_VARIABLE* clFOLDER_VARIABLES_IMP::FindByName(std::string_view text) {
  assert(csLock.HeldByThisThread());
  for (FOLDER_VARIABLE& entry : Entries) {
    if (entry.name == text) return &entry;
  }
  return nullptr;
}

bool clFOLDER_VARIABLES_IMP::IsActive() {
  port::CriticalSectionLock lock(csLock);
  return iFlags != 0;
}

void clFOLDER_VARIABLES_IMP::Load() {
  // Held for the whole reload so that no caller sees a half-filled list. ExpandPath enters csLock
  // again further down, so the section has to be re-entrant.
  port::CriticalSectionLock lock(csLock);
  Entries.clear();
  // Cleared before anything can fail: each early return below leaves the variables off and empty,
  // including those added by SetVariable.
  iFlags = 0;
  MTICKET_INTERFACE* container = pMTicketInterface;
  if (!container || !container->pfnOperation) return;
  STICKET_INTERFACE* system = nullptr;
  if (!container->pfnOperation(container->context, 0, 0, MTICKET_OP_GET_TICKET, &system) ||
      !system || !system->pfnGetParameter)
    return;
  int32_t use = 0;
  if (!system->pfnGetParameter(system->context, kUseFolderVariablesKey, TICKET_VT_INT, &use,
                               TICKET_INDEX_SINGLE))
    return;
  // Unknown bits are dropped: 7 becomes 3, and 4 becomes 0, which loads nothing. The flags must be
  // set before the loop because ExpandPath tests kExpand; with encoding alone it returns its input
  // and references stay as written.
  iFlags = static_cast<uint32_t>(use) & (kExpand | kEncode);
  if (iFlags == 0) return;

  try {
    Entries.reserve(kRowCount);
    for (const FolderVariableRow& row : kVariableRows) {
      const char* text = nullptr;
      if (!system->pfnGetParameter(system->context, row.keyPath, TICKET_VT_STRING, &text,
                                   TICKET_INDEX_SINGLE) ||
          !text || !*text)
        continue;
      std::string value(text);
      ReplaceChar(value, 0, '\\', '/');
      // The text is not empty here, so back() is valid. One trailing '/' goes, because EncodePath
      // expects the separator to follow the value; "/" alone becomes "", which EncodePath passes
      // over.
      if (value.back() == '/') value.pop_back();
      // Only rows loaded so far can be referred to, so a reference to a later
      // row stays as written. A variable whose own value begins with itself
      // would grow a referring value at every pass; one pass per row resolves
      // every chain that ends.
      for (size_t pass = 0; pass < kRowCount && BeginsWithVariable(value); ++pass) {
        // With INSTALL at "D:/Srv", "$(INSTALL)/Log" becomes "D:/Srv/Log" in the first pass and
        // the loop ends. An unknown name comes back unchanged and ends it through the comparison.
        std::string expanded = ExpandPath(value, false);
        if (expanded == value) break;
        value = std::move(expanded);
      }
      Entries.push_back(FOLDER_VARIABLE{row.keyPath, row.name, std::move(value)});
    }
  } catch (...) {
    // No half-loaded set of variables stays switched on.
    Entries.clear();
    iFlags = 0;
    throw;
  }
}

std::string clFOLDER_VARIABLES_IMP::ExpandPath(const std::string& path, bool backslashes) {
  port::CriticalSectionLock lock(csLock);
  if (!(iFlags & kExpand)) return path;
  const char oldSeparator = backslashes ? '/' : '\\';
  const char newSeparator = backslashes ? '\\' : '/';
  if (BeginsWithVariable(path)) {
    // For "$(TEMP)/a" the bracket is at 6, the name is the 4 characters from 2, and the rest
    // starts at 7. A missing bracket, an empty name or an unknown name returns the text with its
    // separators untouched too.
    const size_t close = path.find(')', 2);
    if (close == std::string::npos || close == 2) return path;
    const FOLDER_VARIABLE* variable = FindByName(std::string_view(path).substr(2, close - 2));
    if (!variable) return path;
    std::string result;
    result.reserve(variable->value.size() + path.size() - close - 1);
    result.append(variable->value).append(path, close + 1);
    // Runs over the value as well as the rest, so the result has one kind of separator. The value
    // is inserted once and not expanded again.
    ReplaceChar(result, 0, oldSeparator, newSeparator);
    return result;
  }
  std::string result(path);
  ReplaceChar(result, 0, oldSeparator, newSeparator);
  return result;
}

std::string clFOLDER_VARIABLES_IMP::EncodePath(const std::string& path) {
  port::CriticalSectionLock lock(csLock);
  if (!(iFlags & kEncode)) return path;
  // The longest value that is a whole-component prefix; the earlier entry on a tie.
  const FOLDER_VARIABLE* best = nullptr;
  for (const FOLDER_VARIABLE& entry : Entries) {
    const std::string& value = entry.value;
    // Requiring a strictly longer value keeps the earlier entry on a tie. With "D:/Srv" and
    // "D:/Srv/Preview" stored, "D:\Srv\Preview\12" takes the second.
    if (value.empty() || (best && value.size() <= best->value.size())) continue;
    if (!IsSlashPrefix(value, path)) continue;
    // Keeps "D:/Srv/Pre" from matching "D:/Srv/Preview": the value must end where the path ends or
    // at a separator.
    if (value.size() < path.size() && path[value.size()] != '/' && path[value.size()] != '\\')
      continue;
    best = &entry;
  }
  if (!best) return path;
  std::string result;
  result.reserve(best->name.size() + path.size() - best->value.size() + 3);
  result.append("$(").append(best->name).append(")");
  const size_t start = result.size();
  result.append(path, best->value.size());
  ReplaceChar(result, start, '\\', '/');
  return result;
}

std::string clFOLDER_VARIABLES_IMP::EncodeKeyPath(const char* keyPath,
                                                  const std::string& relativePath) {
  port::CriticalSectionLock lock(csLock);
  // An empty key names no system-ticket key; without this check it would
  // pick the first variable set at run time.
  if (!(iFlags & kEncode) || !keyPath || !*keyPath) return relativePath;
  const FOLDER_VARIABLE* variable = FindByKeyPath(keyPath);
  if (!variable) return relativePath;
  return VariableForm(variable->name, relativePath);
}

std::string clFOLDER_VARIABLES_IMP::EncodeNamePath(const char* name,
                                                   const std::string& relativePath) {
  port::CriticalSectionLock lock(csLock);
  if (!(iFlags & kEncode) || !name) return relativePath;
  // The name is not checked against Entries; csLock is needed just for reading iFlags.
  return VariableForm(name, relativePath);
}

void clFOLDER_VARIABLES_IMP::SetVariable(const char* name, const char* value) {
  port::CriticalSectionLock lock(csLock);
  // A name that is empty or holds ')' could be written into a path but never
  // read back out of it, so such a variable would turn paths into texts
  // that no longer expand.
  if (!name || !*name || std::strchr(name, ')')) return;
  FOLDER_VARIABLE* variable = FindByName(name);
  if (variable) {
    if (value) {
      // The entry keeps its position and its keyPath, so EncodeKeyPath still finds a loaded
      // variable after its value was replaced.
      variable->value = value;
    } else {
      Entries.erase(Entries.begin() + (variable - Entries.data()));
    }
  } else if (value) {
    Entries.push_back(FOLDER_VARIABLE{std::string(), name, value});
  }
}

std::unique_ptr<clSETMULTIPAR_FOLDER_VARIABLES> clFOLDER_VARIABLES_IMP::CreateSetMultipar(
    TICKET_MULTIPAR* entries, bool encode) {
  // csLock is not held across the array. Each string takes it separately, so a SetVariable from
  // another thread can fall between two strings of one call.
  return std::make_unique<clSETMULTIPAR_FOLDER_VARIABLES>(this, entries, encode);
}

// clSETMULTIPAR_FOLDER_VARIABLES

clSETMULTIPAR_FOLDER_VARIABLES::clSETMULTIPAR_FOLDER_VARIABLES(clFOLDER_VARIABLES* folderVariables,
                                                               TICKET_MULTIPAR* entries,
                                                               bool encode)
    : pCallerArray(entries), pArray(entries) {
  if (!folderVariables || !entries) return;
  for (size_t i = 0; entries[i].key; ++i) {
    const TICKET_MULTIPAR& entry = entries[i];
    if (entry.type != TICKET_VT_STRING || !entry.value) continue;
    const char* text = static_cast<const char*>(entry.value);
    if (!*text) continue;
    const std::string original(text);
    std::string rewritten = encode ? folderVariables->EncodePath(original)
                                   : folderVariables->ExpandPath(original, false);
    if (rewritten == original) continue;
    // The copy is made at the first change, so an array whose strings all
    // stay as they are costs nothing beyond the look-ups.
    if (!pCopy) {
      pCopy.reset(TICKET_DuplicateMultipar(entries));
      if (!pCopy) throw std::bad_alloc();
      pTexts = std::make_unique<std::set<std::string>>();
      pArray = pCopy.get();
    }
    // Set nodes do not move when more texts are inserted, so pointers handed out earlier stay
    // valid. Equal texts share one node, and a write through such a pointer would alter a key of
    // the set.
    const std::string& stored = *pTexts->insert(std::move(rewritten)).first;
    pCopy.get()[i].value = const_cast<char*>(stored.c_str());
  }
}

clSETMULTIPAR_FOLDER_VARIABLES::~clSETMULTIPAR_FOLDER_VARIABLES() = default;

void clSETMULTIPAR_FOLDER_VARIABLES::CopyResults() {
  // Without a copy there is nothing to do, because the callee was given the caller's own array and
  // wrote its results there.
  if (pCopy && pArray == pCopy.get()) TICKET_CopyMultiparResults(pCallerArray, pCopy.get());
}
