// A form in a top-level window of its own, built from the form's control table with native
// controls and kept in step with the model. The model holds the truth: the controls show it, and
// the user's actions go back to the model by control name and index.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "app/form.h"

namespace tiltdesk {

// Places in the model are twips (1/1440 inch); the system's dots per inch give the pixels.
int TwipsToPixels(int twips);

// Window text for a control: the core's texts are UTF-8 where they leave ASCII (the trademark
// sign); anything else (a path in the system's code page) is taken as ANSI.
std::wstring WindowText(const std::string& text);
// The height in twips that a multi-line read-only text box as wide as `box` needs to show `text`
// whole, wrapped as the box wraps it.
int TextBoxHeight(const Control& box, const std::string& text);

class FormWindow {
 public:
  // style: the window's frame (caption, system menu, ...); background: the client area's colour;
  // owner: the window this one belongs to (it stays in front of it and opens centred on it).
  FormWindow(Form& form, DWORD style, COLORREF background, HWND owner = nullptr);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  Form& form() { return form_; }

  // Mirrors the model into the window: title, size and pointer, then every control and timer.
  void Sync();
  // Shows the window and gives the focus to the control that had it, or to the default button or
  // the first control. The first showing places the window at the middle of its owner.
  void Show();
  void Hide();
  // Stops every timer, for the end of the program.
  void StopTimers();

  HWND ControlWindow(const std::string& name, int index = -1) const;
  // Runs after every event this window hands to the model; without it the window syncs itself.
  std::function<void()> afterEvent;
  // A timer control's tick.
  std::function<void(const std::string& control)> onTimer;
  // When set, drive lists offer a last entry that lets the user add a folder.
  std::function<void(const std::string& control)> onAddFolder;
  // The title bar's close button. Without it the form's close request decides, and a window that
  // is let go is hidden with its model.
  std::function<void()> onClose;
  // Any other window message, looked at first; true when it was handled, with *result.
  std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)> onMessage;
  // Enter and Escape answer as in a dialog: the form's default and cancel buttons, or the close
  // request where it has none. In any window Enter presses the push button that has the focus.
  bool isDialog = false;

 private:
  using Key = std::pair<std::string, int>;
  struct Child {
    Key key;
    ControlKind kind;
    HWND hwnd;
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK ReadOnlyTextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void Build();
  // group: the control starts a group of its own (the end of the option buttons before it).
  HWND Create(const Control& control, int id, bool group);
  RECT PixelRect(const Control& control) const;
  HFONT FontFor(const Control& control);
  void SyncWindow();
  void SyncControl(const Control& control, HWND hwnd);
  void SyncPlaceAndState(const Control& control, HWND hwnd);
  void SyncTextBox(const Control& control, HWND hwnd);
  void SyncListBox(const Control& control, HWND hwnd);
  void SyncDriveList(const Control& control, HWND hwnd);
  void SyncTimer(const Control& control);
  void SyncToolTip(const Control& control, HWND hwnd);
  void Command(int id, int code);
  HBRUSH ColourFor(HWND control, HDC dc);
  void Raise(const std::string& name, int index, FormEvent event, const EventArgs& args = {});
  void AfterEvent();
  void CloseRequested();
  // Enter (IDOK) or Escape (IDCANCEL), as the dialog manager reports them.
  void DialogKey(int id);
  const Child* ChildOf(HWND hwnd) const;
  // Where the focus goes when the window shows or its focused control goes away.
  HWND DefaultFocus() const;
  void Centre();
  // Each array of option buttons is one Tab stop (see OptionTabStops).
  void SyncOptionTabStops();
  void AddFolder(const std::string& name);

  Form& form_;
  HWND hwnd_ = nullptr;
  HWND toolTips_ = nullptr;
  COLORREF background_;
  HBRUSH backgroundBrush_;
  HFONT formFont_;
  std::map<std::pair<std::string, double>, HFONT> fonts_;
  std::map<int, Child> children_;  // by control id
  std::map<Key, int> ids_;
  struct RunningTimer {
    std::string name;
    int interval;
  };
  std::map<UINT_PTR, RunningTimer> timers_;  // running timers by id
  std::map<std::string, UINT_PTR> timerIds_;
  std::map<HWND, std::wstring> toolTipTexts_;
  std::map<Key, std::string> accessKeyCaptions_;
  // Drive lists that show their "Add folder" entry, reached by the keyboard and not yet chosen.
  std::set<Key> addFolderShown_;
  HWND owner_ = nullptr;
  HWND lastFocus_ = nullptr;
  bool placed_ = false;
  bool syncing_ = false;
  bool hourglass_ = false;
  // Cleared when the window goes, so an event that took it away is seen by those on the stack.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tiltdesk
