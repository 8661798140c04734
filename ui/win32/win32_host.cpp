#include "win32_host.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "form_window.h"
#include "main_window.h"

namespace tiltdesk {
namespace {

// The owner a message box is to open centred on, while its box is being made.
HWND gCentreOn = nullptr;
HHOOK gCentreHook = nullptr;

// The box's text: the one static control that is not an icon.
HWND MessageText(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[16] = L"";
    GetClassNameW(child, name, 16);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) != SS_ICON &&
        GetWindowTextLengthW(child) > 0)
      return child;
  }
  return nullptr;
}

int TextWidth(HWND control, const std::wstring& text, HFONT font) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

// A box drawn narrower than a word of its text (a long folder on a line of its own) or than its
// title cuts them off; it grows, within the screen, until the laid-out text and the title fit.
void WidenMessageBox(HWND box, const RECT& work) {
  HWND text = MessageText(box);
  if (!text) return;
  std::wstring message(static_cast<size_t>(GetWindowTextLengthW(text)) + 1, L'\0');
  message.resize(
      static_cast<size_t>(GetWindowTextW(text, &message[0], static_cast<int>(message.size()))));
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
  // The box breaks lines at spaces only: a line's indent stays with its first word.
  int widest = 0;
  size_t start = 0;
  while (start < message.size()) {
    size_t end = message.find_first_not_of(L' ', start);
    if (end == std::wstring::npos) break;
    end = message.find_first_of(L" \r\n\t", end);
    if (end == std::wstring::npos) end = message.size();
    widest = std::max(widest, TextWidth(text, message.substr(start, end - start), font));
    start = end;
    while (start < message.size() && message[start] == L' ') ++start;
    while (start < message.size() &&
           (message[start] == L'\r' || message[start] == L'\n' || message[start] == L'\t'))
      ++start;
  }
  RECT textPlace, boxPlace;
  GetWindowRect(text, &textPlace);
  GetWindowRect(box, &boxPlace);
  const int textWidth = static_cast<int>(textPlace.right - textPlace.left);
  const int boxWidth = static_cast<int>(boxPlace.right - boxPlace.left);
  // The control draws a line a little wider than the sum of its letters.
  constexpr int kSlackPixels = 16;
  int grow = widest + kSlackPixels > textWidth ? widest + kSlackPixels - textWidth : 0;

  std::wstring title(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(box, &title[0], static_cast<int>(title.size()))));
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    HFONT caption = CreateFontIndirectW(&metrics.lfCaptionFont);
    // Room for the title, the caption's buttons and icon on both sides of it.
    const int titleWidth = TextWidth(box, title, caption) + 4 * metrics.iCaptionWidth + 16;
    DeleteObject(caption);
    grow = std::max(grow, titleWidth - boxWidth);
  }
  const int room = static_cast<int>(work.right - work.left) - boxWidth;
  grow = std::min(grow, std::max(0, room));
  if (grow <= 0) return;

  // The text grows to the right, keeping its lines; the buttons keep their place against the
  // box's middle.
  POINT origin = {textPlace.left, textPlace.top};
  ScreenToClient(box, &origin);
  SetWindowPos(text, nullptr, origin.x, origin.y, textWidth + grow,
               textPlace.bottom - textPlace.top, SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[16] = L"";
    GetClassNameW(child, name, 16);
    if (lstrcmpiW(name, L"Button") != 0) continue;
    RECT place;
    GetWindowRect(child, &place);
    POINT at = {place.left + grow / 2, place.top};
    ScreenToClient(box, &at);
    SetWindowPos(child, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(box, nullptr, 0, 0, boxWidth + grow, boxPlace.bottom - boxPlace.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system places a message box at the middle of the screen and sizes it for its text; this
// widens a box that cuts its text or title off, and moves it to the middle of its owner, once the
// box has its size and before it is first shown.
LRESULT CALLBACK CentreMessageBox(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_INITDIALOG) {
    HWND box = call->hwnd;
    RECT owner, own, work;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
      WidenMessageBox(box, work);
      if (gCentreOn && GetWindowRect(gCentreOn, &owner) && GetWindowRect(box, &own)) {
        const int width = own.right - own.left, height = own.bottom - own.top;
        int left = (owner.left + owner.right - width) / 2;
        int top = (owner.top + owner.bottom - height) / 2;
        left = std::max<int>(work.left, std::min<int>(left, work.right - width));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
        SetWindowPos(box, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    gCentreOn = nullptr;
  }
  return CallNextHookEx(gCentreHook, code, wParam, lParam);
}

}  // namespace

Win32Host::Win32Host() = default;

Win32Host::~Win32Host() {
  CloseDialogs();
}

HWND Win32Host::MessageOwner() const {
  if (!modal_.empty()) {
    if (FormWindow* dialog = WindowFor(*modal_.back())) return dialog->hwnd();
  }
  if (main_ && IsWindowVisible(main_->hwnd())) return main_->hwnd();
  return nullptr;
}

int Win32Host::MsgBox(const std::string& prompt, int style, const std::string& title) {
  // What the model did up to here is on screen behind the box.
  SyncAll();
  HWND owner = MessageOwner();
  UINT flags = static_cast<UINT>(style);
  // Without an owner the box still keeps every window of the program from taking input.
  if (!owner) flags |= MB_TASKMODAL;
  gCentreOn = owner;
  HHOOK hook =
      SetWindowsHookExW(WH_CALLWNDPROCRET, CentreMessageBox, nullptr, GetCurrentThreadId());
  gCentreHook = hook;
  const int answer = MessageBoxA(owner, prompt.c_str(), title.c_str(), flags);
  if (hook) UnhookWindowsHookEx(hook);
  gCentreOn = nullptr;
  return answer;
}

namespace {

std::atomic<bool> noticeUp{false};

struct Notice {
  std::string prompt;
  std::string title;
};

thread_local HHOOK noticeHook = nullptr;

LRESULT CALLBACK WidenNotice(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  RECT work;
  if (code == HC_ACTION && call->message == WM_INITDIALOG &&
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    WidenMessageBox(call->hwnd, work);
  }
  return CallNextHookEx(noticeHook, code, wParam, lParam);
}

DWORD WINAPI ShowNoticeThread(LPVOID parameter) {
  Notice* notice = static_cast<Notice*>(parameter);
  noticeHook = SetWindowsHookExW(WH_CALLWNDPROCRET, WidenNotice, nullptr, GetCurrentThreadId());
  // No owner: an owner on another thread would tie the two threads' input together.
  MessageBoxA(nullptr, notice->prompt.c_str(), notice->title.c_str(),
              MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
  if (noticeHook) UnhookWindowsHookEx(noticeHook);
  delete notice;
  noticeUp = false;
  return 0;
}

}  // namespace

void Win32Host::ShowNotice(const std::string& prompt, const std::string& title) {
  if (noticeUp.exchange(true)) return;
  auto* notice = new Notice{prompt, title};
  HANDLE thread = CreateThread(nullptr, 0, ShowNoticeThread, notice, 0, nullptr);
  if (!thread) {
    delete notice;
    noticeUp = false;
    return;
  }
  CloseHandle(thread);
}

void Win32Host::Dispatch(MSG& msg) {
  // Tab and the arrow keys move between the controls of the window they are pressed in.
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  bool ours = main_ && root == main_->hwnd();
  for (auto& [form, window] : dialogs_) ours = ours || root == window->hwnd();
  if (ours && IsDialogMessageW(root, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

bool Win32Host::Pump() {
  MSG msg;
  while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      exitStatus_ = static_cast<int>(msg.wParam);
      break;
    }
    Dispatch(msg);
  }
  return !quit_;
}

int Win32Host::Run() {
  MSG msg;
  while (!quit_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      quit_ = true;
      if (got == 0) exitStatus_ = static_cast<int>(msg.wParam);
      break;
    }
    Dispatch(msg);
  }
  return exitStatus_;
}

void Win32Host::DoEvents() {
  SyncAll();
  Pump();
  SyncAll();
}

ProcessRunner::WaitResult Win32Host::WaitForProcess(ProcessRunner& runner, int32_t process,
                                                    int timeoutMs) {
  SyncAll();
  ProcessRunner::WaitResult result = runner.WaitForProcess(process, 0);
  if (result != ProcessRunner::kWaitTimeout) return result;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(process));
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(std::max(timeoutMs, 0));
  while (!quit_ && !ending_) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= limit) break;
    const DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, limit - elapsed, QS_ALLINPUT);
    // Anything but input (the end, the time up, a handle that cannot be waited on) ends the wait.
    if (woke != WAIT_OBJECT_0 + 1) break;
    Pump();
  }
  result = runner.WaitForProcess(process, 0);
  SyncAll();
  return result;
}

void Win32Host::SyncAll() {
  if (main_) main_->Sync();
  for (auto& [form, window] : dialogs_) {
    window->Sync();
    if (!form->visible && IsWindowVisible(window->hwnd())) window->Hide();
  }
}

FormWindow* Win32Host::WindowFor(const Form& form) const {
  auto it = dialogs_.find(&form);
  return it == dialogs_.end() ? nullptr : it->second.get();
}

int Win32Host::TextBoxHeight(const Control& box, const std::string& text) {
  return tiltdesk::TextBoxHeight(box, text);
}

void Win32Host::ShowForm(Form& form, bool modal) {
  if (ending_) return;
  const DWORD dialogStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  if (!modal) {
    FormWindow* window = WindowFor(form);
    if (!window) {
      auto created = std::make_unique<FormWindow>(form, dialogStyle, GetSysColor(COLOR_BTNFACE),
                                                  main_ ? main_->hwnd() : nullptr);
      created->isDialog = true;
      created->afterEvent = [this] { SyncAll(); };
      window = created.get();
      dialogs_[&form] = std::move(created);
    }
    SyncAll();
    window->Show();
    return;
  }

  // A modal form is loaded anew for each showing, so it gets a fresh window each time.
  dialogs_.erase(&form);
  auto created = std::make_unique<FormWindow>(form, dialogStyle, GetSysColor(COLOR_BTNFACE),
                                              main_ ? main_->hwnd() : nullptr);
  created->isDialog = true;
  created->afterEvent = [this] { SyncAll(); };
  FormWindow* window = created.get();
  dialogs_[&form] = std::move(created);
  HWND mainWindow = main_ ? main_->hwnd() : nullptr;
  const bool mainWasEnabled = mainWindow && IsWindowEnabled(mainWindow);
  if (mainWasEnabled) EnableWindow(mainWindow, FALSE);
  modal_.push_back(&form);
  SyncAll();
  window->Show();

  MSG msg;
  while (form.visible && !ending_ && !quit_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      quit_ = true;
      if (got == 0) exitStatus_ = static_cast<int>(msg.wParam);
      break;
    }
    Dispatch(msg);
  }
  modal_.erase(std::find(modal_.begin(), modal_.end(), &form));
  // The main window takes input again before the dialog goes, so it becomes the active window.
  if (mainWasEnabled) EnableWindow(mainWindow, TRUE);
  dialogs_.erase(&form);
}

void Win32Host::HideForm(Form& form) {
  if (FormWindow* window = WindowFor(form)) window->Hide();
}

void Win32Host::EndProgram() {
  if (ending_) return;
  ending_ = true;
  if (main_) main_->Shutdown();
  for (auto& [form, window] : dialogs_) window->Hide();
  PostQuitMessage(0);
}

void Win32Host::CloseDialogs() {
  modal_.clear();
  dialogs_.clear();
}

}  // namespace tiltdesk
