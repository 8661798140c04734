#include "cli.h"

namespace tiltdesk {

int RunScan(CliContext& context) {
  std::fprintf(stderr, "tiltdesk: scan is not built yet\n");
  (void)context;
  return 2;
}

int RunList(CliContext& context) {
  std::fprintf(stderr, "tiltdesk: list is not built yet\n");
  (void)context;
  return 2;
}

}  // namespace tiltdesk
