// A library loaded at run time by its file name, and the addresses of what it exports.
#pragma once

#include <memory>
#include <string>

#include "error.h"

namespace tiltdesk {

class SharedLibrary {
 public:
  // Loads fileName from folder when folder is not empty and a copy is there, otherwise by the
  // system's library search. A copy in folder that fails to load is reported, not passed over
  // for another. Null, with the loader's own words in *error, when nothing could be loaded.
  static std::unique_ptr<SharedLibrary> Open(const std::string& folder, const std::string& fileName,
                                             Error* error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of the export called name; null, with the reason naming it in *error, when the
  // library has none.
  void* Find(const char* name, Error* error) const;

 private:
  SharedLibrary(void* handle, std::string fileName)
      : handle_(handle), fileName_(std::move(fileName)) {}

  void* handle_;
  std::string fileName_;
};

}  // namespace tiltdesk
