// Locks of the library. Callers re-enter a critical section on purpose
// (a ticket's lock is taken again by the functions it calls), so it is
// recursive.
#pragma once

#include <mutex>

namespace port {

using CriticalSection = std::recursive_mutex;
using CriticalSectionLock = std::lock_guard<std::recursive_mutex>;

}  // namespace port
