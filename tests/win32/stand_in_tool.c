/* A stand-in for both outside programs of an update under Wine. Started with "-dir" it is a
   package that unpacked itself (exit 0). Otherwise it is the flash tool: it writes progress lines
   with the counter at column 68 and its reason, then ends with the code in STAND_IN_EXIT (a
   number, 0x-prefixed allowed), the way a crashed program's code reaches its parent. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "-dir") == 0) return 0;
  /* About 15 KiB: more than the library's kept chunks hold. */
  for (int left = 2000; left >= 20; left -= 10)
    printf("%-68s%8d\n", "romburn: writing block", left);
  printf("romburn: machine stopped answering at block 3\n");
  fflush(stdout);
  const char* code = getenv("STAND_IN_EXIT");
  ExitProcess(code ? (UINT)strtoul(code, NULL, 0) : 0);
}
