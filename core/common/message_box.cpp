/*
 * Defines the dialog titles and busy notice text that the header declares.
 */
#include "common/message_box.h"

namespace tiltdesk {

const char kTroubleTitle[] = "Marvolt Update Manager Trouble";
const char kNoticeTitle[] = "Marvolt Update Manager";
const char kBusyMessage[] = "Wait until the current process finishes.";

}  // namespace tiltdesk
