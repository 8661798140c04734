// The control table of the main window as it first appears, and the speeds its speed options
// stand for.
#pragma once

#include "app/form.h"

namespace tiltdesk {

// The speed options, top to bottom, in baud.
constexpr int kCommSpeedCount = 5;
extern const int kCommSpeeds[kCommSpeedCount];

Form MakeMainFormLayout();

}  // namespace tiltdesk
