// A dialog form in a window of its own: the renderer's surface, with the title bar's close button
// routed to the form's model, and Enter and Escape answered as in any dialog of the desktop.
#pragma once

#include <QWidget>
#include <functional>

#include "app/form.h"
#include "form_renderer.h"

namespace tiltdesk {

class FormDialog : public QWidget {
  Q_OBJECT

 public:
  // afterEvent: what to do after the model has handled an event (usually: sync every window).
  // owner: the window the dialog belongs to; it stays in front of it and opens centred on it.
  FormDialog(Form& form, std::function<void()> afterEvent, QWidget* owner = nullptr);

  FormRenderer& renderer() { return *renderer_; }
  Form& form() { return renderer_->form(); }

  // Places the dialog at the middle of its owner, or of the screen without one.
  void Centre();
  // Gives the focus to the form's default button, or to the window itself.
  void FocusDefault();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Presses the named button, or closes the dialog as its title bar does when there is none.
  void Answer(const std::string& button);

  FormRenderer* renderer_;
  std::function<void()> afterEvent_;
};

}  // namespace tiltdesk
