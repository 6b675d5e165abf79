// The local container over a folder of ticket files.
#include "ticket/mticket_local.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host_container.h"
#include "tests/support/temp_folder.h"
#include "ticket/ticket_factory.h"
#include "walk_recorder.h"

namespace {

using testing_store::HostContainer;
using testing_store::TraceLines;
using testsupport::FileExists;
using testsupport::TempFolder;

// Runs body on a thread of its own and waits for it at most `limit`. A body
// still running then may never end (a read that never ends cannot be
// stopped), so the test program stops there instead of hanging.
template <typename Body>
void FinishesWithin(std::chrono::seconds limit, Body body) {
  // The promise is fulfilled once body returns. A fatal assertion inside body leaves only body, so
  // it also ends the wait and its failure is reported as usual.
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // Capturing by reference works because this function ends either after the join or together with
  // the process; returning while the worker still ran would leave it with dead locals.
  std::thread worker([&] {
    body();
    done.set_value();
  });
  if (finished.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "still running after " << limit.count() << " s";
    // _Exit flushes no stdio buffers, so without this the failure text could be lost. It also
    // skips destructors, among them that of the still joinable worker, which would call
    // std::terminate.
    std::fflush(stdout);
    std::_Exit(1);
  }
  worker.join();
}

// Each test gets a fresh folder and opens a container over it, often twice, so that the second one
// shows what the first left on disk.
class LocalContainerTest : public ::testing::Test {
 protected:
  // Releases the container of an earlier Open first, so the new one reads a folder that is no
  // longer being written.
  void Open(const char* types) {
    Close();
    // The create entry is fetched by its byte offset in the factory table, so the test also pins
    // its position there.
    auto create = testing_store::WordAt<MTICKET_INTERFACE* (*)(const char*, const char*)>(
        MticketFactory(), 16);
    table = create(folder_.c_str(), types);
    ASSERT_NE(table, nullptr);
  }
  // Also runs on a null table (the first Open) and again after a test has closed by itself
  // (TearDown).
  void Close() { TICKET_Release(&table); }
  void TearDown() override { Close(); }
  HostContainer C() { return HostContainer(table); }

  void Touch(const std::string& name, const std::string& text = "<ticket/>\r\n") {
    testsupport::WriteFile(dir.File(name), text);
  }
  // Directory order is unspecified, hence the sort. It goes by character code: digits, then
  // capitals, then small letters, which is the order the expected lists must have.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Gives the ticket's values as one line of "key=type:value" parts. A walk that reports nothing
  // looks the same as an empty ticket, so ask Exists where the difference matters.
  std::string Content(int32_t type, int32_t id) {
    testing_store::WalkRecorder recorder;
    table->pfnWalkParameter(C().context(), type, id, testing_store::WalkRecorder::Callback,
                            &recorder, "", 8000);
    return recorder.Joined();
  }
  bool Save() { return C().Operation(TICKET_ALL, TICKET_ALL, STICKET_OP_SAVE); }

  // Must stay above folder_, whose initializer reads it; members are initialized in order of
  // declaration.
  TempFolder dir;
  std::string folder_ = dir.path() + "/";
  MTICKET_INTERFACE* table = nullptr;
};

TEST_F(LocalContainerTest, FileNamesFollowTheTypeSpecification) {
  // Elements belong to types by position, from type 0. Types 4 and 49 lie past the end and get
  // their number in three digits as a name, but are still persisted. Ids are padded to four digits
  // and never cut: 12 becomes 0012, 123456 stays whole.
  Open("SYS,JOB,-TMP,0SPL");
  struct Case {
    int32_t type, id;
    const char* file;  // nullptr: kept in memory
  } cases[] = {{0, 0, "SYS_0000.xml"}, {1, 12, "JOB_0012.xml"}, {1, 123456, "JOB_123456.xml"},
               {2, 1, nullptr},        {3, 4, "SPL_0004.xml"},  {4, 7, "004_0007.xml"},
               {49, 2, "049_0002.xml"}};
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    ASSERT_TRUE(C().Create(c.type, c.id)) << c.type;
    // The memory type gets a value too, so its missing file cannot be put down to a ticket without
    // changes.
    ASSERT_TRUE(C().SetInt(c.type, c.id, "Job/Copies", 2)) << c.type;
    if (c.file) expected.push_back(c.file);
  }
  ASSERT_TRUE(Save());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);
}

TEST_F(LocalContainerTest, ASpecificationEndsAtAnElementOfAnotherLength) {
  // Of four characters the last three are the name, as in "0SPL", so type 1 writes OBS_0001.xml.
  // XY fits no form and ends the list: ABC behind it is not read, and types 2 and 3 both get
  // numeric names.
  Open("SYS,JOBS,XY,ABC");
  ASSERT_TRUE(C().Create(1, 1));
  ASSERT_TRUE(C().Create(2, 1));
  ASSERT_TRUE(C().Create(3, 1));
  for (int32_t type : {1, 2, 3}) ASSERT_TRUE(C().SetInt(type, 1, "A", 1));
  ASSERT_TRUE(Save());
  EXPECT_EQ(Files(), (std::vector<std::string>{"002_0001.xml", "003_0001.xml", "OBS_0001.xml"}));
}

TEST_F(LocalContainerTest, AContainerComesBackFromItsFolder) {
  const char* types = "SYS,JOB,-TMP,0SPL,,ABC";
  Open(types);
  ASSERT_TRUE(C().Create(0, 0));
  ASSERT_TRUE(C().Set(0, 0, "System/Name", TICKET_VT_STRING, "press 1"));
  ASSERT_TRUE(C().Create(1, 5));  // named, persisted
  ASSERT_TRUE(C().Set(1, 5, "Job/Name", TICKET_VT_STRING, "brochure"));
  ASSERT_TRUE(C().Set(1, 5, "Job/Inks", TICKET_VT_STRING, "cyan", TICKET_INDEX_APPEND));
  ASSERT_TRUE(C().Set(1, 5, "Job/Inks", TICKET_VT_STRING, "black", TICKET_INDEX_APPEND));
  ASSERT_TRUE(C().Create(2, 1));  // memory
  ASSERT_TRUE(C().SetInt(2, 1, "Temp", 1));
  ASSERT_TRUE(C().Create(3, 4));  // "0": discarded at the next start
  ASSERT_TRUE(C().SetInt(3, 4, "Spool", 1));
  ASSERT_TRUE(C().Create(4, 9));  // "": memory
  ASSERT_TRUE(C().SetInt(4, 9, "Mem", 1));
  ASSERT_TRUE(C().Create(6, 3));  // no element: persisted, numeric name
  ASSERT_TRUE(C().SetInt(6, 3, "Job/Copies", 7));
  Close();  // saves on release
  // The ticket of type 3 is written like the others; its file goes only when the next container
  // opens the folder.
  EXPECT_EQ(Files(), (std::vector<std::string>{"006_0003.xml", "JOB_0005.xml", "SPL_0004.xml",
                                               "SYS_0000.xml"}));

  Open(types);
  // In these lines a string shows as type 4 in quotes and an integer as type 2 with an i before
  // it.
  EXPECT_EQ(Content(0, 0), "System/Name=4:'press 1'");
  EXPECT_EQ(Content(1, 5), "Job/Inks[0]=4:'cyan' Job/Inks[1]=4:'black' Job/Name=4:'brochure'");
  EXPECT_EQ(Content(6, 3), "Job/Copies=2:i7");
  EXPECT_FALSE(C().Exists(2, 1));
  EXPECT_FALSE(C().Exists(3, 4));  // deleted with its file
  EXPECT_FALSE(C().Exists(4, 9));
  EXPECT_EQ(Files(), (std::vector<std::string>{"006_0003.xml", "JOB_0005.xml", "SYS_0000.xml"}));
  // Ids go on after the highest found.
  EXPECT_EQ(C().CreateNext(1), 6);
}

TEST_F(LocalContainerTest, FilesOfMemoryTypesGiveEmptyTickets) {
  // Both names lead to type 2, one through TMP and one through its number. The tickets come to
  // exist from the names alone; the value in the files is not taken over.
  Touch("TMP_0001.xml", "<ticket>\r\n\t<A type=\"int\">1</A>\r\n</ticket>\r\n");
  Touch("002_0003.xml", "<ticket>\r\n\t<A type=\"int\">1</A>\r\n</ticket>\r\n");
  // Neither this name nor the next yields a type and an id, so both files must survive untouched.
  Touch("notes.xml");
  Touch("JOB_x.xml");
  Open("SYS,JOB,-TMP");
  EXPECT_TRUE(C().Exists(2, 1));
  EXPECT_TRUE(C().Exists(2, 3));
  EXPECT_EQ(Content(2, 1), "");
  // Nothing is persisted without a specification, and nothing is written.
  Close();
  Open(nullptr);
  EXPECT_TRUE(C().Exists(2, 3));
  ASSERT_TRUE(C().Create(5, 5));
  ASSERT_TRUE(C().SetInt(5, 5, "A", 1));
  Close();
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"002_0003.xml", "JOB_x.xml", "TMP_0001.xml", "notes.xml"}));
}

TEST_F(LocalContainerTest, TheSystemFileIsReadWhateverTypeZeroIsNamed) {
  Touch("SYS_0000.xml",
        "<ticket>\r\n\t<System>\r\n\t\t<Name type=\"string\">press</Name>\r\n"
        "\t</System>\r\n</ticket>\r\n");
  // Type 0 is called CFG here, yet the save below goes back to SYS_0000.xml and no CFG_0000.xml
  // appears.
  Open("CFG,JOB");
  EXPECT_EQ(Content(0, 0), "System/Name=4:'press'");
  ASSERT_TRUE(C().SetInt(0, 0, "System/Copies", 1));
  ASSERT_TRUE(Save());
  EXPECT_EQ(Files(), (std::vector<std::string>{"SYS_0000.xml"}));
}

TEST_F(LocalContainerTest, OpenCountsAndDeletedFiles) {
  Open("SYS,JOB");
  // Three creates make an open count of 3, so the first two deletes below only lower it and leave
  // the file; the third removes both ticket and file.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(C().Create(1, 5));
  ASSERT_TRUE(C().SetInt(1, 5, "A", 1));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(FileExists(dir.File("JOB_0005.xml")));
  EXPECT_FALSE(C().Delete(1, 5));
  EXPECT_FALSE(C().Delete(1, 5));
  EXPECT_TRUE(FileExists(dir.File("JOB_0005.xml")));
  EXPECT_TRUE(C().Delete(1, 5));
  EXPECT_FALSE(FileExists(dir.File("JOB_0005.xml")));
  // Two file names for one ticket: both open it, the second raises its count.
  Close();
  Touch("003_0012.xml");
  Touch("CMY_0012.xml");
  Open("SYS,JOB,,CMY");
  EXPECT_FALSE(C().Delete(3, 12));
  EXPECT_TRUE(C().Delete(3, 12));
}

TEST_F(LocalContainerTest, AFolderWithoutItsSeparator) {
  // Names are appended to the folder as it is given.
  folder_ = dir.File("data");
  Open("SYS,JOB");
  ASSERT_TRUE(C().Create(1, 1));
  ASSERT_TRUE(C().SetInt(1, 1, "A", 1));
  Close();
  // The folder text ends in "data" and JOB_0001.xml is put straight behind it, so the file lands
  // beside where a folder of that name would be.
  EXPECT_EQ(Files(), (std::vector<std::string>{"dataJOB_0001.xml"}));
}

TEST_F(LocalContainerTest, SystemTicketFolderVariablesLoadAtStart) {
  Touch("SYS_0000.xml",
        "<ticket>\r\n\t<System>\r\n\t\t<UseFolderVariables type=\"int\">3</UseFolderVariables>\r\n"
        "\t\t<Folders>\r\n\t\t\t<Preview type=\"string\">/srv/preview</Preview>\r\n"
        "\t\t</Folders>\r\n\t</System>\r\n</ticket>\r\n");
  Open("SYS,JOB");
  ASSERT_TRUE(C().Create(1, 2));
  // The path begins with the Preview folder of the system ticket, so that part is what gets
  // replaced by its variable in the file.
  ASSERT_TRUE(C().Set(1, 2, "Job/Preview", TICKET_VT_STRING, "/srv/preview/2.tif"));
  Close();
  // Stored in variable form, read back expanded.
  EXPECT_NE(testsupport::ReadFile(dir.File("JOB_0002.xml")).find("$(PREVIEW)/2.tif"),
            std::string::npos);
  Open("SYS,JOB");
  EXPECT_EQ(Content(1, 2), "Job/Preview=4:'/srv/preview/2.tif'");
}

// A ticket file whose markup does not parse, as a host finds it after a crash
// or a stray write.
struct UnreadableCase {
  const char* name;
  std::string bytes;
  bool read;            // false: the ticket is cleared before anything reads it
  const char* content;  // what the load gives
  const char* reason;   // the parser's, traced at load; nullptr: no trace, nothing moved
};

std::vector<UnreadableCase> UnreadableCases() {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  const std::string whole = declaration +
                            "<ticket>\r\n\t<A type=\"int\">1</A>\r\n\t<B type=\"string\">two</B>"
                            "\r\n</ticket>\r\n";
  const std::string mismatched = declaration +
                                 "<ticket>\r\n\t<A type=\"int\">1</A>\r\n\t<B type=\"int\">2</C>"
                                 "\r\n</ticket>\r\n";
  std::mt19937 random(23);
  std::string noise;
  for (int i = 0; i < 64; ++i) noise.push_back(static_cast<char>(random() & 0xFF));
  return {
      {"malformed", mismatched, true, "A=2:i1 B=2:i2", "Start-end tags mismatch (offset 90)"},
      {"random bytes", noise, true, "", "Could not determine tag type (offset 59)"},
      {"cut file", whole.substr(0, whole.find("</B>") + 2), true, "A=2:i1 B=4:'two'",
       "Start-end tags mismatch (offset 94)"},
      {"empty file", "", true, "", nullptr},
      {"never loaded", mismatched, false, "", nullptr},
  };
}

TEST_F(LocalContainerTest, UnreadableFilesAreTracedAndMovedAsideBeforeTheyAreReplaced) {
  const std::vector<UnreadableCase> cases = UnreadableCases();
  // Each case twice: ticket (1, 10 + i) gets a value and saves, (1, 20 + i)
  // is deleted. An older file of the aside name is there for each.
  auto file = [&](int32_t id) { return dir.File("JOB_00" + std::to_string(id) + ".xml"); };
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int32_t id : {10 + static_cast<int32_t>(i), 20 + static_cast<int32_t>(i)}) {
      testsupport::WriteFile(file(id), cases[i].bytes);
      testsupport::WriteFile(file(id) + ".unreadable", "older");
    }
  }
  Open("SYS,JOB");
  TraceLines trace;
  ASSERT_TRUE(C().Operation(0, 0, MTICKET_OP_SET_TRACE, &trace.record));
  for (size_t i = 0; i < cases.size(); ++i) {
    const UnreadableCase& c = cases[i];
    const int32_t saved = 10 + static_cast<int32_t>(i), deleted = 20 + static_cast<int32_t>(i);
    trace.lines.clear();
    for (int32_t id : {saved, deleted}) {
      if (c.read) {
        EXPECT_EQ(Content(1, id), c.content) << c.name;
      } else {
        ASSERT_TRUE(C().Operation(1, id, STICKET_OP_CLEAR)) << c.name;
      }
    }
    std::vector<std::string> expected;
    if (c.reason) {
      for (int32_t id : {saved, deleted})
        expected.push_back("0:STICKET_FILE::Load(1, " + std::to_string(id) + ") cannot parse \"" +
                           file(id) + "\": " + c.reason);
    }
    EXPECT_EQ(trace.lines, expected) << c.name;

    ASSERT_TRUE(C().SetInt(1, saved, "New", 5)) << c.name;
    ASSERT_TRUE(C().Operation(1, saved, STICKET_OP_SAVE)) << c.name;
    uint8_t force = 1;
    ASSERT_TRUE(C().Operation(1, deleted, MTICKET_OP_DELETE, &force)) << c.name;
    EXPECT_FALSE(FileExists(file(deleted))) << c.name;
    // The original bytes, once, under the aside name; else the older file stays.
    for (int32_t id : {saved, deleted})
      EXPECT_EQ(testsupport::ReadFile(file(id) + ".unreadable"), c.reason ? c.bytes : "older")
          << c.name << " " << id;
  }
  // A later save writes over the file it wrote, and nothing moves again.
  ASSERT_TRUE(C().SetInt(1, 10, "New", 6));
  ASSERT_TRUE(C().Operation(1, 10, STICKET_OP_SAVE));
  EXPECT_EQ(testsupport::ReadFile(file(10) + ".unreadable"), cases[0].bytes);
  // The saved files hold what the tickets held; the aside names do not end in
  // ".xml", so the next start does not open them.
  Close();
  Open("SYS,JOB");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string added = i == 0 ? "New=2:i6" : "New=2:i5";
    const std::string content = cases[i].read ? cases[i].content : "";
    EXPECT_EQ(Content(1, 10 + static_cast<int32_t>(i)),
              content.empty() ? added : content + " " + added)
        << cases[i].name;
    EXPECT_FALSE(C().Exists(1, 20 + static_cast<int32_t>(i))) << cases[i].name;
  }
}

TEST_F(LocalContainerTest, TicketFilesThatAreNotRegularFilesLoadEmptyWithoutBlocking) {
  // A FIFO without a writer blocks an ordinary open; a device may never end.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("fifo"), dir.File("SYS_0000.xml"));  // read at start
  ASSERT_EQ(mkfifo(dir.File("JOB_0006.xml").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.File("JOB_0007.xml"));
  Touch("JOB_0008.xml", "<ticket>\r\n\t<A type=\"int\">1</A>\r\n</ticket>\r\n");
  // The Close at the end of the test is needed for this local: TearDown would release the
  // container only after the trace record is gone.
  TraceLines trace;
  std::vector<std::string> contents;
  // Open belongs inside the time limit as well, since it already reads the system ticket, here a
  // link to the FIFO.
  FinishesWithin(std::chrono::seconds(3), [&] {
    Open("SYS,JOB");
    ASSERT_TRUE(C().Operation(0, 0, MTICKET_OP_SET_TRACE, &trace.record));
    for (int32_t id : {6, 7, 8}) {
      int32_t value = -1;
      // This first access loads the ticket's file, and Content below does not load it again: the
      // trace holds one line for each refused ticket.
      EXPECT_EQ(C().Get(1, id, "A", TICKET_VT_INT, &value), id == 8) << id;
      contents.push_back(Content(1, id));
    }
    contents.push_back(Content(0, 0));
  });
  EXPECT_EQ(contents, (std::vector<std::string>{"", "", "A=2:i1", ""}));
  // Once per load; the system ticket's came before the trace was set.
  auto refused = [&](const char* ticket, const char* name) {
    return "0:STICKET_FILE::Load(" + std::string(ticket) + ") cannot read \"" + dir.File(name) +
           "\": not a regular file";
  };
  EXPECT_EQ(trace.lines, (std::vector<std::string>{refused("1, 6", "JOB_0006.xml"),
                                                   refused("1, 7", "JOB_0007.xml")}));
  // Nothing was changed, so nothing replaces them.
  Close();
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("JOB_0006.xml")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("JOB_0007.xml")));
}

}  // namespace
