// The forms are data: each window is a table of controls that the event procedures change and a
// front end renders. Places and sizes are in twips (15 twips to a pixel at 96 dpi).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tiltdesk {

enum class ControlKind {
  PushButton,
  OptionButton,
  Frame,
  Label,
  TextBox,
  ListBox,
  DriveList,
  ProgressBar,
  Picture,
  Timer,
  SerialPort,
  SystemEvents,
};

const char* ControlKindName(ControlKind kind);

struct Control {
  std::string name;
  int index = -1;  // position in a control array; -1 for a single control
  ControlKind kind = ControlKind::Label;
  std::string caption;    // caption of buttons, frames, labels; text of text boxes
  std::string container;  // name of the frame holding it, or empty for the form itself
  int left = 0, top = 0, width = 0, height = 0;
  bool enabled = true;
  bool visible = true;
  bool value = false;   // option button chosen
  std::string toolTip;  // shown while the pointer rests on the control; empty for none
  // Text boxes.
  bool multiLine = false, readOnly = false, verticalScrollBar = false, buttonFaceBackground = false;
  // A multi-line text box with a horizontal scroll bar keeps each line on one line: the columns of
  // a tool's output stay together instead of wrapping apart.
  bool horizontalScrollBar = false;
  // A multi-line box whose view follows its last line when its text changes: a log, or a tool's
  // output, whose last lines say how things ended.
  bool showsEnd = false;
  // List boxes and drive lists.
  std::vector<std::string> items;
  int listIndex = -1;
  // Timers (milliseconds; 0 stops it) and progress bars (0..100).
  int interval = 0;
  double progress = 0.0;
  // Labels with their own font; empty means the form's default font.
  std::string fontName;
  double fontSize = 0.0;
  // What a screen reader calls a control that shows no caption of its own (a list, a log, a
  // progress bar, a picture). Empty: its caption, or the caption of the label that names it.
  std::string accessibleName;
  // The label control that names this one on screen, or empty.
  std::string labelledBy;
};

enum class FormEvent { Click, DblClick, MouseUp, QueryUnload };

struct EventArgs {
  int button = 0;  // mouse button for MouseUp
  int shift = 0;   // 1 Shift, 2 Ctrl, 4 Alt, added together
  float x = 0, y = 0;
  int* cancel = nullptr;  // QueryUnload: set non-zero to keep the window
};

// A control at its place and size (in twips), with its caption; container names the frame that
// holds it.
Control MakeControl(const std::string& name, int index, ControlKind kind,
                    const std::string& caption, int left, int top, int width, int height,
                    const std::string& container = "");

class Form {
 public:
  Form(std::string name, std::string title, int clientWidth, int clientHeight);

  Control& Add(Control control);
  // Looks up a control by name and array index; a missing control is a programming error.
  Control& operator()(const std::string& name, int index = -1);
  const Control& operator()(const std::string& name, int index = -1) const;
  Control* Find(const std::string& name, int index = -1);
  std::vector<Control>& Controls() { return controls_; }
  const std::vector<Control>& Controls() const { return controls_; }

  // Chooses one option button and clears the others of its array.
  void ChooseOption(const std::string& name, int index);

  std::string name;
  std::string title;
  int clientWidth;
  int clientHeight;
  int outerHeight = 0;  // set when code resizes the whole window; 0 keeps the client size
  bool loaded = false;
  bool visible = false;
  int mousePointer = 0;  // 0 default, 11 hourglass
  // The push buttons that Enter and Escape press in a dialog when the focus is on no button.
  // Without them Enter and Escape close the dialog as its title bar's close button does.
  std::string defaultButton;
  std::string cancelButton;

  // Where a front end sends the user's events: the control's name and array index (an empty name
  // is the form itself).
  std::function<void(const std::string& control, int index, FormEvent event, const EventArgs& args)>
      handler;
  void Raise(const std::string& control, int index, FormEvent event, const EventArgs& args = {}) {
    if (handler) handler(control, index, event, args);
  }

 private:
  std::vector<Control> controls_;
};

}  // namespace tiltdesk
