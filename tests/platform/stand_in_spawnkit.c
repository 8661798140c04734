/* A library that carries the process runner library's name but lacks one of its functions: the
   one named by the WITHOUT_ definition it is built with. The functions are never called. On
   Windows no export is marked, so the linker exports every function and --kill-at drops the
   __stdcall decoration; elsewhere they are simply visible. */
#define SPAWNKIT_BUILDING
#include "spawnkit/spawnkit.h"

#ifndef WITHOUT_ExecuteAndReturn
SPAWNKIT_API int32_t SPAWNKIT_CALL ExecuteAndReturn(const char* commandLine, const char* directory,
                                                    int32_t* processHandle, int32_t* started) {
  (void)commandLine;
  (void)directory;
  (void)processHandle;
  (void)started;
  return -1;
}
#endif

#ifndef WITHOUT_CheckRomburnStatus
SPAWNKIT_API int32_t SPAWNKIT_CALL CheckRomburnStatus(int32_t* percent) {
  (void)percent;
  return -1;
}
#endif

#ifndef WITHOUT_GetLastReadBuffer
SPAWNKIT_API int32_t SPAWNKIT_CALL GetLastReadBuffer(char* buffer, int32_t bufferSize,
                                                     int32_t index) {
  (void)buffer;
  (void)bufferSize;
  (void)index;
  return -1;
}
#endif

#ifndef WITHOUT_CloseStatusHandle
SPAWNKIT_API int32_t SPAWNKIT_CALL CloseStatusHandle(void) {
  return -1;
}
#endif
