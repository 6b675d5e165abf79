// The folder variables of one container (loaded from its system ticket) or
// of one owner without a container (filled with SetVariable).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sync.h"
#include "ticket/folder_variables.h"
#include "ticketlink/ticket_tables.h"

// One variable.
struct FOLDER_VARIABLE {
  std::string keyPath;  // system-ticket key it was loaded from; "" when set at run time
  std::string name;     // compared exactly
  std::string value;    // loaded values have '/' separators and no trailing '/'
};

class clFOLDER_VARIABLES_IMP final : public clFOLDER_VARIABLES {
  struct CreateKey {
    explicit CreateKey() = default;
  };

 public:
  // Bits of iFlags.
  static constexpr uint32_t kExpand = 1;
  static constexpr uint32_t kEncode = 2;

  // A new object. With a container, its variables and switches are loaded
  // from the container's system ticket at once; the container is not owned
  // and must outlive the object. Without one, both directions are on and
  // there are no variables until SetVariable adds them. NULL only when
  // memory runs out.
  static std::unique_ptr<clFOLDER_VARIABLES> Create(MTICKET_INTERFACE* container);

  clFOLDER_VARIABLES_IMP(CreateKey, MTICKET_INTERFACE* container) : pMTicketInterface(container) {}
  clFOLDER_VARIABLES_IMP(const clFOLDER_VARIABLES_IMP&) = delete;
  clFOLDER_VARIABLES_IMP& operator=(const clFOLDER_VARIABLES_IMP&) = delete;

  bool IsActive() override;
  void Load() override;
  std::string EncodeKeyPath(const char* keyPath, const std::string& relativePath) override;
  std::string EncodePath(const std::string& path) override;
  std::string EncodeNamePath(const char* name, const std::string& relativePath) override;
  std::string ExpandPath(const std::string& path, bool backslashes) override;
  void SetVariable(const char* name, const char* value) override;
  std::unique_ptr<clSETMULTIPAR_FOLDER_VARIABLES> CreateSetMultipar(TICKET_MULTIPAR* entries,
                                                                    bool encode) override;

 private:
  // The first entry whose key path, or name, is exactly `text`; NULL when
  // none.
  // REQUIRES: csLock held.
  FOLDER_VARIABLE* FindByKeyPath(std::string_view text);
  FOLDER_VARIABLE* FindByName(std::string_view text);

  port::CriticalSection csLock;  // guards the fields below; held by every operation
  MTICKET_INTERFACE* const pMTicketInterface;
  std::vector<FOLDER_VARIABLE> Entries;  // load order, then in the order SetVariable added them
  uint32_t iFlags = 0;                   // kExpand | kEncode
};
