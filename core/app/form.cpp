/*
 * Implements the control table behind each window. Controls are appended in order and looked up by
 * name and array index with a linear search. The option buttons of one array are chosen together.
 */
#include "app/form.h"

#include <stdexcept>
#include <utility>

namespace tiltdesk {

const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
      return "push button";
    case ControlKind::OptionButton:
      return "option button";
    case ControlKind::Frame:
      return "frame";
    case ControlKind::Label:
      return "label";
    case ControlKind::TextBox:
      return "text box";
    case ControlKind::ListBox:
      return "list box";
    case ControlKind::DriveList:
      return "drive list";
    case ControlKind::ProgressBar:
      return "progress bar";
    case ControlKind::Picture:
      return "picture";
    case ControlKind::Timer:
      return "timer";
    case ControlKind::SerialPort:
      return "serial port";
    case ControlKind::SystemEvents:
      return "system events";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

Control MakeControl(const std::string& name, int index, ControlKind kind,
                    const std::string& caption, int left, int top, int width, int height,
                    const std::string& container) {
  Control c;
  c.name = name;
  c.index = index;
  c.kind = kind;
  c.caption = caption;
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.container = container;
  return c;
}

Form::Form(std::string name_, std::string title_, int clientWidth_, int clientHeight_)
    : name(std::move(name_)),
      title(std::move(title_)),
      clientWidth(clientWidth_),
      clientHeight(clientHeight_) {}

Control& Form::Add(Control control) {
  controls_.push_back(std::move(control));
  // The returned reference points into the vector, so a later Add that makes it grow invalidates
  // it.
  return controls_.back();
}

Control* Form::Find(const std::string& controlName, int index) {
  for (Control& c : controls_) {
    // Index -1 matches only a single control, so a member of a control array must be asked for by
    // its index; with duplicate entries the first one wins.
    if (c.name == controlName && c.index == index) return &c;
  }
  return nullptr;
}

Control& Form::operator()(const std::string& controlName, int index) {
  Control* c = Find(controlName, index);
  if (!c) throw std::logic_error("no control " + controlName + "(" + std::to_string(index) + ")");
  return *c;
}

const Control& Form::operator()(const std::string& controlName, int index) const {
  // The non-const lookup changes nothing, so the cast only lifts constness to share one search.
  return const_cast<Form&>(*this)(controlName, index);
}

void Form::ChooseOption(const std::string& controlName, int index) {
  for (Control& c : controls_) {
    // Every control of that name is set, true only at the matching index; an index not in the
    // array clears them all.
    if (c.name == controlName) c.value = (c.index == index);
  }
}

}  // namespace tiltdesk
