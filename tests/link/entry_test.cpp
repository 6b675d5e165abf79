// Loads the shared library the way a host does and reads its entry table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using GetInterfaceFn = uint64_t (*)(void*);

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(TICKETLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    get_ = reinterpret_cast<GetInterfaceFn>(dlsym(library_, "ComGetInterface"));
    ASSERT_NE(get_, nullptr);
  }
  // TearDown also runs when SetUp failed, so a library that did not load must not be closed.
  void TearDown() override {
    if (library_) dlclose(library_);
  }
  void* library_ = nullptr;
  GetInterfaceFn get_ = nullptr;
};

TEST_F(EntryTest, CapacityRules) {
  // 125 words of 8 bytes make 1000 bytes. The first word is the capacity on the way in and, once a
  // copy is made, the table's size of 320 on the way out; the pattern shows how far the copy went.
  uint64_t buffer[125];
  std::memset(buffer, 0xAB, sizeof buffer);
  buffer[0] = 0;
  EXPECT_EQ(get_(buffer), 320u);
  EXPECT_EQ(buffer[0], 0u);  // nothing copied
  EXPECT_EQ(buffer[1], 0xABABABABABABABABull);

  // A capacity of 8 covers the first word alone, so the size is written there while the next word
  // keeps its pattern.
  buffer[0] = 8;
  EXPECT_EQ(get_(buffer), 320u);
  EXPECT_EQ(buffer[0], 320u);
  EXPECT_EQ(buffer[1], 0xABABABABABABABABull);

  buffer[0] = 1000;
  EXPECT_EQ(get_(buffer), 320u);
  EXPECT_EQ(buffer[0], 320u);
  // The table's 320 bytes are words 0 to 39; those from 27 on must be copied as zeros, not left
  // with the pattern.
  for (int word = 27; word < 40; ++word) EXPECT_EQ(buffer[word], 0u) << word;
  EXPECT_EQ(buffer[40], 0xABABABABABABABABull);  // beyond the table: untouched
}

TEST_F(EntryTest, OnlyTheEntryFunctionIsVisible) {
  // Asked for both by its plain name and by the mangled one a C++ compiler would export.
  EXPECT_EQ(dlsym(library_, "Trace"), nullptr);
  EXPECT_EQ(dlsym(library_, "_Z5TracejPKcz"), nullptr);
}

}  // namespace
