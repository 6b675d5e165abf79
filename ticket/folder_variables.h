// Folder variables: named path values that let tickets hold paths in a
// portable form. A text that begins with "$(NAME)" stands for NAME's value
// followed by the rest of the text.
//   expansion: "$(PREVIEW)/12/p1.tif" -> "D:/Srv/Preview/12/p1.tif"
//   encoding:  "D:\Srv\Preview\12\p1.tif" -> "$(PREVIEW)/12/p1.tif"
// A container loads its variables from its system ticket (0, 0);
// "System/UseFolderVariables" switches expansion (bit 0) and encoding
// (bit 1) on. Every operation is atomic with respect to the others and may
// come from any thread.
#pragma once

#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "common/unique_handles.h"
#include "ticketlink/ticket_tables.h"

class clSETMULTIPAR_FOLDER_VARIABLES;

// One variable a container loads: its system-ticket key and its name.
struct FolderVariableRow {
  const char* keyPath;
  const char* name;
};
// The variables a container loads from its system ticket, in load order.
std::span<const FolderVariableRow> FolderVariableRows();

class clFOLDER_VARIABLES {
 public:
  virtual ~clFOLDER_VARIABLES() = default;

  // Whether expansion or encoding is on.
  virtual bool IsActive() = 0;
  // Rebuilds the variables and switches from the system ticket.
  virtual void Load() = 0;
  // "$(NAME)/relativePath" for the variable loaded from system-ticket key
  // keyPath; relativePath unchanged when there is none or encoding is off.
  virtual std::string EncodeKeyPath(const char* keyPath, const std::string& relativePath) = 0;
  // The variable form of a full path, by the longest matching value; the
  // path unchanged when no value matches or encoding is off.
  virtual std::string EncodePath(const std::string& path) = 0;
  // "$(name)/relativePath" without any look-up (unchanged when encoding is off).
  virtual std::string EncodeNamePath(const char* name, const std::string& relativePath) = 0;
  // The expanded form of a text that begins with a known variable, with '\\'
  // (backslashes) or '/' separators; other texts get their separators
  // changed only. Unchanged when expansion is off.
  virtual std::string ExpandPath(const std::string& path, bool backslashes) = 0;
  // Sets, adds or (value NULL) removes a variable.
  virtual void SetVariable(const char* name, const char* value) = 0;
  // A rewrite of the string values of `entries` (encode: EncodePath, else
  // ExpandPath with '/' separators).
  virtual std::unique_ptr<clSETMULTIPAR_FOLDER_VARIABLES> CreateSetMultipar(
      TICKET_MULTIPAR* entries, bool encode) = 0;
};

// The string values of one TICKET_MULTIPAR array (ending at a NULL key)
// rewritten through folder variables, for the length of one call: pass
// array() on in place of the caller's array, then CopyResults().
class clSETMULTIPAR_FOLDER_VARIABLES {
 public:
  // folderVariables may be NULL (nothing is rewritten).
  clSETMULTIPAR_FOLDER_VARIABLES(clFOLDER_VARIABLES* folderVariables, TICKET_MULTIPAR* entries,
                                 bool encode);
  virtual ~clSETMULTIPAR_FOLDER_VARIABLES();
  clSETMULTIPAR_FOLDER_VARIABLES(const clSETMULTIPAR_FOLDER_VARIABLES&) = delete;
  clSETMULTIPAR_FOLDER_VARIABLES& operator=(const clSETMULTIPAR_FOLDER_VARIABLES&) = delete;

  // The caller's own array until a value changed, then the rewritten copy.
  TICKET_MULTIPAR* array() const { return pArray; }
  // Copies the result bytes of the rewritten copy into the caller's array.
  void CopyResults();

 private:
  TICKET_MULTIPAR* pCallerArray;
  // A byte copy of the caller's array, made at the first value that changed.
  Malloced<TICKET_MULTIPAR> pCopy;
  TICKET_MULTIPAR* pArray;
  // The rewritten texts, each kept once; the copy's string values point into it.
  std::unique_ptr<std::set<std::string>> pTexts;
};
