/*
 * Shows a model Form as a top-level dialog. The renderer builds the form's widgets on this widget,
 * and the dialog adds placement, default focus and the dialog keys. Escape and Enter press the
 * form's cancel and default buttons through Answer, which closes the window when no such button
 * exists. A close from the title bar first asks the model with QueryUnload, then clears visible
 * and runs afterEvent.
 */
#include "form_dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <utility>

namespace tiltdesk {

FormDialog::FormDialog(Form& form, std::function<void()> afterEvent, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      afterEvent_(std::move(afterEvent)) {
  // The renderer is a child of this widget and is deleted with it.
  renderer_ = new FormRenderer(form, this);
  renderer_->afterEvent = afterEvent_;
}

void FormDialog::Centre() {
  QRect area;
  if (QWidget* owner = parentWidget()) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  const QSize frame = frameGeometry().size();
  const QSize client = size();
  // Before the first showing the frame is not known; the client size stands in for it.
  const QSize outer = frame.width() >= client.width() ? frame : client;
  move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

void FormDialog::FocusDefault() {
  const std::string& name = form().defaultButton;
  QWidget* button = name.empty() ? nullptr : renderer_->Widget(name);
  if (button && button->isVisible() && button->isEnabled()) {
    button->setFocus(Qt::ActiveWindowFocusReason);
  } else {
    setFocus(Qt::ActiveWindowFocusReason);
  }
}

void FormDialog::Answer(const std::string& name) {
  if (auto* button =
          qobject_cast<QAbstractButton*>(name.empty() ? nullptr : renderer_->Widget(name))) {
    // A hidden or disabled button makes the key do nothing, and the dialog stays open.
    if (button->isVisible() && button->isEnabled()) button->click();
    return;
  }
  close();
}

void FormDialog::keyPressEvent(QKeyEvent* event) {
  // Keys the controls left alone: Escape cancels, Enter accepts.
  if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      Answer(form().cancelButton);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Answer(form().defaultButton);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void FormDialog::closeEvent(QCloseEvent* event) {
  Form& f = form();
  // A form the model has already hidden closes without asking it.
  if (!f.visible) {
    event->accept();
    return;
  }
  int cancel = 0;
  EventArgs args;
  args.cancel = &cancel;
  // The QueryUnload handler may delete this dialog; self then turns null and nothing more is
  // touched.
  QPointer<FormDialog> self(this);
  f.Raise(std::string(), -1, FormEvent::QueryUnload, args);
  if (!self) return;
  // Any nonzero value the handler writes into cancel keeps the window open.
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
