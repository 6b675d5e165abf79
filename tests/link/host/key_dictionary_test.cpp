/*
 * Checks the tables that tie ticket keys to places in the fixed-layout host records, and the lists
 * of keys a host can be notified about. Find and Count both walk the rows the shared KeyDictionary
 * gives for one ticket type, and the tests compare what they return with fixed totals, offsets and
 * room sizes. These numbers pin a binary layout, so a row that is added, dropped or moved shows up
 * as a failed total or offset. The notification keys are tested apart from the rows, by gathering
 * them into a set.
 */
#include "link/host/key_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ticketlink/ticket_types.h"

namespace {

// Compares key texts, not pointers, and takes the first match. The result points at the row
// itself, not at a copy. Null means the type has no such key, which the tests also use to show
// that a key is absent.
const sFieldMapping* Find(int32_t type, const char* key) {
  for (const sFieldMapping& row : KeyDictionary::Get().FieldMap(type))
    if (std::strcmp(row.pKey, key) == 0) return &row;
  return nullptr;
}

struct Totals {
  size_t rows = 0, ints = 0, doubles = 0, texts = 0, writtenBack = 0;
};

Totals Count(int32_t type) {
  Totals t;
  for (const sFieldMapping& row : KeyDictionary::Get().FieldMap(type)) {
    ++t.rows;
    // Each comparison adds 0 or 1. A row of some other value type would raise rows but none of the
    // three counts, and the totals would stop agreeing: 162 + 53 + 58 = 273 = 116 + 134 + 9 + 14.
    t.ints += row.iValueType == TICKET_VT_INT;
    t.doubles += row.iValueType == TICKET_VT_DOUBLE;
    t.texts += row.iValueType == TICKET_VT_STRING;
    t.writtenBack += row.bWriteBack != 0;
    EXPECT_EQ(row.iTicketType, type) << row.pKey;
  }
  return t;
}

TEST(KeyDictionary, HoldsEveryFieldOfTheFourRecords) {
  const Totals job = Count(3), workflow = Count(2), user = Count(1), printer = Count(7);
  EXPECT_EQ(job.rows, 116u);
  EXPECT_EQ(workflow.rows, 134u);
  EXPECT_EQ(user.rows, 9u);
  EXPECT_EQ(printer.rows, 14u);
  EXPECT_EQ(job.ints + workflow.ints + user.ints + printer.ints, 162u);
  EXPECT_EQ(job.doubles + workflow.doubles + user.doubles + printer.doubles, 53u);
  EXPECT_EQ(job.texts + workflow.texts + user.texts + printer.texts, 58u);
  EXPECT_EQ(job.writtenBack, 65u);
  EXPECT_EQ(user.writtenBack, 8u);
  // Workflow and printer rows have no check of their own here; 218 - 65 - 8 leaves 145 for the two
  // together.
  EXPECT_EQ(job.writtenBack + workflow.writtenBack + user.writtenBack + printer.writtenBack, 218u);
  // Type 8 records use type 2's rows; no other type has any.
  for (int32_t type : {0, 4, 5, 6, 8, 49, TICKET_ALL})
    EXPECT_TRUE(KeyDictionary::Get().FieldMap(type).empty()) << type;
}

// What one row must say. The room is the field's size in bytes, so offset plus room gives the
// field's end: "User/Instance" at 412 with room 4 ends at 416, where "User/Password" starts.
struct RowCase {
  int32_t type;
  const char* key;
  int32_t offset;
  int32_t valueType;
  int32_t room;
  bool writeBack;
};

// Fields at the edges of each record, shared keys at different places, and
// the read-only ones next to written-back ones.
const RowCase kRows[] = {
    {1, "General/ID", 4, TICKET_VT_INT, 4, true},
    {1, "User/Name", 24, TICKET_VT_STRING, 128, true},
    {1, "User/Instance", 412, TICKET_VT_INT, 4, false},
    {1, "User/Password", 416, TICKET_VT_STRING, 128, true},
    {2, "Workflow/ConnectedPrinter/ID", 20, TICKET_VT_INT, 4, false},
    {2, "General/ID", 36, TICKET_VT_INT, 4, true},
    {2, "Workflow/Type", 44, TICKET_VT_INT, 4, false},
    {2, "Workflow/Description", 176, TICKET_VT_STRING, 258, true},
    {2, "Workflow/Onebit/Detection", 728, TICKET_VT_INT, 4, true},
    {2, "Workflow/Onebit/ColorInFile", 728, TICKET_VT_INT, 4, true},
    {2, "Edit/ScaleFactorX", 3240, TICKET_VT_DOUBLE, 8, true},
    {2, "Output/Prn/Media/Name", 7022, TICKET_VT_STRING, 1570, true},
    {2, "Output/Quality/Name", 9544, TICKET_VT_STRING, 904, true},
    {2, "Output/Prn/Specific/InkType", 10504, TICKET_VT_INT, 4, true},
    {3, "Workflow/CalculateSize", 4, TICKET_VT_INT, 4, true},
    {3, "Input/ColorCount", 608, TICKET_VT_INT, 4, false},
    {3, "Input/FileCount", 624, TICKET_VT_INT, 4, false},
    {3, "Nesting/LineLevel", 648, TICKET_VT_DOUBLE, 8, false},
    {3, "General/ID", 1844, TICKET_VT_INT, 4, false},
    {3, "Output/Preview/Filename", 3304, TICKET_VT_STRING, 520, false},
    {3, "Output/Quality/Name", 5784, TICKET_VT_STRING, 936, true},
    {3, "CMM/PaperProfile", 8592, TICKET_VT_STRING, 258, true},
    {3, "Output/Prn/Media/Name", 9366, TICKET_VT_STRING, 1570, false},
    {3, "Job/Identification/Status", 10936, TICKET_VT_INT, 4, false},
    {3, "Output/ResolutionY", 12032, TICKET_VT_DOUBLE, 8, false},
    {7, "Output/Prn/Printer/Class", 12, TICKET_VT_INT, 4, true},
    {7, "Port/Name", 530, TICKET_VT_STRING, 130, true},
    {7, "Output/Prn/Specific/PrintQuality", 800, TICKET_VT_INT, 4, false},
    {7, "Output/Prn/Media/Spec/FeedAdjust", 2600, TICKET_VT_DOUBLE, 8, true},
};

TEST(KeyDictionary, RowsGiveKeyValueTypeOffsetRoomAndWriteBack) {
  for (const RowCase& c : kRows) {
    const sFieldMapping* row = Find(c.type, c.key);
    // A missing row ends the test here, because the checks below read through the pointer.
    ASSERT_NE(row, nullptr) << c.type << " " << c.key;
    EXPECT_EQ(row->iOffset, c.offset) << c.key;
    EXPECT_EQ(row->iValueType, c.valueType) << c.key;
    EXPECT_EQ(row->iRoom, c.room) << c.key;
    EXPECT_EQ(row->bWriteBack != 0, c.writeBack) << c.key;
  }
  // Keys that name no field of the record.
  EXPECT_EQ(Find(1, "User/Group/Name"), nullptr);
  EXPECT_EQ(Find(3, "Input/Colors"), nullptr);
  EXPECT_EQ(Find(3, "Input/Subfile/FileName"), nullptr);
  EXPECT_EQ(Find(2, "Workflow/ConnectedUser/ID"), nullptr);
}

// Two keys at one offset fill the same bytes of a record, so the later row decides what a read
// leaves there. The one pair allowed to do this is checked for its order as well.
TEST(KeyDictionary, OnlyTheOnebitPairSharesAnOffsetAndColorInFileComesLast) {
  for (int32_t type : {1, 2, 3, 7}) {
    std::map<int32_t, std::vector<std::string>> byOffset;
    std::set<std::string> keys;
    for (const sFieldMapping& row : KeyDictionary::Get().FieldMap(type)) {
      // Names are appended in row order, so comparing whole vectors below also proves which key of
      // the pair comes last.
      byOffset[row.iOffset].push_back(row.pKey);
      EXPECT_TRUE(keys.insert(row.pKey).second) << "twice: " << row.pKey;
    }
    for (const auto& [offset, names] : byOffset) {
      if (type == 2 && offset == 728)
        EXPECT_EQ(names, (std::vector<std::string>{"Workflow/Onebit/Detection",
                                                   "Workflow/Onebit/ColorInFile"}));
      else
        EXPECT_EQ(names.size(), 1u) << type << " at " << offset;
    }
  }
}

TEST(KeyDictionary, NotificationKeysPerTypeAndAll) {
  // Pairs of ticket type and number of keys. They add up to 92, while all types together give 89,
  // because a key listed under several types is held once in the set.
  const size_t expected[][2] = {{0, 19}, {1, 4}, {2, 10}, {3, 45}, {6, 6},
                                {7, 5},  {8, 1}, {16, 1}, {18, 1}};
  for (const auto& [type, count] : expected) {
    std::set<std::string> keys;
    CollectNotificationKeys(keys, static_cast<int32_t>(type));
    EXPECT_EQ(keys.size(), count) << type;
  }
  std::set<std::string> all;
  CollectNotificationKeys(all, TICKET_ALL);
  EXPECT_EQ(all.size(), 89u);
  for (const char* key : {"General/Position", "Workflow/Name", "Input/PageCount",
                          "System/UsePANTONE_PLUSSpotColorTable", "Process/Updl/Instance",
                          "Port/Status/General", "ColorAdjustment/PresetName", "CMM/PresetName"})
    EXPECT_EQ(all.count(key), 1u) << key;

  // The set starts with a foreign entry to show that collecting adds to what the caller already
  // has and does not clear it.
  std::set<std::string> some = {"Mine"};
  CollectNotificationKeys(some, 8);
  EXPECT_EQ(some, (std::set<std::string>{"Mine", "Workflow/Name"}));
  CollectNotificationKeys(some, 4);  // a type without keys adds none
  EXPECT_EQ(some.size(), 2u);

  EXPECT_EQ(KeyDictionary::Get().NotificationTypes(),
            (std::vector<int32_t>{0, 1, 2, 3, 6, 7, 8, 16, 18}));
}

}  // namespace
