// The library as a host loads it: dlopen of the built libticketlink.so and
// the entry table that its one export, ComGetInterface, fills. Tests that
// call the entries at their byte offsets, as a host would, hold one.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "ticketlink/com_interface.h"

namespace testsupport {

class LoadedTable {
 public:
  LoadedTable() = default;
  LoadedTable(const LoadedTable&) = delete;
  LoadedTable& operator=(const LoadedTable&) = delete;
  ~LoadedTable() {
    if (library_) dlclose(library_);
  }

  // Loads the library at `path` and fills the table: a fatal test failure
  // when either fails (call it under ASSERT_NO_FATAL_FAILURE).
  void Load(const char* path) {
    library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto get = reinterpret_cast<COM_GET_INTERFACE_FN>(dlsym(library_, "ComGetInterface"));
    ASSERT_NE(get, nullptr);
    words_[0] = sizeof words_;
    ASSERT_EQ(get(words_), sizeof words_);
  }

  // The entry at word `index` of the table, as the host reads it.
  // REQUIRES: Load succeeded; index < 40.
  template <typename Fn>
  Fn Word(int index) const {
    return reinterpret_cast<Fn>(words_[index]);
  }
  uint64_t word(int index) const { return words_[index]; }

 private:
  void* library_ = nullptr;
  uint64_t words_[40] = {};
};

}  // namespace testsupport
