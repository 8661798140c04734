// The window front end's entry point.
#pragma once

#include "app_options.h"

namespace tiltdesk {

// Opens the main window and runs until the program ends; returns the exit status.
int RunWindow(int argc, char** argv, const AppOptions& options);

}  // namespace tiltdesk
