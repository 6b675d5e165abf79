/*
 * Measures, reads and builds command blocks held as raw bytes. MagicOf picks the byte order in
 * which SendLength reads the size word, while Word and StoreWord use little-endian order whatever
 * the magic says. A big-endian block therefore has to pass through SwapWords before Word or
 * CheckedResult can read it. SetResult writes the word pair that CheckedResult verifies.
 */
#include "link/client/command_block.h"

#include <algorithm>
#include <cstring>

#include "common/coding.h"

namespace cmdblock {

Magic MagicOf(const void* data, int64_t size) {
  if (!data || size < 4) return Magic::kNone;
  if (std::memcmp(data, "IIII", 4) == 0) return Magic::kLittle;
  if (std::memcmp(data, "MMMM", 4) == 0) return Magic::kBig;
  return Magic::kNone;
}

int64_t SendLength(const void* block, int64_t size) {
  if (!block || size <= 0) return 0;
  const Magic magic = MagicOf(block, size);
  if (magic == Magic::kNone || size < static_cast<int64_t>(kSizeOffset + 4)) return size;
  const auto* bytes = static_cast<const unsigned char*>(block);
  const uint32_t raw =
      magic == Magic::kLittle ? LoadLittle32(bytes + kSizeOffset) : LoadBig32(bytes + kSizeOffset);
  // The signed cast turns 0xFFFFFFFF into -1, which clamps to 0 instead of passing as a huge
  // length. With size 540, a word of 600 gives 540 and a word of 100 gives 100.
  const int64_t said = static_cast<int32_t>(raw);
  return std::clamp<int64_t>(said, 0, size);
}

std::string_view PathOf(const void* block, size_t offset) {
  return LoadFieldText(static_cast<const char*>(block) + offset, kPathRoom);
}

void StorePath(void* block, size_t offset, std::string_view text) {
  char* field = static_cast<char*>(block) + offset;
  StoreFieldText(field, kPathRoom, text);
}

uint32_t Word(const void* block, size_t offset) {
  return LoadLittle32(static_cast<const unsigned char*>(block) + offset);
}

void StoreWord(void* block, size_t offset, uint32_t value) {
  StoreLittle32(static_cast<unsigned char*>(block) + offset, value);
}

// The magic stays "MMMM", so nothing in the block shows that it was swapped: a second call
// restores the big-endian words, and SendLength misreads the size of a swapped block.
void SwapWords(void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (size_t at = kSizeOffset; at < kWordsEnd; at += 4)
    StoreLittle32(bytes + at, LoadBig32(bytes + at));
}

std::optional<uint32_t> CheckedResult(const void* reply, int64_t size) {
  if (!reply || size < static_cast<int64_t>(kWordsEnd)) return std::nullopt;
  const uint32_t check = Word(reply, kParam2Offset);
  const uint32_t result = Word(reply, kParam3Offset);
  if (result != (check ^ kCommandReplyCheck)) return std::nullopt;
  return result;
}

std::string Reply(uint32_t result, size_t extra) {
  std::string block(kBlockSize + extra, '\0');
  std::memcpy(block.data(), "IIII", 4);
  StoreWord(block.data(), kSizeOffset, static_cast<uint32_t>(kBlockSize + extra));
  SetResult(block.data(), result);
  return block;
}

void SetResult(void* block, uint32_t result) {
  StoreWord(block, kParam3Offset, result);
  StoreWord(block, kParam2Offset, result ^ kCommandReplyCheck);
}

}  // namespace cmdblock
