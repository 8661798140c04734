/*
 * Finds one Tab stop per option-button array in two passes: the first picks each array's stop
 * among its enabled, visible buttons, and the second lists every option button with whether it is
 * that stop.
 */
#include "app/option_tab_stops.h"

#include <map>
#include <string>

namespace tiltdesk {

std::vector<std::pair<const Control*, bool>> OptionTabStops(const Form& form) {
  std::map<std::string, const Control*> stops;  // by array name
  for (const Control& c : form.Controls()) {
    if (c.kind != ControlKind::OptionButton || !c.enabled || !c.visible) continue;
    const Control*& stop = stops[c.name];
    // The first usable button holds the stop until a chosen one replaces it; a later chosen button
    // never displaces an earlier one.
    if (!stop || (c.value && !stop->value)) stop = &c;
  }
  std::vector<std::pair<const Control*, bool>> options;
  for (const Control& c : form.Controls()) {
    if (c.kind != ControlKind::OptionButton) continue;
    auto it = stops.find(c.name);
    options.emplace_back(&c, it != stops.end() && it->second == &c);
  }
  return options;
}

}  // namespace tiltdesk
