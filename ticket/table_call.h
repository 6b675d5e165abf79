// The frame of every table slot of the ticket store's kinds (tickets and
// containers): hosts call the slots through C tables, so nothing may throw
// out of them, and a NULL context must not be touched.
#pragma once

#include <type_traits>

#include "ticket/ticket_object.h"
#include "ticketlink/ticket_types.h"

// Runs body(self) for the object of kind T behind a table's context. A NULL
// context answers zero at once; an exception is traced through onCatch
// (which may throw in turn, to no effect) and answers zero. A bool answer
// becomes TICKET_BOOL 1 or 0; any other (a table pointer, say) is answered
// as it is, its zero being NULL.
template <typename T, typename Body, typename OnCatch>
auto TableCall(void* context, Body&& body, OnCatch&& onCatch) noexcept {
  using BodyResult = std::invoke_result_t<Body&, T&>;
  using Result = std::conditional_t<std::is_same_v<BodyResult, bool>, TICKET_BOOL, BodyResult>;
  if (!context) return Result{};
  T* self = static_cast<T*>(static_cast<TICKET_OBJECT*>(context));
  try {
    if constexpr (std::is_same_v<BodyResult, bool>) {
      return static_cast<TICKET_BOOL>(body(*self) ? 1 : 0);
    } else {
      return body(*self);
    }
  } catch (...) {
    try {
      onCatch(*self);
    } catch (...) {
    }
    return Result{};
  }
}
