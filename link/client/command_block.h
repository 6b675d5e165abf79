// The command block (sCommandBlock, 540 bytes) as bytes: its five words in
// the order its magic names, its two fixed path fields, and the rules by
// which a block is measured, read and answered in both directions.
//
// Lengths come from whoever hands the bytes over (a host's size, the wire's
// data) and are never trusted beyond that: a block shorter than 540 bytes
// has no words or paths to read, a path ends at the end of its field, and
// a size word that claims more (or less than nothing) is clamped to what is
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/command_check.h"

namespace cmdblock {

inline constexpr size_t kBlockSize = 540;
inline constexpr size_t kMagicOffset = 0;
inline constexpr size_t kSizeOffset = 4;
inline constexpr size_t kParam0Offset = 8;
inline constexpr size_t kParam1Offset = 12;
inline constexpr size_t kParam2Offset = 16;
inline constexpr size_t kParam3Offset = 20;
// Where the words end: a reply this long carries a result.
inline constexpr size_t kWordsEnd = 24;
inline constexpr size_t kPath1Offset = 24;
inline constexpr size_t kPath2Offset = 282;
inline constexpr size_t kPathRoom = 258;

enum class Magic { kNone, kLittle, kBig };

// The magic of `size` bytes at `data`: "IIII" little, "MMMM" big, anything
// else (or fewer than 4 bytes) none.
Magic MagicOf(const void* data, int64_t size);

// How many bytes of a host's block go out: its size, or for a block with a
// magic the smaller of that and its iSize (read in the magic's order); never
// less than 0. `size` counts the bytes the host said it has.
int64_t SendLength(const void* block, int64_t size);

// The text of a path field: up to its first NUL or the end of its room.
std::string_view PathOf(const void* block, size_t offset);
// Writes `text` into a path field, cut to fit with its NUL.
void StorePath(void* block, size_t offset, std::string_view text);

// The word at `offset` in little-endian order.
uint32_t Word(const void* block, size_t offset);
void StoreWord(void* block, size_t offset, uint32_t value);

// Swaps the five words of a big-endian block in place; magic and paths stay.
void SwapWords(void* block);

// A reply's result: its iParam3 when the reply holds the words and its check
// word iParam2 equals iParam3 ^ kCommandReplyCheck; nothing otherwise.
std::optional<uint32_t> CheckedResult(const void* reply, int64_t size);

// A zeroed 540-byte reply with magic "IIII", iSize 540 + extra, the result
// word and its check word set, followed by `extra` zero bytes.
std::string Reply(uint32_t result, size_t extra = 0);
// Sets the result word and its check word of a block.
void SetResult(void* block, uint32_t result);

}  // namespace cmdblock
