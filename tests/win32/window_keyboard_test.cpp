// The Win32 windows from the keyboard and for a screen reader, in this process: the main window
// over stand-in ports, its dialogs and message boxes, driven by the keys a technician presses
// (posted to the focused control and handed out by the host's own message pump). Needs a display:
// scripts/test-win32.sh runs it under Wine on its virtual one.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "common/main_module.h"
#include "fakes.h"
#include "form_window.h"
#include "main_window.h"
#include "running_copy.h"
#include "temp_dir.h"
#include "win32_host.h"

namespace tiltdesk {
namespace {

std::string TextOf(HWND hwnd) {
  // Reads at most 1023 characters, so a longer caption comes back cut off; a window without text
  // yields an empty string.
  char text[1024] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// A caption as the user reads it: the access key's '&' gone.
std::string WithoutAccessKey(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An '&' is dropped and the character after it is kept, so "&&" yields one '&' and "Dri&ve"
    // yields "Drive". A trailing '&' is kept because nothing follows it.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

POINT Middle(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  // Screen coordinates of the whole window rectangle, frame included, halved with integer
  // division.
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ExpectCentredOn(HWND window, HWND owner) {
  // Both centres may differ by up to 2 pixels on each axis, which allows for rounding in Middle
  // and in the dialog's own placement.
  const POINT a = Middle(window), b = Middle(owner);
  EXPECT_LE(std::abs(a.x - b.x), 2) << a.x << " against " << b.x;
  EXPECT_LE(std::abs(a.y - b.y), 2) << a.y << " against " << b.y;
}

// Runs `step` from inside the next modal loop. A watchdog closes the window in front after 10 s,
// so a step that leaves the loop running fails the test instead of hanging it.
class InsideModal {
 public:
  // Windowless timers post WM_TIMER to this thread's queue. They fire only when some message loop
  // dispatches them, which here is the modal loop that the test's next call enters. The zero delay
  // runs the step at the first dispatch.
  explicit InsideModal(std::function<void()> step) {
    // Only one instance is current at a time. The static callbacks reach it through current_,
    // because a thread timer carries no object pointer.
    current_ = this;
    step_ = std::move(step);
    stepTimer_ = SetTimer(nullptr, 0, 0, &InsideModal::Step);
    watchdog_ = SetTimer(nullptr, 0, 10000, &InsideModal::Watchdog);
  }
  // Killing both timers and clearing current_ stops a timer left from this test from acting on a
  // later test's instance.
  ~InsideModal() {
    KillTimer(nullptr, stepTimer_);
    KillTimer(nullptr, watchdog_);
    current_ = nullptr;
  }
  bool fired() const { return fired_; }

 private:
  static void CALLBACK Step(HWND, UINT, UINT_PTR id, DWORD) {
    // The step runs once. Its timer is killed first, and step_ is moved out before it runs, so a
    // nested loop that dispatches again finds nothing to run.
    KillTimer(nullptr, id);
    if (current_ && current_->step_) {
      auto step = std::move(current_->step_);
      step();
    }
  }
  static void CALLBACK Watchdog(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    // Fires only if 10000 ms pass while the instance still exists. It marks fired_ and posts
    // WM_CLOSE to the foreground window so a dialog left open ends; the tests then expect fired()
    // to be false.
    if (!current_) return;
    current_->fired_ = true;
    if (HWND front = GetForegroundWindow()) PostMessageW(front, WM_CLOSE, 0, 0);
  }

  static InsideModal* current_;
  std::function<void()> step_;
  UINT_PTR stepTimer_ = 0, watchdog_ = 0;
  bool fired_ = false;
};
InsideModal* InsideModal::current_ = nullptr;

struct Win32Fixture {
  // Each fixture gives the fake system a fresh temporary folder as its current directory.
  Win32Fixture() { system.currentDir = dir.path(); }
  ~Win32Fixture() {
    // The host lets go of the main window and closes any dialogs before the window object itself
    // is destroyed.
    host.SetMainWindow(nullptr);
    host.CloseDialogs();
    window.reset();
  }
  bool Start() {
    // When Form_Load fails, no window exists yet, so Control, Press and Focused must not be used.
    if (!form.Form_Load()) return false;
    window = std::make_unique<MainWindow>(form, host);
    host.SetMainWindow(window.get());
    window->Show();
    // Syncing and pumping once gives every control its window and settles the focus before any key
    // is sent.
    host.SyncAll();
    host.DoEvents();
    return true;
  }
  HWND Control(const char* name, int index = -1) {
    // An index of -1 names a control that is not part of an array.
    return window->window().ControlWindow(name, index);
  }
  // The key goes to the focused control, through the host's pump as the user's would.
  void Press(WPARAM key) {
    HWND target = GetFocus();
    // lParam 1 is a repeat count of one. 0xC0000001 also sets the previous-state and transition
    // bits that a key release carries.
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    // The keys are posted rather than sent, so they sit in the queue until DoEvents pumps them
    // through the host's loop.
    host.DoEvents();
  }
  std::string Focused() {
    // Returns the form's name for the focused window, with "_index" added for array members such
    // as "Option1_0". A window that is not one of the form's controls reads as "(class text)", and
    // no focus reads as "(none)".
    HWND focus = GetFocus();
    for (const tiltdesk::Control& c : form.ui().Controls()) {
      if (focus && Control(c.name.c_str(), c.index) == focus) {
        return c.index < 0 ? c.name : c.name + "_" + std::to_string(c.index);
      }
    }
    return focus ? "(" + ClassOf(focus) + " " + TextOf(focus) + ")" : "(none)";
  }

  TempDir dir;
  MainModule m;
  Win32Host host;
  FakeSystemServices system;
  FakeSerialPort serial;
  std::unique_ptr<FileSystem> fs = MakeRealFileSystem();
  MainForm form{m, {host, system, serial, *fs}};
  std::unique_ptr<MainWindow> window;
};

TEST(Win32Keyboard, TabVisitsEachControlOnceAndLeavesTheStatusLog) {
  Win32Fixture f;
  ASSERT_TRUE(f.Start());
  SetFocus(f.Control("ConnectButton"));
  std::vector<std::string> visited;
  // visited records each control before Tab is pressed, so the list is one trip round the cycle.
  // The loop stops when focus returns to ConnectButton, and the cap of 12 stops it if focus never
  // comes back.
  for (int i = 0; i < 12; ++i) {
    visited.push_back(f.Focused());
    f.Press(VK_TAB);
    if (f.Focused() == "ConnectButton") break;
  }
  // Eight distinct names, so a control visited twice or skipped fails the test. StatusText is
  // followed by UpdateListBox, which shows that Tab leaves the log instead of staying inside it.
  EXPECT_EQ(visited,
            (std::vector<std::string>{"ConnectButton", "Drive1", "Command1", "AboutButton",
                                      "Option1_0", "Option2_0", "StatusText", "UpdateListBox"}));
  // The arrows move the choice within the speeds.
  SetFocus(f.Control("Option1", 0));
  ASSERT_EQ(f.Focused(), "Option1_0");
  // Down moves the focus and the check together to the next speed option, and the form's CommSpeed
  // becomes 57600.
  f.Press(VK_DOWN);
  EXPECT_EQ(f.Focused(), "Option1_1");
  EXPECT_EQ(f.m.CommSpeed, 57600);
  EXPECT_EQ(SendMessageW(f.Control("Option1", 1), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST(Win32Keyboard, EnterPressesTheFocusedButtonAndTheAboutBoxAnswersEscapeAndEnter) {
  Win32Fixture f;
  ASSERT_TRUE(f.Start());
  // Each dismissing key gets its own About box, opened by Enter on the About button.
  for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
    SCOPED_TRACE(key);
    SetFocus(f.Control("AboutButton"));
    f.Press(VK_RETURN);
    // nullptr means the Enter key opened no native window for the form's About UI.
    FormWindow* about = f.host.WindowFor(f.form.about().ui);
    ASSERT_NE(about, nullptr) << "Enter on About opened no box";
    ASSERT_TRUE(IsWindowVisible(about->hwnd()));
    EXPECT_EQ(GetWindow(about->hwnd(), GW_OWNER), f.window->hwnd());
    ExpectCentredOn(about->hwnd(), f.window->hwnd());
    f.Press(key);
    // The key must hide both the native window and the form's own visible flag.
    EXPECT_FALSE(IsWindowVisible(about->hwnd()));
    EXPECT_FALSE(f.form.about().ui.visible);
  }
}

// The pixels in the middle of a button that differ from the button face: a drawn button has its
// caption there, a spot that the dialog's background covered has none (its focus frame runs
// along the edges, outside this part).
int CaptionPixels(HWND hwnd) {
  // Only the middle half in each direction is tested. For a 40 by 20 client area that is x 10..29
  // and y 5..14, 200 pixels in all.
  RECT r;
  GetClientRect(hwnd, &r);
  // GetDC reads what is on screen now, so a button that was never repainted counts as background.
  HDC dc = GetDC(hwnd);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  int drawn = 0;
  for (int y = r.bottom / 4; y < r.bottom * 3 / 4; ++y) {
    for (int x = r.right / 4; x < r.right * 3 / 4; ++x) {
      if (GetPixel(dc, x, y) != face) ++drawn;
    }
  }
  ReleaseDC(hwnd, dc);
  return drawn;
}

TEST(Win32Keyboard, TroubleDialogOpensOnOkAndEveryKeyWayEndsIt) {
  struct Case {
    const char* name;
    std::function<void(Win32Fixture&, FormWindow&)> keys;
  } cases[] = {
      {"Escape at once", [](Win32Fixture& f, FormWindow&) { f.Press(VK_ESCAPE); }},
      {"Enter at once", [](Win32Fixture& f, FormWindow&) { f.Press(VK_RETURN); }},
      {"Tab to Details, Enter, Escape from the details",
       [](Win32Fixture& f, FormWindow& d) {
         // From OK, Tab must land on Details.
         f.Press(VK_TAB);
         ASSERT_EQ(GetFocus(), d.ControlWindow("MsgBoxDetailsButton"));
         f.Press(VK_RETURN);
         // OK is looked up after Details was pressed, once the dialog has rearranged itself.
         HWND ok = d.ControlWindow("MsgBoxOkButton");
         ASSERT_TRUE(IsWindowVisible(d.ControlWindow("DetailTextBox")));
         // The button that went away handed the focus to OK, which is drawn at its new place.
         EXPECT_EQ(GetFocus(), ok);
         // More than 10 pixels that differ from the button face mean a caption was painted; 0
         // would mean the dialog's background covers OK.
         EXPECT_GT(CaptionPixels(ok), 10) << "OK is not drawn after Details";
         // Focus is put into the details box directly. Tab must then move it out instead of typing
         // into the box.
         SetFocus(d.ControlWindow("DetailTextBox"));
         f.Press(VK_TAB);
         EXPECT_NE(GetFocus(), d.ControlWindow("DetailTextBox")) << "Tab stayed in the details";
         // Escape from inside the details must still close the dialog; the loop below checks that
         // it is hidden.
         SetFocus(d.ControlWindow("DetailTextBox"));
         f.Press(VK_ESCAPE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Fixture f;
    ASSERT_TRUE(f.Start());
    bool stepped = false;
    // The lambda runs from the modal loop that ShowTrouble enters. ShowTrouble returns only once
    // the dialog is closed, either by the keys or by the watchdog.
    InsideModal modal([&] {
      FormWindow* dialog = f.host.WindowFor(f.form.msgBox().ui);
      ASSERT_NE(dialog, nullptr);
      stepped = true;
      EXPECT_EQ(GetWindow(dialog->hwnd(), GW_OWNER), f.window->hwnd());
      ExpectCentredOn(dialog->hwnd(), f.window->hwnd());
      // OK holds the focus when the dialog opens, so Enter at once presses it.
      EXPECT_EQ(GetFocus(), dialog->ControlWindow("MsgBoxOkButton"));
      c.keys(f, *dialog);
    });
    // Only the first of the eight detail slots is filled; the other seven are empty strings.
    f.form.msgBox().ShowTrouble(f.host, "Unable to update due to romburn failure [3]",
                                std::array<std::string, 8>{"romburn: flash write error"});
    // false would mean no modal loop ever dispatched the step timer.
    EXPECT_TRUE(stepped);
    EXPECT_FALSE(modal.fired()) << "the keys left the dialog open";
    EXPECT_FALSE(f.form.msgBox().ui.visible);
  }
}

TEST(Win32TroubleDialog, ToolLinesStayWholeInTheDetails) {
  // A flash tool's line: its text, then its counter column far to the right. Wrapped, the counter
  // would stand on a line of its own.
  std::string line = "romburn: error: machine refused block 3 of 256 of the game image:";
  // The text is padded to 68 columns, the counter is right-aligned in 8 more to end at column 76,
  // and spaces fill the line to 127 characters.
  line.resize(68, ' ');
  line += "     382";
  line.resize(127, ' ');
  Win32Fixture f;
  ASSERT_TRUE(f.Start());
  LRESULT lines = 0;
  InsideModal modal([&] {
    FormWindow* dialog = f.host.WindowFor(f.form.msgBox().ui);
    ASSERT_NE(dialog, nullptr);
    // EM_GETLINECOUNT counts displayed lines, wrapped pieces included, so any break in the long
    // line would raise the count above 2.
    lines = SendMessageW(dialog->ControlWindow("DetailTextBox"), EM_GETLINECOUNT, 0, 0);
    f.Press(VK_ESCAPE);
  });
  f.form.msgBox().ShowTrouble(f.host, "Unable to update due to romburn failure [3]",
                              std::array<std::string, 8>{line, "romburn: machine refused block 3"});
  EXPECT_FALSE(modal.fired());
  EXPECT_EQ(lines, 2) << "two output lines, none broken";
}

TEST(Win32TroubleDialog, TheWholeMessageIsInViewHoweverManyLinesItHas) {
  const std::string runLog = "\rRun log: E:\\Marvolt\\UpdateManager\\logs\\run-20261213-025424.log";
  std::string path;
  // Forty indented folders, each on a line of its own, make the message taller than the dialog may
  // grow.
  for (int i = 0; i < 40; ++i) path += "\r  E:\\Tools\\folder-" + std::to_string(i);
  struct Case {
    const char* what;
    std::string message;
    bool scrolls;  // longer than the dialog may grow: the rest is a scroll away
  } cases[] = {
      {"one line", "Unable to update due to romburn failure [3]", false},
      {"a crash, with a path longer than a line",
       "Unable to update due to romburn failure [-1073741819]\rromburn ended abnormally with code "
       "-1073741819 (0xC0000005).\rRun log: E:\\Marvolt\\UpdateManager\\settings\\logs\\"
       "run-20261213-025424-with-a-name-much-longer-than-the-box-is-wide.log",
       false},
      {"a stop",
       "The update was stopped before romburn ended [6].\rThe machine may not start until it is "
       "updated again." +
           runLog,
       false},
      {"the folders searched",
       "romburn.exe was not found. Looked in:\r  E:\\Marvolt\\UpdateManager\r  "
       "C:\\windows\\system32\r  C:\\windows\rPut romburn.exe into E:\\Marvolt\\UpdateManager or "
       "into a folder of the search path (PATH)." +
           runLog,
       false},
      {"a search path too long for the screen", "romburn.exe was not found. Looked in:" + path,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Win32Fixture f;
    ASSERT_TRUE(f.Start());
    bool stepped = false;
    InsideModal modal([&] {
      FormWindow* dialog = f.host.WindowFor(f.form.msgBox().ui);
      ASSERT_NE(dialog, nullptr);
      stepped = true;
      HWND label = dialog->ControlWindow("MsgBoxLabel");
      HWND ok = dialog->ControlWindow("MsgBoxOkButton");
      // The label answers edit-control messages, so the line count and the formatting rectangle
      // describe the wrapped text as it is shown.
      const LRESULT lines = SendMessageW(label, EM_GETLINECOUNT, 0, 0);
      RECT text = {};
      SendMessageW(label, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
      HDC dc = GetDC(label);
      // The label's own font is selected so that tmHeight is the height of one of its lines.
      HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
      TEXTMETRICW metrics = {};
      GetTextMetricsW(dc, &metrics);
      SelectObject(dc, old);
      ReleaseDC(label, dc);
      // The vertical scroll bar must be there exactly when the case expects the message to scroll.
      const bool scrollBar = GetWindowLongW(label, GWL_STYLE) & WS_VSCROLL;
      EXPECT_EQ(scrollBar, c.scrolls);
      if (!c.scrolls) {
        // Every line must fit. For example, 3 lines of 16 pixels need a formatting rectangle at
        // least 48 pixels tall.
        EXPECT_LE(lines * metrics.tmHeight, text.bottom - text.top)
            << lines << " lines of " << metrics.tmHeight << " pixels";
      }
      // The buttons stand below the message, inside the dialog, which fits on the screen.
      RECT labelPlace, okPlace, client;
      GetWindowRect(label, &labelPlace);
      GetWindowRect(ok, &okPlace);
      GetClientRect(dialog->hwnd(), &client);
      EXPECT_GE(okPlace.top, labelPlace.bottom);
      // OK's bottom-right corner is turned into dialog client coordinates so it can be compared
      // with the client area's bottom.
      POINT okBottom = {okPlace.right, okPlace.bottom};
      ScreenToClient(dialog->hwnd(), &okBottom);
      EXPECT_LE(okBottom.y, client.bottom);
      // The dialog's client area must stay within 480 pixels in height.
      EXPECT_LE(client.bottom, 480);
      f.Press(VK_ESCAPE);
    });
    f.form.msgBox().ShowTrouble(f.host, c.message, std::array<std::string, 8>{"last"});
    EXPECT_TRUE(stepped);
    EXPECT_FALSE(modal.fired());
  }
}

TEST(Win32DriveList, KeysOnTheClosedListOnlyMoveAndEnterChoosesAddFolder) {
  Win32Fixture f;
  ASSERT_TRUE(f.Start());
  // The items are set on the form first; SyncAll then copies them into the native combo box.
  f.form.ui()("Drive1").items = {"C:\\ (fixed)", "D:\\ (removable)"};
  f.form.ui()("Drive1").listIndex = 0;
  int asked = 0;
  f.window->window().onAddFolder = [&](const std::string&) { ++asked; };
  f.host.SyncAll();
  HWND drives = f.Control("Drive1");
  SetFocus(drives);
  // The first Down changes the form's chosen drive from 0 to 1.
  f.Press(VK_DOWN);
  EXPECT_EQ(f.form.ui()("Drive1").listIndex, 1);
  f.Press(VK_DOWN);
  // The second Down goes past the two drives onto entry 2, Add folder. The list must show it there
  // without opening the folder choice yet.
  EXPECT_EQ(SendMessageW(drives, CB_GETCURSEL, 0, 0), 2) << "the list does not show Add folder";
  EXPECT_EQ(asked, 0) << "moving onto Add folder opened the folder choice";
  f.host.SyncAll();
  // A sync must leave the shown entry on Add folder.
  EXPECT_EQ(SendMessageW(drives, CB_GETCURSEL, 0, 0), 2) << "a sync took the shown entry away";
  // Only Enter on Add folder asks for a folder, so the callback count becomes 1.
  f.Press(VK_RETURN);
  EXPECT_EQ(asked, 1);
  // Left on Add folder without a choice: the chosen drive shows again.
  f.Press(VK_DOWN);
  f.Press(VK_TAB);
  EXPECT_EQ(SendMessageW(drives, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(asked, 1);
}

TEST(Win32Accessibility, ListsLogPictureAndProgressAreNamedByTheLabelBeforeThem) {
  Win32Fixture f;
  ASSERT_TRUE(f.Start());
  struct Expected {
    const char* control;
    const char* name;
  } table[] = {
      {"Image1", "Marvolt picture"},
      {"Drive1", "Drive"},
      {"StatusText", "Status"},
      {"UpdateListBox", "Select Update Version"},
      {"UpdateProgressBar", "Update Progress"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.control);
    // The window just before the control in z order must be a Static whose caption, without its
    // '&', gives the expected name.
    HWND before = GetWindow(f.Control(e.control), GW_HWNDPREV);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(ClassOf(before), "Static");
    EXPECT_EQ(WithoutAccessKey(TextOf(before)), e.name);
  }
  // Buttons and options are named by their captions.
  for (const auto& [name, index] :
       {std::pair<const char*, int>{"ConnectButton", -1}, {"Option1", 0}, {"Option2", 1}}) {
    HWND h = f.Control(name, index);
    ASSERT_NE(h, nullptr) << name;
    // The native caption, with its access key removed, must equal the form's caption.
    EXPECT_EQ(WithoutAccessKey(TextOf(h)), f.form.ui()(name, index).caption);
  }
  // The label's access key moves to the list it names.
  const std::string label = TextOf(f.Control("Label1"));
  const size_t amp = label.find('&');
  ASSERT_NE(amp, std::string::npos) << label;
  SetFocus(f.Control("ConnectButton"));
  // The character after '&' in Label1's caption is its access key.
  const WPARAM key = static_cast<WPARAM>(label[amp + 1]);
  // WM_SYSCHAR with bit 29 of lParam set is how Alt plus a character arrives. Posted to
  // ConnectButton, it must move the focus to UpdateListBox.
  PostMessageW(GetFocus(), WM_SYSCHAR, key, 1 << 29);
  f.host.DoEvents();
  EXPECT_EQ(f.Focused(), "UpdateListBox");
}

TEST(Win32MessageBox, OpensCentredOnTheMainWindow) {
  Win32Fixture f;
  ASSERT_TRUE(f.Start());
  // Moving the main window to 30,40 checks that the box centres on the window rather than on the
  // screen.
  SetWindowPos(f.window->hwnd(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  bool seen = false;
  InsideModal modal([&] {
    // "#32770" is the system dialog class that message boxes use; the box is found by its title.
    HWND box = FindWindowA("#32770", "Marvolt Update Manager");
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(GetWindow(box, GW_OWNER), f.window->hwnd());
    ExpectCentredOn(box, f.window->hwnd());
    // Posting IDOK closes the box as its OK button would.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  f.host.MsgBox("The update is not newer.\rDo you still wish to update?", 0,
                "Marvolt Update Manager");
  EXPECT_TRUE(seen);
  EXPECT_FALSE(modal.fired());
}

TEST(Win32MessageBox, ALongIndentedFolderIsNotCutOff) {
  // Folders of the search path, indented as the message lists them: the box breaks lines only at
  // spaces, so the indent and the folder stand on one line, which must fit.
  const char* folders[] = {
      "C:\\windows\\system32\\WindowsPowershell\\v1.0\\",
      "C:\\windows\\system32\\WindowsPowershell\\v1.0\\Modules\\Microsoft.PowerShell.Management\\",
  };
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    Win32Fixture f;
    ASSERT_TRUE(f.Start());
    bool seen = false;
    InsideModal modal([&] {
      HWND box = FindWindowA("#32770", "Marvolt Update Manager Trouble");
      ASSERT_NE(box, nullptr);
      seen = true;
      HWND text = nullptr;
      // The last Static child with text is taken as the message.
      for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "Static" && !TextOf(child).empty()) text = child;
      }
      ASSERT_NE(text, nullptr);
      RECT textPlace, client;
      GetWindowRect(text, &textPlace);
      GetClientRect(box, &client);
      // The indented folder is narrower than the text control.
      const std::string line = std::string("  ") + folder;
      HDC dc = GetDC(text);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
      SIZE size = {};
      // The indented folder is measured in the text control's own font.
      GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
      SelectObject(dc, old);
      ReleaseDC(text, dc);
      EXPECT_LT(size.cx, textPlace.right - textPlace.left);
      POINT right = {textPlace.right, textPlace.top};
      ScreenToClient(box, &right);
      // The text control's top-right corner, in box client coordinates, must not pass the client
      // area's right edge.
      EXPECT_LE(right.x, client.right) << "the text runs past the box's edge";
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    f.host.MsgBox(std::string("Unable to start program: 2\rromburn was not found. Looked in:\r  "
                              "C:\\Marvolt\r  C:\\windows\\system32\r  ") +
                      folder +
                      "\rPut romburn into C:\\Marvolt or into a folder of the search path (PATH).",
                  0, "Marvolt Update Manager Trouble");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(modal.fired());
  }
}

TEST(Win32RunningCopy, ASecondCopyBringsTheMainWindowBack) {
  Win32Fixture f;
  ASSERT_TRUE(f.Start());
  // With the main window minimized, BringRunningCopyForward must find it, restore it and return
  // true.
  ShowWindow(f.window->hwnd(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(f.window->hwnd()));
  EXPECT_TRUE(BringRunningCopyForward());
  EXPECT_FALSE(IsIconic(f.window->hwnd()));
  EXPECT_TRUE(IsWindowVisible(f.window->hwnd()));
}

}  // namespace
}  // namespace tiltdesk
