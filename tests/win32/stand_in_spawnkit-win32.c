/* A library that carries the process runner library's name but lacks one of its functions: the
   one named by the WITHOUT_ definition it is built with. The functions are never called. With no
   export marked, the linker exports every function; --kill-at drops the __stdcall decoration. */
#define SPAWNKIT_BUILDING
#include "spawnkit/spawnkit.h"

#ifndef WITHOUT_ExecuteAndReturn
int32_t SPAWNKIT_CALL ExecuteAndReturn(const char* commandLine, const char* directory,
                                       int32_t* processHandle, int32_t* started) {
  (void)commandLine;
  (void)directory;
  (void)processHandle;
  (void)started;
  return -1;
}
#endif

#ifndef WITHOUT_CheckRomburnStatus
int32_t SPAWNKIT_CALL CheckRomburnStatus(int32_t* percent) {
  (void)percent;
  return -1;
}
#endif

#ifndef WITHOUT_GetLastReadBuffer
int32_t SPAWNKIT_CALL GetLastReadBuffer(char* buffer, int32_t bufferSize, int32_t index) {
  (void)buffer;
  (void)bufferSize;
  (void)index;
  return -1;
}
#endif

#ifndef WITHOUT_CloseStatusHandle
int32_t SPAWNKIT_CALL CloseStatusHandle(void) {
  return -1;
}
#endif
