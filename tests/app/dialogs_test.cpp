/*
 * Tests the trouble dialog (MsgBoxForm) and the About box (AboutMRVOLT) against ScriptedHost,
 * whose onModal callback plays the user while a modal form is up and whose shown and hidden lists
 * record each showing. ShowTrouble asks the host to measure the message, fits the message box,
 * fills the details from an eight-entry output array and shows the form modally. The Details
 * button grows the form and moves OK below the details box. The About box is modeless and loads
 * only once, so a second Show only brings it forward.
 */
#include <gtest/gtest.h>

#include "app/about_form.h"
#include "app/msg_box_form.h"
#include "scripted_host.h"

namespace tiltdesk {
namespace {

TEST(TroubleDialog, DetailsOpenBelowTheMessageAndEachShowingStartsAfresh) {
  ScriptedHost host;
  MsgBoxForm dialog;
  std::vector<std::string> seen;
  int showing = 0;
  // Runs once per modal showing; the checks before the first click prove that each showing starts
  // from the designed layout even after the earlier one expanded its details.
  host.onModal = [&](Form& form) {
    ++showing;
    EXPECT_EQ(form.title, "Marvolt Update Manager Trouble");
    EXPECT_EQ(form("MsgBoxOkButton").top, 955);
    EXPECT_EQ(form("MsgBoxDetailsButton").top, 955);
    EXPECT_TRUE(form("MsgBoxDetailsButton").visible);
    EXPECT_FALSE(form("DetailTextBox").visible);
    seen.push_back(form("MsgBoxLabel").caption + "|" + form("DetailTextBox").caption);
    if (showing == 1) {
      form.Raise("MsgBoxDetailsButton", -1, FormEvent::Click);
      // 3350 is 1080 (details top) + 1095 (details height) + 375 + 800, and OK moves to 1080 +
      // 1095 + 100 = 2275.
      EXPECT_EQ(form.outerHeight, 3350);
      EXPECT_EQ(form("MsgBoxOkButton").top, 2275);
      EXPECT_FALSE(form("MsgBoxDetailsButton").visible);
      EXPECT_TRUE(form("DetailTextBox").visible);
    }
    // OK hides the form, which ends the modal showing and lets ShowTrouble return.
    form.Raise("MsgBoxOkButton", -1, FormEvent::Click);
    EXPECT_FALSE(form.visible);
  };
  // The six empty entries between the first and last lines survive as blank lines in the details.
  std::array<std::string, 8> output{"port busy", "", "", "", "", "", "", "last"};
  dialog.ShowTrouble(host, "Unable to update due to romburn failure [3]", output);
  // All eight entries empty give empty details, so the second showing reads "again|".
  dialog.ShowTrouble(host, "again", std::array<std::string, 8>{});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(
      seen[0],
      "Unable to update due to romburn failure [3]|port busy\r\n\r\n\r\n\r\n\r\n\r\n\r\nlast");
  EXPECT_EQ(seen[1], "again|");
  EXPECT_EQ(host.shown, (std::vector<std::string>{"MsgBoxForm modal", "MsgBoxForm modal"}));
  // After each showing the form is unloaded again.
  EXPECT_FALSE(dialog.ui.loaded);
}

TEST(TroubleDialog, GrowthFollowsTheControlsAtTheMomentOfTheClick) {
  MsgBoxForm dialog;
  dialog.ui("DetailTextBox").height = 2000;
  dialog.MsgBoxDetailsButton_Click();
  // With the details box set to 2000 before the click, the form grows to 1080 + 2000 + 375 + 800 =
  // 4255 and OK lands at 3180, proving the sizes are read at click time rather than from the
  // design.
  EXPECT_EQ(dialog.ui.outerHeight, 1080 + 2000 + 375 + 800);
  EXPECT_EQ(dialog.ui("MsgBoxOkButton").top, 1080 + 2000 + 100);
}

TEST(TroubleDialog, ALongMessageGetsTheRoomItNeedsAndWhatIsBelowMovesDown) {
  // The designed message box is 735 high from 120; the buttons and the details start at 1080
  // once loaded (OK at 955 before the load moves it under the message).
  struct Case {
    // The height the host reports the message needs; 0 stands for a host that cannot measure.
    int needed;
    int height;    // the message box's height
    bool scrolls;  // taller than the dialog may grow: the box scrolls
  } cases[] = {
      {0, 735, false},  // a host that cannot tell keeps the drawn size
      {400, 735, false},
      {735, 735, false},
      {1800, 1800, false},
      {MsgBoxForm::kMessageMostHeight, MsgBoxForm::kMessageMostHeight, false},
      {MsgBoxForm::kMessageMostHeight + 1, MsgBoxForm::kMessageMostHeight, true},
      {40000, MsgBoxForm::kMessageMostHeight, true},
  };
  // Traced for 1800: growth 1800 - 735 = 1065, so the client height is 2610, both buttons sit at
  // 2020 and the details at 2145.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needed);
    MsgBoxForm dialog;
    // The load runs before FitMessage so that the fit starts from the loaded positions.
    dialog.Form_Load();
    dialog.FitMessage(c.needed);
    const Form& f = dialog.ui;
    const int growth = c.height - 735;
    EXPECT_EQ(f("MsgBoxLabel").height, c.height);
    EXPECT_EQ(f("MsgBoxLabel").verticalScrollBar, c.scrolls);
    EXPECT_EQ(f.clientHeight, 1545 + growth);
    EXPECT_EQ(f("MsgBoxOkButton").top, 955 + growth);
    EXPECT_EQ(f("MsgBoxDetailsButton").top, 955 + growth);
    EXPECT_EQ(f("DetailTextBox").top, 1080 + growth);
    // Nothing overlaps the message, and the details open below it with OK under them.
    dialog.MsgBoxDetailsButton_Click();
    EXPECT_GT(f("DetailTextBox").top, f("MsgBoxLabel").top + f("MsgBoxLabel").height);
    // After the click OK sits at the details top plus the details box's designed height of 1095
    // plus 100.
    EXPECT_EQ(f("MsgBoxOkButton").top, 1080 + growth + 1095 + 100);
    EXPECT_EQ(f.outerHeight, 3350 + growth);
  }
}

TEST(TroubleDialog, TheHostMeasuresTheMessageItShows) {
  // Records the box name, its width and the text it is asked about, and always answers 2000.
  struct MeasuringHost : ScriptedHost {
    int TextBoxHeight(const Control& box, const std::string& text) override {
      asked.push_back(box.name + "|" + std::to_string(box.width) + "|" + text);
      return 2000;
    }
    std::vector<std::string> asked;
  } host;
  MsgBoxForm dialog;
  int height = 0;
  host.onModal = [&](Form& form) {
    height = form("MsgBoxLabel").height;
    form.Raise("MsgBoxOkButton", -1, FormEvent::Click);
  };
  const std::string message =
      "Unable to update due to romburn failure [6]\r\nRun log: /media/technician/logs/run.log";
  dialog.ShowTrouble(host, message, std::array<std::string, 8>{});
  EXPECT_EQ(height, 2000);
  // Exactly one measurement is made, of MsgBoxLabel at width 5775, with the whole message
  // including its line break.
  EXPECT_EQ(host.asked, std::vector<std::string>{"MsgBoxLabel|5775|" + message});
}

// The title always shows two decimals after a point whatever separator the locale gives, and a
// version below one loses its leading zero, giving "v.50".
TEST(AboutBox, TitleAlwaysCarriesAPointAndTheBoxOpensOnce) {
  struct Case {
    double version;
    char separator;
    const char* title;
  } cases[] = {
      {1.3, '.', "Marvolt\u2122 Update Manager (v1.30)"},
      {1.3, ',', "Marvolt\u2122 Update Manager (v1.30)"},
      {0.5, ',', "Marvolt\u2122 Update Manager (v.50)"},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    AboutMRVOLT about;
    about.Show(host, c.version, c.separator);
    EXPECT_EQ(about.ui("Label1").caption, c.title);
    // The second Show on an open box must neither load it again nor open a second one.
    about.Show(host, c.version, c.separator);
    EXPECT_TRUE(about.ui.visible);
    // One box: the second showing only brings it forward, the load ran once.
    EXPECT_EQ(host.shown,
              (std::vector<std::string>{"AboutMRVOLT modeless", "AboutMRVOLT modeless"}));
    // Clicking Label7 hides the box but keeps it loaded, and the host records exactly one hide.
    about.ui.Raise("Label7", -1, FormEvent::Click);
    EXPECT_FALSE(about.ui.visible);
    EXPECT_TRUE(about.ui.loaded);
    EXPECT_EQ(host.hidden, (std::vector<std::string>{"AboutMRVOLT"}));
  }
}

TEST(AboutBox, LayoutMatchesTheDesign) {
  Form f = MakeAboutFormLayout();
  EXPECT_EQ(f.title, "About Marvolt Update Manager");
  EXPECT_EQ(f.clientWidth, 5535);
  EXPECT_EQ(f.clientHeight, 3990);
  EXPECT_EQ(f.Controls().size(), 11u);
  EXPECT_EQ(f("Label10").caption, "This program allows you to transfer a Marvolt software");
  EXPECT_EQ(f("Label11").caption, "update from your computer directly to a Marvolt machine.");
  EXPECT_EQ(f("Label9").width, 5295);
  EXPECT_DOUBLE_EQ(f("Label1").fontSize, 14.25);
}

TEST(TroubleDialog, DetailsKeepBlankEntriesBetweenLinesButNoneAfterTheLast) {
  struct Case {
    std::array<std::string, 8> output;
    const char* details;
  };
  const Case cases[] = {
      {{"port busy", "", "", "", "", "", "", "last"}, "port busy\r\n\r\n\r\n\r\n\r\n\r\n\r\nlast"},
      {{"a", "", "b", "", "", "", "", ""}, "a\r\n\r\nb"},
      {{"", "", "", "", "", "", "", ""}, ""},
  };
  // Trailing empty entries are dropped while inner ones stay as blank lines; for example
  // {"a","","b",...} gives "a", one blank line, then "b".
  for (const Case& c : cases) EXPECT_EQ(MsgBoxForm::Details(c.output), c.details);
}

}  // namespace
}  // namespace tiltdesk
