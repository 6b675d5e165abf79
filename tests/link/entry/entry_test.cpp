// Loads the shared library the way a host does and reads its entry table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "ticketlink/com_interface.h"

namespace {

using GetInterfaceFn = uint64_t (*)(void*);

// Opens the built library anew for each test, looks up ComGetInterface and checks the table it
// fills in. The caller puts its buffer's capacity in bytes in the first word, and the function
// copies no more than that and returns the full size, 320 bytes or 40 words of 8. The tests cover
// these copy rules, the contents of each word, a ticket made through a factory word, and the
// answers of some entries for id 0. Pointers taken from the table are good only until TearDown
// closes the library.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes a missing symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from serving other libraries.
    library_ = dlopen(TICKETLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    get_ = reinterpret_cast<GetInterfaceFn>(dlsym(library_, "ComGetInterface"));
    ASSERT_NE(get_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed dlopen, when there is no handle to close.
    if (library_) dlclose(library_);
  }
  void* library_ = nullptr;
  GetInterfaceFn get_ = nullptr;
};

// Tries three capacities on one buffer. With 0 nothing is written, with 8 only the size word, and
// with 1000 the 320 bytes of the table and no more. The return value is 320 each time, so a host
// can ask for the size first.
TEST_F(EntryTest, CapacityRules) {
  // 125 words of 8 bytes make the 1000 bytes claimed in the last step.
  uint64_t buffer[125];
  // The fill pattern tells a word that was never written from one that was written as zero.
  std::memset(buffer, 0xAB, sizeof buffer);
  buffer[0] = 0;
  EXPECT_EQ(get_(buffer), 320u);
  EXPECT_EQ(buffer[0], 0u);  // nothing copied
  EXPECT_EQ(buffer[1], 0xABABABABABABABABull);

  buffer[0] = 8;
  EXPECT_EQ(get_(buffer), 320u);
  EXPECT_EQ(buffer[0], 320u);
  EXPECT_EQ(buffer[1], 0xABABABABABABABABull);

  buffer[0] = 1000;
  EXPECT_EQ(get_(buffer), 320u);
  EXPECT_EQ(buffer[0], 320u);
  for (int word = 27; word < 40; ++word) EXPECT_EQ(buffer[word], 0u) << word;
  EXPECT_EQ(buffer[40], 0xABABABABABABABABull);  // beyond the table: untouched
}

TEST_F(EntryTest, FactoryWordsMakeTickets) {
  // Sets the capacity and zeroes the other words, so a word that is not zero afterwards came from
  // the library.
  uint64_t buffer[40] = {320};
  ASSERT_EQ(get_(buffer), 320u);
  for (int word : {14, 15}) ASSERT_NE(buffer[word], 0u) << word;
  const auto* sticket_factory = reinterpret_cast<const uint64_t*>(buffer[14]);
  const auto* mticket_factory = reinterpret_cast<const uint64_t*>(buffer[15]);
  EXPECT_EQ(sticket_factory[0], 192u);
  EXPECT_EQ(mticket_factory[0], 200u);

  // A host makes a memory ticket through word 14, uses it and releases it.
  using Create = void* (*)(const char*);
  using Release = void (*)(void*);
  using SetParameter = uint8_t (*)(void*, const char*, uint32_t, const void*, uint32_t);
  using GetParameter = uint8_t (*)(void*, const char*, uint32_t, void*, uint32_t);
  // Create and release are words 2 and 3 of the factory's table, at bytes 16 and 24.
  auto create = reinterpret_cast<Create>(sticket_factory[2]);
  auto release = reinterpret_cast<Release>(sticket_factory[3]);
  void* ticket = create(nullptr);
  ASSERT_NE(ticket, nullptr);
  const auto* words = static_cast<const uint64_t*>(ticket);
  EXPECT_EQ(words[0], 576u);
  // A ticket is itself a table of words. Its functions take the context from word 2 as first
  // argument, not the ticket pointer.
  void* context = reinterpret_cast<void*>(words[2]);
  // Byte offset 208 is word 26, and offset 24 is word 3.
  auto set = reinterpret_cast<SetParameter>(words[208 / 8]);
  auto get = reinterpret_cast<GetParameter>(words[24 / 8]);
  const int32_t copies = 3;
  ASSERT_EQ(set(context, "Job/Copies", 2, &copies, 0xFFFFFFFFu), 1);
  int32_t read = 0;
  ASSERT_EQ(get(context, "Job/Copies", 2, &read, 0xFFFFFFFFu), 1);
  EXPECT_EQ(read, 3);
  // Gets the address of the host's pointer so that it can set it to null.
  release(&ticket);
  EXPECT_EQ(ticket, nullptr);
}

// Checks presence, origin and uniqueness of the words, then that the header's struct lays its
// members over the same places.
TEST_F(EntryTest, TheBuiltEntryWordsAreFilledTheOthersZero) {
  uint64_t buffer[40];
  std::memset(buffer, 0xAB, sizeof buffer);
  buffer[0] = sizeof buffer;
  ASSERT_EQ(get_(buffer), 320u);
  EXPECT_EQ(buffer[0], 320u);
  // Word by word, as a host walks the table: 1 to 26 are the entries (14 and
  // 15 the two factories), 27 to 39 are reserved and zero.
  Dl_info library{};
  // Finds the library's load address through a function known to be in it, for comparison with
  // each word below.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(get_), &library), 0);
  std::set<uint64_t> functions;
  for (int word = 1; word < 40; ++word) {
    SCOPED_TRACE(word);
    if (word > 26) {
      EXPECT_EQ(buffer[word], 0u) << "a reserved word";
      continue;
    }
    ASSERT_NE(buffer[word], 0u);
    // Each word points into the library itself: code, or the factories' data.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(buffer[word]), &info), 0);
    EXPECT_EQ(info.dli_fbase, library.dli_fbase) << "outside the library";
    // The factories are data, so they stay out of the set: 26 words less 2 gives the 24 functions
    // expected below.
    if (word == 14 || word == 15) continue;
    EXPECT_TRUE(functions.insert(buffer[word]).second) << "two words hold the same entry";
  }
  EXPECT_EQ(functions.size(), 24u);
  // The words are the named members of the header's table.
  sComInterface com;
  // Copied as bytes, which needs the struct to be no larger than the 320-byte buffer.
  std::memcpy(&com, buffer, sizeof com);
  EXPECT_EQ(reinterpret_cast<uint64_t>(com.ComCreate), buffer[1]);
  EXPECT_EQ(reinterpret_cast<uint64_t>(com.ComSTICKETFactory), buffer[14]);
  EXPECT_EQ(reinterpret_cast<uint64_t>(com.ComSendCommand2), buffer[26]);
  for (uint64_t reserved : com.reserved) EXPECT_EQ(reserved, 0u);
}

// Tests some entries with id 0, then the transfers and one callback entry with small ids that no
// login gave out, and last a block without an object.
TEST_F(EntryTest, IdTakingEntriesRefuseIdZeroThroughTheTable) {
  sComInterface com;
  // The only member set beforehand; the other words hold nothing usable until the next call has
  // filled them.
  com.cbSize = sizeof com;
  ASSERT_EQ(get_(&com), 320u);
  // Each word is called at its offset, as a host does.
  const auto* words = reinterpret_cast<const uint64_t*>(&com);
  auto logout = reinterpret_cast<COM_LOGOUT_FN>(words[4]);
  auto setGui = reinterpret_cast<COM_SET_GUI_NOTIFICATION_FN>(words[8]);
  auto getTickets = reinterpret_cast<COM_GET_TICKET_INTERFACE_FN>(words[16]);
  auto setGui2 = reinterpret_cast<COM_SET_GUI2_NOTIFICATION_FN>(words[18]);
  auto connect = reinterpret_cast<COM_TICKET_CONNECT2_FN>(words[22]);
  auto destroy = reinterpret_cast<COM_DESTROY_FN>(words[5]);
  auto login = reinterpret_cast<COM_LOGIN_FN>(words[3]);
  ASSERT_TRUE(logout && setGui && getTickets && setGui2 && connect && destroy && login);
  EXPECT_EQ(logout(0), 0);
  EXPECT_EQ(setGui(0, nullptr, nullptr), COM_ERROR_CONNECTION);
  EXPECT_EQ(getTickets(0), nullptr);
  uint32_t id = 5;
  EXPECT_EQ(setGui2(0, nullptr, nullptr, &id), COM_ERROR_CONNECTION);
  EXPECT_EQ(id, 5u);
  EXPECT_EQ(connect(0, nullptr, nullptr), COM_ERROR_CONNECTION);
  // The four file transfers, with and without "Sync", take the same arguments, so one function
  // type serves them all.
  for (int word : {10, 11, 17, 19}) {
    auto transfer = reinterpret_cast<COM_PUT_FILE_FN>(words[word]);
    ASSERT_NE(transfer, nullptr) << word;
    EXPECT_EQ(transfer(0, "/tmp/x", "x"), COM_ERROR_CONNECTION) << word;
    // Both the id and the paths are bad here. The connection code is expected, so the id is judged
    // before the paths.
    EXPECT_EQ(transfer(7, nullptr, nullptr), COM_ERROR_CONNECTION) << word;
  }
  EXPECT_EQ(setGui(3, nullptr, nullptr), COM_ERROR_CONNECTION) << "no connection has the id";
  // A block that no create filled names no object.
  sConnectBlock block;
  std::memset(&block, 0, sizeof block);
  EXPECT_EQ(destroy(&block), 0);
  EXPECT_EQ(login(&block), COM_ERROR_CONNECTION);
  EXPECT_EQ(destroy(nullptr), 0);
}

// Looks for Trace under its plain and its C++ mangled name; neither may be exported.
TEST_F(EntryTest, OnlyTheEntryFunctionIsVisible) {
  EXPECT_EQ(dlsym(library_, "Trace"), nullptr);
  EXPECT_EQ(dlsym(library_, "_Z5TracejPKcz"), nullptr);
}

}  // namespace
