// The hashes of the library's tables: texts (keys, pooled values) and the
// bits of numbers.
//
// Seeding: every hash is seeded with the one seed of the process,
// HashSeed(). Keys and values come from servers, peers and ticket files, so
// a seed that is unknown to whoever writes them keeps them from choosing
// texts that all land in one place of a table; one seed for the whole
// process, rather than one per table, keeps a hash made for one table good
// for any other. A seed changes only where entries sit inside a table: no
// table lets anything walk it in slot order, so nothing a caller sees
// depends on it.
#pragma once

#include <cstdint>
#include <string_view>

// The seed, fixed for the process on first use.
uint64_t HashSeed() noexcept;

// Mixes 64 bits thoroughly (a bijection).
inline uint64_t MixBits(uint64_t x) noexcept {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

// The hash of every byte of text and its length.
uint64_t HashText(std::string_view text) noexcept;

// The same hashes with the seed given, for the tables whose every lookup
// hashes: they keep HashSeed() at hand rather than ask for it each time.
// REQUIRES: seed is HashSeed().
uint64_t HashText(std::string_view text, uint64_t seed) noexcept;
inline uint64_t HashBits(uint64_t bits, uint64_t seed) noexcept { return MixBits(bits ^ seed); }
