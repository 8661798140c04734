/*
 * Binds spawnkit's four exports once and forwards calls to them; every forwarder returns kNotBound
 * until the bind has succeeded. Subclasses hook in through PrepareSearch after the bind,
 * RefuseStart and Started around each start, and CloseOutput before each start and each close.
 */
#include "spawnkit_runner.h"

namespace tiltdesk {

namespace {
// What the forwarding functions give before the library is bound.
constexpr int32_t kNotBound = -1;
}  // namespace

bool SpawnkitRunner::Bind(Error* error) {
  // The bind is tried once only; a failure is kept in bindError_ and copied out to every later
  // caller that passes error.
  if (!bindDone_) {
    bindDone_ = true;
    bound_ = Load(&bindError_);
    if (bound_) PrepareSearch();
  }
  if (!bound_ && error) *error = bindError_;
  return bound_;
}

int32_t SpawnkitRunner::ExecuteAndReturn(const std::string& commandLine,
                                         const std::string& directory, int32_t* processHandle,
                                         int32_t* started) {
  // Used where the library is not called, so the caller's outputs still read as not started.
  auto notStarted = [&](int32_t code) {
    if (processHandle) *processHandle = 0;
    if (started) *started = SPAWNKIT_NOT_STARTED;
    return code;
  };
  if (!bound_) return notStarted(kNotBound);
  // The previous program's capture read is let go before the next start.
  CloseOutput();
  if (int32_t refused = RefuseStart(commandLine)) return notStarted(refused);
  int32_t result = execute_(commandLine.c_str(), directory.c_str(), processHandle, started);
  if (result == SPAWNKIT_OK) Started(processHandle ? *processHandle : 0, directory);
  return result;
}

int32_t SpawnkitRunner::CheckRomburnStatus(int32_t* percent) {
  return bound_ ? check_(percent) : kNotBound;
}

int32_t SpawnkitRunner::GetLastReadBuffer(char* buffer, int32_t bufferSize, int32_t index) {
  return bound_ ? readBuffer_(buffer, bufferSize, index) : kNotBound;
}

int32_t SpawnkitRunner::CloseStatusHandle() {
  CloseOutput();
  return bound_ ? close_() : kNotBound;
}

bool SpawnkitRunner::Load(Error* error) {
  library_ = SharedLibrary::Open(ownFolder_, SPAWNKIT_LIBRARY_NAME, error);
  if (!library_) return false;
  bool all = Resolve("ExecuteAndReturn", &execute_, error) &&
             Resolve("CheckRomburnStatus", &check_, error) &&
             Resolve("GetLastReadBuffer", &readBuffer_, error) &&
             Resolve("CloseStatusHandle", &close_, error);
  // One missing export unloads the library; the forwarders check bound_, not the pointers, so
  // leftover pointers are never called.
  if (!all) library_.reset();
  return all;
}

template <typename Fn>
bool SpawnkitRunner::Resolve(const char* name, Fn* fn, Error* error) {
  void* symbol = library_->Find(name, error);
  if (!symbol) return false;
  *fn = reinterpret_cast<Fn>(symbol);
  return true;
}

}  // namespace tiltdesk
