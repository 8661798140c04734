// The picture at the top left of the main window: a game cabinet and the family's name, drawn in
// code with GDI at 320 x 160 pixels.
#pragma once

#include <windows.h>

namespace tiltdesk {

// A bitmap compatible with the reference device context; the caller deletes it.
HBITMAP MakeMarvoltPicture(HDC reference);

}  // namespace tiltdesk
