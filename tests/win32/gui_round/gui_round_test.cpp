// Drives the running window program from outside, as a technician would: finds the main window,
// clicks its controls and reads what they show. scripts/test-win32.sh starts tiltdesk.exe under
// Wine with COM1 on the console simulator (game 50120 at version 1.10) and TILTDESK_DRIVES naming
// a demo stick that holds a package of version 1.20, then runs these tests in order: the connect
// round, the scan and update round, then the About box, the gesture and the close.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kTitle[] = "Marvolt Update Manager";
const char kFormClass[] = "TiltdeskForm";
const char kMessageBoxClass[] = "#32770";
// How long the program may take for each step before the test gives up on it.
constexpr DWORD kStepLimitMs = 30000;
// The update: unpacking, flashing both images and the machine's restart.
constexpr DWORD kUpdateLimitMs = 120000;
constexpr DWORD kPollMs = 50;

std::string TextOf(HWND hwnd) {
  char text[4096] = "";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return "";
  }
  return std::string(text, copied);
}

std::string ClassOf(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

BOOL CALLBACK AddChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, AddChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The first child of the window's class whose text passes the test; null when there is none.
HWND FindChild(HWND window, const char* windowClass,
               const std::function<bool(const std::string&)>& fits) {
  for (HWND child : Children(window)) {
    if (_stricmp(ClassOf(child).c_str(), windowClass) == 0 && fits(TextOf(child))) return child;
  }
  return nullptr;
}

// A caption as the user reads it: the access key's '&' gone, a doubled one shown once.
std::string WithoutAccessKey(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

HWND FindChild(HWND window, const char* windowClass, const std::string& text) {
  return FindChild(window, windowClass,
                   [&](const std::string& t) { return WithoutAccessKey(t) == text; });
}

// Asks again until the answer is there or the step's time is up (the watchdog of every wait on
// the other program).
bool Eventually(const std::function<bool()>& done, DWORD limitMs = kStepLimitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= limitMs) return false;
    Sleep(kPollMs);
  }
}

HWND MainWindow() {
  HWND window = nullptr;
  Eventually([&] {
    window = FindWindowA(kFormClass, kTitle);
    return window != nullptr && IsWindowVisible(window);
  });
  return window;
}

std::string Labels(HWND window) {
  std::string all;
  for (HWND child : Children(window)) {
    if (_stricmp(ClassOf(child).c_str(), "Static") == 0) all += "[" + TextOf(child) + "] ";
  }
  return all;
}

TEST(GuiRound, ConnectShowsTheGameAndItsVersion) {
  HWND window = MainWindow();
  ASSERT_NE(window, nullptr) << "no visible window titled \"" << kTitle << "\"";
  HWND scan = FindChild(window, "Button", "Scan Drive for Updates");
  ASSERT_NE(scan, nullptr);
  EXPECT_FALSE(IsWindowEnabled(scan)) << "scanning is offered before a game is connected";
  HWND connect = FindChild(window, "Button", "Connect to Game");
  ASSERT_NE(connect, nullptr) << "no Connect button";

  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutA(connect, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored))
      << "the window did not take the click";

  const bool connected = Eventually([&] {
    return FindChild(window, "Static", "Connected to Game 50120") &&
           FindChild(window, "Static", "Version 1.10");
  });
  HWND status = FindChild(window, "Edit", [](const std::string&) { return true; });
  ASSERT_TRUE(connected) << "labels: " << Labels(window)
                         << "\nstatus: " << (status ? TextOf(status) : "(no text box)");
  EXPECT_EQ(WithoutAccessKey(TextOf(connect)), "Disconnect from Game");
  EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(scan) != FALSE; }))
      << "Scan stays disabled with a game connected";
  ASSERT_NE(status, nullptr);
  EXPECT_NE(TextOf(status).find("Connecting to game"), std::string::npos) << TextOf(status);
}

// Sends a message that the window's own thread must answer; false when it did not within the time.
bool Answered(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD limitMs,
              DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_NORMAL, limitMs,
                             result ? result : &ignored) != 0;
}

// Tells the form that the user changed a list's choice: the notification its parent receives.
void NotifyParent(HWND control, WORD code) {
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code);
  ASSERT_TRUE(
      Answered(GetParent(control), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(control), 10000));
}

// The list's rows, asked for in UTF-16 (the program keeps them so) and shown in ASCII.
std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> items;
  DWORD_PTR count = 0;
  if (!Answered(list, LB_GETCOUNT, 0, 0, 5000, &count)) return items;
  for (DWORD_PTR i = 0; i < count; ++i) {
    wchar_t item[512] = L"";
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, 5000, &length) &&
        length < sizeof item / sizeof item[0] &&
        SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item), SMTO_NORMAL, 5000,
                            &length)) {
      std::string text;
      for (const wchar_t* c = item; *c; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
      items.push_back(text);
    }
  }
  return items;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string all;
  for (const std::string& item : items) all += "[" + item + "] ";
  return all;
}

struct ProgramWindows {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK AddProgramWindow(HWND window, LPARAM data) {
  auto* wanted = reinterpret_cast<ProgramWindows*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == wanted->process && IsWindowVisible(window)) wanted->found.push_back(window);
  return TRUE;
}

// What the program shows, for a failure's message: the main window's labels and status text and
// every other window of the program on screen (a message box, the trouble dialog) with its texts.
std::string Shown(HWND window) {
  std::ostringstream out;
  out << "labels: " << Labels(window);
  if (HWND status = FindChild(window, "Edit", [](const std::string&) { return true; })) {
    out << "\nstatus: " << TextOf(status);
  }
  ProgramWindows program{0, {}};
  GetWindowThreadProcessId(window, &program.process);
  EnumWindows(AddProgramWindow, reinterpret_cast<LPARAM>(&program));
  for (HWND other : program.found) {
    if (other == window) continue;
    out << "\nwindow \"" << TextOf(other) << "\":";
    for (HWND child : Children(other)) out << " [" << TextOf(child) << "]";
  }
  return out.str();
}

struct TitledWindows {
  std::string title;
  std::vector<HWND> found;
};

BOOL CALLBACK AddTitled(HWND window, LPARAM data) {
  auto* wanted = reinterpret_cast<TitledWindows*>(data);
  if (IsWindowVisible(window) && TextOf(window) == wanted->title) wanted->found.push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleWindowsTitled(const std::string& title) {
  TitledWindows wanted{title, {}};
  EnumWindows(AddTitled, reinterpret_cast<LPARAM>(&wanted));
  return wanted.found;
}

TEST(GuiRound, ScanAndUpdateBringsTheMachineToTheNewVersion) {
  const char* media = std::getenv("TILTDESK_DRIVES");
  ASSERT_NE(media, nullptr) << "TILTDESK_DRIVES names no demo stick";
  HWND window = MainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(FindChild(window, "Static", "Version 1.10"), nullptr)
      << "not connected to the machine at 1.10; " << Shown(window);

  // The stick in the drive list, as the user picks it.
  HWND drives = FindChild(window, "ComboBox", [](const std::string&) { return true; });
  ASSERT_NE(drives, nullptr) << "no drive list";
  const std::string entry = std::string(media) + " (folder)";
  DWORD_PTR found = 0;
  ASSERT_TRUE(Answered(drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(entry.c_str()), 5000, &found));
  ASSERT_NE(static_cast<LRESULT>(found), CB_ERR) << "no entry \"" << entry << "\"";
  ASSERT_TRUE(Answered(drives, CB_SETCURSEL, found, 0, 5000));
  ASSERT_NO_FATAL_FAILURE(NotifyParent(drives, CBN_SELCHANGE));
  EXPECT_EQ(TextOf(drives), entry) << "the drive list went back to another entry";

  // Posted: the scan runs inside the program's handler of the click.
  HWND scan = FindChild(window, "Button", "Scan Drive for Updates");
  ASSERT_NE(scan, nullptr);
  ASSERT_TRUE(IsWindowEnabled(scan));
  PostMessageA(scan, BM_CLICK, 0, 0);
  HWND list = FindChild(window, "ListBox", [](const std::string&) { return true; });
  ASSERT_NE(list, nullptr) << "no update list";
  int row = -1;
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> items = ListItems(list);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].find("Version 01.20") != std::string::npos) row = static_cast<int>(i);
    }
    return row >= 0;
  })) << "the scan listed no version 01.20: "
      << Joined(ListItems(list)) << "\n"
      << Shown(window);

  HWND update = FindChild(window, "Button", "Update");
  ASSERT_NE(update, nullptr);
  EXPECT_FALSE(IsWindowEnabled(update)) << "Update is offered before an entry is chosen";
  ASSERT_TRUE(Answered(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0, 5000));
  ASSERT_NO_FATAL_FAILURE(NotifyParent(list, LBN_SELCHANGE));
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(update) != FALSE; }))
      << "choosing the entry left Update disabled; " << Shown(window);
  HWND both = FindChild(window, "Button", "Game and Sound Programs");
  ASSERT_NE(both, nullptr);
  DWORD_PTR checked = 0;
  ASSERT_TRUE(Answered(both, BM_GETCHECK, 0, 0, 5000, &checked));
  EXPECT_EQ(checked, static_cast<DWORD_PTR>(BST_CHECKED)) << "a package of both parts updates both";

  // Posted: the program stays in the click's handler until the flash tool has ended. Meanwhile
  // the window answers at once, and its progress bar follows the tool. A click on Scan while the
  // tool runs brings up the busy notice, which is left open: neither the run nor the reconnect
  // after it waits for it.
  const DWORD start = GetTickCount();
  PostMessageA(update, BM_CLICK, 0, 0);
  bool clicked = false;
  DWORD toolEnded = 0;
  HWND game = FindChild(window, "Static", "Connected to Game 50120");
  ASSERT_NE(game, nullptr);
  HWND progress = FindChild(window, PROGRESS_CLASSA, [](const std::string&) { return true; });
  ASSERT_NE(progress, nullptr) << "no progress bar";
  int probes = 0, unanswered = 0;
  std::vector<DWORD_PTR> positions;
  const bool updated = Eventually(
      [&] {
        if (IsWindowVisible(progress)) {
          if (!clicked) {
            clicked = true;
            PostMessageA(scan, BM_CLICK, 0, 0);
            // Log-off and shutdown wait while the machine is written.
            DWORD_PTR endSession = 1;
            EXPECT_TRUE(Answered(window, WM_QUERYENDSESSION, 0, 0, 5000, &endSession));
            EXPECT_EQ(endSession, 0u) << "log-off allowed during the flash";
          }
          ++probes;
          char text[256];
          if (!Answered(game, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), 1000)) {
            ++unanswered;
          }
          DWORD_PTR position = 0;
          if (Answered(progress, PBM_GETPOS, 0, 0, 1000, &position) &&
              (positions.empty() || positions.back() != position)) {
            positions.push_back(position);
          }
        }
        if (clicked && !toolEnded && !IsWindowVisible(progress)) toolEnded = GetTickCount();
        return FindChild(window, "Static", "Version 1.20") &&
               FindChild(window, "Static", "Connected to Game 50120");
      },
      kUpdateLimitMs);
  const DWORD took = GetTickCount() - start;
  const DWORD reconnect = toolEnded ? GetTickCount() - toolEnded : 0;
  ASSERT_TRUE(updated) << "the machine did not come back at 1.20 within " << kUpdateLimitMs / 1000
                       << " s; " << Shown(window);
  std::string moved;
  for (DWORD_PTR p : positions) moved += " " + std::to_string(p);
  std::printf(
      "update round: %lu ms, %d messages answered while it ran, progress%s; reconnect %lu ms "
      "after the tool's end, with the busy notice open\n",
      static_cast<unsigned long>(took), probes - unanswered, moved.c_str(),
      static_cast<unsigned long>(reconnect));
  DWORD_PTR endSession = 0;
  EXPECT_TRUE(Answered(window, WM_QUERYENDSESSION, 0, 0, 5000, &endSession));
  EXPECT_EQ(endSession, 1u) << "log-off still refused after the update";
  // The notice the click brought up is still there, and goes now.
  HWND notice = nullptr;
  for (HWND w : VisibleWindowsTitled(kTitle)) {
    if (ClassOf(w) == kMessageBoxClass &&
        FindChild(w, "Static", "Wait until the current process finishes."))
      notice = w;
  }
  EXPECT_TRUE(clicked);
  EXPECT_NE(notice, nullptr) << "no busy notice after the click on Scan";
  if (notice) {
    PostMessageA(notice, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(notice) || !IsWindowVisible(notice); }));
  }
  EXPECT_GT(probes, 0) << "the progress bar never showed while the update ran";
  EXPECT_EQ(unanswered, 0) << unanswered << " of " << probes
                           << " messages unanswered for 1 s while the update ran";
  EXPECT_GE(positions.size(), 2u) << "the progress bar did not move: " << moved;

  HWND status = FindChild(window, "Edit", [](const std::string&) { return true; });
  ASSERT_NE(status, nullptr);
  const std::string log = TextOf(status);
  EXPECT_NE(log.find("Updating Game - completed"), std::string::npos) << log;
  EXPECT_NE(log.find("Reconnect to machine - completed"), std::string::npos) << log;
  EXPECT_FALSE(IsWindowVisible(progress)) << "the progress bar stayed after the update";
}

TEST(GuiRound, AboutBoxOpensOnceAndGoesAwayOnAClick) {
  HWND window = MainWindow();
  ASSERT_NE(window, nullptr);
  HWND about = FindChild(window, "Button", "About Marvolt Update Manager");
  ASSERT_NE(about, nullptr);
  const std::string aboutTitle = "About Marvolt Update Manager";
  DWORD_PTR ignored = 0;
  for (int click = 0; click < 2; ++click) {
    ASSERT_TRUE(SendMessageTimeoutA(about, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored));
  }
  ASSERT_TRUE(Eventually([&] { return !VisibleWindowsTitled(aboutTitle).empty(); }))
      << "no About box";
  const std::vector<HWND> boxes = VisibleWindowsTitled(aboutTitle);
  ASSERT_EQ(boxes.size(), 1u) << "About twice opened more than one box";
  // The version line with the trademark sign, in the system's code page.
  HWND title = FindChild(boxes[0], "Static", [](const std::string& t) {
    return t.find("Update Manager (v1.30)") != std::string::npos;
  });
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(TextOf(title), "Marvolt\x99 Update Manager (v1.30)");
  // The main window stays usable while the box is open.
  EXPECT_TRUE(IsWindowEnabled(window));

  HWND line = FindChild(boxes[0], "Static", "USA");
  ASSERT_NE(line, nullptr);
  SendMessageTimeoutA(line, WM_LBUTTONDOWN, MK_LBUTTON, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
  SendMessageTimeoutA(line, WM_LBUTTONUP, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
  EXPECT_TRUE(Eventually([&] { return VisibleWindowsTitled(aboutTitle).empty(); }))
      << "a click on the About box left it on screen";
}

TEST(GuiRound, ShiftCtrlReleaseOnAboutAsksBeforeDisablingUpdate) {
  HWND window = MainWindow();
  ASSERT_NE(window, nullptr);
  HWND about = FindChild(window, "Button", "About Marvolt Update Manager");
  ASSERT_NE(about, nullptr);
  // Posted: the question is a modal box inside the program's handler of the release.
  PostMessageA(about, WM_LBUTTONUP, MK_SHIFT | MK_CONTROL, MAKELPARAM(5, 5));
  HWND question = nullptr;
  ASSERT_TRUE(Eventually([&] {
    question = FindWindowA(kMessageBoxClass, kTitle);
    return question != nullptr && IsWindowVisible(question);
  })) << "no question after Shift+Ctrl release on About";
  EXPECT_NE(FindChild(question, "Static",
                      [](const std::string& t) {
                        return t.find("Click OK to disable update.") != std::string::npos;
                      }),
            nullptr);
  HWND cancel = FindChild(question, "Button", "Cancel");
  ASSERT_NE(cancel, nullptr);
  PostMessageA(cancel, BM_CLICK, 0, 0);
  EXPECT_TRUE(Eventually([&] { return !IsWindow(question) || !IsWindowVisible(question); }));
  // Cancel sends nothing: the link stays as the connect left it.
  EXPECT_NE(FindChild(window, "Button", "Disconnect from Game"), nullptr);
}

TEST(GuiRound, ClosingTheWindowEndsTheProgram) {
  HWND window = MainWindow();
  ASSERT_NE(window, nullptr);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, process);
  ASSERT_NE(program, nullptr);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(program, kStepLimitMs), WAIT_OBJECT_0)
      << "the program was still running after its window was closed";
  CloseHandle(program);
  EXPECT_EQ(FindWindowA(kFormClass, kTitle), nullptr);
}

}  // namespace
