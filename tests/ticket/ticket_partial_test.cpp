/*
 * Checks the key filter by applying tables of keys and patterns in order and then looking at the
 * filter from three sides: the list it exports, whether it counts as empty, and which keys it lets
 * through. Tables are written as optional vectors; ApplyTable turns them into the NULL-terminated
 * arrays that the filter takes, and Texts turns an exported array back into strings for
 * comparison. A table that starts with an empty string removes what follows it, a NULL table
 * clears, and other tables add. The last test follows an exported list through copying, assignment
 * and moving.
 */
#include "ticket/ticket_partial.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One partialTable; nullopt stands for a NULL table.
using Table = std::optional<std::vector<const char*>>;

// T({}) gives an engaged optional with no elements, which reaches the filter as an array holding
// only the terminator; that must stay apart from kNullTable, which clears the filter.
Table T(std::initializer_list<const char*> elements) { return std::vector<const char*>(elements); }
const Table kNullTable = std::nullopt;

void ApplyTable(TICKET_PARTIAL& filter, const Table& table) {
  if (!table) {
    filter.Apply(nullptr);
    return;
  }
  // Works on a copy because the case tables are const and lack the terminator. The array dies on
  // return and the checks run later, so the filter can't rely on the pointer array it was given.
  std::vector<const char*> terminated = *table;
  terminated.push_back(nullptr);
  filter.Apply(terminated.data());
}

// A null table and one with only a terminator both give an empty vector, so a caller that cares
// about the difference has to compare the pointer itself.
std::vector<std::string> Texts(const char* const* table) {
  std::vector<std::string> out;
  for (; table != nullptr && *table != nullptr; ++table) out.emplace_back(*table);
  return out;
}

TEST(Partial, AddAndRemoveSequences) {
  struct Case {
    const char* name;
    std::vector<Table> tables;
    // Expected export, in order of unsigned bytes with patterns and exact keys mixed: "A*", "z",
    // then the pattern starting with 0xC3.
    std::vector<std::string> list;
    std::vector<const char*> allowed;
    std::vector<const char*> refused;
  } cases[] = {
      {"an exact key and a subtree",
       {T({"CMM/*", "Job/Identification/Status"})},
       {"CMM/*", "Job/Identification/Status"},
       {"CMM/RenderIntentRGB", "CMM/", "Job/Identification/Status"},
       {"Job/Identification/UserID", "CMM", "Job/Identification/Status/X",
        "Job/Identification/Statu", ""}},
      {"removing the subtree keeps the exact key",
       {T({"CMM/*", "Job/Identification/Status"}), T({"", "CMM/*"})},
       {"Job/Identification/Status"},
       {"Job/Identification/Status"},
       {"CMM/RenderIntentRGB"}},
      {"a NULL table clears", {T({"CMM/*", "a"}), kNullTable}, {}, {}, {"CMM/x", "a"}},
      {"a table whose first element is NULL changes nothing",
       {T({"a"}), T({})},
       {"a"},
       {"a"},
       {"b"}},
      {"* covers every key", {T({"*"})}, {"*"}, {"", "x", "Job", "\xFF"}, {}},
      {"a narrower subtree after a broader one is covered",
       {T({"Job/*"}), T({"Job/Identification/*"})},
       {"Job/*"},
       {"Job/Identification/Status", "Job/x"},
       {"Job"}},
      {"a broader subtree replaces a narrower one",
       {T({"Job/Identification/*", "Job/*"})},
       {"Job/*"},
       {"Job/Other"},
       {}},
      {"a broader subtree replaces several narrower ones",
       {T({"Job/A/*", "Job/B/*", "Jobs/*", "Job/*"})},
       {"Job/*", "Jobs/*"},
       {"Job/C", "Jobs/x"},
       {"Jobx"}},
      {"* replaces every other subtree",
       {T({"Job/*", "CMM/*", "Output*"}), T({"*"})},
       {"*"},
       {"anything"},
       {}},
      {"Job* covers Job itself and JobX",
       {T({"Job*"})},
       {"Job*"},
       {"Job", "JobX", "Job/Identification/Status"},
       {"Jo", "job", "AJob"}},
      {"Job/* does not cover Job", {T({"Job/*"})}, {"Job/*"}, {"Job/"}, {"Job", "Jo"}},
      {"removing a narrower pattern removes the broader prefix",
       {T({"Job/*"}), T({"", "Job/Identification/*"})},
       {},
       {},
       {"Job/x"}},
      {"removing a broader pattern keeps narrower prefixes",
       {T({"Job/A/*", "Job/B/*"}), T({"", "Job/*"})},
       {"Job/A/*", "Job/B/*"},
       {"Job/A/x", "Job/B/x"},
       {"Job/C/x"}},
      {"removing * keeps other prefixes", {T({"Job/*"}), T({"", "*"})}, {"Job/*"}, {"Job/x"}, {}},
      {"removing exact keys; what is not held changes nothing",
       {T({"a", "b"}), T({"", "a", "zz", "b*"})},
       {"b"},
       {"b"},
       {"a", "bb"}},
      {"empty elements are skipped",
       {T({"a", "", "b", "c"}), T({"", "", "a"})},
       {"b", "c"},
       {"b", "c"},
       {"a", ""}},
      {"keys accumulate over tables",
       {T({"a"}), T({"b*"}), T({"c"})},
       {"a", "b*", "c"},
       {"a", "bx", "c"},
       {"d"}},
      {"an exact key and a pattern of the same text",
       {T({"Job", "Job*"}), T({"", "Job*"})},
       {"Job"},
       {"Job"},
       {"JobX"}},
      {"byte order, high bytes last",
       {T({"\xC3\xA9/*", "z", "A*"})},
       {"A*", "z", "\xC3\xA9/*"},
       {"\xC3\xA9/x", "Abc", "z"},
       {"\xC3\xA8/x", "\xC3\xA9", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TICKET_PARTIAL filter;
    for (const Table& table : c.tables) ApplyTable(filter, table);
    const TICKET_PARTIAL_LIST list = filter.GetList();
    EXPECT_EQ(Texts(list.partialTable()), c.list);
    // Nothing held means a null pointer, not an array with just a terminator.
    EXPECT_EQ(list.partialTable() == nullptr, c.list.empty());
    EXPECT_EQ(filter.IsEmpty(), c.list.empty());
    for (const char* key : c.allowed) {
      EXPECT_TRUE(filter.IsAllowed(key)) << key;
      EXPECT_TRUE(filter.IsAllowedOrEmpty(key)) << key;
    }
    for (const char* key : c.refused) {
      EXPECT_FALSE(filter.IsAllowed(key)) << key;
      // The two tests part ways on an empty filter: after the clearing table, "CMM/x" gives false
      // above and true on this line.
      EXPECT_EQ(filter.IsAllowedOrEmpty(key), c.list.empty()) << key;
    }
  }
}

TEST(Partial, EmptyFilterRefusesOrAllowsByTheTest) {
  TICKET_PARTIAL filter;
  ApplyTable(filter, std::vector<const char*>{"a", "b/*"});
  ApplyTable(filter, std::nullopt);
  for (const char* key : {"a", "b/x", "", "anything"}) {
    EXPECT_FALSE(filter.IsAllowed(key)) << key;
    EXPECT_TRUE(filter.IsAllowedOrEmpty(key)) << key;
  }
  // A null key is refused here, and passes the second test only while the filter is empty; once
  // "a" is held, it is refused there too.
  EXPECT_FALSE(filter.IsAllowed(nullptr));
  EXPECT_TRUE(filter.IsAllowedOrEmpty(nullptr));
  ApplyTable(filter, std::vector<const char*>{"a"});
  EXPECT_FALSE(filter.IsAllowedOrEmpty(nullptr));
  // A remove list on the empty filter leaves it empty.
  TICKET_PARTIAL other;
  ApplyTable(other, std::vector<const char*>{"", "a", "b*"});
  EXPECT_TRUE(other.IsEmpty());
  other.Remove(nullptr);
  EXPECT_TRUE(other.IsEmpty());
}

TEST(Partial, ExportedListOwnsItsTable) {
  TICKET_PARTIAL filter;
  ApplyTable(filter, std::vector<const char*>{"Output/Prn/Media/Size/Width", "CMM/*"});
  // On the heap so that the source can be destroyed before its copies are read.
  auto original = std::make_unique<TICKET_PARTIAL_LIST>(filter.GetList());
  const TICKET_PARTIAL_LIST copy = *original;
  TICKET_PARTIAL_LIST assigned;
  EXPECT_EQ(assigned.partialTable(), nullptr);
  assigned = *original;
  const char* const* table = original->partialTable();
  const TICKET_PARTIAL_LIST moved = std::move(*original);
  EXPECT_EQ(moved.partialTable(), table);  // the array moves along
  original.reset();
  const std::vector<std::string> expected = {"CMM/*", "Output/Prn/Media/Size/Width"};
  EXPECT_EQ(Texts(copy.partialTable()), expected);
  EXPECT_EQ(Texts(assigned.partialTable()), expected);
  EXPECT_EQ(Texts(moved.partialTable()), expected);
  // The copy has its own text bytes and not just its own array of pointers.
  EXPECT_NE(copy.partialTable()[0], moved.partialTable()[0]);

  // A filter rebuilt from its own list is the same filter.
  TICKET_PARTIAL again;
  again.Apply(copy.partialTable());
  EXPECT_EQ(Texts(again.GetList().partialTable()), expected);
}

}  // namespace
