// A ticket kept in one ticket XML file. Its store is a cache of the file:
// the file is read on the first access that needs it (with a partial key
// set, only those keys), changes stay in memory until a save, and an idle
// ticket may drop its values and read them again later.
//
// States (loaded, partial, modified):
//   unloaded        any read, write or walk loads the file
//   unloaded partial  a read of a key of the set loads only the set's keys;
//                   any other access loads the whole file
//   loaded partial  never modified: a write, a walk, a count or a read of
//                   another key first unloads and loads the whole file
//   loaded, modified  saved by STICKET_OP_SAVE, before an unload and on
//                   destruction
// A save writes "<file>.tmp" and renames it over the file, so the old file
// stays whole until the new one is complete. A store without values to keep
// deletes the file instead. A save that fails answers false, traces at level
// 0 and keeps the changes. A file that is not a regular file (a FIFO, a
// device, a link to one) is not read: the ticket loads empty, as for a
// missing file, and traces at level 0. A file whose markup does not parse
// loads the values before the fault and traces at level 0; the next save or
// delete first moves it aside as "<file>.unreadable", so that its bytes are
// kept.
//
// Strings are written in folder-variable form and expanded when they are
// read, when the identity has a folder-variables object.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "ticket/sticket_stored.h"
#include "ticket/ticket_xml_writer.h"

class STICKET_FILE final : public STICKET_STORED {
 public:
  // Seconds since 1970.
  using Clock = std::function<int64_t()>;

  // A file ticket on fileName (UTF-8) and its table; the file is not
  // touched. The object is freed through TICKET_Release or by its container.
  static STICKET_INTERFACE* Create(const char* fileName, TICKET_WHOAMI whoAmI);
  // The same with another clock for the idle and save delays.
  static STICKET_INTERFACE* Create(const char* fileName, TICKET_WHOAMI whoAmI, Clock clock);

  STICKET_FILE(std::string fileName, TICKET_WHOAMI whoAmI, Clock clock);
  // Saves unsaved changes; takes no lock (a container deletes a ticket
  // while it holds the ticket's mutex).
  ~STICKET_FILE() override;

  const char* KindName() const override { return "STICKET_FILE"; }

 private:
  void Load();
  bool Save();
  // Moves a file that the last load could not parse aside; false (traced)
  // when it cannot be moved.
  bool MoveUnreadableAside();
  // Drops the values (saving first when modified); partial tells what the
  // next load reads. False, and nothing dropped, when the save fails.
  bool Unload(bool partialWanted);
  // Before every write: the whole file loaded, the change counted.
  void BeforeWrite() override;
  void MarkModified();
  bool IsOutsidePartial(const char* key) const;
  void AnyOutsidePartial(const TICKET_MULTIPAR* records);
  // Load callback: one value of the file into the store.
  static TICKET_BOOL LocalSetParameter(void* context, const char* key, uint32_t type,
                                       const void* value, uint32_t index);
  // Points text at the pool's copy, which lives as long as the ticket.
  void PoolString(const char*& text);
  std::optional<bool> KindOperation(uint32_t code, void* option) override;
  // Whether more than `seconds` have passed since `since`.
  bool MoreThan(int64_t since, const void* seconds) const;

  bool GetParameter(const char* key, TICKET_VTYPE type, void* out, uint32_t index);
  bool GetMultiParameter(TICKET_MULTIPAR* records);
  bool WalkParameter(TICKET_WALK_CALLBACK callback, void* callbackContext, const char* prefix,
                     int32_t level);

  static TICKET_BOOL TableGetParameter(void* context, const char* key, TICKET_VTYPE type, void* out,
                                       uint32_t index);
  static TICKET_BOOL TableGetMultiParameter(void* context, TICKET_MULTIPAR* records);
  static TICKET_BOOL TableWalkParameter(void* context, TICKET_WALK_CALLBACK callback,
                                        void* callbackContext, const char* prefix, int32_t level);

  const std::string FileName;
  std::set<std::string, std::less<>> PartialKeys;
  std::set<std::string, std::less<>> StringPool;
  bool Partial = false;
  bool Loaded = false;
  bool Modified = false;
  // The last load found the file unparsable, and it was not moved aside yet.
  bool Unreadable = false;
  Clock Now;
  int64_t LastAccess;
  int64_t FirstUnsavedModification;
  // What the writer of the last save held.
  TICKET_XML_WRITER::Sizes LastSaveSizes;
};
