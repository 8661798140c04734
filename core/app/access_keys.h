// Access keys: the underlined letter of a caption that Alt and that letter reach. The front ends
// mark it with '&' before the letter; the caption itself is not changed.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "app/form.h"

namespace tiltdesk {

// Whether a control takes an access key: push buttons, option buttons, frames, and labels that
// name a control that can take the focus.
bool TakesAccessKey(const Form& form, const Control& control);

// The captions of the controls that take an access key, each with '&' before its key and any '&'
// of its own doubled, by control name and index. Keys go in the order of the control table, so
// the first controls get their first choice: the first letter of a word, else any letter or digit
// of the caption; a key is never used twice on a form. A caption left without a free letter is
// shown without a key.
std::map<std::pair<std::string, int>, std::string> AccessKeyCaptions(const Form& form);

}  // namespace tiltdesk
