// What every entry function answers for the connection ids that name no
// connection (0, a logged-out one, unknown ones) and for NULL pointers and
// strings, through the built library's entry table at its byte offsets; and
// that none of these calls reaches the server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/loaded_table.h"
#include "ticketlink/com_interface.h"
#include "ticketlink/com_records.h"

namespace {

// Fits in 32 bits, so a refusal comes from looking the id up and finding nothing, not from its
// width. The width is tested apart, with tooWide.
constexpr int64_t kUnknownId = 987654;

// Zeroes the whole field and copies at most size - 1 bytes, so the text always ends in a zero byte
// and a longer one is cut without notice: "admin" into 4 bytes leaves "adm". The size must be at
// least 1, since size - 1 wraps round at 0, and must be that of the array itself, not of a pointer
// to it.
void SetText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Gives each test one created object, the id of a connection that was logged out, and the id of a
// live one. The tests call the library by table index alone and compare the server's record count
// before and after, so the logins made here have to be finished before a test starts counting.
class EntryCodesTest : public testsupport::JobServerTest<EntryCodesTest> {
 public:
  static std::vector<std::string> Script() { return js::LoginRules(); }

 protected:
  void SetUp() override {
    // An ASSERT inside a called function only returns from that function. The wrapper ends SetUp
    // as well, so nothing below runs without a server or a loaded table.
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(table_.Load(TICKETLINK_LIBRARY));

    SetText(block_.cUserName, sizeof block_.cUserName, "admin");
    SetText(block_.cServerHost, sizeof block_.cServerHost, "127.0.0.1");
    block_.iServerPort = static_cast<uint32_t>(server().port());
    // The create comes before any login, because a login is refused with COM_ERROR_CONNECTION when
    // the block names no object of the library.
    ASSERT_EQ(Word<COM_CREATE_FN>(1)(&block_), 0);
    // Set only once the create has succeeded. TearDown also runs after a failed SetUp and must not
    // destroy an object that was never made.
    created_ = true;
    // A connection logged in and out again, then the live one.
    ASSERT_EQ(Word<COM_LOGIN_FN>(3)(&block_), 0);
    // Copied out now, because the second login puts its own id into the same field of the block.
    loggedOut_ = static_cast<int64_t>(block_.iConnectID);
    ASSERT_EQ(Word<COM_LOGOUT_FN>(4)(loggedOut_), 0);
    ASSERT_EQ(Word<COM_LOGIN_FN>(3)(&block_), 0);
    live_ = static_cast<int64_t>(block_.iConnectID);
    ASSERT_GT(live_, 0);
    // Were the old id handed out again, the "logged-out" calls would act on the live connection,
    // and the ComLogout case would end it.
    ASSERT_NE(live_, loggedOut_);
  }
  void TearDown() override {
    // Logout goes before destroy, while the object still exists. live_ is still 0 if SetUp stopped
    // before the second login, and then there is nothing to log out.
    if (live_) Word<COM_LOGOUT_FN>(4)(live_);
    if (created_) Word<COM_DESTROY_FN>(5)(&block_);
  }

  // The index picks the word and Fn says how to call it. Nothing checks that the two belong
  // together: a wrong pair compiles and calls the function with the wrong signature.
  template <typename Fn>
  Fn Word(int index) const {
    return table_.Word<Fn>(index);
  }

  testsupport::LoadedTable table_;
  sConnectBlock block_{};
  bool created_ = false;
  int64_t loggedOut_ = 0;
  int64_t live_ = 0;
};

// One entry called with the id under test and otherwise sound arguments;
// the pointer of ComGetTicketInterface as an integer.
struct IdCase {
  const char* name;
  // The same index that the call below uses, repeated so that the loop can check the word for NULL
  // before calling through it. Change both together.
  int word;
  // The wide result lets 32-bit codes and a pointer share one comparison; a negative code keeps
  // its value when widened.
  std::function<int64_t(int64_t)> call;
  // Kept apart from the next field because of ComCommand, the one case where they differ: 0 for id
  // 0, COM_ERROR_CONNECTION for the other ids.
  int64_t forZero;       // id 0
  int64_t forNoneValid;  // a logged-out id, an unknown one, one wider than 32 bits
};

// Runs every case with four ids that must not find a connection. The other arguments are kept
// sound, so that an error code can be put down to the id. What the calls must not do is checked
// once after the loop, through the record count and the variables they could have written to.
TEST_F(EntryCodesTest, IdsThatNameNoConnectionHaveTheirCodes) {
  uint32_t four = 4;
  uint32_t count = 0;
  sUserRecord user{};
  uint32_t userSize = sizeof user;
  sCommandBlock command{};
  // The magic and the size are filled in so that the block itself gives ComCommand no reason to
  // refuse.
  std::memcpy(command.cMagic, COMMAND_BLOCK_MAGIC_LITTLE, 4);
  command.iSize = sizeof command;
  sJobBlock job{};
  job.iTicketID = 5;
  const int32_t types[] = {1, -1};
  // Word 14 holds the address of a table of functions, not a function, so it is read as a plain
  // word and checked before use.
  const STICKET_FACTORY* factory = reinterpret_cast<const STICKET_FACTORY*>(table_.word(14));
  ASSERT_NE(factory, nullptr);
  STICKET_INTERFACE* in = factory->pfnCreate(nullptr);
  STICKET_INTERFACE* out = factory->pfnCreate(nullptr);
  ASSERT_TRUE(in && out);
  // A marker value: if ComSetGUI2Notification stored an id despite refusing, the check after the
  // loop would no longer find 77.
  uint32_t notificationId = 77;
  const char* local = "/tmp/tl-entry-codes-none";

  // The lambdas hold the locals above by reference, so the cases are good only within this test.
  // An entry that takes a connection id needs a row here to be covered.
  const IdCase cases[] = {
      {"ComLogout", 4, [&](int64_t id) { return Word<COM_LOGOUT_FN>(4)(id); }, 0, 0},
      {"ComGetRecord", 6,
       [&](int64_t id) {
         return Word<COM_GET_RECORD_FN>(6)(id, COM_RECORD_USER, COM_RECORD_OP_COUNT, 0, &four,
                                           &count);
       },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComChangeRecord", 7,
       [&](int64_t id) {
         return Word<COM_CHANGE_RECORD_FN>(7)(id, COM_RECORD_USER, COM_RECORD_OP_WRITE, 1,
                                              &userSize, &user);
       },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComSetGUINotification", 8,
       [&](int64_t id) { return Word<COM_SET_GUI_NOTIFICATION_FN>(8)(id, nullptr, nullptr); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      // With id 0 only "local.connect" does anything; any other command is 0.
      {"ComCommand", 9,
       [&](int64_t id) {
         return Word<COM_COMMAND_FN>(9)(id, "remote.demo.status", sizeof command, &command);
       },
       0, COM_ERROR_CONNECTION},
      {"ComPutFile", 10, [&](int64_t id) { return Word<COM_PUT_FILE_FN>(10)(id, local, "r"); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComGetFile", 11, [&](int64_t id) { return Word<COM_GET_FILE_FN>(11)(id, local, "r"); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComSendJob", 12,
       [&](int64_t id) { return Word<COM_SEND_JOB_FN>(12)(id, &job, local, "r"); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComGetTicketInterface", 16,
       [&](int64_t id) {
         // The pointer becomes an integer so that NULL compares as 0, like the codes of the other
         // rows.
         return static_cast<int64_t>(
             reinterpret_cast<intptr_t>(Word<COM_GET_TICKET_INTERFACE_FN>(16)(id)));
       },
       0, 0},
      {"ComPutFileSync", 17,
       [&](int64_t id) { return Word<COM_PUT_FILE_SYNC_FN>(17)(id, local, "r"); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComSetGUI2Notification", 18,
       [&](int64_t id) {
         return Word<COM_SET_GUI2_NOTIFICATION_FN>(18)(id, nullptr, nullptr, &notificationId);
       },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComGetFileSync", 19,
       [&](int64_t id) { return Word<COM_GET_FILE_SYNC_FN>(19)(id, local, "r"); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComTicketConnect2", 22,
       [&](int64_t id) { return Word<COM_TICKET_CONNECT2_FN>(22)(id, types, nullptr); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComCancelJob", 23, [&](int64_t id) { return Word<COM_CANCEL_JOB_FN>(23)(id, "5"); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
      {"ComSendCommand2", 26,
       [&](int64_t id) { return Word<COM_SEND_COMMAND2_FN>(26)(id, "c", in, out); },
       COM_ERROR_CONNECTION, COM_ERROR_CONNECTION},
  };
  // The low 32 bits are exactly the live id: for a live id of 3 this is 4294967299. An entry that
  // cut the id to 32 bits would find the live connection and serve the call instead of refusing
  // it.
  const int64_t tooWide = (int64_t{1} << 32) + live_;
  // Taken after SetUp, so that the requests of its logins are not counted.
  const size_t from = server().Records().size();
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops the test with the entry's name in the trace, where a call through an empty word would
    // crash the whole program.
    ASSERT_NE(table_.word(c.word), 0u);
    EXPECT_EQ(c.call(0), c.forZero) << "id 0";
    EXPECT_EQ(c.call(loggedOut_), c.forNoneValid) << "a logged-out id";
    EXPECT_EQ(c.call(kUnknownId), c.forNoneValid) << "an unknown id";
    EXPECT_EQ(c.call(tooWide), c.forNoneValid) << "the live id above 32 bits";
  }
  // One comparison for all cases: a failure says that some call got through, not which one.
  EXPECT_EQ(server().Records().size(), from) << "none of them reached the server";
  EXPECT_EQ(notificationId, 77u) << "no notification id was written";
  EXPECT_EQ(command.iParam3, 0u) << "no reply was copied";
  // The live connection is still there and answers.
  EXPECT_NE(Word<COM_GET_TICKET_INTERFACE_FN>(16)(live_), nullptr);
  // The entry that answered COM_ERROR_CONNECTION to the four ids accepts this one, so those
  // refusals were about the id.
  EXPECT_EQ(Word<COM_SET_GUI_NOTIFICATION_FN>(8)(live_, nullptr, nullptr), 0);
  factory->pfnRelease(&in);
  factory->pfnRelease(&out);
}

// One entry with a NULL where the entry table gives it no meaning.
struct NullCase {
  const char* name;
  std::function<int64_t()> call;
  int64_t expected;
};

// Uses the live id wherever an entry takes one, apart from the cases that ask for id 0, so a
// refusal is about the missing argument and not the connection. All rows share that connection,
// and the checks at the end show that none of them harmed it.
TEST_F(EntryCodesTest, NullPointersAndStringsAreRefusedAndSendNothing) {
  const auto port = static_cast<uint32_t>(server().port());
  const int64_t id = live_;
  // Sizes in bytes: four holds one count, eight holds the two 4-byte ids of the array below.
  uint32_t four = 4, eight = 8;
  uint32_t count = 0;
  uint32_t ids[2] = {};
  sUserRecord user{};
  uint32_t userSize = sizeof user;
  sJobBlock job{};
  job.iTicketID = 5;
  const STICKET_FACTORY* factory = reinterpret_cast<const STICKET_FACTORY*>(table_.word(14));
  STICKET_INTERFACE* in = factory->pfnCreate(nullptr);
  STICKET_INTERFACE* out = factory->pfnCreate(nullptr);
  ASSERT_TRUE(in && out);
  // A block whose object this library never made, and eight bytes naming none.
  sConnectBlock stranger = block_;
  // The address of a local is not zero, so a mere NULL check would let it pass; the library has to
  // find that it is none of its own objects. The other fields are copied from the working block,
  // which leaves the object as the only thing wrong.
  stranger.pComObject = reinterpret_cast<uintptr_t>(&stranger);
  // The same foreign address as bare data, since local.connect is given 8 bytes and not a block.
  uint64_t noObject = reinterpret_cast<uintptr_t>(&stranger);

  // The refusal code depends on the entry, and for ComEcho, the destroy calls and
  // ComTicketConnect2 it is 0. A new row needs the code of its own entry, not that of its
  // neighbours.
  const NullCase cases[] = {
      {"ComCreate(NULL)", [&] { return Word<COM_CREATE_FN>(1)(nullptr); }, COM_ERROR_CREATE},
      {"ComCreateUTF8(NULL)", [&] { return Word<COM_CREATE_UTF8_FN>(24)(nullptr); },
       COM_ERROR_CREATE},
      {"ComIsAlive(NULL host)", [&] { return Word<COM_IS_ALIVE_FN>(2)(nullptr, port); },
       COM_ERROR_NOT_ALIVE},
      {"ComIsAlive2(NULL host)", [&] { return Word<COM_IS_ALIVE2_FN>(21)(nullptr, port); },
       COM_ERROR_NOT_ALIVE},
      {"ComEcho(NULL host)", [&] { return Word<COM_ECHO_FN>(13)(nullptr, port); }, 0},
      {"ComGetInfo(NULL host)", [&] { return Word<COM_GET_INFO_FN>(25)(nullptr, port, 0, out); },
       COM_ERROR_NOT_ALIVE},
      {"ComGetInfo(NULL ticket)",
       [&] { return Word<COM_GET_INFO_FN>(25)("127.0.0.1", port, 0, nullptr); },
       COM_ERROR_NOT_ALIVE},
      {"ComLogin(NULL)", [&] { return Word<COM_LOGIN_FN>(3)(nullptr); }, COM_ERROR_CONNECTION},
      {"ComLogin(a block of no object of ours)", [&] { return Word<COM_LOGIN_FN>(3)(&stranger); },
       COM_ERROR_CONNECTION},
      {"ComDestroy(NULL)", [&] { return Word<COM_DESTROY_FN>(5)(nullptr); }, 0},
      {"ComDestroy(a block of no object of ours)",
       [&] { return Word<COM_DESTROY_FN>(5)(&stranger); }, 0},
      {"ComDestroyAsync(NULL)", [&] { return Word<COM_DESTROY_ASYNC_FN>(20)(nullptr); }, 0},
      {"ComGetRecord(count, NULL size)",
       [&] {
         return Word<COM_GET_RECORD_FN>(6)(id, COM_RECORD_USER, COM_RECORD_OP_COUNT, 0, nullptr,
                                           &count);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComGetRecord(count, NULL data)",
       [&] {
         return Word<COM_GET_RECORD_FN>(6)(id, COM_RECORD_USER, COM_RECORD_OP_COUNT, 0, &four,
                                           nullptr);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComGetRecord(list, NULL size)",
       [&] {
         return Word<COM_GET_RECORD_FN>(6)(id, COM_RECORD_USER, COM_RECORD_OP_LIST, 0, nullptr,
                                           ids);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComGetRecord(list, room for two ids, NULL data)",
       [&] {
         // The size is large enough for two ids, so only the missing buffer can cause the refusal.
         return Word<COM_GET_RECORD_FN>(6)(id, COM_RECORD_USER, COM_RECORD_OP_LIST, 0, &eight,
                                           nullptr);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComGetRecord(read, NULL data)",
       [&] {
         return Word<COM_GET_RECORD_FN>(6)(id, COM_RECORD_USER, COM_RECORD_OP_READ, 1, &userSize,
                                           nullptr);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComChangeRecord(write, NULL size)",
       [&] {
         return Word<COM_CHANGE_RECORD_FN>(7)(id, COM_RECORD_USER, COM_RECORD_OP_WRITE, 1, nullptr,
                                              &user);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComChangeRecord(write, NULL data)",
       [&] {
         return Word<COM_CHANGE_RECORD_FN>(7)(id, COM_RECORD_USER, COM_RECORD_OP_WRITE, 1,
                                              &userSize, nullptr);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComChangeRecord(create, NULL data)",
       [&] {
         return Word<COM_CHANGE_RECORD_FN>(7)(id, COM_RECORD_USER, COM_RECORD_OP_CREATE, 0,
                                              &userSize, nullptr);
       },
       COM_ERROR_RECORD_SIZE},
      {"ComCommand(NULL command)", [&] { return Word<COM_COMMAND_FN>(9)(id, nullptr, 0, nullptr); },
       -1},
      {"ComCommand(id 0, NULL command)",
       [&] { return Word<COM_COMMAND_FN>(9)(0, nullptr, 0, nullptr); }, -1},
      {"ComCommand(a size without its data)",
       [&] { return Word<COM_COMMAND_FN>(9)(id, "remote.demo.status", 540, nullptr); }, -1},
      {"ComCommand(remote.control with a size, NULL data)",
       [&] { return Word<COM_COMMAND_FN>(9)(id, "remote.control.server.restart", 4, nullptr); },
       -1},
      {"ComCommand(local.set.jdffolder, NULL data)",
       [&] { return Word<COM_COMMAND_FN>(9)(id, "local.set.jdffolder", 0, nullptr); }, -1},
      {"ComCommand(local.set.callback, NULL ticket)",
       [&] { return Word<COM_COMMAND_FN>(9)(id, "local.set.callback", 0, nullptr); }, -1},
      {"ComCommand(local.connect, NULL data)",
       [&] { return Word<COM_COMMAND_FN>(9)(0, "local.connect", 8, nullptr); }, -1},
      {"ComCommand(local.connect, no object of ours)",
       [&] { return Word<COM_COMMAND_FN>(9)(0, "local.connect", 8, &noObject); },
       COM_ERROR_CONNECTION},
      {"ComPutFile(NULL paths)", [&] { return Word<COM_PUT_FILE_FN>(10)(id, nullptr, nullptr); },
       -1},
      {"ComPutFileSync(NULL paths)",
       [&] { return Word<COM_PUT_FILE_SYNC_FN>(17)(id, nullptr, nullptr); }, -1},
      {"ComSendJob(NULL job)",
       [&] { return Word<COM_SEND_JOB_FN>(12)(id, nullptr, "/tmp/x", "x"); }, -1},
      {"ComSendJob(NULL paths)",
       [&] { return Word<COM_SEND_JOB_FN>(12)(id, &job, nullptr, nullptr); }, -1},
      {"ComCancelJob(NULL number)", [&] { return Word<COM_CANCEL_JOB_FN>(23)(id, nullptr); }, -1},
      // Success is non-zero here: a refusal must not look like one.
      {"ComTicketConnect2(NULL types)",
       [&] { return Word<COM_TICKET_CONNECT2_FN>(22)(id, nullptr, nullptr); }, 0},
      {"ComSendCommand2(NULL command)",
       [&] { return Word<COM_SEND_COMMAND2_FN>(26)(id, nullptr, in, out); }, -1},
      {"ComSendCommand2(NULL input)",
       [&] { return Word<COM_SEND_COMMAND2_FN>(26)(id, "c", nullptr, out); }, -1},
      {"ComSendCommand2(NULL output)",
       [&] { return Word<COM_SEND_COMMAND2_FN>(26)(id, "c", in, nullptr); }, -1},
  };
  const size_t from = server().Records().size();
  // EXPECT lets the remaining rows run after a mismatch, and the name tells which one failed.
  for (const NullCase& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  EXPECT_EQ(server().Records().size(), from) << "none of them reached the server";
  // ComDestroy answers 0 for this block, which alone does not show that it was left untouched; the
  // unchanged field does.
  EXPECT_EQ(stranger.pComObject, reinterpret_cast<uintptr_t>(&stranger)) << "left as it was";

  // The connection is as it was: still valid (a connect without types would
  // have disconnected it), its tickets there.
  EXPECT_NE(Word<COM_GET_TICKET_INTERFACE_FN>(16)(id), nullptr);
  // A fresh size, so that this check does not depend on what the calls above did with four.
  uint32_t size = 4;
  // The same count request that was refused above, now with both pointers given, must succeed. It
  // comes after the record comparison, so a request it sends cannot upset that count.
  EXPECT_EQ(Word<COM_GET_RECORD_FN>(6)(id, COM_RECORD_USER, COM_RECORD_OP_COUNT, 0, &size, &count),
            0);

  // NULLs that have a meaning: no callback, no id wanted.
  EXPECT_EQ(Word<COM_SET_GUI_NOTIFICATION_FN>(8)(id, nullptr, nullptr), 0);
  EXPECT_EQ(Word<COM_SET_GUI2_NOTIFICATION_FN>(18)(id, nullptr, nullptr, nullptr), 0);
  factory->pfnRelease(&in);
  factory->pfnRelease(&out);
}

}  // namespace
