// Reads and in-place changes of the store must not allocate: a key given as
// const char* is looked up without building a std::string. This executable
// counts every operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "ticket/ticket_param_map.h"

namespace {
thread_local bool counting = false;
thread_local size_t allocations = 0;
}  // namespace

// The replacements hand out and take back malloc memory; the compiler cannot
// see that the pair belongs together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

class CountAllocations {
 public:
  CountAllocations() {
    allocations = 0;
    counting = true;
  }
  ~CountAllocations() { counting = false; }
  size_t count() const { return allocations; }
};

TEST(ParamMapAllocations, LookupsWithLongKeysDoNotAllocate) {
  TICKET_PARAM_MAP map;
  const char* keys[] = {"Job/Identification/Status", "Job/Identification/UserID",
                        "Output/Prn/Media/Size/Width", "CMM/RenderIntentRGB"};
  const double d = 1.5;
  for (const char* key : keys) ASSERT_TRUE(map.SetParameter(key, TICKET_VT_DOUBLE, &d, 0xFFFFFFFF));
  ASSERT_TRUE(map.SetParameter("Job/Name", TICKET_VT_STRING, "a text longer than sixteen bytes",
                               0xFFFFFFFF));

  size_t count;
  {
    CountAllocations counter;
    for (const char* key : keys) {
      double out;
      int32_t i;
      uint32_t type;
      EXPECT_TRUE(map.GetParameter(key, TICKET_VT_DOUBLE, &out, 0xFFFFFFFF));
      EXPECT_TRUE(map.GetIntAt(key, 0, &i));
      EXPECT_TRUE(map.GetType(key, &type));
      EXPECT_FALSE(map.GetParameter("Job/Identification/Missing", TICKET_VT_DOUBLE, &out, 0));
      // Overwriting a number with a number needs no new node.
      const double next = 2.5;
      EXPECT_TRUE(map.SetParameter(key, TICKET_VT_DOUBLE, &next, 0xFFFFFFFF));
    }
    const char* text;
    EXPECT_TRUE(map.GetString("Job/Name", &text));
    count = counter.count();
  }
  EXPECT_EQ(count, 0u);
}

}  // namespace
