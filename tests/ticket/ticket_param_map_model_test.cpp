// The store against a plain model under long runs of random changes, with
// enough keys to spread over many blocks of the key order and to grow the
// hash index several times; and walks whose callback changes a large store.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ticket/walk_recorder.h"
#include "ticket/ticket_param_map.h"

namespace {

using namespace testing_store;

constexpr uint32_t kSingle = TICKET_INDEX_SINGLE;
constexpr uint32_t kAppend = TICKET_INDEX_APPEND;

// A key's content in the model: one number, or a list of them.
struct ModelValue {
  bool list = false;
  std::vector<int32_t> values;
};
using Model = std::map<std::string, ModelValue>;

std::string ModelWalk(const Model& model) {
  std::string out;
  for (const auto& [key, v] : model) {
    if (!v.list) {
      out += (out.empty() ? "" : " ") + key + "=2:i" + std::to_string(v.values[0]);
      continue;
    }
    for (size_t i = 0; i < v.values.size(); ++i) {
      out += (out.empty() ? "" : " ") + key + "[" + std::to_string(i) + "]=2:i" +
             std::to_string(v.values[i]);
    }
  }
  return out;
}

uint64_t ModelCount(const Model& model) {
  uint64_t count = 0;
  for (const auto& [key, v] : model) count += v.values.size();
  return count;
}

TEST(ParamMapModel, RandomChangesMatchTheModel) {
  struct Case {
    const char* name;
    size_t keys;     // distinct keys drawn from
    size_t changes;  // changes per check
    size_t checks;
    bool clears;  // whether an occasional Clear is among the changes
  } cases[] = {
      {"few keys, many lists", 40, 50, 40, false},
      {"many keys across blocks", 5000, 2000, 10, false},
      {"with clears", 2000, 1500, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(static_cast<uint32_t>(c.keys));
    TICKET_PARAM_MAP map;
    Model model;
    for (size_t check = 0; check < c.checks; ++check) {
      for (size_t n = 0; n < c.changes; ++n) {
        const std::string key = "Job/Section" + std::to_string(random() % 9) + "/Value" +
                                std::to_string(random() % c.keys);
        const int32_t value = static_cast<int32_t>(random() % 1000);
        const auto found = model.find(key);
        const size_t size = found == model.end() ? 0 : found->second.values.size();
        switch (random() % 10) {
          case 0:
          case 1:
          case 2:  // assign
            ASSERT_TRUE(map.SetParameter(key.c_str(), TICKET_VT_INT, &value, kSingle));
            model[key] = ModelValue{false, {value}};
            break;
          case 3:
          case 4: {  // append
            ASSERT_TRUE(map.SetParameter(key.c_str(), TICKET_VT_INT, &value, kAppend));
            if (found == model.end()) {
              model[key] = ModelValue{false, {value}};
            } else {
              found->second.list = true;
              found->second.values.push_back(value);
            }
            break;
          }
          case 5: {  // a position inside the list, behind it, or beyond
            const uint32_t p = static_cast<uint32_t>(random() % (size + 2));
            const bool ok = p <= size;
            ASSERT_EQ(map.SetParameter(key.c_str(), TICKET_VT_INT, &value, p), ok);
            if (!ok) break;
            ModelValue& v = model[key];
            v.list = true;
            if (p < v.values.size()) {
              v.values[p] = value;
            } else {
              v.values.push_back(value);
            }
            break;
          }
          case 6:
          case 7: {  // erase the key
            ASSERT_EQ(map.SetParameter(key.c_str(), TICKET_VT_NONE, nullptr, kSingle),
                      found != model.end());
            model.erase(key);
            break;
          }
          case 8: {  // erase an element
            const uint32_t p = static_cast<uint32_t>(random() % (size + 1));
            const bool ok = found != model.end() && (found->second.list ? p < size : p == 0);
            ASSERT_EQ(map.EraseElement(key.c_str(), p), ok);
            if (!ok) break;
            if (found->second.list) {
              found->second.values.erase(found->second.values.begin() + p);
            } else {
              model.erase(found);
            }
            break;
          }
          default:
            if (c.clears && random() % 50 == 0) {
              map.Clear();
              model.clear();
            }
            break;
        }
      }
      ASSERT_EQ(WalkText(map, 8000), ModelWalk(model)) << "check " << check;
      EXPECT_EQ(map.CountValues(), ModelCount(model));
      EXPECT_EQ(map.HasValues(), ModelCount(model) != 0);
      for (const auto& [key, v] : model) {
        uint64_t count;
        ASSERT_TRUE(map.GetCount(key.c_str(), &count)) << key;
        EXPECT_EQ(count, v.list ? v.values.size() : 1) << key;
        if (!v.list) {
          int32_t out;
          EXPECT_TRUE(map.GetInt(key.c_str(), &out));
          EXPECT_EQ(out, v.values[0]) << key;
        }
      }
    }
  }
}

// Walks of a store of many keys whose callback changes it: the walk goes on
// behind the key it reported last, across the order's blocks.
TEST(ParamMapModel, LargeWalksWhoseCallbackChangesTheStore) {
  constexpr int kKeys = 2000;
  auto key = [](int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Job/K%05d", i);
    return std::string(buf);
  };
  struct Walker {
    TICKET_PARAM_MAP* map;
    std::function<void(const std::string&)> change;
    std::vector<std::string> keys;
    static TICKET_BOOL Callback(void* context, const char* key, uint32_t, const void*, uint32_t) {
      auto* self = static_cast<Walker*>(context);
      self->keys.push_back(key);
      self->change(self->keys.back());
      return 1;
    }
  };
  const int32_t one = 1;
  struct Case {
    const char* name;
    // What the callback does on each report.
    std::function<void(TICKET_PARAM_MAP&, const std::string&)> change;
    // The keys the walk reports, and the keys left afterwards.
    std::function<std::vector<std::string>()> reported;
    std::function<std::vector<std::string>()> left;
  } cases[] = {
      {"erase every reported key",
       [](TICKET_PARAM_MAP& m, const std::string& k) {
         ASSERT_TRUE(m.SetParameter(k.c_str(), TICKET_VT_NONE, nullptr, kSingle));
       },
       [&] {
         std::vector<std::string> keys;
         for (int i = 0; i < kKeys; ++i) keys.push_back(key(i));
         return keys;
       },
       [] { return std::vector<std::string>(); }},
      {"erase the next key",
       [&](TICKET_PARAM_MAP& m, const std::string& k) {
         const int i = std::stoi(k.substr(5));
         m.SetParameter(key(i + 1).c_str(), TICKET_VT_NONE, nullptr, kSingle);
       },
       [&] {
         std::vector<std::string> keys;
         for (int i = 0; i < kKeys; i += 2) keys.push_back(key(i));
         return keys;
       },
       [&] {
         std::vector<std::string> keys;
         for (int i = 0; i < kKeys; i += 2) keys.push_back(key(i));
         return keys;
       }},
      {"insert a key behind each original one",
       [&](TICKET_PARAM_MAP& m, const std::string& k) {
         if (k.back() == '+') return;
         ASSERT_TRUE(m.SetParameter((k + "+").c_str(), TICKET_VT_INT, &one, kSingle));
       },
       [&] {
         std::vector<std::string> keys;
         for (int i = 0; i < kKeys; ++i) {
           keys.push_back(key(i));
           keys.push_back(key(i) + "+");
         }
         return keys;
       },
       [&] {
         std::vector<std::string> keys;
         for (int i = 0; i < kKeys; ++i) {
           keys.push_back(key(i));
           keys.push_back(key(i) + "+");
         }
         return keys;
       }},
      {"erase and set again the reported key",
       [&](TICKET_PARAM_MAP& m, const std::string& k) {
         ASSERT_TRUE(m.SetParameter(k.c_str(), TICKET_VT_NONE, nullptr, kSingle));
         ASSERT_TRUE(m.SetParameter(k.c_str(), TICKET_VT_INT, &one, kSingle));
       },
       [&] {
         std::vector<std::string> keys;
         for (int i = 0; i < kKeys; ++i) keys.push_back(key(i));
         return keys;
       },
       [&] {
         std::vector<std::string> keys;
         for (int i = 0; i < kKeys; ++i) keys.push_back(key(i));
         return keys;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TICKET_PARAM_MAP map;
    for (int i = 0; i < kKeys; ++i)
      ASSERT_TRUE(map.SetParameter(key(i).c_str(), TICKET_VT_INT, &one, kSingle));
    Walker walker{&map, [&](const std::string& k) { c.change(map, k); }, {}};
    EXPECT_TRUE(map.WalkParameter(&Walker::Callback, &walker, "", 1));
    EXPECT_EQ(walker.keys, c.reported());
    WalkRecorder after;
    map.WalkParameter(&WalkRecorder::Callback, &after, "", 0);
    std::vector<std::string> left;
    for (const Report& r : after.reports) left.push_back(r.key);
    EXPECT_EQ(left, c.left());
    EXPECT_EQ(map.CountValues(), left.size());
  }
}

// A callback that walks the store again and clears it inside the inner walk:
// both walks end, and the keys they handed out stayed readable until then.
TEST(ParamMapModel, NestedWalkClearsTheStore) {
  TICKET_PARAM_MAP map;
  const int32_t one = 1;
  for (int i = 0; i < 600; ++i) {
    const std::string key = "K" + std::to_string(i);
    ASSERT_TRUE(map.SetParameter(key.c_str(), TICKET_VT_INT, &one, kSingle));
  }
  struct Outer {
    TICKET_PARAM_MAP* map;
    std::vector<std::string> keys;
    static TICKET_BOOL Callback(void* context, const char* key, uint32_t, const void*, uint32_t) {
      auto* self = static_cast<Outer*>(context);
      const std::string before = key;
      Outer inner{self->map, {}};
      self->map->WalkParameter(&Inner, &inner, "", 1);
      // The outer key is still the reported text after the inner clear.
      EXPECT_EQ(std::string(key), before);
      self->keys.push_back(before);
      return 1;
    }
    static TICKET_BOOL Inner(void* context, const char* key, uint32_t, const void*, uint32_t) {
      auto* self = static_cast<Outer*>(context);
      self->keys.push_back(key);
      if (self->keys.size() == 3) self->map->Clear();
      return 1;
    }
  };
  Outer outer{&map, {}};
  EXPECT_TRUE(map.WalkParameter(&Outer::Callback, &outer, "", 1));
  EXPECT_EQ(outer.keys, std::vector<std::string>{"K0"});
  EXPECT_EQ(map.CountValues(), 0u);
  EXPECT_EQ(WalkText(map, 8000), "");
}

// A callback that erases keys and then throws: the exception leaves the
// walk, the erasures stand, and what they erased is freed (the sanitizer
// build sees a leak otherwise) and the walk can run again.
TEST(ParamMapModel, ThrowingCallbackAfterErasing) {
  TICKET_PARAM_MAP map;
  const int32_t one = 1;
  for (const char* key : {"a", "b", "c", "d"})
    ASSERT_TRUE(map.SetParameter(key, TICKET_VT_INT, &one, kSingle));
  struct Thrower {
    TICKET_PARAM_MAP* map;
    static TICKET_BOOL Callback(void* context, const char* key, uint32_t, const void*, uint32_t) {
      auto* self = static_cast<Thrower*>(context);
      if (std::string(key) != "b") return 1;
      self->map->SetParameter("b", TICKET_VT_NONE, nullptr, kSingle);
      self->map->SetParameter("c", TICKET_VT_NONE, nullptr, kSingle);
      throw std::runtime_error("callback");
    }
  };
  Thrower thrower{&map};
  EXPECT_THROW(map.WalkParameter(&Thrower::Callback, &thrower, "", 1), std::runtime_error);
  EXPECT_EQ(WalkText(map, 8000), "a=2:i1 d=2:i1");
  EXPECT_EQ(map.CountValues(), 2u);
}

// Walks report a number as an int32 exactly when an int32 holds it; the
// edges of the int32 range decide.
TEST(ParamMapModel, WalksReportWholeNumbersInRangeAsInt32) {
  struct Case {
    double value;
    std::string report;
  } cases[] = {
      {-2147483648.0, "n=2:i-2147483648"},
      {-2147483649.0, "n=3:d-2147483649"},
      {-2147483648.5, "n=3:d-2147483648.5"},
      {2147483647.0, "n=2:i2147483647"},
      {2147483648.0, "n=3:d2147483648"},
      {2147483647.5, "n=3:d2147483647.5"},
      {-1.0, "n=2:i-1"},
      {0.5, "n=3:d0.5"},
      {1e300, "n=3:d1.0000000000000001e+300"},
  };
  for (const Case& c : cases) {
    TICKET_PARAM_MAP map;
    ASSERT_TRUE(map.SetParameter("n", TICKET_VT_DOUBLE, &c.value, kSingle));
    EXPECT_EQ(WalkText(map, 8000), c.report) << c.value;
  }
}

}  // namespace
