// The file ticket: when it reads, writes and deletes its file, partial
// loads, the string pool, its operations and its failures, all through its
// table as a host calls it.
#include "ticket/sticket_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_lines.h"
#include "host_ticket.h"
#include "platform/file.h"
#include "recording_sink.h"
#include "tests/support/temp_folder.h"
#include "ticket/folder_variables.h"
#include "ticket/ticket_factory.h"
#include "walk_recorder.h"

namespace {

using testing_store::FakeContainer;
using testing_store::FileLines;
using testing_store::HostTicket;
using testing_store::RecordingSink;
using testing_store::WalkRecorder;
using testing_store::WordAt;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Builds the exact text of a ticket file for whole-file comparison: declaration, root element,
// then one tab-indented line per element, with CRLF ends. One element gives four lines. Element
// order matters, and nested elements need their tabs written out, so tests with deeper keys use
// FileLines instead.
std::string IntFile(std::initializer_list<const char*> elements) {
  std::string out = std::string(kDeclaration) + "\r\n<ticket>\r\n";
  for (const char* e : elements) out += std::string("\t") + e + "\r\n";
  return out + "</ticket>\r\n";
}

// The same record serves reads and writes, hence the cast: for a read, value points at the
// variable to fill, for a write at the input. Record arrays end with an empty {} record, whose key
// is null.
TICKET_MULTIPAR Rec(const char* key, TICKET_VTYPE type, const void* value) {
  TICKET_MULTIPAR r{};
  r.key = key;
  r.type = type;
  r.value = const_cast<void*>(value);
  r.index = TICKET_INDEX_SINGLE;
  return r;
}

// One variable, PREVIEW = /srv/preview; counts the expansions asked for.
class FakeFolderVariables : public clFOLDER_VARIABLES {
 public:
  bool IsActive() override { return true; }
  void Load() override {}
  std::string EncodeKeyPath(const char*, const std::string& relativePath) override {
    return relativePath;
  }
  // Replaces the prefix only where a path component ends. "/srv/preview/12/p1.tif" becomes
  // "$(PREVIEW)/12/p1.tif", while "/srv/previews/x" has an 's' at index 12 instead of '/' and
  // stays as it is.
  std::string EncodePath(const std::string& path) override {
    const bool match =
        path.rfind(kValue, 0) == 0 && (path.size() == kValue.size() || path[kValue.size()] == '/');
    return match ? "$(PREVIEW)" + path.substr(kValue.size()) : path;
  }
  std::string EncodeNamePath(const char*, const std::string& relativePath) override {
    return relativePath;
  }
  std::string ExpandPath(const std::string& path, bool backslashes) override {
    // Counts calls, not replacements: a string that comes back unchanged still adds one. Tests use
    // the number to see how many strings a load passed through here.
    ++expansions;
    EXPECT_FALSE(backslashes);
    const std::string variable = "$(PREVIEW)";
    return path.rfind(variable, 0) == 0 ? kValue + path.substr(variable.size()) : path;
  }
  void SetVariable(const char*, const char*) override {}
  std::unique_ptr<clSETMULTIPAR_FOLDER_VARIABLES> CreateSetMultipar(TICKET_MULTIPAR*,
                                                                    bool) override {
    return nullptr;
  }

  const std::string kValue = "/srv/preview";
  int expansions = 0;
};

// Makes every replacing rename fail with ENOSPC while it lives.
struct FailingRenames {
  // The failure is a global setting, so it must not outlive the test. Resetting it in the
  // destructor also covers an ASSERT that leaves the scope early.
  FailingRenames() { port::SetMoveFailureForTesting(ENOSPC); }
  ~FailingRenames() { port::SetMoveFailureForTesting(0); }
};

// A file ticket (3, 7) on t.xml, in a container stand-in, with a clock the
// test moves.
class FileTicketTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  // Some tests have already released the table by now, so this relies on a second release through
  // the same pointer being harmless.
  void TearDown() override { TICKET_Release(&table); }

  void Open(clFOLDER_VARIABLES* folderVariables = nullptr) {
    TICKET_Release(&table);
    TICKET_WHOAMI who = container.Who();
    who.pFolderVariables = folderVariables;
    table = STICKET_FILE::Create(path.c_str(), who, [this] { return now; });
  }
  HostTicket Host() { return HostTicket(table); }
  uint32_t LoadedCount() {
    uint32_t count = 99;
    EXPECT_TRUE(Host().Operation(STICKET_OP_GET_LOADED_COUNT, &count));
    return count;
  }
  int32_t Int(const char* key) {
    int32_t value = -1;
    EXPECT_TRUE(Host().Get(key, TICKET_VT_INT, &value)) << key;
    return value;
  }
  const char* Text(const char* key) {
    const char* value = nullptr;
    EXPECT_TRUE(Host().Get(key, TICKET_VT_STRING, &value)) << key;
    return value;
  }
  bool Save(int32_t* seconds = nullptr) { return Host().Operation(STICKET_OP_SAVE, seconds); }
  bool Unload(int32_t* seconds = nullptr) { return Host().Operation(STICKET_OP_UNLOAD, seconds); }
  bool SetPartial(std::initializer_list<const char*> keys) {
    std::vector<const char*> table_keys(keys);
    table_keys.push_back(nullptr);
    return Host().Operation(STICKET_OP_SET_PARTIAL, table_keys.data());
  }
  std::string Content() {
    WalkRecorder recorder;
    Host().Walk(WalkRecorder::Callback, &recorder);
    return recorder.Joined();
  }

  TempFolder folder;
  // Built from folder, so it has to be declared after it.
  std::string path = folder.File("t.xml");
  FakeContainer container;
  int64_t now = 1000;
  STICKET_INTERFACE* table = nullptr;
};

TEST_F(FileTicketTest, NoFileUntilAValueExistsAndNoneOnceItIsGone) {
  int32_t value = 0;
  EXPECT_FALSE(Host().Get("A", TICKET_VT_INT, &value));
  EXPECT_TRUE(Save());  // nothing changed: nothing written
  EXPECT_FALSE(FileExists(path));

  ASSERT_TRUE(Host().SetInt("A", 1));
  int32_t minute = 60;
  EXPECT_TRUE(Save(&minute));  // not due yet
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(Save());
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>"}));

  // Clearing only changes the ticket in memory. The file stays until the next save, which finds
  // nothing to write and deletes it.
  ASSERT_TRUE(Host().Operation(STICKET_OP_CLEAR));
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(Save());
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(FileExists(path + ".tmp"));
  EXPECT_EQ(container.traces, Lines{"2000:STICKET_FILE deleted empty ticket \"" + path + "\""});

  // A list emptied element by element leaves nothing to keep either.
  ASSERT_TRUE(Host().Set("L", TICKET_VT_INT, &value, TICKET_INDEX_APPEND));
  ASSERT_TRUE(Save());
  // Setting type NONE at an index removes that element. It was the only one, so the key goes with
  // it and the save deletes the file.
  ASSERT_TRUE(Host().Set("L", TICKET_VT_NONE, nullptr, 0));
  EXPECT_TRUE(Save());
  EXPECT_FALSE(FileExists(path));
}

TEST_F(FileTicketTest, SavesAreDueAfterTheFirstUnsavedChange) {
  int32_t minute = 60;
  ASSERT_TRUE(Host().SetInt("A", 1));  // first unsaved change at 1000
  now = 1060;
  ASSERT_TRUE(Host().SetInt("A", 2));
  // The first change is now exactly 60 seconds old, and the age must exceed the delay, so nothing
  // is written.
  EXPECT_TRUE(Save(&minute));
  EXPECT_FALSE(FileExists(path));
  // 61 seconds after the first change the save is due. Had the second change, at 1060, restarted
  // the delay, the age would be 1 and the file would still be absent.
  now = 1061;
  EXPECT_TRUE(Save(&minute));
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">2</A>"}));

  // The next change starts the delay again; later ones do not move it.
  now = 2000;
  ASSERT_TRUE(Host().SetInt("A", 3));
  now = 2050;
  ASSERT_TRUE(Host().SetInt("A", 4));
  // Counted from the change at 2000 the age is 60, not yet enough; one second later it is 61 and
  // the save runs. Counted from 2050 it would not be due until 2111.
  now = 2060;
  EXPECT_TRUE(Save(&minute));
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">2</A>"}));
  now = 2061;
  EXPECT_TRUE(Save(&minute));
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">4</A>"}));
}

TEST_F(FileTicketTest, IdleTicketsUnload) {
  ASSERT_TRUE(Host().SetInt("A", 1));
  int32_t zero = 0, five = 5;
  // The idle time must exceed the given seconds: here it is 0, and 0 is not more than 0. After the
  // clock moves by one second the same call unloads.
  EXPECT_TRUE(Unload(&zero));  // accessed this very second
  EXPECT_EQ(LoadedCount(), 1u);
  EXPECT_FALSE(FileExists(path));

  now += 1;
  EXPECT_TRUE(Unload(&zero));  // saves, then drops the values
  EXPECT_EQ(LoadedCount(), 0u);
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>"}));
  now += 10;
  EXPECT_TRUE(Unload(&zero));  // not loaded: nothing to do
  EXPECT_EQ(LoadedCount(), 0u);

  EXPECT_EQ(Int("A"), 1);  // loads again
  EXPECT_EQ(LoadedCount(), 1u);
  // The read was at 1011, so the idle time is 5 at 1016 and 6 at 1017; only the latter exceeds
  // five. Asking for the loaded count at 1016 does not restart the idle time, otherwise the last
  // unload would find it at 1.
  now += 5;
  EXPECT_TRUE(Unload(&five));
  EXPECT_EQ(LoadedCount(), 1u);
  now += 1;
  EXPECT_TRUE(Unload(&five));
  EXPECT_EQ(LoadedCount(), 0u);

  // Without a time the unload happens at once, and saves first.
  ASSERT_TRUE(Host().SetInt("B", 2));
  EXPECT_TRUE(Unload());
  EXPECT_EQ(LoadedCount(), 0u);
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>", "<B type=\"int\">2</B>"}));
}

TEST_F(FileTicketTest, PartialLoads) {
  // Written before the ticket's first access, so the first read finds it. A ticket already loaded
  // would not look at the file again.
  WriteFile(path,
            IntFile({"<A type=\"int\">1</A>", "<B type=\"int\">2</B>", "<C type=\"int\">3</C>"}));
  ASSERT_TRUE(SetPartial({"A", "B"}));
  EXPECT_EQ(Int("A"), 1);
  EXPECT_EQ(LoadedCount(), 2u);  // A and B only
  EXPECT_EQ(Int("B"), 2);
  EXPECT_EQ(LoadedCount(), 2u);
  EXPECT_EQ(Int("C"), 3);  // outside the set: the whole file
  EXPECT_EQ(LoadedCount(), 3u);

  // Unloading returns to partial loads; each access decides how much.
  const struct {
    const char* what;
    std::function<void()> access;
    uint32_t loaded;
  } accesses[] = {
      {"get inside the set", [&] { Int("B"); }, 2},
      {"multi-get inside the set",
       [&] {
         int32_t a = 0, b = 0;
         TICKET_MULTIPAR records[] = {Rec("A", TICKET_VT_INT, &a), Rec("B", TICKET_VT_INT, &b), {}};
         EXPECT_TRUE(Host().GetMulti(records));
         EXPECT_EQ(a + b, 3);
       },
       2},
      {"multi-get with a key outside",
       [&] {
         int32_t a = 0, c = 0;
         TICKET_MULTIPAR records[] = {Rec("A", TICKET_VT_INT, &a), Rec("C", TICKET_VT_INT, &c), {}};
         EXPECT_TRUE(Host().GetMulti(records));
         EXPECT_EQ(c, 3);
       },
       3},
      {"walk", [&] { EXPECT_EQ(Content(), "A=2:i1 B=2:i2 C=2:i3"); }, 3},
      {"count",
       [&] {
         // This count covers the whole ticket and so triggers a full load, whereas the loaded
         // count only reports what is in memory.
         uint32_t count = 0;
         EXPECT_TRUE(Host().Operation(STICKET_OP_GET_COUNT, &count));
         EXPECT_EQ(count, 3u);
       },
       3},
  };
  for (const auto& a : accesses) {
    ASSERT_TRUE(Unload());
    EXPECT_EQ(LoadedCount(), 0u) << a.what;
    // Makes the partial load of A and B first, so the row's access meets a ticket already loaded
    // in part and must extend it where needed.
    Int("A");
    a.access();
    EXPECT_EQ(LoadedCount(), a.loaded) << a.what;
  }

  // A write works on the whole ticket, so nothing outside the set is lost.
  ASSERT_TRUE(Unload());
  // Loads A and B only. Saving from that state plus D would drop C, so the write brings in the
  // rest first and the count becomes 4.
  Int("A");
  ASSERT_TRUE(Host().SetInt("D", 4));
  EXPECT_EQ(LoadedCount(), 4u);
  ASSERT_TRUE(Unload());  // saves: the set is kept for the next load
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>", "<B type=\"int\">2</B>",
                                     "<C type=\"int\">3</C>", "<D type=\"int\">4</D>"}));
  Int("A");
  EXPECT_EQ(LoadedCount(), 2u);

  // Changing the set: a leading "" removes keys, a NULL first key changes
  // nothing, a NULL table empties it.
  ASSERT_TRUE(SetPartial({"", "A"}));
  Int("B");
  EXPECT_EQ(LoadedCount(), 1u);
  const char* unchanged[] = {nullptr};
  ASSERT_TRUE(Host().Operation(STICKET_OP_SET_PARTIAL, unchanged));
  Int("B");
  EXPECT_EQ(LoadedCount(), 1u);
  ASSERT_TRUE(Host().Operation(STICKET_OP_SET_PARTIAL, nullptr));
  Int("B");
  EXPECT_EQ(LoadedCount(), 4u);
  // '*' is an ordinary character here.
  ASSERT_TRUE(SetPartial({"*"}));
  Int("B");
  EXPECT_EQ(LoadedCount(), 4u);
}

TEST_F(FileTicketTest, TextsHandedOutStayValidForTheTicketsLife) {
  const std::string long_text(100, 'x');  // beyond any short-string buffer
  ASSERT_TRUE(Host().Set("A", TICKET_VT_STRING, long_text.c_str()));
  // Held across a change and an unload. Comparing it with a std::string compares the characters,
  // so reading through the pointer is itself the test.
  const char* first = Text("A");
  ASSERT_TRUE(Host().Set("A", TICKET_VT_STRING, "changed"));
  EXPECT_EQ(first, long_text);
  ASSERT_TRUE(Unload());
  EXPECT_EQ(first, long_text);
  const char* again = Text("A");
  EXPECT_STREQ(again, "changed");
  // Two plain char pointers are compared by address here: the ticket must return the same stored
  // text, not an equal copy.
  EXPECT_EQ(Text("A"), again);  // an equal text is handed out once

  const char* multi = nullptr;
  TICKET_MULTIPAR records[] = {Rec("A", TICKET_VT_STRING, &multi), {}};
  ASSERT_TRUE(Host().GetMulti(records));
  EXPECT_EQ(multi, again);
  // Removing the key does not end the life of a text already handed out.
  ASSERT_TRUE(Host().Set("A", TICKET_VT_NONE, nullptr));
  EXPECT_STREQ(multi, "changed");
  EXPECT_FALSE(Host().GetMulti(nullptr));
}

TEST_F(FileTicketTest, ClearDropsTheFileWithoutReadingIt) {
  FakeFolderVariables variables;
  Open(&variables);
  // A string value, because only strings go through ExpandPath: had the file been read, the
  // counter would no longer be 0.
  WriteFile(path, IntFile({"<A type=\"string\">x</A>"}));
  ASSERT_TRUE(Host().Operation(STICKET_OP_CLEAR));
  uint32_t count = 99;
  ASSERT_TRUE(Host().Operation(STICKET_OP_GET_COUNT, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(variables.expansions, 0);  // the string was never read
  TICKET_Release(&table);              // a modified ticket saves as it goes
  EXPECT_FALSE(FileExists(path));
}

TEST_F(FileTicketTest, FolderVariables) {
  FakeFolderVariables variables;
  Open(&variables);
  ASSERT_TRUE(Host().Set("Job/Preview", TICKET_VT_STRING, "/srv/preview/12/p1.tif"));
  ASSERT_TRUE(Host().Set("Job/Other", TICKET_VT_STRING, "/srv/previews/x"));
  ASSERT_TRUE(Host().Set("Job/Empty", TICKET_VT_STRING, ""));
  const std::string bytes = "/srv/preview/b";
  const TICKET_BINSTR bin{bytes.data(), bytes.size()};
  ASSERT_TRUE(Host().Set("Job/Binary", TICKET_VT_BINSTR, &bin));
  ASSERT_TRUE(Save());
  // Keys come out in name order, not in the order they were set. Only Preview is encoded: Other
  // merely shares leading characters, and the binary string keeps its path although it starts with
  // the variable's value. The empty string is written as a single backslash.
  EXPECT_EQ(ReadFile(path),
            FileLines({kDeclaration, "<ticket>", "\t<Job>",
                       "\t\t<Binary type=\"binstr\">/srv/preview/b</Binary>",
                       "\t\t<Empty type=\"string\">\\</Empty>",
                       "\t\t<Other type=\"string\">/srv/previews/x</Other>",
                       "\t\t<Preview type=\"string\">$(PREVIEW)/12/p1.tif</Preview>", "\t</Job>",
                       "</ticket>"}));
  clFOLDER_VARIABLES* answered = nullptr;
  ASSERT_TRUE(Host().Operation(STICKET_OP_GET_FOLDER_VARIABLES, &answered));
  EXPECT_EQ(answered, &variables);

  // Loading expands the non-empty strings; without the object they stay.
  Open(&variables);
  EXPECT_STREQ(Text("Job/Preview"), "/srv/preview/12/p1.tif");
  // Two of the four values count: Preview and Other, the latter even though it comes back
  // unchanged. Empty and Binary are not passed to ExpandPath.
  EXPECT_EQ(variables.expansions, 2);
  // Besides checking the unexpanded text, this releases the ticket that points at variables, a
  // local that is gone before TearDown runs.
  Open(nullptr);
  EXPECT_STREQ(Text("Job/Preview"), "$(PREVIEW)/12/p1.tif");
}

TEST_F(FileTicketTest, AnInterruptedSaveLeavesTheOldFile) {
  ASSERT_TRUE(Host().SetInt("A", 1));
  ASSERT_TRUE(Save());
  const std::string old_file = ReadFile(path);
  ASSERT_TRUE(Host().SetInt("A", 2));
  {
    FailingRenames failing;
    EXPECT_FALSE(Save());
    EXPECT_EQ(ReadFile(path), old_file);
    // The new content is written in full to the temporary file and the rename comes last, so a
    // failed rename leaves the old file whole.
    EXPECT_EQ(ReadFile(path + ".tmp"), IntFile({"<A type=\"int\">2</A>"}));
    // The changes stay: an unload that cannot save keeps them too.
    EXPECT_FALSE(Unload());
    EXPECT_EQ(LoadedCount(), 1u);
    EXPECT_EQ(Int("A"), 2);
    // Changing the set needs an unload, which needs a save. As that fails, the call is refused and
    // the unsaved value stays.
    EXPECT_FALSE(SetPartial({"A"}));
    EXPECT_EQ(Int("A"), 2);
  }
  // One line each from the save, the unload and the set change, all of which failed in the same
  // save step.
  ASSERT_EQ(container.traces.size(), 3u);
  for (const std::string& line : container.traces)
    EXPECT_EQ(line.rfind("0:STICKET_FILE::Save(3, 7) ForceRename MoveFileEx(", 0), 0u) << line;
  EXPECT_TRUE(Save());
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">2</A>"}));
  EXPECT_FALSE(FileExists(path + ".tmp"));
}

TEST_F(FileTicketTest, FailedSavesAnswerFalseAndKeepTheChanges) {
  const std::string blocked = folder.File("blocked");
  // Each row makes saving fail in one way, checks the trace, then removes the cause and expects
  // the kept changes to be saved. An empty obstacle means the failure comes from the folder being
  // absent.
  const struct {
    const char* what;
    std::string file;      // the ticket's file name
    bool clear;            // save an emptied ticket (a delete) instead of a value
    std::string failure;   // how the trace line goes on
    std::string obstacle;  // a folder made before, removed to let the save through
  } cases[] = {
      {"no folder for the temporary file", blocked + "/t.xml", false,
       "cannot create \"" + blocked + "/t.xml.tmp\": No such file or directory [2]", ""},
      {"a folder in the file's place", blocked, false, "ForceRename MoveFileEx(", blocked},
      {"a folder in the file's place, to delete", blocked, true,
       "cannot delete \"" + blocked + "\"", blocked},
  };
  for (const auto& c : cases) {
    if (!c.obstacle.empty()) std::filesystem::create_directory(c.obstacle);
    path = c.file;
    Open();
    EXPECT_EQ(Content(), "") << c.what;  // a file that cannot be read is a new ticket
    ASSERT_TRUE(Host().SetInt("A", 1));
    if (c.clear) {
      ASSERT_TRUE(Host().Operation(STICKET_OP_CLEAR));
    }
    // Leaves only the lines of the two saves below to be counted.
    container.traces.clear();
    EXPECT_FALSE(Save()) << c.what;
    EXPECT_FALSE(Save()) << c.what;  // still modified: tried again
    ASSERT_EQ(container.traces.size(), 2u) << c.what;
    EXPECT_EQ(container.traces[0].rfind("0:STICKET_FILE::Save(3, 7) " + c.failure, 0), 0u)
        << container.traces[0];
    EXPECT_EQ(LoadedCount(), c.clear ? 0u : 1u) << c.what;

    // Clears the way for the save: rows with an obstacle lose the folder standing in the file's
    // place, the first row gets the folder it lacked.
    std::filesystem::remove_all(c.obstacle.empty() ? blocked : c.obstacle);
    if (c.obstacle.empty()) std::filesystem::create_directory(blocked);
    EXPECT_TRUE(Save()) << c.what;
    EXPECT_EQ(FileExists(path), !c.clear) << c.what;
    if (!c.clear) {
      EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>"})) << c.what;
    }
    TICKET_Release(&table);
    // The rows share this name as a folder or a file, so it has to be gone before the next one
    // starts.
    std::filesystem::remove_all(blocked);
  }
}

TEST_F(FileTicketTest, SubscribersHearChangesAndOnlyTheirOperations) {
  WriteFile(path, IntFile({"<A type=\"int\">1</A>"}));
  RecordingSink sink;
  container.Activate(1, sink.table);
  ASSERT_TRUE(Host().EnDis(1, true));  // sent the ticket, read from the file
  ASSERT_TRUE(Host().SetInt("B", 2));
  const int32_t three = 3;
  TICKET_MULTIPAR records[] = {Rec("C", TICKET_VT_INT, &three), {}};
  ASSERT_TRUE(Host().SetMulti(records));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(Unload());
  uint32_t hops = 0;
  ASSERT_TRUE(Host().Operation(STICKET_OP_DEL_NOTIF, &hops));
  EXPECT_FALSE(Host().Operation(STICKET_OP_CLOSE_NOTIF, &hops));
  EXPECT_FALSE(Host().Operation(9, &hops));
  ASSERT_TRUE(Host().Operation(STICKET_OP_CLEAR));
  // The first two calls come from switching the subscriber on, with A's value taken from the file.
  // Save and unload succeeded but are not reported, nor are the two refused operations. The delete
  // notification arrives with the hop count already raised from 0 to 1.
  EXPECT_EQ(sink.calls, (Lines{"op 3/7 105", "multi 3/7 A=i1", "set 3/7 B=i2", "multi 3/7 C=i3",
                               "op 3/7 7 hop=1", "op 3/7 2"}));
}

TEST_F(FileTicketTest, DestructionSavesUnsavedChanges) {
  ASSERT_TRUE(Host().SetInt("A", 1));
  TICKET_Release(&table);
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>"}));
}

TEST(FileTicketFactory, FileNamesMakeFileTickets) {
  TempFolder folder;
  const std::string path = folder.File("standalone.xml");
  const STICKET_FACTORY* factory = SticketFactory();
  STICKET_INTERFACE* table = factory->pfnCreate(path.c_str());
  ASSERT_NE(table, nullptr);
  HostTicket t(table);
  TICKET_IDENTITY identity{};
  ASSERT_TRUE(t.Operation(STICKET_OP_GET_IDENTITY, &identity));
  EXPECT_EQ(identity.iTicketType, TICKET_STANDALONE);
  ASSERT_TRUE(t.SetInt("A", 1));
  ASSERT_TRUE(t.Operation(STICKET_OP_SAVE));
  EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>"}));
  factory->pfnRelease(&table);

  // A container's ticket with its own identity, reading what was written.
  FakeContainer container;
  TICKET_WHOAMI who = container.Who(4, 9);
  table = STICKET_CreateTicket(path.c_str(), who);
  ASSERT_NE(table, nullptr);
  int32_t value = 0;
  EXPECT_TRUE(HostTicket(table).Get("A", TICKET_VT_INT, &value));
  EXPECT_EQ(value, 1);
  TICKET_Release(&table);
}

std::string Content(STICKET_INTERFACE* table) {
  WalkRecorder recorder;
  HostTicket(table).Walk(WalkRecorder::Callback, &recorder);
  return recorder.Joined();
}

TEST(FileTicketFactory, AnUnreadableFileIsMovedAsideByTheFirstSaveOrDelete) {
  // A ticket of the factory has no container and so no trace; its file is
  // kept all the same.
  TempFolder folder;
  const std::string path = folder.File("standalone.xml");
  const std::string aside = path + ".unreadable";
  const std::string whole = IntFile({"<A type=\"int\">1</A>", "<B type=\"int\">2</B>"});
  const std::string cut = whole.substr(0, whole.find("<B") + 4);
  const STICKET_FACTORY* factory = SticketFactory();
  struct Case {
    const char* name;
    bool clear;  // the first write clears the ticket: the save deletes the file
  } cases[] = {{"save", false}, {"delete", true}};
  for (const Case& c : cases) {
    WriteFile(path, cut);
    WriteFile(aside, "older");
    STICKET_INTERFACE* table = factory->pfnCreate(path.c_str());
    ASSERT_NE(table, nullptr);
    HostTicket t(table);
    EXPECT_EQ(Content(table), "A=2:i1") << c.name;  // the value before the cut
    {
      // A file that cannot be moved aside is not replaced either.
      FailingRenames failing;
      ASSERT_TRUE(c.clear ? t.Operation(STICKET_OP_CLEAR) : t.SetInt("C", 3)) << c.name;
      EXPECT_FALSE(t.Operation(STICKET_OP_SAVE)) << c.name;
      EXPECT_EQ(ReadFile(path), cut) << c.name;
      EXPECT_EQ(ReadFile(aside), "older") << c.name;
    }
    EXPECT_TRUE(t.Operation(STICKET_OP_SAVE)) << c.name;
    EXPECT_EQ(ReadFile(aside), cut) << c.name;
    if (c.clear) {
      EXPECT_FALSE(FileExists(path)) << c.name;
    } else {
      EXPECT_EQ(ReadFile(path), IntFile({"<A type=\"int\">1</A>", "<C type=\"int\">3</C>"}))
          << c.name;
    }
    // Only once: what the ticket wrote itself is replaced as always.
    ASSERT_TRUE(t.SetInt("D", 4)) << c.name;
    EXPECT_TRUE(t.Operation(STICKET_OP_SAVE)) << c.name;
    EXPECT_EQ(ReadFile(aside), cut) << c.name;
    factory->pfnRelease(&table);
  }
}

TEST(FileTicketFactory, ASingleSpaceKeepsItsKeyAndItsPlaceInAList) {
  // The reader drops white-space-only text, so a lone space must not reach
  // the file as a literal space.
  TempFolder folder;
  const std::string path = folder.File("spaces.xml");
  const STICKET_FACTORY* factory = SticketFactory();
  STICKET_INTERFACE* table = factory->pfnCreate(path.c_str());
  ASSERT_NE(table, nullptr);
  HostTicket t(table);
  ASSERT_TRUE(t.Set("Job/Sep", TICKET_VT_STRING, " "));
  // The space sits in the middle on purpose: if it were lost, "c" would move from index 2 to index
  // 1.
  for (const char* element : {"a", " ", "c"})
    ASSERT_TRUE(t.Set("Job/List", TICKET_VT_STRING, element, TICKET_INDEX_APPEND));
  ASSERT_TRUE(t.Set("Job/Over", TICKET_VT_STRING, " "));  // its text goes on a line of its own
  ASSERT_TRUE(t.SetInt("Job/Over/Child", 1));
  // A binary string of one space would vanish the same way.
  const TICKET_BINSTR space{" ", 1};
  ASSERT_TRUE(t.Set("Job/Bin", TICKET_VT_BINSTR, &space));
  // Not a lone space: written as before, and read back trimmed as the format has it.
  ASSERT_TRUE(t.Set("Job/Pad", TICKET_VT_STRING, " x "));
  ASSERT_TRUE(t.Operation(STICKET_OP_SAVE));
  factory->pfnRelease(&table);
  EXPECT_EQ(
      ReadFile(path),
      FileLines({kDeclaration, "<ticket>", "\t<Job>", "\t\t<Bin type=\"binstr\">\\x20</Bin>",
                 "\t\t<List type=\"string\">a</List>", "\t\t<List type=\"string\">\\x20</List>",
                 "\t\t<List type=\"string\">c</List>", "\t\t<Over type=\"string\">", "\t\t\t\\x20",
                 "\t\t\t<Child type=\"int\">1</Child>", "\t\t</Over>",
                 "\t\t<Pad type=\"string\"> x </Pad>", "\t\t<Sep type=\"string\">\\x20</Sep>",
                 "\t</Job>", "</ticket>"}));

  // A new ticket on the same file, so the walk shows what the reader makes of it and not values
  // still in memory. The escaped spaces return as ' ', while Pad, written as " x ", returns as
  // 'x'.
  table = factory->pfnCreate(path.c_str());
  ASSERT_NE(table, nullptr);
  WalkRecorder recorder;
  HostTicket(table).Walk(WalkRecorder::Callback, &recorder);
  EXPECT_EQ(recorder.Joined(),
            "Job/Bin=5:b' ' Job/List[0]=4:'a' Job/List[1]=4:' ' Job/List[2]=4:'c' Job/Over=4:' ' "
            "Job/Over/Child=2:i1 Job/Pad=4:'x' Job/Sep=4:' '");
  factory->pfnRelease(&table);
}

}  // namespace
