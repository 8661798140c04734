#include "cli.h"

namespace tiltdesk {

int RunConnect(CliContext& context) {
  std::fprintf(stderr, "tiltdesk: connect is not built yet\n");
  (void)context;
  return 2;
}

int RunDisable(CliContext& context) {
  std::fprintf(stderr, "tiltdesk: disable is not built yet\n");
  (void)context;
  return 2;
}

}  // namespace tiltdesk
