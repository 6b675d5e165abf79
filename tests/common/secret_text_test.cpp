// The secret text: whatever way a secret goes (destroyed at the end of its
// scope, by an early return or an exception, moved from, assigned over), no
// byte of it is left in the memory it occupied. The secrets are built in
// buffers of the test's own, which outlive them, so the bytes can be read
// afterwards.
#include "common/secret_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr const char* kSecret = "hunter2-secret";

// Memory for one SecretText, outliving it.
struct Slot {
  alignas(SecretText) unsigned char bytes[sizeof(SecretText)];
  Slot() { std::memset(bytes, 0xA5, sizeof bytes); }
  SecretText* get() { return std::launder(reinterpret_cast<SecretText*>(bytes)); }
  // Whether `text` (without its NUL) appears anywhere in the slot.
  bool Holds(const std::string& text) const {
    return std::search(bytes, bytes + sizeof bytes, text.begin(), text.end()) !=
           bytes + sizeof bytes;
  }
};

// A secret built in `slot` that goes when this scope ends.
class InSlot {
 public:
  InSlot(Slot& slot, const char* text) : secret_(new (slot.bytes) SecretText(text)) {}
  ~InSlot() { secret_->~SecretText(); }
  InSlot(const InSlot&) = delete;
  InSlot& operator=(const InSlot&) = delete;
  SecretText& operator*() { return *secret_; }

 private:
  SecretText* secret_;
};

TEST(SecretText, HoldsItsTextAndTellsNullEmptyAndTooLongApart) {
  SecretText text(kSecret);
  EXPECT_STREQ(text.c_str(), kSecret);
  EXPECT_EQ(text.size(), std::strlen(kSecret));
  EXPECT_FALSE(text.null());

  SecretText none(static_cast<const char*>(nullptr));
  EXPECT_TRUE(none.null());
  EXPECT_EQ(none.c_str(), nullptr);
  EXPECT_EQ(none.data(), nullptr);

  SecretText empty("");
  EXPECT_FALSE(empty.null());
  ASSERT_NE(empty.c_str(), nullptr);
  EXPECT_STREQ(empty.c_str(), "");

  // A field's text need not end in a NUL: the view's length decides.
  const char field[4] = {'a', 'b', 'c', 'd'};
  SecretText cut(std::string_view(field, 3));
  EXPECT_STREQ(cut.c_str(), "abc");

  const std::string longest(SecretText::kCapacity, 'x');
  SecretText full(longest);
  EXPECT_EQ(full.c_str(), longest);
  EXPECT_FALSE(full.Lost());
  SecretText over(longest + "y");
  EXPECT_TRUE(over.null()) << "a cut secret would go out as another one";
  EXPECT_TRUE(over.Lost());
}

TEST(SecretText, DestructionWipesTheBytes) {
  Slot slot;
  {
    InSlot secret(slot, kSecret);
    ASSERT_TRUE(slot.Holds(kSecret));
  }
  EXPECT_FALSE(slot.Holds(kSecret));
}

TEST(SecretText, AnEarlyReturnAndAThrowWipeTheBytes) {
  Slot slot;
  auto early = [&](bool leave) {
    InSlot secret(slot, kSecret);
    if (leave) return 1;
    return (*secret).null() ? 2 : 3;
  };
  EXPECT_EQ(early(true), 1);
  EXPECT_FALSE(slot.Holds(kSecret)) << "early return";

  Slot thrown;
  auto throws = [&] {
    InSlot secret(thrown, kSecret);
    if (!(*secret).null()) throw std::runtime_error("conversion failed");
  };
  EXPECT_THROW(throws(), std::runtime_error);
  EXPECT_FALSE(thrown.Holds(kSecret)) << "throw";
}

TEST(SecretText, MovingLeavesNothingInTheSource) {
  Slot from;
  InSlot source(from, kSecret);
  SecretText moved(std::move(*source));
  EXPECT_STREQ(moved.c_str(), kSecret);
  EXPECT_TRUE((*source).null());
  EXPECT_FALSE(from.Holds(kSecret)) << "move construction";

  Slot again;
  InSlot second(again, kSecret);
  SecretText target("old-secret-text");
  target = std::move(*second);
  EXPECT_STREQ(target.c_str(), kSecret);
  EXPECT_FALSE(again.Holds(kSecret)) << "move assignment";
}

TEST(SecretText, AssignmentWipesTheTextItReplaces) {
  Slot slot;
  InSlot target(slot, "a-much-longer-old-secret");
  *target = SecretText("new");
  EXPECT_STREQ((*target).c_str(), "new");
  EXPECT_FALSE(slot.Holds("a-much-longer-old-secret"));
  EXPECT_FALSE(slot.Holds("longer-old-secret")) << "no tail of the longer text is left";
  (*target).Wipe();
  EXPECT_TRUE((*target).null());
  EXPECT_FALSE(slot.Holds("new"));
}

TEST(SecretText, TakesAMallocedTextAndWipesIt) {
  char* text = static_cast<char*>(std::malloc(std::strlen(kSecret) + 1));
  ASSERT_NE(text, nullptr);
  std::strcpy(text, kSecret);
  SecretText taken = SecretText::TakeMalloced(text);  // frees text
  EXPECT_STREQ(taken.c_str(), kSecret);
  EXPECT_TRUE(SecretText::TakeMalloced(nullptr).null());
}

}  // namespace
