/*
 * Drives the Qt dialogs through a started QtFixture and checks what a user sees: the modeless
 * About box, the modal trouble dialog that ShowTrouble opens, and the message boxes from
 * QtHost::MsgBox. Checks on a modal dialog are placed in an InsideModal callback before the call
 * that opens it, because they must run while that call waits on the dialog. The callback inspects
 * the dialog and then presses a button to end it, and the code after the call checks the outcome.
 * Each test builds its own fixture, so no window state carries from one test to the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "qt_fixture.h"

namespace tiltdesk {
namespace {

// Counts the visible top-level widgets with the given object name. A second About click that
// opened a second box would give 2 instead of 1, and hidden boxes are not counted.
int OpenWindowsNamed(const char* name) {
  int count = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == name && w->isVisible()) ++count;
  }
  return count;
}

// Two clicks in a row must leave exactly one About box. It is modeless and has no minimize or
// maximize button, and hiding it keeps the same FormDialog for the next show.
TEST(AboutBox, OpensOnceModelessAndGoesAwayOnAClick) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  auto* about = f.Find<QPushButton>("AboutButton");
  QTest::mouseClick(about, Qt::LeftButton);
  QTest::mouseClick(about, Qt::LeftButton);
  EXPECT_EQ(OpenWindowsNamed("AboutMRVOLT"), 1);

  // DialogFor maps the form's ui record to its live dialog. The pointer is compared after
  // reopening to prove the box was hidden rather than rebuilt.
  FormDialog* box = f.host.DialogFor(f.form.about().ui);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "About Marvolt Update Manager");
  EXPECT_EQ(box->size(), QSize(369, 266));
  EXPECT_FALSE(box->isModal());
  EXPECT_FALSE(box->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
  auto* title = box->findChild<QLabel*>("Label1");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString::fromUtf8("Marvolt\u2122 Update Manager (v1.30)"));
  EXPECT_EQ(title->geometry(), QRect(8, 8, 297, 25));
  EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 14.25);
  EXPECT_EQ(box->findChild<QLabel*>("Label10")->text(),
            "This program allows you to transfer a Marvolt software");

  // A click on a label puts the box away; About brings the same box back.
  QTest::mouseClick(box->findChild<QLabel*>("Label3"), Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  // Hiding also clears the model's visible flag, not only the widget's.
  EXPECT_FALSE(f.form.about().ui.visible);
  QTest::mouseClick(about, Qt::LeftButton);
  EXPECT_EQ(f.host.DialogFor(f.form.about().ui), box);
  EXPECT_EQ(OpenWindowsNamed("AboutMRVOLT"), 1);
  // So does a click on its background.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(360, 250));
  EXPECT_FALSE(box->isVisible());
}

// ShowTrouble waits in the dialog's modal loop, so every check on the open dialog runs inside the
// InsideModal callback, which ends by clicking OK.
TEST(TroubleDialog, GrowsOnDetailsAndClosesOnOk) {
  QtFixture f;
  ASSERT_TRUE(f.Start());
  bool stepped = false;
  // A QPointer turns null if the dialog is deleted after it closes. The final check therefore
  // accepts either a deleted or a hidden dialog without touching freed memory.
  QPointer<FormDialog> shown;
  InsideModal modal([&] {
    FormDialog* dialog = f.host.DialogFor(f.form.msgBox().ui);
    ASSERT_NE(dialog, nullptr);
    shown = dialog;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->windowTitle(), "Marvolt Update Manager Trouble");
    EXPECT_EQ(dialog->size(), QSize(405, 103));
    auto* ok = dialog->findChild<QPushButton*>("MsgBoxOkButton");
    auto* details = dialog->findChild<QPushButton*>("MsgBoxDetailsButton");
    auto* text = dialog->findChild<QPlainTextEdit*>("DetailTextBox");
    ASSERT_TRUE(ok && details && text);
    EXPECT_EQ(ok->geometry(), QRect(192, 64, 97, 25));
    EXPECT_EQ(details->geometry(), QRect(296, 64, 97, 25));
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("MsgBoxLabel")->toPlainText(),
              "Unable to update due to romburn failure [3]");

    QTest::mouseClick(details, Qt::LeftButton);
    // Details grows the frame to 3350 / 15, which integer division makes 223 pixels. It also moves
    // OK down from y 64 to 152, a shift of 88 pixels.
    EXPECT_EQ(dialog->frameGeometry().height(), 3350 / 15);
    EXPECT_EQ(ok->geometry(), QRect(192, 152, 97, 25));
    EXPECT_FALSE(details->isVisible());
    EXPECT_TRUE(text->isVisible());
    // The eight output lines are joined by newlines, so the six empty entries give seven newlines
    // between the first line and the last.
    EXPECT_EQ(text->toPlainText(), "port busy\n\n\n\n\n\n\nlast");
    EXPECT_TRUE(text->isReadOnly());
    // The details open on their end: a tool's last lines say how it ended.
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());

    stepped = true;
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  // Eight fixed slots, one per output line. Empty strings still count as lines in the detail text.
  std::array<std::string, 8> output{"port busy", "", "", "", "", "", "", "last"};
  f.form.msgBox().ShowTrouble(f.host, "Unable to update due to romburn failure [3]", output);
  EXPECT_TRUE(stepped);
  EXPECT_FALSE(modal.fired());
  // After OK the host keeps no dialog for the trouble form, unlike the About box, which it keeps.
  EXPECT_EQ(f.host.DialogFor(f.form.msgBox().ui), nullptr);
  EXPECT_TRUE(shown.isNull() || !shown->isVisible());
}

// Each message case gets a fresh fixture. Short and multi-line messages must fit without a scroll
// bar, and only the forty-folder search path may need one.
TEST(TroubleDialog, TheWholeMessageIsInViewHoweverManyLinesItHas) {
  const std::string runLog =
      "\rRun log: /media/technician/tiltdesk/settings/logs/run-20261213-025424.log";
  std::string path;
  // Forty folder lines, each after a carriage return, make a message taller than the 480-pixel
  // height that is checked below.
  for (int i = 0; i < 40; ++i) path += "\r  /media/technician/tools/folder-" + std::to_string(i);
  struct Case {
    const char* what;
    std::string message;
    bool scrolls;  // longer than the dialog may grow: the rest is a scroll away
  } cases[] = {
      {"one line", "Unable to update due to romburn failure [3]", false},
      {"a reason and its run log", "Unable to update due to romburn failure [6]" + runLog, false},
      {"a crash, with a path longer than a line",
       "Unable to update due to romburn failure [-1073741819]\rromburn ended abnormally with code "
       "-1073741819 (0xC0000005).\rRun log: /media/technician/tiltdesk/settings/logs/"
       "run-20261213-025424-with-a-name-much-longer-than-the-box-is-wide.log",
       false},
      {"a stop",
       "The update was stopped before romburn ended [6].\rThe machine may not start "
       "until it is updated again." +
           runLog,
       false},
      {"the folders searched",
       "romburn was not found. Looked in:\r  /media/technician/tiltdesk\r  /usr/local/bin\r"
       "  /usr/bin\r  /bin\rPut romburn into /media/technician/tiltdesk or into a folder of the "
       "search path (PATH)." +
           runLog,
       false},
      {"a search path too long for the screen", "romburn was not found. Looked in:" + path, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QtFixture f;
    ASSERT_TRUE(f.Start());
    bool stepped = false;
    InsideModal modal([&] {
      FormDialog* dialog = f.host.DialogFor(f.form.msgBox().ui);
      ASSERT_NE(dialog, nullptr);
      auto* label = dialog->findChild<QPlainTextEdit*>("MsgBoxLabel");
      auto* ok = dialog->findChild<QPushButton*>("MsgBoxOkButton");
      auto* details = dialog->findChild<QPushButton*>("MsgBoxDetailsButton");
      ASSERT_TRUE(label && ok && details);
      // Lets pending layout and resize events run, since scroll bar visibility is only settled
      // after the text has been laid out.
      QApplication::processEvents();
      EXPECT_EQ(label->verticalScrollBar()->isVisible(), c.scrolls);
      if (!c.scrolls) {
        // The message's last line is inside the box, and its first one too.
        QTextCursor end(label->document());
        end.movePosition(QTextCursor::End);
        // A cursor at the document's end has its bottom within the viewport only if the last line
        // is shown. A cursor at the start with its top at or below zero means the view was not
        // scrolled past the first line.
        EXPECT_LE(label->cursorRect(end).bottom(), label->viewport()->height());
        EXPECT_GE(label->cursorRect(QTextCursor(label->document())).top(), 0);
      }
      // The dialog fits on the screen, and the buttons sit below the message, inside it.
      EXPECT_LE(dialog->height(), 480);
      // OK at or below the label's bottom edge means the buttons are placed after the message has
      // grown, not over it.
      EXPECT_GE(ok->y(), label->geometry().bottom());
      EXPECT_LE(ok->geometry().bottom(), dialog->height());
      EXPECT_EQ(details->y(), ok->y());
      QTest::mouseClick(details, Qt::LeftButton);
      auto* text = dialog->findChild<QPlainTextEdit*>("DetailTextBox");
      // With Details open, the detail box sits between the message and the buttons, and OK still
      // ends inside the dialog.
      EXPECT_GT(text->y(), label->geometry().bottom());
      EXPECT_GT(ok->y(), text->geometry().bottom());
      EXPECT_LE(ok->geometry().bottom(), dialog->height());
      stepped = true;
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    // Only the first of the eight output slots is filled; the other seven default to empty
    // strings.
    f.form.msgBox().ShowTrouble(f.host, c.message, std::array<std::string, 8>{"last"});
    EXPECT_TRUE(stepped);
    EXPECT_FALSE(modal.fired());
  }
}

// The style number picks the buttons and the icon. In the table, 1 and 33 both give OK and Cancel,
// and 4 and 36 both give Yes and No; the 32 added in each pair brings the question icon. Each case
// presses one button and expects MsgBox to return the matching id constant.
TEST(MessageBoxes, StyleGivesButtonsAndIconAndTheAnswerFollowsTheButton) {
  struct Case {
    int style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;
    int answer;
  } cases[] = {
      {0, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, kIdOk},
      {1, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoIcon, QMessageBox::Cancel,
       kIdCancel},
      {33, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question, QMessageBox::Ok, kIdOk},
      {36, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::No, kIdNo},
      {36, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes, kIdYes},
      {4, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoIcon, QMessageBox::Yes, kIdYes},
  };
  // A bare QtHost is used here, without a started fixture, and one host serves all cases.
  QtHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    bool seen = false;
    InsideModal modal([&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), "Marvolt Update Manager");
      // The angle brackets must come back unchanged in the box's text.
      EXPECT_EQ(box->text(), "Wait until <the> current process finishes.");
      EXPECT_EQ(box->standardButtons(), c.buttons);
      EXPECT_EQ(box->icon(), c.icon);
      // Pressing the case's button ends the box's modal loop, so MsgBox returns and its answer can
      // be compared.
      box->button(c.press)->click();
    });
    int answer = host.MsgBox("Wait until <the> current process finishes.", c.style,
                             "Marvolt Update Manager");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(modal.fired());
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace
}  // namespace tiltdesk
