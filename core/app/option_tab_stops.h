// Tab and option buttons: each array of option buttons is one Tab stop, at its chosen button when
// that one can take the focus, else at its first one that can. The arrow keys move within it.
#pragma once

#include <utility>
#include <vector>

#include "app/form.h"

namespace tiltdesk {

// Every option button of the form, in the order of the control table, with whether Tab stops at
// it.
std::vector<std::pair<const Control*, bool>> OptionTabStops(const Form& form);

}  // namespace tiltdesk
