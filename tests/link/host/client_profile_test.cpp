/*
 * Checks which ticket types GetClientProfile returns for a product code and a variant. A table
 * holds two expected lists per code, one for variant 16 and one for the other variants tried. Read
 * turns each returned list, which ends at -1, into a vector, so a comparison covers order and
 * repeats as well as content. Codes that are not in the table must give an empty list and not a
 * null pointer.
 */
#include "link/host/client_profile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The list as a container reads it: up to its terminating -1.
std::vector<int32_t> Read(TICKET_TYPE_LIST list) {
  std::vector<int32_t> types;
  // A null list becomes a value that no expected list contains, so it fails as a plain mismatch
  // instead of crashing the loop.
  if (!list) return {999};  // never NULL
  for (; *list != -1; ++list) types.push_back(*list);
  return types;
}

using Types = std::vector<int32_t>;
// Shared by the rows whose ordinary list is the long one. Those rows are also the ones where
// variant 16 gives a different, shorter list.
const Types kManager = {0,  2,  17, 6,  7,  11, 13, 10, 14, 15, 16,
                        27, 24, 25, 30, 26, 21, 20, 18, 19, 31};

struct ProfileCase {
  int32_t code;
  Types types;        // every variant but 16
  Types typesWith16;  // variant 16
};

// Where both lists of a row are equal, the variant must make no difference. Repeats are meant
// literally: the last row has 17 twice, and a list without the second one would not match.
const ProfileCase kProfiles[] = {
    {30312656, {-3}, {-3}},
    {84349187, kManager, {-3, 3, 4, 5, 9, 10, 12}},
    {84349267, kManager, {-3, 3, 4, 5, 9, 10, 12}},
    {120080066, {0, 6, 7, 17}, {0, 6, 7, 17}},
    {189652185, {0, 6, 7, 17}, {0, 6, 7, 17}},
    {237998917, {0}, {0}},
    {302847078, kManager, {-3, 3, 4, 9}},
    {370743323, {1, 0, 3, 2, 17, 7, 13, 19, 10, 41}, {1, 0, 3, 2, 17, 7, 13, 19, 10, 41}},
    {370743325, {1, 0, 2, 17, 7, 13}, {1, 0, 2, 17, 7, 13}},
    {370743389, {1, 0, 2, 17, 7, 13}, {1, 0, 2, 17, 7, 13}},
    {421200153, {1, 0, 3, 2, 17, 7, 13, 19, 10, 41}, {1, 0, 3, 2, 17, 7, 13, 19, 10, 41}},
    {438498737, {0, 2, 17, 6, 7}, {0, 2, 17, 6, 7}},
    {453186073, {0, 6, 7, 11}, {0, 6, 7, 11}},
    {470044708, {0, 2, 17, 7, 29, 10, 6}, {0, 2, 17, 7, 29, 10, 6}},
    {470044724, {1, 0, 3, 2, 17, 7, 13, 19, 10, 41}, {1, 0, 3, 2, 17, 7, 13, 19, 10, 41}},
    {470106162, {0, 2, 17, 7}, {0, 2, 17, 7}},
    {470708413, {1, 0, 2, 7, 17}, {1, 0, 2, 7, 17}},
    {472331841, {35, 36, 37}, {35, 36, 37}},
    {472426050,
     {1, 0, 3, 2, 6, 7, 11, 13, 5, 35, 36, 37},
     {1, 0, 3, 2, 6, 7, 11, 13, 5, 35, 36, 37}},
    {486891587, {0}, {0}},
    {493113410, {0, 13, 3, 24}, {0, 13, 3, 24}},
    {506434373, {0, 13}, {0, 13}},
    {518493226, {0, 2, 7, 5, 11}, {0, 2, 7, 5, 11}},
    {521607195, {0, 1, 2, 17, 6, 7}, {0, 1, 2, 17, 6, 7}},
    {522855189,
     {0, 1, 13, 14, 15, 16, 18, 20, 21, 22, 23, 24, 25, 26, 31, 33, 34, 27, 39, 38, 6},
     {0, 1, 13, 14, 15, 16, 18, 20, 21, 22, 23, 24, 25, 26, 31, 33, 34, 27, 39, 38, 6}},
    {522855190,
     {0,  1,  2,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18, 20,
      21, 22, 23, 24, 25, 26, 29, 31, 33, 34, 27, 39, 40, 38},
     {0,  1,  2,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18, 20,
      21, 22, 23, 24, 25, 26, 29, 31, 33, 34, 27, 39, 40, 38}},
    {522855191, kManager, {-3, 3, 4, 9}},
    {1113870450,
     {0, 2, 17, 5, 6, 7, 10, 11, 13, 17, 18, 27, 33, 34},
     {0, 2, 17, 5, 6, 7, 10, 11, 13, 17, 18, 27, 33, 34}},
};

TEST(ClientProfile, EveryProductGetsItsListForEveryVariant) {
  for (const ProfileCase& c : kProfiles) {
    // The values are chosen around 16: 17, -16 and 0x10010 all have the bit 0x10 set, and 0x10010
    // cut to 16 bits is exactly 16. They still get the ordinary list, so the variant has to be
    // compared as a whole number.
    for (int32_t variant : {0, 1, 15, 17, -16, 0x10010})
      EXPECT_EQ(Read(GetClientProfile(c.code, variant)), c.types)
          << c.code << " variant " << variant;
    EXPECT_EQ(Read(GetClientProfile(c.code, 16)), c.typesWith16) << c.code << " variant 16";
  }
}

TEST(ClientProfile, CodesOutsideTheTableMirrorNothing) {
  // Several codes lie one beside a code of the table, such as 30312655 and 30312657 around
  // 30312656, so a lookup that settles for the nearest entry would fail. The integer limits cover
  // both ends.
  for (int32_t code :
       {0, 1, -1, 30312655, 30312657, 84349188, 522855192, 1113870451, INT32_MAX, INT32_MIN})
    for (int32_t variant : {0, 16}) {
      TICKET_TYPE_LIST list = GetClientProfile(code, variant);
      // Fatal, because the next line reads the first element.
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list[0], -1) << code << " variant " << variant;
    }
}

}  // namespace
