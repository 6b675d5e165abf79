// The check word of a sendcommand reply. A reply's result word (iParam3)
// counts only when it equals iParam2 ^ kCommandReplyCheck; the 16-bit value
// fills the low half of the mask. The library and the job server use the same.
#pragma once

#include <cstdint>

inline constexpr uint32_t kCommandReplyCheck = 0xC0DE;
