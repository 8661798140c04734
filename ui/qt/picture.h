// The picture at the top left of the main window: a game cabinet and the family's name, drawn in
// code at 320 x 160 pixels.
#pragma once

#include <QPixmap>

namespace tiltdesk {

QPixmap MakeMarvoltPicture();

}  // namespace tiltdesk
