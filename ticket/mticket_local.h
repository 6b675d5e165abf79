// A container that owns its tickets: tickets of persisted types are file
// tickets, one XML file per ticket in the container's folder; the others
// live in memory. At creation every ticket file found in the folder is
// opened again (read lazily), so a folder written by an earlier run comes
// back as the same tickets.
//
// The type specification describes types 0, 1, ... in ','-separated
// elements: "" a memory type; 3 characters a persisted type of that name;
// 4 characters: "-NAM" memory, "0NAM" persisted with its files deleted at
// creation, "xNAM" persisted; any other length ends the list.
// Types no element describes are persisted without a name; a NULL
// specification keeps every type in memory.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ticket/mticket.h"

class MTICKET_LOCAL final : public MTICKET {
 public:
  // pfnCreateLocal: the container and its table; NULL when it cannot be made.
  static MTICKET_INTERFACE* Create(const char* folder, const char* typeSpecification);

  // folder is used as given: file names are appended to it directly.
  MTICKET_LOCAL(const char* folder, const char* typeSpecification);
  ~MTICKET_LOCAL() override;

  MTICKET_INTERFACE* GetInterface() override { return &Interface; }
  const char* KindName() const override { return "MTICKET_LOCAL"; }

  // The file of ticket (type, id): folder + "NAM_0012.xml" or "003_0012.xml".
  std::string FileName(int32_t type, int32_t id) const;

 private:
  void LoadFolder(const char* typeSpecification);
  void ParseTypeSpec(std::array<uint8_t, TICKET_MAX_TYPES>& discard, const char* specification);
  bool OpenTicket(int32_t type, int32_t id, const char* const* keys, TICKET_LOCK_HOLDER* holder,
                  bool includeRemote);
  bool CloseTicket(int32_t type, int32_t id, bool force);
  int32_t CreateNext(int32_t type, bool includeRemote);
  bool CreateClear(int32_t type, int32_t id, const char* const* keys);
  bool SetParameter(int32_t type, int32_t id, const char* key, TICKET_VTYPE vtype,
                    const void* value, uint32_t index) override;
  bool SetMultiParameter(int32_t type, int32_t id, TICKET_MULTIPAR* records) override;
  bool Operation(int32_t type, int32_t id, uint32_t op, void* option) override;
  bool ContainerOperation(int32_t type, int32_t id, uint32_t op, void* option);
  bool TicketOperation(int32_t type, int32_t id, uint32_t op, void* option);
  bool Lock(int32_t type, int32_t id, int32_t slot, uint32_t* owner, bool acquire) override;
  void MakeFolderVariables();

  static NOTIFICATION_INTERFACE* TableGetNotificationInterface(void* context);

  std::string folder_;
  std::vector<std::string> typeNames_;
  std::array<uint8_t, TICKET_MAX_TYPES> persisted_{};
  MTICKET_INTERFACE Interface{};
  NOTIFICATION_INTERFACE ServerInterface{};
  bool folderVariablesPending_ = false;
};
