// A dialog form in a window of its own: the renderer's surface, with the title bar's close button
// routed to the form's model.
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
  FormDialog(Form& form, std::function<void()> afterEvent);

  FormRenderer& renderer() { return *renderer_; }
  Form& form() { return renderer_->form(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  FormRenderer* renderer_;
  std::function<void()> afterEvent_;
};

}  // namespace tiltdesk
