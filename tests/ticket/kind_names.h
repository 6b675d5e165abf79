// Test helper: names the instances of a typed suite over kinds of tickets
// or containers by each kind's kName (the class name its catch lines carry).
#pragma once

#include <string>

namespace testing_store {

struct KindNames {
  template <typename Kind>
  static std::string GetName(int) {
    return Kind::kName;
  }
};

}  // namespace testing_store
