// One key of the parameter store with its value. The key's bytes (and a NUL)
// follow the object in the same allocation: one allocation per key, and a
// lookup that finds the entry has its key at hand.
//
// An entry erased while a walk runs is buried instead of freed: its value
// then links it to the next buried entry, and the store frees them all when
// the walk ends. So the key a walk handed out stays valid while the callback
// runs, whatever the callback does.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "ticket/ticket_value.h"

class TICKET_PARAM_ENTRY {
 public:
  // Keys up to this many bytes; longer ones are never stored.
  static constexpr size_t kMaxKeySize = UINT32_MAX;
  // Entries start at multiples of this (operator new's own alignment), so
  // that the hash index can keep a few bits of the hash in the low bits of
  // its entry pointers.
  static constexpr size_t kAlignment = 16;
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kAlignment);

  // A new entry holding a copy of key. Throws std::bad_alloc, also for a key
  // longer than kMaxKeySize.
  // The value is moved from only when the entry is made.
  static TICKET_PARAM_ENTRY* Make(std::string_view key, TICKET_VALUE&& value) {
    if (key.size() > kMaxKeySize) throw std::bad_alloc();
    void* memory = ::operator new(sizeof(TICKET_PARAM_ENTRY) + key.size() + 1);
    auto* entry =
        ::new (memory) TICKET_PARAM_ENTRY(static_cast<uint32_t>(key.size()), std::move(value));
    char* bytes = reinterpret_cast<char*>(entry + 1);
    if (!key.empty()) std::memcpy(bytes, key.data(), key.size());
    bytes[key.size()] = '\0';
    return entry;
  }

  // Frees an entry that Make returned.
  static void Free(TICKET_PARAM_ENTRY* entry) noexcept {
    entry->~TICKET_PARAM_ENTRY();
    ::operator delete(entry);
  }

  TICKET_PARAM_ENTRY(const TICKET_PARAM_ENTRY&) = delete;
  TICKET_PARAM_ENTRY& operator=(const TICKET_PARAM_ENTRY&) = delete;

  const char* c_key() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  std::string_view key() const noexcept { return {c_key(), size_}; }

  // Drops the value and links the entry in front of `next` (NULL or a buried
  // entry).
  void Bury(TICKET_PARAM_ENTRY* next) noexcept { value = TICKET_VALUE::Pointer(next); }
  // REQUIRES: buried.
  TICKET_PARAM_ENTRY* NextBuried() const noexcept {
    return static_cast<TICKET_PARAM_ENTRY*>(value.pointer());
  }

  TICKET_VALUE value;
  // The low half of the key's hash, kept by the hash index (which has no
  // room for it in its slots).
  uint32_t indexHash = 0;

 private:
  TICKET_PARAM_ENTRY(uint32_t size, TICKET_VALUE&& v) noexcept : value(std::move(v)), size_(size) {}
  ~TICKET_PARAM_ENTRY() = default;

  uint32_t size_;
};
