// The key dictionary: which ticket key each field of a legacy record holds
// (sFieldMapping rows per record type), and per ticket type the keys whose
// changes the host is told about. One process-wide instance, filled on first
// use and never destroyed, so that threads still reading it at exit are safe;
// after filling it is only read, without a lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// One field of a record.
struct sFieldMapping {
  const char* pKey;     // the ticket key; a constant text of the dictionary
  int32_t iTicketType;  // the record's ticket type: 1, 2, 3 or 7
  int32_t iValueType;   // TICKET_VT_INT, TICKET_VT_DOUBLE or TICKET_VT_STRING
  int32_t iOffset;      // byte offset in the record
  int32_t iRoom;        // bytes the field may use; a text's NUL included
  uint8_t bWriteBack;   // non-zero: a record write sends the field
};

class KeyDictionary {
 public:
  // The process-wide dictionary, filled by the first caller (thread-safe).
  static const KeyDictionary& Get();

  // The rows of a record type in registration order; rows that share an
  // offset follow one another, the later one's value is what a read keeps.
  // Type 8 has no rows of its own (its records use type 2's); any type
  // without a record gives an empty list.
  const std::vector<sFieldMapping>& FieldMap(int32_t ticketType) const;

  // Adds the notification keys of `ticketType`, or of every type for
  // TICKET_ALL, to `keys`.
  void CollectNotificationKeys(std::set<std::string>& keys, int32_t ticketType) const;

  // The ticket types that have notification keys, ascending.
  std::vector<int32_t> NotificationTypes() const;

 private:
  KeyDictionary();

  // A later row for the same key text of a type replaces the earlier one.
  void AddFieldMapping(const char* key, int32_t ticketType, int32_t valueType, int32_t offset,
                       int32_t room, bool writeBack);
  void AddNotificationKey(const char* key, int32_t ticketType);

  template <typename T>
  friend class NoDestructor;

  std::map<int32_t, std::vector<sFieldMapping>> fields_;
  std::map<int32_t, std::set<std::string>> notification_keys_;
  std::vector<sFieldMapping> no_fields_;
};

// KeyDictionary::Get().CollectNotificationKeys.
void CollectNotificationKeys(std::set<std::string>& keys, int32_t ticketType);
