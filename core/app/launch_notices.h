// How the launch of outside programs speaks to the technician from the main window: its lines go
// to the status log, its failures into the trouble message box.
#pragma once

#include "common/main_module.h"
#include "common/status_log.h"
#include "common/window_view.h"
#include "package_launch.h"

namespace tiltdesk {

LaunchNotices MakeLaunchNotices(MainModule& m, StatusLog& log, WindowView& window);

}  // namespace tiltdesk
