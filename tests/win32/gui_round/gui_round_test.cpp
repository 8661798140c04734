// Drives the running window program from outside, as a technician would: finds the main window,
// clicks its controls and reads what they show. scripts/test-win32.sh starts tiltdesk.exe under
// Wine with COM1 on the console simulator (game 50120 at version 1.10), then runs these tests in
// order: the connect round, then the close.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char kTitle[] = "Marvolt Update Manager";
const char kFormClass[] = "TiltdeskForm";
const char kMessageBoxClass[] = "#32770";
// How long the program may take for each step before the test gives up on it.
constexpr DWORD kStepLimitMs = 30000;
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

HWND FindChild(HWND window, const char* windowClass, const std::string& text) {
  return FindChild(window, windowClass, [&](const std::string& t) { return t == text; });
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
  EXPECT_EQ(TextOf(connect), "Disconnect from Game");
  EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(scan) != FALSE; }))
      << "Scan stays disabled with a game connected";
  ASSERT_NE(status, nullptr);
  EXPECT_NE(TextOf(status).find("Connecting to game"), std::string::npos) << TextOf(status);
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
