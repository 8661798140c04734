// The one way an operation of the core or the platform says why it failed: it returns false (or
// its own "nothing" value) and, when the caller passed an Error, fills it in. Callers that show a
// number to the user take `code`; everything else shows `text`.
#pragma once

#include <string>

namespace tiltdesk {

struct Error {
  int code = 0;           // the system's error number; 0 when the failure has none
  std::string text;       // what went wrong, in words
  bool notFound = false;  // the file or folder named does not exist

  static void Set(Error* err, int code, std::string text) {
    if (!err) return;
    err->code = code;
    err->text = std::move(text);
  }
};

}  // namespace tiltdesk
