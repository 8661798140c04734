/*
 * Checks the main window built from the form model: each control's type, parent, place, caption,
 * enabled state and shown state. It also checks how the widgets and the model stay in step.
 * SyncAll pushes model changes to the widgets, while clicks, keys and list choices flow back into
 * the model, so most tests change one side and read the other. Close, Exit and Shift with Ctrl on
 * About are checked against the Busy flag, the messages the fixture records and the text written
 * to its serial port.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include "qt_fixture.h"
#include "quick_connect.h"

namespace tiltdesk {
namespace {

// Gives a widget's caption as a user reads it. Buttons, group boxes and labels with a buddy lose
// their access-key ampersand; other labels keep their text as is. A plain text edit gives its
// text, and any other widget an empty string.
QString CaptionOf(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return WithoutAccessKey(b->text());
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return WithoutAccessKey(g->title());
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    return l->buddy() ? WithoutAccessKey(l->text()) : l->text();
  }
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return t->toPlainText();
  return QString();
}

// Each place is in its parent's coordinates, so option buttons are measured inside their frames.
TEST(MainWindow, EveryControlAtItsPlaceWithItsCaption) {
  struct Expected {
    const char* object;
    const char* parent;
    const char* type;
    QRect place;
    const char* caption;
    bool enabled;
    bool shown;
  } table[] = {
      {"Image1", "MainForm", "QLabel", {0, 0, 320, 160}, "", true, true},
      {"ConnectButton",
       "MainForm",
       "QPushButton",
       {328, 8, 297, 25},
       "Connect to Game",
       true,
       true},
      {"ScanButton",
       "MainForm",
       "QPushButton",
       {328, 40, 297, 25},
       "Scan Drive for Updates",
       false,
       true},
      {"Drive1", "MainForm", "QComboBox", {328, 72, 297, 21}, "", true, true},
      {"Command1", "MainForm", "QPushButton", {328, 96, 297, 25}, "Exit", true, true},
      {"AboutButton",
       "MainForm",
       "QPushButton",
       {328, 128, 297, 25},
       "About Marvolt Update Manager",
       true,
       true},
      {"Frame1",
       "MainForm",
       "QGroupBox",
       {8, 160, 137, 145},
       "Connection Speed (Baud)",
       true,
       true},
      {"Option1_0", "Frame1", "QRadioButton", {16, 24, 97, 17}, "115200", true, true},
      {"Option1_1", "Frame1", "QRadioButton", {16, 48, 97, 17}, "57600", true, true},
      {"Option1_2", "Frame1", "QRadioButton", {16, 72, 97, 17}, "38400", true, true},
      {"Option1_3", "Frame1", "QRadioButton", {16, 96, 97, 17}, "19200", true, true},
      {"Option1_4", "Frame1", "QRadioButton", {16, 120, 97, 17}, "9600", true, true},
      {"Frame2", "MainForm", "QGroupBox", {152, 160, 97, 145}, "Connection Port", true, true},
      {"Option2_0", "Frame2", "QRadioButton", {16, 24, 65, 17}, "Com1", true, true},
      {"Option2_1", "Frame2", "QRadioButton", {16, 48, 65, 17}, "Com2", true, true},
      {"Frame3", "MainForm", "QGroupBox", {256, 160, 169, 145}, "Update Programs", true, true},
      {"UpdatePartsOptions_0",
       "Frame3",
       "QRadioButton",
       {8, 16, 153, 25},
       "Game and Sound Programs",
       false,
       true},
      {"UpdatePartsOptions_1",
       "Frame3",
       "QRadioButton",
       {8, 48, 153, 25},
       "Game Program Only",
       false,
       true},
      {"UpdatePartsOptions_2",
       "Frame3",
       "QRadioButton",
       {8, 80, 153, 25},
       "Sound Program Only",
       false,
       true},
      {"GameNumber", "MainForm", "QLabel", {432, 168, 193, 17}, "", true, true},
      {"GameVersion", "MainForm", "QLabel", {432, 184, 193, 17}, "", true, true},
      {"StatusText", "MainForm", "QPlainTextEdit", {432, 208, 193, 99}, "", true, true},
      {"Label1", "MainForm", "QLabel", {8, 312, 297, 17}, "Select Update Version", true, true},
      {"UpdateListBox", "MainForm", "QListWidget", {8, 328, 297, 95}, "", true, true},
      {"UpdateButton", "MainForm", "QPushButton", {312, 328, 313, 25}, "Update", false, true},
      {"UpdateProgressLabel",
       "MainForm",
       "QLabel",
       {312, 360, 313, 17},
       "Update Progress",
       true,
       false},
      {"UpdateProgressBar", "MainForm", "QProgressBar", {312, 392, 313, 25}, "", true, false},
  };
  QtFixture f;
  ASSERT_TRUE(f.Start());
  EXPECT_EQ(f.window->windowTitle(), "Marvolt Update Manager");
  // A minimum size equal to the maximum means the window cannot be resized.
  EXPECT_EQ(f.window->size(), QSize(628, 425));
  EXPECT_EQ(f.window->minimumSize(), f.window->maximumSize());
  // Light grey background, 192 in each channel.
  EXPECT_EQ(f.window->palette().color(QPalette::Window), QColor(192, 192, 192));

  for (const Expected& e : table) {
    SCOPED_TRACE(e.object);
    QWidget* w = f.Find(e.object);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(e.type)) << w->metaObject()->className();
    EXPECT_EQ(w->parentWidget()->objectName(), e.parent);
    EXPECT_EQ(w->geometry(), e.place);
    // Captions in the table are UTF-8, so they pass through fromUtf8 before comparing.
    EXPECT_EQ(CaptionOf(w), QString::fromUtf8(e.caption));
    EXPECT_EQ(w->isEnabled(), e.enabled);
    EXPECT_EQ(w->isVisible(), e.shown);
  }

  // Start-up chose the first speed and the first port; the parts are not chosen.
  EXPECT_TRUE(f.Find<QRadioButton>("Option1_0")->isChecked());
  EXPECT_TRUE(f.Find<QRadioButton>("Option2_0")->isChecked());
  for (const char* name : {"Option1_1", "Option2_1", "UpdatePartsOptions_0", "UpdatePartsOptions_1",
                           "UpdatePartsOptions_2"}) {
    EXPECT_FALSE(f.Find<QRadioButton>(name)->isChecked()) << name;
  }
  auto* status = f.Find<QPlainTextEdit>("StatusText");
  EXPECT_TRUE(status->isReadOnly());
  EXPECT_EQ(status->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  auto* drives = f.Find<QComboBox>("Drive1");
  ASSERT_GT(drives->count(), 0);
  // The drive list's last entry is Add folder, ending in the single ellipsis character rather than
  // three dots.
  EXPECT_EQ(drives->itemText(drives->count() - 1), QString::fromUtf8("Add folder\u2026"));
  QPixmap picture = f.Find<QLabel>("Image1")->pixmap();
  EXPECT_EQ(picture.size(), QSize(320, 160));
  // The invisible controls have no widget.
  for (const char* name : {"Timer1", "CommPortControl", "SysInfo1"}) {
    EXPECT_EQ(f.Find(name), nullptr) << name;
  }
}

// A click on an option goes to the model, which may refuse it. The buttons then show the model's
// value, not the click.
TEST(MainWindow, OptionButtonsShowTheModelsChoice) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  auto* com1 = f.Find<QRadioButton>("Option2_0");
  auto* com2 = f.Find<QRadioButton>("Option2_1");

  // While connected the port cannot change: the model puts the choice back.
  ConnectToAnsweringConsole(f.form, f.serial);
  f.host.SyncAll();
  QTest::mouseClick(com2, Qt::LeftButton);
  EXPECT_TRUE(com1->isChecked());
  EXPECT_FALSE(com2->isChecked());
  EXPECT_EQ(f.m.CommPortNumber, 1);

  // A second click on Connect disconnects, as the caption going back to Connect to Game shows, and
  // the port may change again.
  QTest::mouseClick(f.Find<QPushButton>("ConnectButton"), Qt::LeftButton);
  ASSERT_EQ(f.form.ui()("ConnectButton").caption, "Connect to Game");
  QTest::mouseClick(com2, Qt::LeftButton);
  EXPECT_FALSE(com1->isChecked());
  EXPECT_TRUE(com2->isChecked());
  EXPECT_EQ(f.m.CommPortNumber, 2);

  // A click on the chosen speed keeps it chosen; a click on another moves the choice.
  QTest::mouseClick(f.Find<QRadioButton>("Option1_0"), Qt::LeftButton);
  EXPECT_TRUE(f.Find<QRadioButton>("Option1_0")->isChecked());
  QTest::mouseClick(f.Find<QRadioButton>("Option1_3"), Qt::LeftButton);
  EXPECT_EQ(f.m.CommSpeed, 19200);
  // Exactly one speed button is checked, the fourth.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.Find<QRadioButton>(("Option1_" + std::to_string(i)).c_str())->isChecked(), i == 3)
        << i;
  }
}

TEST(MainWindow, SyncMirrorsTheModel) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  Form& ui = f.form.ui();

  std::string log;
  // Forty lines joined by CR LF come out as forty lines after splitting on LF, so each pair counts
  // as one break.
  for (int i = 0; i < 40; ++i) log += (i ? "\r\n" : "") + ("line " + std::to_string(i));
  ui("StatusText").caption = log;
  ui.mousePointer = kPointerHourglass;
  ui("Timer1").interval = 500;
  ui("UpdateProgressBar").visible = true;
  // A progress above the bar's maximum shows as 100.
  ui("UpdateProgressBar").progress = 150;
  ui("UpdateListBox").items = {"Version 1.10", "Version 1.20"};
  ui("UpdateListBox").listIndex = 1;
  ui("GameNumber").caption = "Game 50070";
  f.host.SyncAll();

  auto* status = f.Find<QPlainTextEdit>("StatusText");
  EXPECT_EQ(status->toPlainText().split('\n').size(), 40);
  // The status text keeps its view at the end, and the maximum above zero shows a scroll bar is
  // actually needed.
  EXPECT_EQ(status->verticalScrollBar()->value(), status->verticalScrollBar()->maximum());
  EXPECT_GT(status->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(f.window->cursor().shape(), Qt::WaitCursor);
  // Timers have no widget and are fetched from the renderer. An interval above zero starts the
  // timer, and 0 stops it.
  QTimer* timer = f.window->renderer().Timer("Timer1");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_TRUE(f.Find("UpdateProgressBar")->isVisible());
  EXPECT_EQ(f.Find<QProgressBar>("UpdateProgressBar")->value(), 100);
  auto* list = f.Find<QListWidget>("UpdateListBox");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "Version 1.10");
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(f.Find<QLabel>("GameNumber")->text(), "Game 50070");

  // The user's choice in the list reaches the model.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  // The click reaches the model's list index.
  EXPECT_EQ(ui("UpdateListBox").listIndex, 0);

  ui.mousePointer = kPointerDefault;
  ui("Timer1").interval = 0;
  f.host.SyncAll();
  EXPECT_NE(f.window->cursor().shape(), Qt::WaitCursor);
  EXPECT_FALSE(timer->isActive());
}

// While Busy, close() returns false because the close event is ignored, and the busy message is
// recorded. When idle, closing ends the form and the host, and the About box is unloaded rather
// than only hidden.
TEST(MainWindow, CloseRequestIsRefusedWhileBusyAndOtherwiseUnloads) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  QTest::mouseClick(f.Find<QPushButton>("AboutButton"), Qt::LeftButton);
  FormDialog* about = f.host.DialogFor(f.form.about().ui);
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(about->isVisible());

  f.m.Busy = true;
  EXPECT_FALSE(f.window->close());
  EXPECT_TRUE(f.window->isVisible());
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].prompt, "Wait until the current process finishes.");
  EXPECT_FALSE(f.form.Ended());

  f.m.Busy = false;
  EXPECT_TRUE(f.window->close());
  EXPECT_TRUE(f.form.Ended());
  EXPECT_TRUE(f.host.Ending());
  EXPECT_FALSE(about->isVisible());
  EXPECT_FALSE(f.form.about().ui.loaded);
}

// Exit during a run only records the busy message. When idle, it ends the host and hides the
// window.
TEST(MainWindow, ExitEndsAtOnceUnlessBusy) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  auto* exit = f.Find<QPushButton>("Command1");
  f.m.Busy = true;
  QTest::mouseClick(exit, Qt::LeftButton);
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_EQ(f.messages.size(), 1u);

  f.m.Busy = false;
  QTest::mouseClick(exit, Qt::LeftButton);
  EXPECT_TRUE(f.host.Ending());
  EXPECT_FALSE(f.window->isVisible());
  // Ending does not go through the close request a second time.
  EXPECT_TRUE(f.window->close());
  // That close added no second busy message.
  EXPECT_EQ(f.messages.size(), 1u);
}

// A Shift click alone asks nothing. With Shift and Ctrl held, About asks an OK and Cancel
// question; on OK it writes the disable command, ending in a carriage return, to the serial port.
TEST(MainWindow, ShiftCtrlReleaseOnAboutOffersToDisableTheUpdate) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  auto* about = f.Find<QPushButton>("AboutButton");

  QTest::mouseClick(about, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_TRUE(f.messages.empty());

  // The fixture answers the next message with OK.
  f.answers = {kIdOk};
  QTest::mouseClick(about, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].style, kMbOkCancel + kMbQuestion);
  EXPECT_EQ(f.serial.written, "romburn disable\r");
}

// Only an explicit choice picks a version: tabbing into the list makes a row current but chooses
// nothing; a click, an arrow key or Space chooses, and the chosen row is the one shown selected.
TEST(MainWindow, FocusAloneChoosesNoVersion) {
  // Each case gets a fresh fixture. chosen is the expected model index, and -1 means no version is
  // chosen.
  struct Case {
    const char* how;
    std::function<void(QListWidget*)> act;
    int chosen;
  } cases[] = {
      {"focus", [](QListWidget* list) { list->setFocus(Qt::TabFocusReason); }, -1},
      {"click",
       [](QListWidget* list) {
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(1)).center());
       },
       1},
      {"focus, then Down",
       [](QListWidget* list) {
         list->setFocus(Qt::TabFocusReason);
         QTest::keyClick(list, Qt::Key_Down);
       },
       1},
      {"focus, then Space",
       [](QListWidget* list) {
         list->setFocus(Qt::TabFocusReason);
         QTest::keyClick(list, Qt::Key_Space);
       },
       0},
  };
  for (const Case& c : cases) {
    QtFixture f;
    for (const char* name : {"ZELKOVA_50120_0120_03152026_B_1ABCDEFG.EXE",
                             "ZELKOVA_50120_0130_03152026_B_1ABCDEFG.EXE"}) {
      // The package files are written before Start so the connected form can list them; the test
      // expects two rows.
      std::ofstream(f.dir.File(name)) << "pkg";
    }
    ASSERT_TRUE(f.Start());
    f.window->activateWindow();
    ConnectToAnsweringConsole(f.form, f.serial, "50120", "1.10");
    f.host.SyncAll();
    auto* list = f.Find<QListWidget>("UpdateListBox");
    ASSERT_EQ(list->count(), 2) << c.how;
    c.act(list);
    // Lets queued selection signals reach the model before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.form.ui()("UpdateListBox").listIndex, c.chosen) << c.how;
    // Update is enabled only once a version is chosen.
    EXPECT_EQ(f.form.ui()("UpdateButton").enabled, c.chosen >= 0) << c.how;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // The selected row, or -1 when none is selected, must equal the model's choice, so the display
    // and the model agree.
    EXPECT_EQ(selected.isEmpty() ? -1 : list->row(selected.first()), c.chosen) << c.how;
  }
}

// While busy, "Add folder..." in the drive list opens no folder dialog (its loop would hold up a
// run under way) and says why.
TEST(MainWindow, NoFolderDialogWhileBusy) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  auto* drives = f.Find<QComboBox>("Drive1");
  ASSERT_NE(drives, nullptr);
  bool dialogOpened = false;
  // A single-shot timer closes any modal dialog after 5 s and records that one opened, so a
  // wrongly opened dialog cannot hang the test.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogOpened = true;
      modal->close();
    }
  });
  watchdog.start(5000);
  f.m.Busy = true;
  // Emitting activated with the last index acts as choosing Add folder in the drive list.
  emit drives->activated(drives->count() - 1);
  watchdog.stop();
  EXPECT_FALSE(dialogOpened);
  ASSERT_EQ(f.messages.size(), 1u);
  // The refusal is the busy message, recorded through the fixture.
  EXPECT_EQ(f.messages[0].prompt, kBusyMessage);
}

}  // namespace
}  // namespace tiltdesk
