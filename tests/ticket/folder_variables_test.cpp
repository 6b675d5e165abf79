/*
 * Exercises folder variables, which replace a "$(NAME)" at the start of a path by a folder and
 * turn folders back into names. A memory ticket behind a minimal container table supplies the
 * folder values and the switch for each direction; the objects under test read both when they are
 * created and again on Load. Later tests use no container and set variables at run time, also from
 * several threads. The last ones rewrite whole multiparameter arrays, where an array without
 * changes must come back as the same pointer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host_ticket.h"
#include "ticket/folder_variables_imp.h"
#include "ticket/ticket_factory.h"

namespace {

using testing_store::HostTicket;

// A memory ticket standing in as system ticket (0, 0) behind a container
// table whose pfnOperation answers MTICKET_OP_GET_TICKET for (0, 0) only.
class SystemTicketContainer {
 public:
  // This object owns `system_`; `answered_` merely points at what the table hands out.
  SystemTicketContainer() {
    system_ = STICKET_CreateStandalone(nullptr);
    answered_ = system_;
    table.cbSize = sizeof table;
    table.nVersion = MTICKET_INTERFACE_VERSION;
    table.context = this;
    table.pfnOperation = Operation;
  }
  // Releases `system_` and not `answered_`, so a test may leave a swapped pointer behind.
  ~SystemTicketContainer() { TICKET_Release(&system_); }
  SystemTicketContainer(const SystemTicketContainer&) = delete;
  SystemTicketContainer& operator=(const SystemTicketContainer&) = delete;

  // Wraps the real system ticket even while `answered_` points elsewhere, so values can still be
  // set then.
  HostTicket System() { return HostTicket(system_); }
  // A failed ASSERT in here returns from this helper only. The test is marked as failed but its
  // body goes on.
  void SetString(const char* key, const char* value) {
    ASSERT_TRUE(System().Set(key, TICKET_VT_STRING, value)) << key;
  }
  void SetUse(int32_t flags) { ASSERT_TRUE(System().SetInt("System/UseFolderVariables", flags)); }
  // Setting the type NONE with no value removes the record, so a later load finds the key missing.
  void Erase(const char* key) { System().Set(key, TICKET_VT_NONE, nullptr); }

  // What GET_TICKET hands out (the system ticket unless a test swaps it),
  // and whether it answers true.
  STICKET_INTERFACE* answered_;
  // Kept apart from the pointer so that a test can pair success with a null ticket, or failure
  // with a real one.
  bool answer_ = true;
  MTICKET_INTERFACE table{};

 private:
  static TICKET_BOOL Operation(void* context, int32_t type, int32_t id, uint32_t code,
                               void* option) {
    auto* self = static_cast<SystemTicketContainer*>(context);
    // Refuses all but the one request the loader needs, including one with nowhere to store the
    // answer.
    if (code != MTICKET_OP_GET_TICKET || type != 0 || id != 0 || !option) return 0;
    *static_cast<STICKET_INTERFACE**>(option) = self->answered_;
    return self->answer_;
  }

  STICKET_INTERFACE* system_ = nullptr;
};

using KeyValues = std::vector<std::pair<const char*, const char*>>;

class FolderVariablesTest : public ::testing::Test {
 protected:
  // Loads an object from a system ticket holding `values` and, unless
  // nullopt, "System/UseFolderVariables" = use.
  std::unique_ptr<clFOLDER_VARIABLES> Load(const KeyValues& values,
                                           std::optional<int32_t> use = 3) {
    // Values add up: a second call in the same test keeps what the first one set unless it uses
    // the same keys.
    for (const auto& [key, value] : values) container.SetString(key, value);
    if (use) container.SetUse(*use);
    auto object = clFOLDER_VARIABLES_IMP::Create(&container.table);
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_NE(object, nullptr);
    return object;
  }

  // Load reads through this table again, so the container has to outlive the objects made from it.
  SystemTicketContainer container;
};

// The value a variable expands to (the text unchanged when there is none).
std::string ValueOf(clFOLDER_VARIABLES& fv, const std::string& name) {
  // Needs expansion switched on; with it off, the text comes back as if the variable did not
  // exist. The value is shown with forward slashes, however it was stored.
  return fv.ExpandPath("$(" + name + ")", false);
}

const KeyValues kPreviewOnly = {{"System/Folders/Preview", "D:\\Srv\\Preview\\"}};

// Bit 0 of the value switches expansion, bit 1 encoding, and a missing value switches both off.
TEST_F(FolderVariablesTest, UseFolderVariablesSwitchesEachDirection) {
  struct Case {
    std::optional<int32_t> use;
    bool expands;
    bool encodes;
  };
  // In binary, 7 is 111 and has both bits, 4 is 100 and has neither, and -2 ends in 10, so it
  // encodes without expanding.
  const Case cases[] = {
      {std::nullopt, false, false},
      {0, false, false},
      {1, true, false},
      {2, false, true},
      {3, true, true},
      {7, true, true},  // higher bits are ignored
      {4, false, false},
      {-2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use ? std::to_string(*c.use) : "missing");
    // A new container for each case; in a shared one the "missing" case would depend on no earlier
    // case having set the switch.
    SystemTicketContainer fresh;
    for (const auto& [key, value] : kPreviewOnly) fresh.SetString(key, value);
    if (c.use) fresh.SetUse(*c.use);
    auto fv = clFOLDER_VARIABLES_IMP::Create(&fresh.table);
    ASSERT_NE(fv, nullptr);
    // Active means that at least one direction is on.
    EXPECT_EQ(fv->IsActive(), c.expands || c.encodes);
    EXPECT_EQ(fv->ExpandPath("$(PREVIEW)\\12", false),
              c.expands ? "D:/Srv/Preview/12" : "$(PREVIEW)\\12");
    // With expansion on, even a path without a variable gets its separators changed; with it off,
    // not a byte changes.
    EXPECT_EQ(fv->ExpandPath("a\\b", false), c.expands ? "a/b" : "a\\b");
    EXPECT_EQ(fv->EncodePath("D:\\Srv\\Preview\\12"),
              c.encodes ? "$(PREVIEW)/12" : "D:\\Srv\\Preview\\12");
    // The folder is found by its key in the system ticket, and the second argument is the path
    // below it.
    EXPECT_EQ(fv->EncodeKeyPath("System/Folders/Preview", "12"),
              c.encodes ? "$(PREVIEW)/12" : "12");
    // No variable X exists here: the name is written without a look-up.
    EXPECT_EQ(fv->EncodeNamePath("X", "a\\b"), c.encodes ? "$(X)/a/b" : "a\\b");
  }
}

TEST_F(FolderVariablesTest, ExpandPath) {
  // The Job value "/" loses its trailing separator and becomes empty, yet it still counts as a
  // variable: "$(JOB)/a" turns into "" plus "/a".
  auto fv = Load({{"System/InstallFolder", "C:/Prog"},
                  {"System/Folders/Preview", "D:\\Srv\\Preview\\"},
                  {"System/Folders/Job", "/"}});
  struct Case {
    const char* path;
    bool backslashes;
    const char* expected;
  };
  // The replacement is purely textual: "$(PREVIEW)x" gives "D:/Srv/Preview" plus "x", with no
  // separator put in. Names are case-sensitive, and a reference counts only at the very start of
  // the path.
  const Case cases[] = {
      {"$(PREVIEW)/12/p1.tif", false, "D:/Srv/Preview/12/p1.tif"},
      {"$(PREVIEW)\\12\\p1.tif", false, "D:/Srv/Preview/12/p1.tif"},
      {"$(PREVIEW)", true, "D:\\Srv\\Preview"},
      {"$(PREVIEW)/12", true, "D:\\Srv\\Preview\\12"},
      {"$(PREVIEW)x", false, "D:/Srv/Previewx"},
      {"$(INSTALL)/bin", false, "C:/Prog/bin"},
      {"$(JOB)/a", false, "/a"},  // a value that was "/" is stored empty
      // No variable at the start: unchanged, separators and all.
      {"$(preview)\\12", false, "$(preview)\\12"},
      {"$(UNKNOWN)\\12", false, "$(UNKNOWN)\\12"},
      {"$(TEMP)\\12", false, "$(TEMP)\\12"},  // row without a value
      {"$(PREVIEW\\12", false, "$(PREVIEW\\12"},
      {"$()\\12", false, "$()\\12"},
      // Anything else only has its separators changed.
      {"a\\b", false, "a/b"},
      {"a/b", true, "a\\b"},
      {"$(\\", false, "$(/"},  // too short to hold a variable
      {"x\\$(PREVIEW)", false, "x/$(PREVIEW)"},
      {"$ (PREVIEW)/a", true, "$ (PREVIEW)\\a"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fv->ExpandPath(c.path, c.backslashes), c.expected)
        << c.path << (c.backslashes ? " with backslashes" : "");
  }
}

TEST_F(FolderVariablesTest, EncodePath) {
  // Install is a prefix of Preview, and Export equals Job, so both the longest-match rule and the
  // tie rule come into play.
  auto fv = Load({{"System/InstallFolder", "D:/Srv"},
                  {"System/Folders/Export", "E:/Same"},
                  {"System/Folders/Preview", "D:/Srv/Preview"},
                  {"System/Folders/Job", "E:/Same"},
                  {"System/Folders/Log", "/"}});
  struct Case {
    const char* path;
    const char* expected;
  };
  // "D:/Srv/Previews/x" starts with the 14 characters of the Preview value, but an "s" follows
  // instead of a separator. The match falls back to the 6 characters of "D:/Srv", and
  // "/Previews/x" is kept behind "$(INSTALL)".
  const Case cases[] = {
      {"D:\\Srv\\Preview\\12\\p1.tif", "$(PREVIEW)/12/p1.tif"},  // longest value
      {"D:/Srv/Preview", "$(PREVIEW)"},
      {"D:\\Srv\\Preview\\", "$(PREVIEW)/"},
      {"D:/Srv/Previews/x", "$(INSTALL)/Previews/x"},  // whole components only
      {"D:/Srv", "$(INSTALL)"},
      {"E:/Same/x", "$(EXPORT)/x"},  // equal values: the earlier row
      {"D:/Srvx", "D:/Srvx"},
      {"D:/Sr", "D:/Sr"},
      {"d:/srv/preview/x", "d:/srv/preview/x"},
      {"C:\\Other\\x", "C:\\Other\\x"},  // no match keeps its backslashes
      {"/x", "/x"},                      // an empty value matches nothing
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fv->EncodePath(c.path), c.expected) << c.path;
}

TEST_F(FolderVariablesTest, EveryRowLoadsUnderItsName) {
  // The names cannot be derived from the keys: "Update" goes with "UPDATES" and "PaperProfiles"
  // with "PAPER". A new row in the loader needs its own pair here to be covered.
  const std::pair<const char*, const char*> rows[] = {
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
  std::vector<std::string> values;
  // Each row gets a different value, so two rows with swapped names would show. "/v/1" and "/v/10"
  // also check that only whole components match.
  for (size_t i = 0; i < std::size(rows); ++i) values.push_back("/v/" + std::to_string(i));
  KeyValues keyValues;
  // A second loop, because the pointers taken here would dangle if the vector of strings still
  // grew and moved its elements.
  for (size_t i = 0; i < std::size(rows); ++i)
    keyValues.emplace_back(rows[i].first, values[i].c_str());
  auto fv = Load(keyValues);
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(ValueOf(*fv, rows[i].second), values[i]) << rows[i].second;
    // Goes from key to name, while the next check goes from value to name; together with the
    // expansion above, each row is tested in all three ways.
    EXPECT_EQ(fv->EncodeKeyPath(rows[i].first, "f"), "$(" + std::string(rows[i].second) + ")/f");
    EXPECT_EQ(fv->EncodePath(values[i] + "/f"), "$(" + std::string(rows[i].second) + ")/f");
  }
}

// Covers how a stored value is prepared while loading: separators, one trailing separator, and
// references to other variables.
TEST_F(FolderVariablesTest, LoadRules) {
  struct Case {
    const char* what;
    KeyValues values;
    int32_t use;
    const char* name;
    const char* expected;  // ValueOf(name), or with use 2 EncodePath(probe)
    const char* probe = nullptr;
  };
  // A row's references are resolved against the rows loaded before it. In the several-passes case
  // INSTALL comes first and keeps "$(TEMP)/i"; THUMBNAIL then goes from "$(INSTALL)/th" to
  // "$(TEMP)/i/th" and on to "C:/t/i/th", since TEMP is loaded by then. An unknown name stays, but
  // the separators around it are still changed.
  const Case cases[] = {
      {"backslashes and a trailing one",
       {{"System/Folders/Preview", "D:\\Srv\\Preview\\"}},
       3,
       "PREVIEW",
       "D:/Srv/Preview"},
      {"only one trailing separator goes",
       {{"System/Folders/Preview", "D:/a//"}},
       3,
       "PREVIEW",
       "D:/a/"},
      {"empty value gives no variable",
       {{"System/Folders/Preview", ""}},
       3,
       "PREVIEW",
       "$(PREVIEW)"},
      {"row 2 refers to row 1",
       {{"System/InstallFolder", "C:/Prog"}, {"System/Folders/Temp", "$(INSTALL)/tmp"}},
       3,
       "TEMP",
       "C:/Prog/tmp"},
      {"a reference to a later row stays",
       {{"System/InstallFolder", "$(TEMP)/x"}, {"System/Folders/Temp", "C:/t"}},
       3,
       "INSTALL",
       "$(TEMP)/x"},
      {"an unknown name stays", {{"System/Folders/Temp", "$(NOPE)\\t\\"}}, 3, "TEMP", "$(NOPE)/t"},
      {"references resolve over several passes",
       {{"System/InstallFolder", "$(TEMP)/i"},
        {"System/Folders/Temp", "C:/t"},
        {"System/Folders/Thumbnail", "$(INSTALL)/th"}},
       3,
       "THUMBNAIL",
       "C:/t/i/th"},
      {"no expansion while bit 0 is clear",
       {{"System/InstallFolder", "C:/Prog"}, {"System/Folders/Temp", "$(INSTALL)/tmp"}},
       2,
       "TEMP",
       "$(TEMP)/x",
       "$(INSTALL)/tmp/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the folders of one case from serving as references in the next.
    SystemTicketContainer fresh;
    for (const auto& [key, value] : c.values) fresh.SetString(key, value);
    fresh.SetUse(c.use);
    auto fv = clFOLDER_VARIABLES_IMP::Create(&fresh.table);
    ASSERT_NE(fv, nullptr);
    // With expansion off, a stored value cannot be read through ValueOf. Encoding shows it
    // instead: the probe "$(INSTALL)/tmp/x" becomes "$(TEMP)/x" only if TEMP still holds the
    // unexpanded text.
    if (c.probe) {
      EXPECT_EQ(fv->EncodePath(c.probe), c.expected);
    } else {
      EXPECT_EQ(ValueOf(*fv, c.name), c.expected);
    }
  }
}

TEST_F(FolderVariablesTest, SelfReferenceIsBoundedAndStaysAsWritten) {
  auto fv =
      Load({{"System/InstallFolder", "$(INSTALL)/x"}, {"System/Folders/Temp", "$(INSTALL)/t"}});
  // INSTALL is the first row, so nothing is loaded yet that could resolve its reference to itself.
  // ExpandPath replaces just once, so reading the value does not loop either.
  EXPECT_EQ(ValueOf(*fv, "INSTALL"), "$(INSTALL)/x");
  // Every pass puts one more "/x" in front; loading stops after 27.
  std::string expected = "$(INSTALL)";
  // The first pass turns "$(INSTALL)/t" into "$(INSTALL)/x/t", the second into "$(INSTALL)/x/x/t",
  // and so on. Changing the loader's pass limit means changing this count.
  for (int i = 0; i < 27; ++i) expected += "/x";
  expected += "/t";
  EXPECT_EQ(ValueOf(*fv, "TEMP"), expected);
}

TEST_F(FolderVariablesTest, LoadRebuildsFromTheSystemTicket) {
  auto fv = Load(kPreviewOnly);
  // Set at run time and not stored in the system ticket, which is why the reload below loses it.
  fv->SetVariable("Mine", "/mine");
  EXPECT_EQ(ValueOf(*fv, "Mine"), "/mine");

  container.SetString("System/Folders/Preview", "P:/new");
  container.SetString("System/Folders/Job", "J:/");
  // Reads the ticket again: PREVIEW changes, and JOB, which had no value at the first load,
  // appears.
  fv->Load();
  EXPECT_EQ(ValueOf(*fv, "PREVIEW"), "P:/new");
  EXPECT_EQ(ValueOf(*fv, "JOB"), "J:");
  EXPECT_EQ(ValueOf(*fv, "Mine"), "$(Mine)");  // run-time variables are dropped

  // The switches are reloaded as well, so a switch that has gone missing turns an active object
  // off.
  container.Erase("System/UseFolderVariables");
  fv->Load();
  EXPECT_FALSE(fv->IsActive());
  EXPECT_EQ(fv->EncodePath("P:/new/x"), "P:/new/x");
  // The same object becomes active again; being switched off is not final.
  container.SetUse(3);
  fv->Load();
  EXPECT_EQ(fv->EncodePath("P:/new/x"), "$(PREVIEW)/x");
}

TEST_F(FolderVariablesTest, ContainersThatCannotGiveValues) {
  for (const auto& [key, value] : kPreviewOnly) container.SetString(key, value);
  container.SetUse(3);
  // A copy of the ticket's table, so that one entry can be cleared while the real ticket keeps
  // working.
  STICKET_INTERFACE withoutGet = *container.System().table();
  withoutGet.pfnGetParameter = nullptr;
  MTICKET_INTERFACE withoutOperation = container.table;
  withoutOperation.pfnOperation = nullptr;

  struct Case {
    const char* what;
    MTICKET_INTERFACE* table;
    STICKET_INTERFACE* answered;
    bool answer;
  };
  // The last two cases show that both parts of the answer count: success without a ticket and
  // failure with one are each treated as having no system ticket.
  const Case cases[] = {
      {"container lacks pfnOperation", &withoutOperation, container.answered_, true},
      {"system ticket lacks pfnGetParameter", &container.table, &withoutGet, true},
      {"no system ticket", &container.table, nullptr, false},
      {"success without a ticket", &container.table, nullptr, true},
      {"failure with a ticket", &container.table, container.answered_, false},
  };
  // The loop overwrites `answered_`, so the real ticket is remembered for the final check.
  STICKET_INTERFACE* const real = container.answered_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    container.answered_ = c.answered;
    container.answer_ = c.answer;
    auto fv = clFOLDER_VARIABLES_IMP::Create(c.table);
    // Creation still succeeds when nothing can be read. The object is simply inactive and returns
    // paths unchanged, backslashes included.
    ASSERT_NE(fv, nullptr);
    EXPECT_FALSE(fv->IsActive());
    EXPECT_EQ(fv->ExpandPath("$(PREVIEW)\\a", false), "$(PREVIEW)\\a");
    EXPECT_EQ(fv->EncodePath("D:/Srv/Preview/a"), "D:/Srv/Preview/a");
  }
  // The same ticket through the complete tables loads.
  container.answered_ = real;
  container.answer_ = true;
  auto fv = clFOLDER_VARIABLES_IMP::Create(&container.table);
  // Shows that the values were in the ticket throughout, so the cases above failed because of
  // their tables or answers.
  EXPECT_EQ(fv->EncodePath("D:/Srv/Preview/a"), "$(PREVIEW)/a");
}

TEST_F(FolderVariablesTest, EncodeKeyPathAndEncodeNamePath) {
  auto fv = Load({{"System/Folders/Job", "D:/Jobs"}});
  // A variable without a key, there to show that an empty key path does not find it.
  fv->SetVariable("RunTime", "/r");
  struct Case {
    const char* keyPath;
    const char* relative;
    const char* expected;
  };
  // Exactly one separator joins the two parts: "a", "/a" and "\\a" all end up as "$(JOB)/a", and
  // an empty relative path adds none. When no variable is found the relative path comes back
  // untouched, with its backslashes.
  const Case byKey[] = {
      {"System/Folders/Job", "a\\b", "$(JOB)/a/b"},
      {"System/Folders/Job", "", "$(JOB)"},
      {"System/Folders/Job", "/a", "$(JOB)/a"},
      {"System/Folders/Job", "\\a", "$(JOB)/a"},
      {"system/folders/job", "a\\b", "a\\b"},
      {"System/Folders/Preview", "a\\b", "a\\b"},  // no value, no variable
      {nullptr, "a\\b", "a\\b"},
      {"", "a\\b", "a\\b"},  // run-time variables have no key
  };
  for (const Case& c : byKey) {
    EXPECT_EQ(fv->EncodeKeyPath(c.keyPath, c.relative), c.expected)
        << (c.keyPath ? c.keyPath : "NULL") << " " << c.relative;
  }
  // In these rows `keyPath` holds a variable name. ANY was never defined and is written all the
  // same; only a null name leaves the path alone.
  const Case byName[] = {
      {"ANY", "a\\b", "$(ANY)/a/b"},  // no look-up
      {"JOB", "", "$(JOB)"},
      {"JOB", "/a", "$(JOB)/a"},
      {nullptr, "a\\b", "a\\b"},
  };
  for (const Case& c : byName) {
    EXPECT_EQ(fv->EncodeNamePath(c.keyPath, c.relative), c.expected)
        << (c.keyPath ? c.keyPath : "NULL") << " " << c.relative;
  }

  // Expansion alone leaves both unchanged.
  SystemTicketContainer expandOnly;
  expandOnly.SetString("System/Folders/Job", "D:/Jobs");
  // Just bit 0, so JOB is loaded and could be expanded, but neither encoding call may use it.
  expandOnly.SetUse(1);
  auto off = clFOLDER_VARIABLES_IMP::Create(&expandOnly.table);
  EXPECT_EQ(off->EncodeKeyPath("System/Folders/Job", "a\\b"), "a\\b");
  EXPECT_EQ(off->EncodeNamePath("JOB", "a\\b"), "a\\b");
}

TEST(FolderVariablesWithoutContainer, BothDirectionsOnAndNoVariables) {
  // Without a container there is no switch to read, and both directions are on from the start, so
  // run-time variables work at once.
  auto fv = clFOLDER_VARIABLES_IMP::Create(nullptr);
  ASSERT_NE(fv, nullptr);
  EXPECT_TRUE(fv->IsActive());
  EXPECT_EQ(fv->ExpandPath("$(PreviewFolder)\\a", false), "$(PreviewFolder)\\a");
  // The path above names an unknown variable and keeps its backslash; this one names none and is
  // converted.
  EXPECT_EQ(fv->ExpandPath("a\\b", false), "a/b");
  EXPECT_EQ(fv->EncodePath("C:\\x"), "C:\\x");
  EXPECT_EQ(fv->EncodeNamePath("JDFFolder", "j.jdf"), "$(JDFFolder)/j.jdf");
}

TEST(FolderVariablesWithoutContainer, SetVariableAddsReplacesAndRemovesInPlace) {
  auto fv = clFOLDER_VARIABLES_IMP::Create(nullptr);
  // Order matters in this test: among equal values the variable that stands first wins, so
  // encoding "/same/x" reveals the positions.
  fv->SetVariable("A", "/1");
  fv->SetVariable("B", "/2");
  fv->SetVariable("C", "/same");
  EXPECT_EQ(fv->EncodePath("/2/x"), "$(B)/x");

  // Replacing keeps A's place before C, so A wins the tie.
  fv->SetVariable("A", "/same");
  EXPECT_EQ(fv->EncodePath("/same/x"), "$(A)/x");
  // The old value of A is gone after the replacement and no longer matches anything.
  EXPECT_EQ(fv->EncodePath("/1/x"), "/1/x");

  // A null value removes the variable, after which its reference stays as text.
  fv->SetVariable("B", nullptr);
  EXPECT_EQ(ValueOf(*fv, "B"), "$(B)");
  EXPECT_EQ(fv->EncodePath("/2/x"), "/2/x");
  fv->SetVariable("A", nullptr);
  // With A removed, C is the only one left holding "/same".
  EXPECT_EQ(fv->EncodePath("/same/x"), "$(C)/x");
  // Added again, A now comes after C.
  fv->SetVariable("A", "/same");
  EXPECT_EQ(fv->EncodePath("/same/x"), "$(C)/x");
  EXPECT_EQ(ValueOf(*fv, "A"), "/same");

  // Names are exact; removing or replacing nothing changes nothing.
  fv->SetVariable("c", nullptr);
  fv->SetVariable("Missing", nullptr);
  fv->SetVariable(nullptr, "/n");
  fv->SetVariable(nullptr, nullptr);
  // "c" did not remove "C", and the calls with a null name were ignored.
  EXPECT_EQ(fv->EncodePath("/same/x"), "$(C)/x");
  EXPECT_EQ(fv->EncodePath("/n/x"), "/n/x");

  // The value is kept byte for byte; expansion changes the separators.
  fv->SetVariable("P", "D:\\p\\");
  // The trailing separator survives, unlike in a value loaded from the system ticket, where one is
  // cut off.
  EXPECT_EQ(fv->ExpandPath("$(P)", false), "D:/p/");
  EXPECT_EQ(fv->ExpandPath("$(P)x", true), "D:\\p\\x");
  EXPECT_EQ(fv->EncodePath("D:\\p\\x"), "D:\\p\\x");  // only '/' values match
}

TEST(FolderVariablesWithoutContainer, NamesThatCannotBeReadBackAreRefused) {
  // A reference ends at the first ")", so "$(A)B)" would be read as the variable A followed by
  // "B)", and an empty name would give "$()", which is not expanded. Encoding with such names
  // would produce paths that cannot be turned back.
  auto fv = clFOLDER_VARIABLES_IMP::Create(nullptr);
  fv->SetVariable("", "/empty");
  fv->SetVariable("A)B", "/paren");
  EXPECT_EQ(fv->EncodePath("/empty/x"), "/empty/x");
  EXPECT_EQ(fv->EncodePath("/paren/x"), "/paren/x");
}

TEST_F(FolderVariablesTest, SetVariableLeavesTheSwitchesAlone) {
  // Only expansion is on, so the new variables can be expanded but "M:/a" is not encoded.
  auto fv = Load(kPreviewOnly, 1);
  fv->SetVariable("PREVIEW", "P:");
  fv->SetVariable("Mine", "M:");
  EXPECT_EQ(fv->ExpandPath("$(PREVIEW)/a", false), "P:/a");
  EXPECT_EQ(fv->EncodePath("M:/a"), "M:/a");

  SystemTicketContainer off;
  // Nothing is set in this container, so both directions are off, and adding a variable must not
  // turn them on.
  auto none = clFOLDER_VARIABLES_IMP::Create(&off.table);
  none->SetVariable("Mine", "M:");
  EXPECT_FALSE(none->IsActive());
  EXPECT_EQ(none->ExpandPath("$(Mine)/a", false), "$(Mine)/a");
}

// Readers run while the main thread adds and removes variables. Each call has to see the list
// either before or after a change, never halfway through one.
TEST(FolderVariablesWithoutContainer, ConcurrentCallsSeeWholeStates) {
  auto fv = clFOLDER_VARIABLES_IMP::Create(nullptr);
  fv->SetVariable("KEEP", "/keep");
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        // KEEP is never changed, so any other answer means that a reader saw the list in the
        // middle of a change.
        if (fv->ExpandPath("$(KEEP)/a", false) != "/keep/a") ++wrong;
        if (fv->EncodePath("/keep/a") != "$(KEEP)/a") ++wrong;
        // V comes and goes, so both the reference and the full value are right; a part of the
        // value is not. The text is too long for the in-object buffer of the common standard
        // libraries, so adding and removing it allocates and frees memory.
        const std::string v = fv->ExpandPath("$(V)", false);
        if (v != "$(V)" && v != "/vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv") ++wrong;
      }
    });
  }
  // Each round adds nine variables and removes them again, so the list is back to KEEP alone and
  // the next round repeats the growth.
  for (int i = 0; i < 2000; ++i) {
    // New entries in front of KEEP's position move the vector's storage.
    for (int n = 0; n < 8; ++n) fv->SetVariable(("N" + std::to_string(n)).c_str(), "/n");
    fv->SetVariable("V", "/vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv");
    fv->SetVariable("V", nullptr);
    for (int n = 0; n < 8; ++n) fv->SetVariable(("N" + std::to_string(n)).c_str(), nullptr);
  }
  // Set before the joins, since the readers loop until they see it.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The rewrite of multiparameter arrays.

TICKET_MULTIPAR Rec(const char* key, TICKET_VTYPE type, const void* value) {
  // Zeroes the result as well, so a test that watches results sets its own start value.
  TICKET_MULTIPAR r{};
  r.key = key;
  r.type = type;
  // The cast only fits the field's type; literals and constants are passed in, so nothing may
  // write through this pointer.
  r.value = const_cast<void*>(value);
  r.index = TICKET_INDEX_SINGLE;
  return r;
}

// Only for string records; other types keep something else behind the pointer.
const char* Text(const TICKET_MULTIPAR& r) { return static_cast<const char*>(r.value); }

class SetMultiparTest : public FolderVariablesTest {
 protected:
  // Both directions are on by default in Load, which the tests need to encode and expand with one
  // object.
  void SetUp() override { fv = Load({{"System/Folders/Preview", "D:/Srv/Preview"}}); }
  std::unique_ptr<clFOLDER_VARIABLES> fv;
};

TEST_F(SetMultiparTest, ArraysWithoutChangesAreTheCallersOwn) {
  const int32_t one = 1;
  const char* empty = "";
  // Neither a null string nor an empty one counts as a change, and numbers are not looked at as
  // paths.
  TICKET_MULTIPAR numbers[] = {Rec("a", TICKET_VT_INT, &one),
                               Rec("b", TICKET_VT_STRING, nullptr),
                               Rec("c", TICKET_VT_STRING, empty),
                               {}};
  TICKET_MULTIPAR unchanged[] = {
      Rec("a", TICKET_VT_STRING, "plain"), Rec("b", TICKET_VT_STRING, "D:/Srv/Previews"), {}};
  // The first record has no key and so ends the array. The one behind it could be encoded but must
  // not be reached.
  TICKET_MULTIPAR behindEnd[] = {{}, Rec("a", TICKET_VT_STRING, "D:/Srv/Preview/x"), {}};
  // Used twice: without folder variables nothing is expanded, and with them, encoding leaves a
  // path that already starts with a reference alone.
  TICKET_MULTIPAR encoded[] = {Rec("a", TICKET_VT_STRING, "$(PREVIEW)/x"), {}};
  struct Case {
    const char* what;
    clFOLDER_VARIABLES* fv;
    TICKET_MULTIPAR* records;
    bool encode;
  };
  const Case cases[] = {
      {"no strings", fv.get(), numbers, true},
      {"strings that stay", fv.get(), unchanged, true},
      {"strings that stay, expanded", fv.get(), unchanged, false},
      {"nothing before the end", fv.get(), behindEnd, true},
      {"no folder variables", nullptr, encoded, false},
      {"already encoded", fv.get(), encoded, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A marker to show that CopyResults does nothing when the array is the caller's own.
    c.records[0].result = 7;
    clSETMULTIPAR_FOLDER_VARIABLES rewrite(c.fv, c.records, c.encode);
    EXPECT_EQ(rewrite.array(), c.records);
    rewrite.CopyResults();
    EXPECT_EQ(c.records[0].result, 7);
  }
  // A null array is passed through as null.
  clSETMULTIPAR_FOLDER_VARIABLES none(fv.get(), nullptr, true);
  EXPECT_EQ(none.array(), nullptr);
}

TEST_F(SetMultiparTest, ChangedStringsGoIntoACopy) {
  const int32_t one = 1;
  const char* plain = "plain";
  // Different separators but one encoded form, so records 0 and 3 should share a stored text.
  const char* first = "D:\\Srv\\Preview\\1";
  const char* second = "D:/Srv/Preview/1";  // same result as first
  TICKET_MULTIPAR records[] = {Rec("Job/A", TICKET_VT_STRING, first),
                               Rec("Job/B", TICKET_VT_INT, &one),
                               Rec("Job/C", TICKET_VT_STRING, plain),
                               Rec("Job/D", TICKET_VT_STRING, second),
                               Rec("Job/E", TICKET_VT_STRING, "D:/Srv/Preview"),
                               {}};
  // Values other than the defaults, to show that index and result are carried into the copy.
  records[4].index = 3;
  records[4].result = 9;
  // A snapshot of the records, pointers included, to compare the caller's array with afterwards.
  const std::vector<TICKET_MULTIPAR> before(std::begin(records), std::end(records));

  auto rewrite = fv->CreateSetMultipar(records, true);
  TICKET_MULTIPAR* copy = rewrite->array();
  ASSERT_NE(copy, records);
  EXPECT_STREQ(Text(copy[0]), "$(PREVIEW)/1");
  // Compares addresses and not text: equal results are stored once.
  EXPECT_EQ(copy[0].value, copy[3].value);  // one stored text per distinct result
  EXPECT_STREQ(Text(copy[4]), "$(PREVIEW)");
  // Everything else is the caller's, byte for byte, terminator included.
  EXPECT_EQ(copy[1].value, &one);
  EXPECT_EQ(copy[2].value, plain);
  // Six rounds for five records, as the terminator must be copied too or readers of the copy would
  // run past its end.
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(copy[i].key, before[i].key) << i;
    EXPECT_EQ(copy[i].type, before[i].type) << i;
    EXPECT_EQ(copy[i].index, before[i].index) << i;
    EXPECT_EQ(copy[i].result, before[i].result) << i;
    // The caller's array is never written.
    EXPECT_EQ(std::memcmp(&records[i], &before[i], sizeof records[i]), 0) << i;
  }
}

TEST_F(SetMultiparTest, ExpandedCopyIsSetAndResultsComeBack) {
  const int32_t one = 1;
  TICKET_MULTIPAR records[] = {Rec("Job/Path", TICKET_VT_STRING, "$(PREVIEW)\\1"),
                               Rec("Job/Bad", TICKET_VT_INT, nullptr),  // the store refuses it
                               Rec("Job/Copies", TICKET_VT_INT, &one),
                               Rec("Job/Other", TICKET_VT_STRING, "a\\b"),
                               {}};
  // The store's answers are 0 or 1, so a 5 that remains marks a record whose result was not copied
  // back.
  for (auto& r : records) r.result = 5;
  STICKET_INTERFACE* target = STICKET_CreateStandalone(nullptr);
  {
    // The inner scope destroys the rewrite before the stored values are read, so the ticket must
    // hold its own copies of the texts by then.
    clSETMULTIPAR_FOLDER_VARIABLES rewrite(fv.get(), records, false);
    ASSERT_NE(rewrite.array(), records);
    // The call as a whole succeeds although one record is refused; only that record's result
    // tells.
    ASSERT_TRUE(HostTicket(target).SetMulti(rewrite.array()));
    // Needed because the store wrote its results into the copy, where the caller would not see
    // them.
    rewrite.CopyResults();
  }
  EXPECT_EQ(records[0].result, 1);
  EXPECT_EQ(records[1].result, 0);
  EXPECT_EQ(records[2].result, 1);
  EXPECT_EQ(records[3].result, 1);
  EXPECT_EQ(records[4].result, 5);  // the terminator is not written
  // The caller's text keeps its reference; only the copy was expanded.
  EXPECT_STREQ(Text(records[0]), "$(PREVIEW)\\1");
  const char* stored = nullptr;
  ASSERT_TRUE(HostTicket(target).Get("Job/Path", TICKET_VT_STRING, &stored));
  EXPECT_STREQ(stored, "D:/Srv/Preview/1");
  ASSERT_TRUE(HostTicket(target).Get("Job/Other", TICKET_VT_STRING, &stored));
  // This path has no variable, but expansion changed its separator, which is enough for new text
  // in the copy.
  EXPECT_STREQ(stored, "a/b");
  TICKET_Release(&target);
}

}  // namespace
