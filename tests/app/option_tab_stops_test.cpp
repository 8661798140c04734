/*
 * Checks which option button of each option-button array Tab stops on. `OptionTabStops` returns
 * the form's option buttons, each paired with a flag that is true on the one button Tab stops at.
 * The first test runs a table of enabled, visible and chosen patterns for one array placed after
 * an ordinary control. The second test interleaves two arrays and checks that each gets its own
 * stop.
 */
#include "app/option_tab_stops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tiltdesk {
namespace {

// One button of a test case; the cases treat a button as usable only when it is both enabled and
// visible.
struct Option {
  bool enabled;
  bool visible;
  bool chosen;
};

// `enabled` and `visible` keep `Control`'s defaults, which the second test needs to be usable,
// since it expects a stop in each array.
Control OptionButton(const std::string& array, int index, bool chosen) {
  Control option;
  option.name = array;
  option.index = index;
  option.kind = ControlKind::OptionButton;
  option.value = chosen;
  return option;
}

TEST(OptionTabStops, AnArrayStopsAtItsChosenUsableButtonElseItsFirstUsableOne) {
  struct Case {
    const char* what;
    std::vector<Option> options;
    int stop;  // -1: Tab passes the array by
  };
  // Traced for "first unusable": button 0 is disabled, 1 is hidden and nothing is chosen, so the
  // stop falls on 2; with "nothing usable" no flag may be true.
  const Case cases[] = {
      {"none chosen", {{true, true, false}, {true, true, false}}, 0},
      {"the chosen one", {{true, true, false}, {true, true, false}, {true, true, true}}, 2},
      {"chosen but disabled", {{true, true, false}, {true, true, false}, {false, true, true}}, 0},
      {"chosen after an unusable one", {{false, true, false}, {true, true, true}}, 1},
      {"chosen but hidden", {{true, true, false}, {true, false, true}}, 0},
      {"first unusable", {{false, true, false}, {true, false, false}, {true, true, false}}, 2},
      {"nothing usable", {{false, true, true}, {true, false, false}}, -1},
      {"two chosen: the first", {{true, true, true}, {true, true, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The caption comes first so the array does not open the form, and it must not show up among
    // the returned stops.
    Form form("f", "", 100, 100);
    Control caption;
    caption.name = "Caption";
    form.Add(caption);
    for (size_t i = 0; i < c.options.size(); ++i) {
      Control option = OptionButton("Choice", static_cast<int>(i), c.options[i].chosen);
      option.enabled = c.options[i].enabled;
      option.visible = c.options[i].visible;
      form.Add(option);
    }
    const auto stops = OptionTabStops(form);
    // Only option buttons come back, in index order, one entry per button.
    ASSERT_EQ(stops.size(), c.options.size());
    for (size_t i = 0; i < stops.size(); ++i) {
      EXPECT_EQ(stops[i].first->index, static_cast<int>(i));
      EXPECT_EQ(stops[i].second, static_cast<int>(i) == c.stop) << "button " << i;
    }
  }
}

// Speed's buttons are added first, yet the expected list starts with Port0, so the comparison also
// fixes the order of the returned stops.
TEST(OptionTabStops, EachArrayHasAStopOfItsOwnWhereverItsButtonsStand) {
  Form form("f", "", 100, 100);
  form.Add(OptionButton("Speed", 0, false));
  form.Add(OptionButton("Port", 0, false));
  form.Add(OptionButton("Speed", 1, true));
  form.Add(OptionButton("Port", 1, false));
  std::vector<std::string> stops;
  for (const auto& [control, stop] : OptionTabStops(form)) {
    if (stop) stops.push_back(control->name + std::to_string(control->index));
  }
  EXPECT_EQ(stops, (std::vector<std::string>{"Port0", "Speed1"}));
}

}  // namespace
}  // namespace tiltdesk
