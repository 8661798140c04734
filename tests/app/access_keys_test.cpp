/*
 * Tests the access-key pass, where AccessKeyCaptions maps each control, keyed by name and index,
 * to its caption with an ampersand before the chosen key, and TakesAccessKey decides which labels
 * get one. Read undoes that marking, so the tests can check that the shown text is unchanged and
 * that no key repeats within one form. The last test builds a form by hand to pin down the order
 * of choice: word beginnings first, then any free character, with the caption's own ampersands
 * doubled.
 */
#include "app/access_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "app/about_form.h"
#include "app/main_form.h"
#include "app/main_form_layout.h"
#include "app/msg_box_form.h"

namespace tiltdesk {
namespace {

// The key of a marked caption (0 for none) and the caption as shown.
std::pair<char, std::string> Read(const std::string& marked) {
  // A doubled ampersand is an escaped one: the loop skips the first and keeps the second as shown
  // text without setting a key, so "&Copy && Paste" reads as key 'C' and "Copy & Paste".
  char key = 0;
  std::string shown;
  for (size_t i = 0; i < marked.size(); ++i) {
    // A lone ampersand at the very end fails this bound check and stays in the shown text as it
    // is.
    if (marked[i] == '&' && i + 1 < marked.size()) {
      ++i;
      // The key is upper-cased so that 's' and 'S' count as the same key in the distinctness
      // check; if a caption held several marks, the last one would win.
      if (marked[i] != '&')
        key = static_cast<char>(std::toupper(static_cast<unsigned char>(marked[i])));
    }
    shown += marked[i];
  }
  return {key, shown};
}

TEST(AccessKeys, EveryFormGetsDistinctKeysThatLeaveItsCaptionsAsTheyAre) {
  for (const Form& form : {MakeMainFormLayout(), MakeMsgBoxFormLayout(), MakeAboutFormLayout()}) {
    SCOPED_TRACE(form.name);
    const auto captions = AccessKeyCaptions(form);
    std::set<char> keys;
    for (const Control& c : form.Controls()) {
      auto it = captions.find({c.name, c.index});
      // Push and option buttons must always get an entry; other kinds, such as labels, may be left
      // out of the map and are skipped below.
      if (c.kind == ControlKind::PushButton || c.kind == ControlKind::OptionButton) {
        ASSERT_NE(it, captions.end()) << c.name;
      }
      if (it == captions.end()) continue;
      const auto [key, shown] = Read(it->second);
      EXPECT_EQ(shown, c.caption) << c.name;
      EXPECT_NE(key, 0) << c.name << " has no key";
      // Insertion into the set fails on a repeat, so any key used twice in one form fails the test
      // and names the second control.
      EXPECT_TRUE(keys.insert(key).second) << c.name << " shares its key " << key;
    }
  }
}

TEST(AccessKeys, OnlyLabelsThatNameAControlWithFocusTakeAKey) {
  const Form form = MakeMainFormLayout();
  EXPECT_TRUE(TakesAccessKey(form, form("Label1")));                // names the version list
  EXPECT_FALSE(TakesAccessKey(form, form("UpdateProgressLabel")));  // names a progress bar
  EXPECT_FALSE(TakesAccessKey(form, form("GameNumber")));
  EXPECT_FALSE(TakesAccessKey(form, form("UpdateListBox")));
}

TEST(AccessKeys, WordBeginningsFirstThenAnyLetterAndOwnAmpersandsDoubled) {
  Form form("F", "F", 100, 100);
  // Traced in order: "Save" takes S, "Save As" then takes A from its second word, "Copy & Paste"
  // takes C, "Ss" finds only S already used, "Send" falls back to its first free letter e, and "12
  // Items" takes the digit 1 that begins its first word.
  for (const char* caption : {"Save", "Save As", "Copy & Paste", "Ss", "Send", "12 Items"}) {
    Control c;
    c.name = caption;
    c.kind = ControlKind::PushButton;
    c.caption = caption;
    form.Add(c);
  }
  const auto captions = AccessKeyCaptions(form);
  // The lookup uses index -1, the index these controls carry because none is set.
  auto of = [&](const char* name) { return captions.at({name, -1}); };
  EXPECT_EQ(of("Save"), "&Save");
  EXPECT_EQ(of("Save As"), "Save &As");
  EXPECT_EQ(of("Copy & Paste"), "&Copy && Paste");
  EXPECT_EQ(of("Ss"), "Ss");  // every letter taken: shown without a key
  EXPECT_EQ(of("Send"), "S&end");
  EXPECT_EQ(of("12 Items"), "&12 Items");
}

}  // namespace
}  // namespace tiltdesk
