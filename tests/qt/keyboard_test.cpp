// The windows from the keyboard and for a screen reader: keys on buttons, options, the drive list
// and the dialogs; who owns the dialogs and where they open; the names that accessibility reads;
// a second copy bringing the first to the front.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include "qt_fixture.h"
#include "running_copy.h"

namespace tiltdesk {
namespace {

// Returns the window that a dialog is transient for, that is, its owner. winId() forces a native
// window, so windowHandle() is not null even before the dialog has been given one.
QWindow* OwnerOf(QWidget* dialog) {
  dialog->winId();
  return dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
}

// Gives the native window of a widget, created on demand as in OwnerOf, so the two results can be
// compared directly.
QWindow* WindowOf(QWidget* w) {
  w->winId();
  return w->windowHandle();
}

// Return and the keypad's Enter both press the focused button. About opens its box, while Exit
// during a run records the busy message in the fixture's messages instead of ending.
TEST(Keyboard, EnterPressesTheFocusedButton) {
  struct Case {
    const char* button;
    Qt::Key key;
    bool busy;
  } cases[] = {
      {"AboutButton", Qt::Key_Return, false},
      {"Command1", Qt::Key_Enter, true},  // Exit while busy: the busy message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    QtFixture f;
    ASSERT_TRUE(f.Start());
    // Set on the model directly, before the key is sent, so the Exit handler sees a run under way.
    f.m.Busy = c.busy;
    auto* button = f.Find<QPushButton>(c.button);
    button->setFocus();
    QTest::keyClick(button, c.key);
    if (c.busy) {
      ASSERT_EQ(f.messages.size(), 1u);
      EXPECT_EQ(f.messages[0].prompt, "Wait until the current process finishes.");
    } else {
      ASSERT_NE(f.host.DialogFor(f.form.about().ui), nullptr);
      EXPECT_TRUE(f.host.DialogFor(f.form.about().ui)->isVisible());
    }
  }
}

// Each of the three keys is tried on a freshly shown About box. The key goes to the box's focus
// widget, or to the box itself when nothing has focus, since that is where Qt delivers it.
TEST(Keyboard, EscapeAndEnterPutTheAboutBoxAway) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  auto* about = f.Find<QPushButton>("AboutButton");
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    QTest::mouseClick(about, Qt::LeftButton);
    FormDialog* box = f.host.DialogFor(f.form.about().ui);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, key);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(f.form.about().ui.visible);
  }
  // Put away, not gone: About shows the same box again.
  FormDialog* box = f.host.DialogFor(f.form.about().ui);
  QTest::mouseClick(about, Qt::LeftButton);
  EXPECT_EQ(f.host.DialogFor(f.form.about().ui), box);
  EXPECT_TRUE(box->isVisible());
}

// Focus must start on OK in every case, and each key sequence must end the dialog so that
// ShowTrouble returns.
TEST(Keyboard, TroubleDialogTakesTheFocusOnOkAndAnswersEscape) {
  // Each way through the dialog by keyboard alone ends it.
  struct Case {
    const char* name;
    std::function<void(FormDialog*)> keys;
  } cases[] = {
      {"Escape at once", [](FormDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Escape); }},
      {"Enter at once", [](FormDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); }},
      {"Tab to Details, Space, then Escape from the details",
       [](FormDialog* d) {
         // One Tab moves from OK to Details, so inside the dialog Details comes right after OK in
         // the tab order.
         QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
         ASSERT_EQ(d->focusWidget()->objectName().toStdString(), "MsgBoxDetailsButton");
         QTest::keyClick(d->focusWidget(), Qt::Key_Space);
         ASSERT_TRUE(d->findChild<QWidget*>("DetailTextBox")->isVisible());
         // The button that went away handed the focus to OK.
         ASSERT_EQ(d->focusWidget()->objectName().toStdString(), "MsgBoxOkButton");
         // Escape is sent from the detail text box itself, so the dialog must answer it from a
         // child that is not one of its buttons.
         auto* details = d->findChild<QPlainTextEdit*>("DetailTextBox");
         details->setFocus();
         QTest::keyClick(details, Qt::Key_Escape);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtFixture f;
    ASSERT_TRUE(f.Start());
    bool stepped = false;
    InsideModal modal([&] {
      FormDialog* dialog = f.host.DialogFor(f.form.msgBox().ui);
      ASSERT_NE(dialog, nullptr);
      stepped = true;
      ASSERT_NE(dialog->focusWidget(), nullptr);
      EXPECT_EQ(dialog->focusWidget()->objectName().toStdString(), "MsgBoxOkButton");
      c.keys(dialog);
    });
    f.form.msgBox().ShowTrouble(f.host, "Unable to update due to romburn failure [3]",
                                std::array<std::string, 8>{"line"});
    EXPECT_TRUE(stepped);
    // fired() being true is reported as the keys having left the dialog open.
    EXPECT_FALSE(modal.fired()) << "the keys left the dialog open";
    // The model's visible flag is cleared too, whichever key ended the dialog.
    EXPECT_FALSE(f.form.msgBox().ui.visible);
  }
}

// Tab skips the disabled controls (Scan, Update and the parts options) and the hidden progress
// controls. Each option group is a single stop at its checked button.
TEST(Keyboard, OptionArraysAreOneTabStopEachWithArrowsInside) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  // Tab from Connect visits every usable control once, in the order of the layout.
  QStringList visited;
  QWidget* at = f.Find("ConnectButton");
  at->setFocus();
  // The limit of 12 steps guards against a focus chain that never returns to Connect. The loop
  // stops once focus comes back round to it.
  for (int i = 0; i < 12; ++i) {
    visited << at->objectName();
    QTest::keyClick(at, Qt::Key_Tab);
    at = f.window->focusWidget();
    ASSERT_NE(at, nullptr);
    if (at->objectName() == "ConnectButton") break;
  }
  // There are eight stops. Option1_0 and Option2_0 stand for their whole groups because they are
  // the checked buttons.
  EXPECT_EQ(visited, QStringList({"ConnectButton", "Drive1", "Command1", "AboutButton", "Option1_0",
                                  "Option2_0", "StatusText", "UpdateListBox"}));

  // The arrows move the choice within the speeds, round at the ends.
  auto* speed = f.Find<QRadioButton>("Option1_0");
  speed->setFocus();
  // Down moves both the focus and the choice, and the model's speed follows: the second button is
  // 57600.
  QTest::keyClick(speed, Qt::Key_Down);
  EXPECT_EQ(f.window->focusWidget()->objectName(), "Option1_1");
  EXPECT_EQ(f.m.CommSpeed, 57600);
  EXPECT_TRUE(f.Find<QRadioButton>("Option1_1")->isChecked());
  QTest::keyClick(f.window->focusWidget(), Qt::Key_Up);
  // Up returns to the first button, and Left from there wraps round to the last one, 9600.
  QTest::keyClick(f.window->focusWidget(), Qt::Key_Left);
  EXPECT_EQ(f.window->focusWidget()->objectName(), "Option1_4");
  EXPECT_EQ(f.m.CommSpeed, 9600);
  // The Tab stop follows the choice.
  f.Find("AboutButton")->setFocus();
  // Tab from About now enters the speed group at Option1_4, the checked button, rather than at the
  // first.
  QTest::keyClick(f.Find("AboutButton"), Qt::Key_Tab);
  EXPECT_EQ(f.window->focusWidget()->objectName(), "Option1_4");
}

// An ampersand in a caption marks its access key, which is the letter after it. Alt plus that
// letter must reach the control.
TEST(Keyboard, AccessKeysReachTheirControls) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  auto* label = f.Find<QLabel>("Label1");
  // A label's access key focuses its buddy, so the list must be the buddy.
  ASSERT_EQ(label->buddy(), f.Find("UpdateListBox"));
  const int amp = label->text().indexOf(QLatin1Char('&'));
  ASSERT_GE(amp, 0) << label->text().toStdString();
  f.Find("ConnectButton")->setFocus();
  // Shortcuts fire only in the active window, so the test waits until the window is active before
  // pressing Alt.
  f.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
  // The letter after the ampersand is sent with Alt to the window rather than to a control, as a
  // user's key press would be.
  QTest::keyClick(f.window.get(), label->text().at(amp + 1).toLatin1(), Qt::AltModifier);
  EXPECT_EQ(f.window->focusWidget(), f.Find("UpdateListBox"));
  // A button's key presses it (the click follows when the button comes up again).
  auto* about = f.Find<QPushButton>("AboutButton");
  ASSERT_TRUE(about->text().startsWith(QLatin1Char('&'))) << about->text().toStdString();
  QTest::keyClick(f.window.get(), about->text().at(1).toLatin1(), Qt::AltModifier);
  // Only the press is checked: isDown shows that the key pressed the button.
  EXPECT_TRUE(about->isDown());
}

// Fixture for the drive combo box. The model supplies two drives with the first chosen, and a
// counter replaces the Add folder handler, so each time the folder choice would open is counted
// instead of showing a dialog.
class DriveList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f.Start());
    f.form.ui()("Drive1").items = {"/media/stick (removable)", "/srv/updates (folder)"};
    f.form.ui()("Drive1").listIndex = 0;
    f.window->renderer().onAddFolder = [this](const std::string&) { ++asked; };
    // SyncAll copies the model's items and index into the combo box, whose last entry is Add
    // folder; with two drives that entry is index 2.
    f.host.SyncAll();
    drives = f.Find<QComboBox>("Drive1");
    // Focus events need the active window.
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    drives->setFocus();
  }
  void Key(Qt::Key key) { QTest::keyClick(drives, key); }

  QtFixture f;
  QComboBox* drives = nullptr;
  int asked = 0;
};

// On the closed list the keys only move the shown entry. Reaching Add folder neither changes the
// model nor opens the folder choice.
TEST_F(DriveList, KeysOnTheClosedListOnlyMove) {
  Key(Qt::Key_Down);
  EXPECT_EQ(f.form.ui()("Drive1").listIndex, 1);
  Key(Qt::Key_Down);
  EXPECT_EQ(drives->currentIndex(), 2) << "the list does not show \"Add folder\"";
  EXPECT_EQ(asked, 0) << "moving onto \"Add folder\" opened the folder choice";
  // While Add folder is shown, the model stays on the second drive.
  EXPECT_EQ(f.form.ui()("Drive1").listIndex, 1);
  f.host.SyncAll();
  EXPECT_EQ(drives->currentIndex(), 2) << "a sync took the shown entry away";
  Key(Qt::Key_Home);
  EXPECT_EQ(f.form.ui()("Drive1").listIndex, 0);
  QTest::keyClick(drives, 'a');  // jumps to the entry that begins with it
  // Both drives begin with a slash, so Add folder is the only entry that starts with a.
  EXPECT_EQ(drives->currentIndex(), 2);
  // One wheel notch down (angle delta -120) is sent straight to the box. Scrolling onto or past
  // Add folder must not open the choice either.
  QWheelEvent wheel(QPointF(5, 5), drives->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(drives, &wheel);
  EXPECT_EQ(asked, 0);
  // Up from Add folder shows the second drive again, and the model moves to index 1.
  Key(Qt::Key_Up);
  EXPECT_EQ(f.form.ui()("Drive1").listIndex, 1);
}

// Add folder is chosen by Enter on the closed list or by Enter in the open popup; the handler
// counter confirms each.
TEST_F(DriveList, EnterOrTheOpenListChoosesAddFolder) {
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  EXPECT_EQ(asked, 1);
  // Left without a choice: the list shows the chosen drive again.
  Key(Qt::Key_End);
  // Tab leaves while Add folder is only shown, not chosen, so the box returns to drive 0 and no
  // choice opens.
  QTest::keyClick(drives, Qt::Key_Tab);
  EXPECT_EQ(drives->currentIndex(), 0);
  EXPECT_EQ(asked, 1);
  // In the open list the keys move the highlight, and Enter chooses.
  drives->setFocus();
  // showPopup opens the list view. Setting its current index only highlights Add folder; Enter
  // then chooses it.
  drives->showPopup();
  ASSERT_TRUE(drives->view()->isVisible());
  drives->view()->setCurrentIndex(drives->model()->index(2, 0));
  QTest::keyClick(drives->view(), Qt::Key_Return);
  EXPECT_EQ(asked, 2);
}

// An entry too wide for the box is shown with its middle replaced by an ellipsis (U+2026), keeping
// both ends. The full text becomes both the box's tooltip and the item's tooltip role.
TEST_F(DriveList, LongEntriesLoseTheirMiddleAndShowWhollyAsATooltip) {
  // 120 x characters make the entry far wider than the box.
  const std::string longEntry = "/media/technician/" + std::string(120, 'x') + "/updates (folder)";
  f.form.ui()("Drive1").items = {longEntry, "/srv (folder)"};
  f.host.SyncAll();
  const QString shown = drives->itemText(0);
  EXPECT_TRUE(shown.startsWith("/media/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("(folder)")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  // The elided text must fit the box's width when measured in the box's own font.
  EXPECT_LE(drives->fontMetrics().horizontalAdvance(shown), drives->width());
  EXPECT_EQ(drives->toolTip().toStdString(), longEntry);
  EXPECT_EQ(drives->itemData(0, Qt::ToolTipRole).toString().toStdString(), longEntry);
  // A choice reaches the model whole.
  Key(Qt::Key_Down);
  Key(Qt::Key_Up);
  EXPECT_EQ(f.form.ui()("Drive1").listIndex, 0);
  EXPECT_EQ(drives->itemText(1), "/srv (folder)");
  Key(Qt::Key_Down);
  EXPECT_EQ(drives->toolTip(), "") << "an entry that fits needs no tooltip";
}

// The About box, the trouble dialog and a message box must each have the main window as transient
// parent. Each must open with its frame centre within 2 pixels of the main window's centre.
TEST(DialogOwner, DialogsAndMessageBoxesBelongToTheMainWindowAndOpenCentredOnIt) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  // Moving the window first means that centring on it differs from centring on the screen.
  f.window->move(40, 30);
  const QPoint middle = f.window->frameGeometry().center();
  auto expectCentred = [&](QWidget* w) {
    // Within rounding: the middle of an even width lies between two pixels.
    const QPoint off = w->frameGeometry().center() - middle;
    EXPECT_LE(std::abs(off.x()), 2) << off.x();
    EXPECT_LE(std::abs(off.y()), 2) << off.y();
  };

  QTest::mouseClick(f.Find<QPushButton>("AboutButton"), Qt::LeftButton);
  FormDialog* about = f.host.DialogFor(f.form.about().ui);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(OwnerOf(about), WindowOf(f.window.get()));
  expectCentred(about);
  EXPECT_FALSE(about->isModal()) << "the main window stays usable beside the About box";

  bool seen = false;
  InsideModal trouble([&] {
    FormDialog* dialog = f.host.DialogFor(f.form.msgBox().ui);
    ASSERT_NE(dialog, nullptr);
    seen = true;
    EXPECT_EQ(OwnerOf(dialog), WindowOf(f.window.get()));
    expectCentred(dialog);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
  });
  // An empty output array leaves all eight detail lines empty.
  f.form.msgBox().ShowTrouble(f.host, "trouble", {});
  EXPECT_TRUE(seen);

  // With no answer hook, MsgBox opens a real QMessageBox, which the callback below finds as the
  // active modal widget.
  f.host.answerHook = nullptr;
  seen = false;
  InsideModal message([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(OwnerOf(box), WindowOf(f.window.get()));
    box->button(QMessageBox::Ok)->click();
  });
  f.host.MsgBox("notice", kMbOk, "Marvolt Update Manager");
  EXPECT_TRUE(seen);
}

// Each carriage return becomes a line break. A CR LF pair counts as one break, a bare LF stays one
// break, and a trailing CR still gives a trailing newline.
TEST(MessageBoxes, CarriageReturnsBreakLines) {
  struct Case {
    const char* prompt;
    const char* shown;
  } cases[] = {
      {"The update is not newer.\rDo you still wish to update?",
       "The update is not newer.\nDo you still wish to update?"},
      {"one\r\ntwo", "one\ntwo"},
      {"one\ntwo", "one\ntwo"},
      {"one\r\rtwo\r", "one\n\ntwo\n"},
  };
  QtHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    QString text;
    InsideModal modal([&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    host.MsgBox(c.prompt, kMbOk, "Marvolt Update Manager");
    EXPECT_EQ(text.toStdString(), c.shown);
  }
}

// The name a screen reader announces: a drop-down list's is the label that points at it (its own
// name is its text), any other control's its own.
QString AccessibleName(QWidget* w) {
  // Without an accessible interface the name is empty, which the test reports as an unnamed
  // control.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
  if (!face) return QString();
  if (face->role() == QAccessible::ComboBox) {
    // The first non-null label relation wins. A combo box without one falls back to its own name.
    for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
      if (label) return label->text(QAccessible::Name);
    }
  }
  return face->text(QAccessible::Name);
}

// The table pins the names of selected controls. After that, every control of the form is checked
// for a non-empty name.
TEST(Accessibility, EveryControlHasANameAndTheVersionListIsLabelled) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  struct Expected {
    const char* object;
    const char* name;
  } table[] = {
      {"Image1", "Marvolt picture"},
      {"ConnectButton", "Connect to Game"},
      {"Drive1", "Drive"},
      {"Frame1", "Connection Speed (Baud)"},
      {"Option1_0", "115200"},
      {"Option2_1", "Com2"},
      {"StatusText", "Status"},
      {"Label1", "Select Update Version"},
      {"UpdateListBox", "Select Update Version"},
      {"UpdateButton", "Update"},
      {"UpdateProgressBar", "Update Progress"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.object);
    QWidget* w = f.Find(e.object);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(AccessibleName(w).toStdString(), e.name);
  }
  // No control goes unnamed, shown or not; only a label without text has nothing to say.
  for (const Control& c : f.form.ui().Controls()) {
    // Controls the renderer has no widget for come back null and are skipped, as are labels with
    // an empty caption.
    QWidget* w = f.window->renderer().Widget(c.name, c.index);
    if (!w || (c.kind == ControlKind::Label && c.caption.empty())) continue;
    EXPECT_FALSE(AccessibleName(w).isEmpty()) << c.name << " " << c.index;
  }
  // The label tells a screen reader which control it names.
  QAccessibleInterface* label = QAccessible::queryAccessibleInterface(f.Find("Label1"));
  ASSERT_NE(label, nullptr);
  bool labelsTheList = false;
  // Labelled is the other side of the list's Label relation, and any entry that points at the list
  // passes.
  for (const auto& [other, relation] : label->relations(QAccessible::Labelled)) {
    labelsTheList = labelsTheList || other->object() == f.Find("UpdateListBox");
  }
  EXPECT_TRUE(labelsTheList);

  // The trouble dialog's text boxes are named too.
  bool seen = false;
  InsideModal modal([&] {
    FormDialog* dialog = f.host.DialogFor(f.form.msgBox().ui);
    ASSERT_NE(dialog, nullptr);
    seen = true;
    EXPECT_EQ(AccessibleName(dialog->findChild<QWidget*>("MsgBoxLabel")), "Message");
    EXPECT_EQ(AccessibleName(dialog->findChild<QWidget*>("DetailTextBox")), "Details");
    EXPECT_EQ(AccessibleName(dialog->findChild<QWidget*>("MsgBoxDetailsButton")), "Details >>");
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
  });
  f.form.msgBox().ShowTrouble(f.host, "trouble", {});
  EXPECT_TRUE(seen);
}

// A second copy knocks on a local socket path, and the listener in the running copy must bring its
// minimized window back.
TEST(RunningCopy, AKnockBringsTheWindowToTheFront) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  const QString path = QString::fromStdString(f.dir.File("copy.show"));
  // A copy that ended without clearing its socket leaves it behind; the next one takes it over.
  {
    // An empty leftover file at the socket path must not stop the listener from starting.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  auto* listener = new RunningCopyListener(path, f.window.get());
  ASSERT_TRUE(listener->Listening());
  f.window->showMinimized();
  ASSERT_TRUE(f.window->isMinimized());

  EXPECT_TRUE(KnockOnRunningCopy(path, 2000));
  // Waits for the knock's event, at most 5 s.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window->isMinimized(); }, 5000));
  EXPECT_TRUE(f.window->isVisible());

  // Nobody there: the knock says so at once.
  EXPECT_FALSE(KnockOnRunningCopy(QString::fromStdString(f.dir.File("none.show")), 2000));
}

}  // namespace
}  // namespace tiltdesk
