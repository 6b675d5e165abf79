// Where the library itself lives on disk.
#pragma once

#include <string>

namespace port {

// The full path of the shared object that holds this code (realpath of what
// dladdr reports); "" when it cannot be found.
std::string ModulePath();

// ModulePath() cut at its last "/" (without it); "" when unknown.
std::string ModuleFolder();

}  // namespace port
