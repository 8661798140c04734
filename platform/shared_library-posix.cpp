/*
 * Loads a shared library with dlopen, trying the copy in the given folder before the system
 * search, and looks up its exports with dlsym; the handle is closed with the object.
 */
#include <dlfcn.h>
#include <unistd.h>

#include "shared_library.h"

namespace tiltdesk {

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& folder,
                                                   const std::string& fileName, Error* error) {
  // Clears any earlier loader message, so a dlerror read after a failure belongs to this load.
  dlerror();
  void* handle = nullptr;
  const std::string own = folder.empty() ? "" : folder + "/" + fileName;
  if (!own.empty()) handle = dlopen(own.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The system search runs only when no folder was given or no file exists there; a copy that
  // exists but fails keeps its own error.
  if (!handle && (own.empty() || access(own.c_str(), F_OK) != 0)) {
    handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle) {
    const char* text = dlerror();
    Error::Set(error, 0, text ? text : "cannot load " + fileName);
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, fileName));
}

SharedLibrary::~SharedLibrary() {
  dlclose(handle_);
}

void* SharedLibrary::Find(const char* name, Error* error) const {
  dlerror();
  void* symbol = dlsym(handle_, name);
  const char* text = dlerror();
  if (text || !symbol) {
    Error::Set(error, 0, text ? text : std::string("undefined symbol: ") + name);
    return nullptr;
  }
  return symbol;
}

}  // namespace tiltdesk
