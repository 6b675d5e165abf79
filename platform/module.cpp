/*
 * Finds the library by asking the dynamic linker which loaded object holds the address of
 * ModulePath itself.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace port {

std::string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ModulePath), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return {};
  return resolved;
}

std::string ModuleFolder() {
  std::string path = ModulePath();
  // A library directly under "/" also gives "", as the cut falls at 0.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace port
