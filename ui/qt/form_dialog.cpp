#include "form_dialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <utility>

namespace tiltdesk {

FormDialog::FormDialog(Form& form, std::function<void()> afterEvent)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      afterEvent_(std::move(afterEvent)) {
  renderer_ = new FormRenderer(form, this);
  renderer_->afterEvent = afterEvent_;
}

void FormDialog::closeEvent(QCloseEvent* event) {
  Form& f = form();
  if (!f.visible) {
    event->accept();
    return;
  }
  int cancel = 0;
  EventArgs args;
  args.cancel = &cancel;
  QPointer<FormDialog> self(this);
  f.Raise(std::string(), -1, FormEvent::QueryUnload, args);
  if (!self) return;
  if (cancel) {
    event->ignore();
  } else {
    // Gone by the title bar: the model learns that its window is no longer on screen.
    f.visible = false;
    event->accept();
  }
  if (afterEvent_) afterEvent_();
}

}  // namespace tiltdesk
