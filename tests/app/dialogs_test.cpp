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
      EXPECT_EQ(form.outerHeight, 3350);
      EXPECT_EQ(form("MsgBoxOkButton").top, 2275);
      EXPECT_FALSE(form("MsgBoxDetailsButton").visible);
      EXPECT_TRUE(form("DetailTextBox").visible);
    }
    form.Raise("MsgBoxOkButton", -1, FormEvent::Click);
    EXPECT_FALSE(form.visible);
  };
  std::array<std::string, 8> output{"port busy", "", "", "", "", "", "", "last"};
  dialog.ShowTrouble(host, "Unable to update due to romburn failure [3]", output);
  dialog.ShowTrouble(host, "again", std::array<std::string, 8>{});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(
      seen[0],
      "Unable to update due to romburn failure [3]|port busy\r\n\r\n\r\n\r\n\r\n\r\n\r\nlast");
  EXPECT_EQ(seen[1], "again|\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(host.shown, (std::vector<std::string>{"MsgBoxForm modal", "MsgBoxForm modal"}));
  EXPECT_FALSE(dialog.ui.loaded);
}

TEST(TroubleDialog, GrowthFollowsTheControlsAtTheMomentOfTheClick) {
  MsgBoxForm dialog;
  dialog.ui("DetailTextBox").height = 2000;
  dialog.MsgBoxDetailsButton_Click();
  EXPECT_EQ(dialog.ui.outerHeight, 1080 + 2000 + 375 + 800);
  EXPECT_EQ(dialog.ui("MsgBoxOkButton").top, 1080 + 2000 + 100);
}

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
    about.Show(host, c.version, c.separator);
    EXPECT_TRUE(about.ui.visible);
    // One box: the second showing only brings it forward, the load ran once.
    EXPECT_EQ(host.shown,
              (std::vector<std::string>{"AboutMRVOLT modeless", "AboutMRVOLT modeless"}));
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

}  // namespace
}  // namespace tiltdesk
