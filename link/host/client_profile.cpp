/*
 * Looks up the default list of ticket types for a client product code. Each list is a static array
 * closed by -1, and kProfiles ties a code to one list and, for some codes, to a second one used
 * with variant 16. GetClientProfile finds the code by binary search, so the table must stay in
 * ascending order, which a static_assert checks at compile time.
 */
#include "link/host/client_profile.h"

#include <algorithm>
#include <iterator>

namespace {

// Lists that several products share are named for what they hold; the
// others for their product.
constexpr int32_t kNone[] = {-1};
constexpr int32_t kAllTypes[] = {TICKET_ALL, -1};
// Here 0 is a type like the others, so a reader of these lists has to stop at -1 and not at 0.
constexpr int32_t kSystemOnly[] = {0, -1};
constexpr int32_t kManager[] = {0,  2,  17, 6,  7,  11, 13, 10, 14, 15, 16,
                                27, 24, 25, 30, 26, 21, 20, 18, 19, 31, -1};
constexpr int32_t kAllBut3_4_5_9_10_12[] = {TICKET_ALL, 3, 4, 5, 9, 10, 12, -1};
constexpr int32_t kAllBut3_4_9[] = {TICKET_ALL, 3, 4, 9, -1};
constexpr int32_t kSystemPorts[] = {0, 6, 7, 17, -1};
constexpr int32_t kUsersJobs[] = {1, 0, 3, 2, 17, 7, 13, 19, 10, 41, -1};
constexpr int32_t kUsersWorkflows[] = {1, 0, 2, 17, 7, 13, -1};
constexpr int32_t k438498737[] = {0, 2, 17, 6, 7, -1};
constexpr int32_t k453186073[] = {0, 6, 7, 11, -1};
constexpr int32_t k470044708[] = {0, 2, 17, 7, 29, 10, 6, -1};
constexpr int32_t k470106162[] = {0, 2, 17, 7, -1};
constexpr int32_t k470708413[] = {1, 0, 2, 7, 17, -1};
constexpr int32_t k472331841[] = {35, 36, 37, -1};
constexpr int32_t k472426050[] = {1, 0, 3, 2, 6, 7, 11, 13, 5, 35, 36, 37, -1};
constexpr int32_t k493113410[] = {0, 13, 3, 24, -1};
constexpr int32_t k506434373[] = {0, 13, -1};
constexpr int32_t k518493226[] = {0, 2, 7, 5, 11, -1};
constexpr int32_t k521607195[] = {0, 1, 2, 17, 6, 7, -1};
constexpr int32_t k522855189[] = {0,  1,  13, 14, 15, 16, 18, 20, 21, 22, 23,
                                  24, 25, 26, 31, 33, 34, 27, 39, 38, 6,  -1};
constexpr int32_t k522855190[] = {0,  1,  2,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18, 20,
                                  21, 22, 23, 24, 25, 26, 29, 31, 33, 34, 27, 39, 40, 38, -1};
constexpr int32_t k1113870450[] = {0, 2, 17, 5, 6, 7, 10, 11, 13, 17, 18, 27, 33, 34, -1};

// Several rows may point to the same list, so a change to a shared list reaches all its products:
// kUsersJobs serves 370743323, 421200153 and 470044724.
struct Profile {
  int32_t productCode;
  const int32_t* types;
  const int32_t* typesForVariant16;  // NULL: the same list
};

constexpr int32_t kVariant16 = 16;

// Ascending by code.
constexpr Profile kProfiles[] = {
    {30312656, kAllTypes, nullptr},
    {84349187, kManager, kAllBut3_4_5_9_10_12},
    {84349267, kManager, kAllBut3_4_5_9_10_12},
    {120080066, kSystemPorts, nullptr},
    {189652185, kSystemPorts, nullptr},
    {237998917, kSystemOnly, nullptr},
    {302847078, kManager, kAllBut3_4_9},
    {370743323, kUsersJobs, nullptr},
    {370743325, kUsersWorkflows, nullptr},
    {370743389, kUsersWorkflows, nullptr},
    {421200153, kUsersJobs, nullptr},
    {438498737, k438498737, nullptr},
    {453186073, k453186073, nullptr},
    {470044708, k470044708, nullptr},
    {470044724, kUsersJobs, nullptr},
    {470106162, k470106162, nullptr},
    {470708413, k470708413, nullptr},
    {472331841, k472331841, nullptr},
    {472426050, k472426050, nullptr},
    {486891587, kSystemOnly, nullptr},
    {493113410, k493113410, nullptr},
    {506434373, k506434373, nullptr},
    {518493226, k518493226, nullptr},
    {521607195, k521607195, nullptr},
    {522855189, k522855189, nullptr},
    {522855190, k522855190, nullptr},
    {522855191, kManager, kAllBut3_4_9},
    {1113870450, k1113870450, nullptr},
};

// Equal neighbours fail as well, so a code cannot be listed twice.
constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kProfiles); ++i)
    if (kProfiles[i - 1].productCode >= kProfiles[i].productCode) return false;
  return true;
}
static_assert(Ascending(), "the profiles are searched by halves");

}  // namespace

TICKET_TYPE_LIST GetClientProfile(int32_t productCode, int32_t variant) noexcept {
  const Profile* end = std::end(kProfiles);
  // Gives the first row whose code is not below the one asked for, which may belong to another
  // product. Code 84349200 lands on the row of 84349267, so the next test compares the codes
  // before the row is used; a code above 1113870450 gives end.
  const Profile* it = std::lower_bound(
      std::begin(kProfiles), end, productCode,
      [](const Profile& profile, int32_t code) { return profile.productCode < code; });
  if (it == end || it->productCode != productCode) return kNone;
  // 302847078 with variant 16 gives kAllBut3_4_9 and with another variant kManager; 120080066 has
  // no second list and gives kSystemPorts either way.
  if (variant == kVariant16 && it->typesForVariant16) return it->typesForVariant16;
  return it->types;
}
