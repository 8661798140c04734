/*
 * Builds a Win32 window for a form model and keeps the two in step. The constructor creates the
 * top-level window and one child window for each control that appears on screen, recording each
 * child's id against the model's name and index. Sync then mirrors the model into these windows,
 * changing only what differs. User input comes back through Handle and Command, which update list
 * choices in the model and raise events on the form; after each event, AfterEvent syncs again or
 * calls the afterEvent hook. The shared alive_ flag lets a handler notice that an event has
 * destroyed the window.
 */
#include "form_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "app/access_keys.h"
#include "app/option_tab_stops.h"
#include "common/message_box.h"

namespace tiltdesk {
namespace {

const wchar_t kWindowClass[] = L"TiltdeskForm";
const char kAddFolderEntry[] = "Add folder...";
// Child control ids count up from here, so they stay clear of IDOK and IDCANCEL.
constexpr int kFirstControlId = 1000;
// Timer ids are a numbering of their own, passed to SetTimer on the form window.
constexpr UINT_PTR kFirstTimerId = 1;
// How far a drive list drops down below its closed height.
constexpr int kDropDownPixels = 200;
// A progress bar runs from 0 to this, the model's percentage.
constexpr int kProgressFull = 100;
// The form is laid out in twips, fonts in points: both fixed fractions of an inch.
constexpr int kTwipsPerInch = 1440;
constexpr int kPointsPerInch = 72;
// The screen resolution to assume where the system does not say.
constexpr int kDefaultDpi = 96;
// The classic dialog font size, so that captions fit the places designed for it.
constexpr int kFormFontPoints = 8;

int ScreenDpi() {
  // The value is read once and kept, so every later conversion uses it even if the screen's
  // setting changes while the program runs.
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    int value = dc ? GetDeviceCaps(dc, LOGPIXELSX) : kDefaultDpi;
    if (dc) ReleaseDC(nullptr, dc);
    return value > 0 ? value : kDefaultDpi;
  }();
  return dpi;
}

// Text boxes take CR LF line ends; the core may hand over lone CR or LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      out += "\r\n";
      // A CR LF pair counts as one line end; "a\rb\nc\r\nd" becomes "a\r\nb\r\nc\r\nd".
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += ch;
    }
  }
  return out;
}

std::wstring TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // The extra character is room for the terminator GetWindowTextW writes; the resize then drops
  // it, along with anything not filled.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, &text[0], length + 1)));
  return text;
}

// The item texts of a list box or drop-down list.
std::vector<std::wstring> ItemsOf(HWND hwnd, bool combo) {
  const UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT;
  const UINT length = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT get = combo ? CB_GETLBTEXT : LB_GETTEXT;
  std::vector<std::wstring> items;
  const LRESULT n = SendMessageW(hwnd, count, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT len = SendMessageW(hwnd, length, i, 0);
    // A negative length, which is an error, is taken as an empty item.
    std::wstring item(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, L'\0');
    SendMessageW(hwnd, get, i, reinterpret_cast<LPARAM>(&item[0]));
    item.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    items.push_back(item);
  }
  return items;
}

void SetItems(HWND hwnd, bool combo, const std::vector<std::wstring>& items) {
  // Unchanged items are left alone, so a sync keeps the list's selection and scroll position.
  if (ItemsOf(hwnd, combo) == items) return;
  SendMessageW(hwnd, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  for (const std::wstring& item : items) {
    SendMessageW(hwnd, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(item.c_str()));
  }
}

int MouseButtonNumber(UINT message) {
  switch (message) {
    case WM_LBUTTONUP:
      return 1;
    case WM_RBUTTONUP:
      return 2;
    case WM_MBUTTONUP:
      // Left is 1, right 2 and middle 4; any other message gives 0, which callers take as not a
      // button release.
      return 4;
    default:
      return 0;
  }
}

int ShiftState(WPARAM keys) {
  int shift = 0;
  if (keys & MK_SHIFT) shift += 1;
  if (keys & MK_CONTROL) shift += 2;
  // Alt is not among the message's key flags, so its state is read directly. Shift adds 1, Ctrl 2
  // and Alt 4, so Ctrl+Alt gives 6.
  if (GetKeyState(VK_MENU) < 0) shift += 4;
  return shift;
}

void RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // DefWindowProcW serves only until the constructor stores the object in GWLP_USERDATA and
    // switches the window to WindowProc.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Uses the executable's icon resource with id 1.
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// The window class and styles a kind of control is made with, besides WS_CHILD and WS_GROUP.
struct ChildShape {
  const wchar_t* windowClass = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
};

ChildShape PushButtonShape(bool isDefault) {
  return {L"BUTTON",
          static_cast<DWORD>((isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP)};
}

ChildShape OptionButtonShape() {
  return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP};
}

ChildShape FrameShape() {
  return {L"BUTTON", BS_GROUPBOX};
}

ChildShape LabelShape(bool takesAccessKey) {
  // Only a label that names a control shows an access key; others show '&' as it is.
  return {L"STATIC", static_cast<DWORD>(SS_LEFT | SS_NOTIFY | (takesAccessKey ? 0 : SS_NOPREFIX))};
}

ChildShape PictureShape() {
  return {L"STATIC", SS_BITMAP | SS_REALSIZECONTROL | SS_NOTIFY};
}

ChildShape TextBoxShape(const Control& c) {
  ChildShape shape{L"EDIT", ES_LEFT | WS_TABSTOP};
  // A multi-line box scrolls down as text is added; a single-line box scrolls sideways instead.
  shape.style |= c.multiLine ? ES_MULTILINE | ES_AUTOVSCROLL : ES_AUTOHSCROLL;
  if (c.readOnly) shape.style |= ES_READONLY;
  if (c.verticalScrollBar) shape.style |= WS_VSCROLL;
  // Lines that do not wrap: the columns of a tool's output stay on their line.
  if (c.multiLine && c.horizontalScrollBar) shape.style |= WS_HSCROLL | ES_AUTOHSCROLL;
  // A message shown in a text box on the button face reads as part of the dialog.
  if (!c.buttonFaceBackground || c.verticalScrollBar) shape.exStyle |= WS_EX_CLIENTEDGE;
  return shape;
}

ChildShape ListBoxShape() {
  return {L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
          WS_EX_CLIENTEDGE};
}

ChildShape DriveListShape() {
  return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
}

ChildShape ProgressBarShape() {
  return {PROGRESS_CLASSW, 0};
}

// A list's entry to show: the model's, or none when it points past the entries.
int ShownEntry(const Control& c) {
  // With 3 items, an index of 3 and an index of -1 both give -1, which means no selection.
  return c.listIndex >= 0 && c.listIndex < static_cast<int>(c.items.size()) ? c.listIndex : -1;
}

void SyncCaption(HWND h, const std::string& shownCaption) {
  const std::wstring caption = WindowText(shownCaption);
  // The caption is compared before it is set, so an unchanged caption causes no repaint.
  if (TextOf(h) != caption) SetWindowTextW(h, caption.c_str());
}

void SyncProgressBar(const Control& c, HWND h) {
  // The model's percentage is rounded and clamped: 47.6 shows as 48, 130 as 100 and -5 as 0.
  const int value = static_cast<int>(
      std::lround(std::clamp(c.progress, 0.0, static_cast<double>(kProgressFull))));
  if (SendMessageW(h, PBM_GETPOS, 0, 0) != value) SendMessageW(h, PBM_SETPOS, value, 0);
}

// The system's message font at the size the forms were drawn with.
HFONT CreateFormFont() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  LOGFONTW font = {};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font = metrics.lfMessageFont;
  }
  // A negative height asks for the character height; at 96 dpi, 8 points gives -MulDiv(8, 96, 72)
  // = -11 pixels.
  font.lfHeight = -MulDiv(kFormFontPoints, ScreenDpi(), kPointsPerInch);
  font.lfWeight = FW_NORMAL;
  // A face name is supplied when the system metrics could not be read.
  if (!font.lfFaceName[0]) wcscpy(font.lfFaceName, L"MS Shell Dlg");
  return CreateFontIndirectW(&font);
}

}  // namespace

int TextBoxHeight(const Control& box, const std::string& text) {
  // A hidden box like the form's lays the text out; its line count is the box's own wrapping.
  const ChildShape shape = TextBoxShape(box);
  const int width = TwipsToPixels(box.width);
  // Uses the same class and styles as the form's box but as an unshown popup of the box's width,
  // so the edit control wraps the text as the real box would.
  HWND probe = CreateWindowExW(shape.exStyle, shape.windowClass, L"", WS_POPUP | shape.style, 0, 0,
                               width, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // If the probe window cannot be made, nothing is measured and the caller gets 0 twips.
  if (!probe) return 0;
  HFONT font = CreateFormFont();
  SendMessageW(probe, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowTextW(probe, WindowText(WithCrLf(text)).c_str());
  const int lines = static_cast<int>(SendMessageW(probe, EM_GETLINECOUNT, 0, 0));
  RECT client = {}, format = {};
  GetClientRect(probe, &client);
  SendMessageW(probe, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  RECT window = {};
  GetWindowRect(probe, &window);
  HDC dc = GetDC(probe);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(probe, dc);
  DestroyWindow(probe);
  // The font is freed only after the probe is destroyed, since the probe used it until then.
  DeleteObject(font);
  // The lines, the room the box keeps around its text, its borders, and a pixel to spare.
  const int around = (client.bottom - client.top) - (format.bottom - format.top);
  const int borders = (window.bottom - window.top) - (client.bottom - client.top);
  const int pixels = lines * metrics.tmHeight + around + borders + 1;
  // Pixels are turned back into twips. At 96 dpi, 3 lines of 13 pixels, plus 4 around, 4 of
  // borders and 1 spare, make 48 pixels, which is 720 twips.
  return static_cast<int>(std::lround(pixels * kTwipsPerInch / static_cast<double>(ScreenDpi())));
}

int TwipsToPixels(int twips) {
  // At 96 dpi, 1440 twips is 96 pixels, and 100 twips rounds from 6.67 to 7.
  return static_cast<int>(std::lround(twips * ScreenDpi() / static_cast<double>(kTwipsPerInch)));
}

std::wstring WindowText(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  UINT page = CP_UTF8;
  // Text that is not valid UTF-8 is read in the system's ANSI code page instead.
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
  }
  // A failed conversion gives an empty string.
  std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(page, 0, text.data(), size, &wide[0], n);
  return wide;
}

FormWindow::FormWindow(Form& form, DWORD style, COLORREF background, HWND owner)
    : form_(form),
      background_(background),
      backgroundBrush_(CreateSolidBrush(background)),
      owner_(owner) {
  RegisterWindowClass();
  formFont_ = CreateFormFont();

  hwnd_ =
      CreateWindowExW(0, kWindowClass, WindowText(form_.title).c_str(), style, CW_USEDEFAULT,
                      CW_USEDEFAULT, 100, 100, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
  // The pointer is stored before the procedure is swapped, so WindowProc finds its object from the
  // first message it handles.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormWindow::WindowProc));
  // Children are made before the first sync, because Sync only reaches controls that already have
  // a window.
  Build();
  Sync();
}

FormWindow::~FormWindow() {
  *alive_ = false;
  // Timers belong to hwnd_, so they are killed while it still exists.
  StopTimers();
  if (hwnd_) {
    // Cleared so that messages sent during destruction get default handling instead of reaching an
    // object that is going away.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // Fonts are deleted only after the controls that used them have been destroyed.
  for (auto& [key, font] : fonts_) DeleteObject(font);
  DeleteObject(formFont_);
  DeleteObject(backgroundBrush_);
}

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that arrive before the object is attached, or after it detaches, get default
  // handling.
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT CALLBACK FormWindow::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR data) {
  auto* self = reinterpret_cast<FormWindow*>(data);
  if (message == WM_NCDESTROY) {
    // The subclass is removed at the button's last message, so its entry does not outlive the
    // window.
    RemoveWindowSubclass(hwnd, &FormWindow::ButtonProc, id);
  } else if (MouseButtonNumber(message) != 0) {
    auto it = self->children_.find(static_cast<int>(id));
    if (it != self->children_.end()) {
      // The mouse-up comes first; the button then reports its click as usual.
      const double twipsPerPixel = static_cast<double>(kTwipsPerInch) / ScreenDpi();
      EventArgs args;
      args.button = MouseButtonNumber(message);
      args.shift = ShiftState(wParam);
      args.x = static_cast<float>(GET_X_LPARAM(lParam) * twipsPerPixel);
      args.y = static_cast<float>(GET_Y_LPARAM(lParam) * twipsPerPixel);
      // The handler may destroy this window; the shared flag survives that and tells whether self
      // may still be used.
      std::shared_ptr<bool> alive = self->alive_;
      const Key key = it->second.key;
      self->Raise(key.first, key.second, FormEvent::MouseUp, args);
      // If the form window is gone, its button went with it, so the message ends here.
      if (!*alive) return 0;
    }
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FormWindow::ReadOnlyTextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR id, DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, &FormWindow::ReadOnlyTextProc, id);
  } else if (message == WM_GETDLGCODE) {
    // A text that cannot be edited keeps its arrow keys for scrolling but leaves Tab, Enter and
    // Escape to the window: Tab moves on, Enter and Escape answer the dialog. Tabbing into it
    // selects nothing.
    return DefSubclassProc(hwnd, message, wParam, lParam) &
           ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_HASSETSEL);
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void FormWindow::Build() {
  int id = kFirstControlId;
  const Control* previous = nullptr;
  for (const Control& c : form_.Controls()) {
    if (c.kind == ControlKind::Timer) {
      // Timers make no window; each timer name gets its own id for SetTimer.
      timerIds_[c.name] = kFirstTimerId + timerIds_.size();
      continue;
    }
    // Auto option buttons choose among the siblings of their group: one group per array.
    const bool continuesArray = previous && c.kind == ControlKind::OptionButton &&
                                previous->kind == ControlKind::OptionButton &&
                                previous->name == c.name;
    if (!c.accessibleName.empty() && c.labelledBy.empty() && c.kind != ControlKind::Timer &&
        c.kind != ControlKind::SerialPort && c.kind != ControlKind::SystemEvents) {
      // A screen reader names a list, a text box or a picture by the label just before it: an
      // empty-sized one carries the control's short name.
      CreateWindowExW(0, L"STATIC", WindowText(c.accessibleName).c_str(),
                      WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, hwnd_, nullptr,
                      GetModuleHandleW(nullptr), nullptr);
    }
    // WS_GROUP starts a new group at every control except the second and later buttons of one
    // option array, so arrow keys move only within an array. An id is used up only when a window
    // was made.
    if (HWND h = Create(c, id, !continuesArray)) {
      // children_ maps an id to its control, and ids_ maps name and index back to the id. Both are
      // filled together.
      children_[id] = Child{Key(c.name, c.index), c.kind, h};
      ids_[Key(c.name, c.index)] = id;
      ++id;
      previous = &c;
    }
  }
}

HWND FormWindow::Create(const Control& c, int id, bool group) {
  ChildShape shape;
  switch (c.kind) {
    case ControlKind::PushButton:
      // Only the button named as the form's default gets the default-button style.
      shape = PushButtonShape(c.name == form_.defaultButton);
      break;
    case ControlKind::OptionButton:
      shape = OptionButtonShape();
      break;
    case ControlKind::Frame:
      shape = FrameShape();
      break;
    case ControlKind::Label:
      shape = LabelShape(TakesAccessKey(form_, c));
      break;
    case ControlKind::Picture:
      shape = PictureShape();
      break;
    case ControlKind::TextBox:
      shape = TextBoxShape(c);
      break;
    case ControlKind::ListBox:
      shape = ListBoxShape();
      break;
    case ControlKind::DriveList:
      shape = DriveListShape();
      break;
    case ControlKind::ProgressBar:
      shape = ProgressBarShape();
      break;
    case ControlKind::Timer:
    case ControlKind::SerialPort:
    case ControlKind::SystemEvents:
      // Controls with nothing on screen get no window.
      return nullptr;
  }
  const RECT place = PixelRect(c);
  // Created without WS_VISIBLE; SyncPlaceAndState shows the controls the model marks visible.
  HWND h = CreateWindowExW(
      shape.exStyle, shape.windowClass, L"", WS_CHILD | (group ? WS_GROUP : 0) | shape.style,
      place.left, place.top, place.right - place.left, place.bottom - place.top, hwnd_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (!h) return nullptr;
  // Each child takes the form font unless its control names a font of its own.
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(c)), FALSE);
  if (c.kind == ControlKind::PushButton) {
    // Push buttons are subclassed so they can report mouse releases with position and keys; the
    // child's id also identifies the subclass.
    SetWindowSubclass(h, &FormWindow::ButtonProc, static_cast<UINT_PTR>(id),
                      reinterpret_cast<DWORD_PTR>(this));
  } else if (c.kind == ControlKind::TextBox && c.multiLine && c.readOnly) {
    SetWindowSubclass(h, &FormWindow::ReadOnlyTextProc, static_cast<UINT_PTR>(id),
                      reinterpret_cast<DWORD_PTR>(this));
  } else if (c.kind == ControlKind::ProgressBar) {
    // The range is 0 to 100, matching the clamped percentage that SyncProgressBar sets.
    SendMessageW(h, PBM_SETRANGE32, 0, kProgressFull);
  }
  return h;
}

RECT FormWindow::PixelRect(const Control& c) const {
  int left = c.left, top = c.top;
  if (!c.container.empty()) {
    // Places inside a frame are relative to it; the controls are the window's own children.
    for (const Control& frame : form_.Controls()) {
      // The frame is looked up by name among controls that are not in an array (index -1). A
      // control whose frame is not found keeps its own place.
      if (frame.name == c.container && frame.index == -1) {
        left += frame.left;
        top += frame.top;
        break;
      }
    }
  }
  RECT r;
  r.left = TwipsToPixels(left);
  r.top = TwipsToPixels(top);
  r.right = r.left + TwipsToPixels(c.width);
  r.bottom = r.top + TwipsToPixels(c.height);
  // A combo box's window includes its drop-down part; at 96 dpi, 300 twips gives a 20-pixel height
  // plus 200.
  if (c.kind == ControlKind::DriveList) r.bottom += kDropDownPixels;
  return r;
}

HFONT FormWindow::FontFor(const Control& c) {
  if (c.fontName.empty()) return formFont_;
  // Fonts are cached by face and size and kept until the window ends, so each pair is created only
  // once.
  const auto key = std::make_pair(c.fontName, c.fontSize);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  const int height = -static_cast<int>(
      std::lround(c.fontSize * ScreenDpi() / static_cast<double>(kPointsPerInch)));
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_ROMAN, WindowText(c.fontName).c_str());
  fonts_[key] = font;
  return font;
}

HWND FormWindow::ControlWindow(const std::string& name, int index) const {
  auto it = ids_.find(Key(name, index));
  // at() cannot fail here, because an id enters ids_ only together with its children_ entry.
  return it == ids_.end() ? nullptr : children_.at(it->second).hwnd;
}

void FormWindow::Sync() {
  if (!hwnd_) return;
  // While this is set, notifications caused by the sync's own changes raise no events.
  syncing_ = true;
  accessKeyCaptions_ = AccessKeyCaptions(form_);
  RECT before;
  // The window's size before and after the sync is compared below, so it is repainted only when
  // the size changed.
  GetWindowRect(hwnd_, &before);
  SyncWindow();
  for (const Control& c : form_.Controls()) {
    if (c.kind == ControlKind::Timer) {
      // Timers have no child window; here they are started, restarted or stopped.
      SyncTimer(c);
    } else if (HWND h = ControlWindow(c.name, c.index)) {
      SyncControl(c, h);
    }
  }
  // Runs after the loop and overrides the WS_TABSTOP that each option button was created with.
  SyncOptionTabStops();
  RECT after;
  GetWindowRect(hwnd_, &after);
  if (after.right - after.left != before.right - before.left ||
      after.bottom - after.top != before.bottom - before.top) {
    // A window that grew paints its new part, then every control over it: without clipped
    // children its background would otherwise cover a control that moved there.
    RedrawWindow(hwnd_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_ERASENOW | RDW_UPDATENOW);
  }
  syncing_ = false;
}

void FormWindow::SyncOptionTabStops() {
  for (const auto& [c, stop] : OptionTabStops(form_)) {
    HWND h = ControlWindow(c->name, c->index);
    if (!h) continue;
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    const LONG_PTR wanted = stop ? style | WS_TABSTOP : style & ~WS_TABSTOP;
    if (wanted != style) SetWindowLongPtrW(h, GWL_STYLE, wanted);
  }
}

void FormWindow::SyncWindow() {
  const std::wstring title = WindowText(form_.title);
  if (TextOf(hwnd_) != title) SetWindowTextW(hwnd_, title.c_str());

  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  RECT outer = {0, 0, TwipsToPixels(form_.clientWidth), TwipsToPixels(form_.clientHeight)};
  // The client size grows by the frame and title bar for the window's current styles; 4800 by 3600
  // twips at 96 dpi is a 320 by 240 client area.
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  const int width = outer.right - outer.left;
  // The model may set the height of the whole window, title bar and borders included.
  const int height =
      form_.outerHeight > 0 ? TwipsToPixels(form_.outerHeight) : outer.bottom - outer.top;
  RECT now;
  GetWindowRect(hwnd_, &now);
  // Set only when the size differs, and the position is left alone.
  if (now.right - now.left != width || now.bottom - now.top != height) {
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  const bool hourglass = form_.mousePointer == kPointerHourglass;
  if (hourglass != hourglass_) {
    hourglass_ = hourglass;
    // The pointer changes at once where it rests on this window, not at its next move.
    POINT at;
    // The pointer changes only when it rests over this window or one of its controls.
    if (GetCursorPos(&at) && GetAncestor(WindowFromPoint(at), GA_ROOT) == hwnd_) {
      SetCursor(LoadCursor(nullptr, hourglass ? IDC_WAIT : IDC_ARROW));
    }
  }
}

void FormWindow::SyncControl(const Control& c, HWND h) {
  SyncPlaceAndState(c, h);
  SyncToolTip(c, h);

  auto marked = accessKeyCaptions_.find(Key(c.name, c.index));
  // A caption marked by AccessKeyCaptions is shown in place of the model's own caption.
  const std::string& shownCaption = marked == accessKeyCaptions_.end() ? c.caption : marked->second;
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::Frame:
    case ControlKind::Label:
      SyncCaption(h, shownCaption);
      break;
    case ControlKind::OptionButton: {
      SyncCaption(h, shownCaption);
      const bool checked = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
      // The check is changed only when it differs; syncing_ keeps any resulting notification from
      // raising an event.
      if (checked != c.value)
        SendMessageW(h, BM_SETCHECK, c.value ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    }
    case ControlKind::TextBox:
      SyncTextBox(c, h);
      break;
    case ControlKind::ListBox:
      SyncListBox(c, h);
      break;
    case ControlKind::DriveList:
      SyncDriveList(c, h);
      break;
    case ControlKind::ProgressBar:
      SyncProgressBar(c, h);
      break;
    case ControlKind::Picture:
    case ControlKind::Timer:
    case ControlKind::SerialPort:
    case ControlKind::SystemEvents:
      break;
  }
}

void FormWindow::SyncPlaceAndState(const Control& c, HWND h) {
  const RECT place = PixelRect(c);
  RECT now;
  GetWindowRect(h, &now);
  // Screen coordinates become the form's client coordinates, the ones PixelRect gives.
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&now), 2);
  // A drop-down list's window is as high as its closed part; its drop height stays as set.
  const bool sameHeight =
      c.kind == ControlKind::DriveList || now.bottom - now.top == place.bottom - place.top;
  if (now.left != place.left || now.top != place.top ||
      now.right - now.left != place.right - place.left || !sameHeight) {
    SetWindowPos(h, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Comparing with FALSE turns the BOOL into a bool that can be checked against the model.
  if ((IsWindowEnabled(h) != FALSE) != c.enabled) EnableWindow(h, c.enabled);
  const bool shown = (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != c.visible) {
    const bool hadFocus = GetFocus() == h;
    // SW_SHOWNA shows the control without activating it, so a sync does not take the focus.
    ShowWindow(h, c.visible ? SW_SHOWNA : SW_HIDE);
    // A control that goes away with the focus hands it on, so the keyboard still reaches the form.
    if (hadFocus && !c.visible) SetFocus(DefaultFocus());
  }
}

void FormWindow::SyncTextBox(const Control& c, HWND h) {
  const std::wstring text = WindowText(WithCrLf(c.caption));
  // Setting the same text again would reset the caret and scroll position, so it is skipped.
  if (TextOf(h) == text) return;
  SetWindowTextW(h, text.c_str());
  if (c.showsEnd) {
    const LRESULT lines = SendMessageW(h, EM_GETLINECOUNT, 0, 0);
    // Scrolling by the whole line count brings the last line into view; the message is posted, so
    // it runs after the sync returns.
    PostMessageA(h, EM_LINESCROLL, 0, lines);
  }
}

void FormWindow::SyncListBox(const Control& c, HWND h) {
  std::vector<std::wstring> items;
  for (const std::string& item : c.items) items.push_back(WindowText(item));
  SetItems(h, false, items);
  const int row = ShownEntry(c);
  if (SendMessageW(h, LB_GETCURSEL, 0, 0) != row) SendMessageW(h, LB_SETCURSEL, row, 0);
}

void FormWindow::SyncDriveList(const Control& c, HWND h) {
  std::vector<std::wstring> entries;
  for (const std::string& item : c.items) entries.push_back(WindowText(item));
  // The extra entry follows the model's items, so its index equals the item count; with 3 drives
  // it is entry 3.
  if (onAddFolder) entries.push_back(WindowText(kAddFolderEntry));
  SetItems(h, true, entries);
  const int entry = ShownEntry(c);
  const LRESULT shown = SendMessageW(h, CB_GETCURSEL, 0, 0);
  const bool addFolderShown = addFolderShown_.count(Key(c.name, c.index)) && onAddFolder &&
                              shown == static_cast<LRESULT>(c.items.size());
  // While the user has moved onto Add folder without choosing it, the list keeps showing it
  // instead of snapping back to the model's entry.
  if (!addFolderShown && shown != entry) SendMessageW(h, CB_SETCURSEL, entry, 0);
}

void FormWindow::SyncToolTip(const Control& c, HWND h) {
  const std::wstring text = WindowText(c.toolTip);
  auto it = toolTipTexts_.find(h);
  // Nothing is done when the text is unchanged, or when a control that never had a tip still has
  // none.
  if (it == toolTipTexts_.end() ? text.empty() : it->second == text) return;
  if (!toolTips_) {
    // One tooltip window is made for the first control that needs it and serves all the others.
    toolTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!toolTips_) return;
  }
  TTTOOLINFOW tool = {};
  // The size every version of the common controls accepts.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // Each control is a tool of its own, identified by its window; TTF_SUBCLASS lets the tooltip
  // watch that window's mouse messages.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(h);
  // lpszText is not const, so a copy gives it writable storage.
  std::wstring copy = text;
  tool.lpszText = &copy[0];
  if (it == toolTipTexts_.end()) {
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (text.empty()) {
    SendMessageW(toolTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    toolTipTexts_.erase(it);
    return;
  } else {
    SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  toolTipTexts_[h] = text;
}

void FormWindow::SyncTimer(const Control& c) {
  auto id = timerIds_.find(c.name);
  if (id == timerIds_.end()) return;
  auto running = timers_.find(id->second);
  // A timer that is disabled or has a zero interval is stopped, if it is running.
  if (c.enabled && c.interval > 0) {
    // Setting a running timer again restarts it; one whose interval is unchanged goes on.
    if (running == timers_.end() || running->second.interval != c.interval) {
      SetTimer(hwnd_, id->second, static_cast<UINT>(c.interval), nullptr);
      timers_[id->second] = RunningTimer{c.name, c.interval};
    }
  } else if (running != timers_.end()) {
    KillTimer(hwnd_, id->second);
    timers_.erase(running);
  }
}

void FormWindow::StopTimers() {
  for (auto& [id, timer] : timers_) KillTimer(hwnd_, id);
  timers_.clear();
}

void FormWindow::Centre() {
  RECT area;
  // Centres over the owner window when there is one, and otherwise over the work area.
  if (!owner_ || !GetWindowRect(owner_, &area)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT now;
  GetWindowRect(hwnd_, &now);
  const int width = now.right - now.left, height = now.bottom - now.top;
  int left = (area.left + area.right - width) / 2;
  int top = (area.top + area.bottom - height) / 2;
  // Never partly off the screen, title bar first.
  left = std::max<int>(work.left, std::min<int>(left, work.right - width));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
  SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND FormWindow::DefaultFocus() const {
  if (!form_.defaultButton.empty()) {
    HWND button = ControlWindow(form_.defaultButton);
    // The default button counts only if it can take the focus; otherwise the first tab stop does,
    // and failing that the window itself.
    if (button && IsWindowVisible(button) && IsWindowEnabled(button)) return button;
  }
  HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  return first ? first : hwnd_;
}

void FormWindow::Show() {
  // The window is centred only at its first showing; later showings keep the place the user moved
  // it to.
  if (!placed_) {
    placed_ = true;
    if (owner_) Centre();
  }
  ShowWindow(hwnd_, SW_SHOW);
  BringWindowToTop(hwnd_);
  SetForegroundWindow(hwnd_);
  // The control that had the focus when the window was last left gets it back, if it can still
  // take it.
  const bool keep = lastFocus_ && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_);
  SetFocus(keep ? lastFocus_ : DefaultFocus());
}

void FormWindow::Hide() {
  ShowWindow(hwnd_, SW_HIDE);
}

LRESULT FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The hook sees every message first and, by returning true, replaces the handling below.
  if (onMessage && onMessage(message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_COMMAND:
      // A control's notification carries its window in lParam; without one, only IDOK and IDCANCEL
      // are taken, as dialog keys.
      if (lParam) {
        Command(LOWORD(wParam), HIWORD(wParam));
      } else if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        DialogKey(LOWORD(wParam));
      }
      return 0;
    case WM_NEXTDLGCTL: {
      // The dialog manager moves the focus through this message (arrows in an option group, a
      // label's access key); a window of its own class answers it as a dialog would.
      HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(hwnd_, GetFocus(), wParam != 0);
      if (next && IsChild(hwnd_, next)) SetFocus(next);
      return 0;
    }
    case WM_ACTIVATE:
      // The window keeps its focused control while another window is active.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        const bool keep = lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_) &&
                          IsWindowEnabled(lastFocus_);
        SetFocus(keep ? lastFocus_ : DefaultFocus());
      }
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Statics and buttons are painted on the form's background and text boxes on a system
      // colour; ColourFor decides which.
      return reinterpret_cast<LRESULT>(
          ColourFor(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd_, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, backgroundBrush_);
      // Returning nonzero tells Windows the background has been erased.
      return 1;
    }
    case WM_TIMER: {
      auto it = timers_.find(wParam);
      if (it == timers_.end()) return 0;
      // The name is copied, because onTimer may stop timers and erase this map entry.
      const std::string name = it->second.name;
      std::shared_ptr<bool> alive = alive_;
      if (onTimer) onTimer(name);
      if (*alive) AfterEvent();
      return 0;
    }
    case WM_LBUTTONUP:
      // A release on the form's own surface, not on a control, counts as a click on the form,
      // which has an empty name.
      Raise(std::string(), -1, FormEvent::Click);
      return 0;
    case WM_SETCURSOR:
      if (form_.mousePointer == kPointerHourglass) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        // TRUE stops the default handling, which would set the class's arrow cursor.
        return TRUE;
      }
      break;
    case WM_CLOSE:
      if (onClose) {
        onClose();
      } else {
        CloseRequested();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

HBRUSH FormWindow::ColourFor(HWND control, HDC dc) {
  auto it = children_.find(GetDlgCtrlID(control));
  if (it != children_.end() && it->second.kind == ControlKind::TextBox) {
    const Control* c = form_.Find(it->second.key.first, it->second.key.second);
    // A text box on the button face gets that colour; every other text box gets the window colour.
    const int colour = c && c->buttonFaceBackground ? COLOR_BTNFACE : COLOR_WINDOW;
    SetBkColor(dc, GetSysColor(colour));
    return GetSysColorBrush(colour);
  }
  SetBkColor(dc, background_);
  return backgroundBrush_;
}

void FormWindow::Command(int id, int code) {
  // Changes made by Sync itself raise nothing.
  if (syncing_) return;
  auto it = children_.find(id);
  if (it == children_.end()) return;
  // The child is copied, so its name and index stay valid while the event runs, even if the window
  // goes.
  const Child child = it->second;
  const std::string& name = child.key.first;
  const int index = child.key.second;
  switch (child.kind) {
    case ControlKind::PushButton:
    case ControlKind::OptionButton:
      if (code == BN_CLICKED) Raise(name, index, FormEvent::Click);
      break;
    case ControlKind::Label:
    case ControlKind::Picture:
      if (code == STN_CLICKED) Raise(name, index, FormEvent::Click);
      break;
    case ControlKind::ListBox:
      if (code == LBN_SELCHANGE) {
        if (Control* c = form_.Find(name, index)) {
          // The model learns the new row before its Click handler runs.
          c->listIndex = static_cast<int>(SendMessageW(child.hwnd, LB_GETCURSEL, 0, 0));
        }
        Raise(name, index, FormEvent::Click);
      } else if (code == LBN_DBLCLK) {
        Raise(name, index, FormEvent::DblClick);
      }
      break;
    case ControlKind::DriveList: {
      Control* c = form_.Find(name, index);
      if (!c) break;
      const int entry = static_cast<int>(SendMessageW(child.hwnd, CB_GETCURSEL, 0, 0));
      // Only the extra entry has an index equal to the item count.
      const bool addEntry = onAddFolder && entry == static_cast<int>(c->items.size());
      if (code == CBN_KILLFOCUS) {
        // Left on "Add folder" without choosing it: the list shows the chosen drive again.
        if (addFolderShown_.erase(child.key)) AfterEvent();
        break;
      }
      if (code == CBN_SELENDOK) {
        // Chosen in the open list, by Enter or a click.
        if (addEntry && SendMessageW(child.hwnd, CB_GETDROPPEDSTATE, 0, 0)) AddFolder(name);
        break;
      }
      if (code != CBN_SELCHANGE) break;
      if (addEntry) {
        // Reached by moving: shown, but only Enter or the open list chooses it.
        addFolderShown_.insert(child.key);
        break;
      }
      addFolderShown_.erase(child.key);
      c->listIndex = entry;
      Raise(name, index, FormEvent::Click);
      break;
    }
    default:
      break;
  }
}

void FormWindow::AddFolder(const std::string& name) {
  for (auto it = addFolderShown_.begin(); it != addFolderShown_.end();) {
    // Every Add folder mark for this name is removed, whatever its index.
    it = it->first == name ? addFolderShown_.erase(it) : std::next(it);
  }
  std::shared_ptr<bool> alive = alive_;
  if (onAddFolder) onAddFolder(name);
  if (*alive) AfterEvent();
}

const FormWindow::Child* FormWindow::ChildOf(HWND hwnd) const {
  if (!hwnd) return nullptr;
  auto it = children_.find(GetDlgCtrlID(hwnd));
  // A match needs the window itself, not just its id, so another window with the same id gives
  // null.
  return it != children_.end() && it->second.hwnd == hwnd ? &it->second : nullptr;
}

void FormWindow::DialogKey(int id) {
  if (syncing_) return;
  if (id == IDOK) {
    if (const Child* focused = ChildOf(GetFocus())) {
      if (focused->kind == ControlKind::PushButton) {
        // Enter presses the button that has the focus, as Space does.
        const Key key = focused->key;
        Raise(key.first, key.second, FormEvent::Click);
        return;
      }
      if (focused->kind == ControlKind::DriveList && addFolderShown_.count(focused->key)) {
        AddFolder(focused->key.first);
        return;
      }
    }
  }
  if (!isDialog) return;
  // Enter means the default button and Escape the cancel button; with no button named, the window
  // is asked to close.
  const std::string& name = id == IDOK ? form_.defaultButton : form_.cancelButton;
  if (name.empty()) {
    CloseRequested();
    return;
  }
  const Control* button = form_.Find(name);
  // A hidden or disabled button is not pressed by its key.
  if (button && button->visible && button->enabled) Raise(name, -1, FormEvent::Click);
}

void FormWindow::Raise(const std::string& name, int index, FormEvent event, const EventArgs& args) {
  if (syncing_) return;
  // The event may end the program and take this window with it.
  std::shared_ptr<bool> alive = alive_;
  form_.Raise(name, index, event, args);
  if (*alive) AfterEvent();
}

void FormWindow::AfterEvent() {
  // When set, the hook replaces the window's own Sync.
  if (afterEvent) {
    afterEvent();
  } else {
    Sync();
  }
}

void FormWindow::CloseRequested() {
  // A form the model has already hidden is only taken off the screen, with no QueryUnload.
  if (!form_.visible) {
    Hide();
    return;
  }
  int cancel = 0;
  EventArgs args;
  args.cancel = &cancel;
  std::shared_ptr<bool> alive = alive_;
  // QueryUnload may set cancel to nonzero to keep the window open.
  form_.Raise(std::string(), -1, FormEvent::QueryUnload, args);
  if (!*alive) return;
  if (!cancel) {
    // Gone by the title bar: the model learns that its window is no longer on screen.
    form_.visible = false;
    Hide();
  }
  // The window is synced either way, so whatever the handler changed is shown.
  AfterEvent();
}

}  // namespace tiltdesk
