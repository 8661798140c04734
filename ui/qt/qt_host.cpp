#include "qt_host.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <vector>

#include "form_dialog.h"
#include "form_renderer.h"
#include "main_window.h"

namespace tiltdesk {

QtHost::QtHost() = default;

QtHost::~QtHost() {
  CloseDialogs();
}

QWidget* QtHost::MessageParent() const {
  // Never the busy notice: it deletes itself when closed, and would take a box it parents along.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != notice_) return modal;
  if (main_ && main_->isVisible()) return main_;
  return nullptr;
}

int QtHost::MsgBox(const std::string& prompt, int style, const std::string& title) {
  if (answerHook) return answerHook(prompt, style, title);
  // What the model did up to here is on screen behind the box.
  SyncAll();
  QMessageBox box(MessageParent());
  box.setWindowTitle(QString::fromStdString(title));
  box.setTextFormat(Qt::PlainText);
  // The core breaks lines with CR LF or a lone CR; the box breaks them at line feeds only.
  QString text = QString::fromStdString(prompt);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  box.setText(text);
  box.setIcon((style & kMbQuestion) ? QMessageBox::Question : QMessageBox::NoIcon);

  struct Choice {
    QMessageBox::StandardButton button;
    int answer;
  };
  static const Choice kOk[] = {{QMessageBox::Ok, kIdOk}};
  static const Choice kOkCancel[] = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
  static const Choice kYesNo[] = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
  const Choice* first = kOk;
  const Choice* last = kOk + 1;
  if (MessageBoxButtons(style) == kMbOkCancel) {
    first = kOkCancel;
    last = kOkCancel + 2;
  } else if (MessageBoxButtons(style) == kMbYesNo) {
    first = kYesNo;
    last = kYesNo + 2;
  }
  for (const Choice* c = first; c != last; ++c) box.addButton(c->button);
  box.setDefaultButton(first->button);
  // Escape answers like the last button (OK alone, Cancel, No).
  box.setEscapeButton(box.button(last[-1].button));
  box.exec();

  QAbstractButton* clicked = box.clickedButton();
  for (const Choice* c = first; c != last; ++c) {
    if (clicked == box.button(c->button)) return c->answer;
  }
  return last[-1].answer;
}

int QtHost::TextBoxHeight(const Control& box, const std::string& text) {
  return tiltdesk::TextBoxHeight(box, text);
}

void QtHost::ShowNotice(const std::string& prompt, const std::string& title) {
  if (answerHook) {
    answerHook(prompt, kMbOk, title);
    return;
  }
  if (auto* open = qobject_cast<QMessageBox*>(notice_.data())) {
    // The latest word counts: a stop warning replaces a busy notice still on screen.
    open->setText(QString::fromStdString(prompt));
    open->setWindowTitle(QString::fromStdString(title));
    open->raise();
    open->activateWindow();
    return;
  }
  SyncAll();
  auto* box = new QMessageBox(MessageParent());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QString::fromStdString(title));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(prompt));
  box->setIcon(QMessageBox::NoIcon);
  box->setStandardButtons(QMessageBox::Ok);
  box->setObjectName("BusyNotice");
  notice_ = box;
  // open() returns at once: the box is modal to its window without a nested event loop.
  box->open();
}

ProcessRunner::WaitResult QtHost::WaitForProcess(ProcessRunner& runner, int32_t process,
                                                 int timeoutMs) {
  SyncAll();
  ProcessRunner::WaitResult result = runner.WaitForProcess(process, 0);
  if (result != ProcessRunner::kWaitTimeout) return result;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  std::unique_ptr<QSocketNotifier> ended;
  QTimer check;  // only where the system gives no descriptor for the process's end
  const int notifier = runner.EndNotifier(process);
  if (notifier >= 0) {
    ended = std::make_unique<QSocketNotifier>(notifier, QSocketNotifier::Read);
    QObject::connect(ended.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
  } else {
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (runner.WaitForProcess(process, 0) != ProcessRunner::kWaitTimeout) loop.quit();
    });
    check.start(20);
  }
  deadline.start(timeoutMs);
  loop.exec();
  result = runner.WaitForProcess(process, 0);
  SyncAll();
  return result;
}

void QtHost::DoEvents() {
  SyncAll();
  QCoreApplication::processEvents();
  SyncAll();
}

void QtHost::SyncAll() {
  if (main_) main_->Sync();
  for (auto& [form, dialog] : dialogs_) {
    dialog->renderer().Sync();
    if (!form->visible && dialog->isVisible()) dialog->hide();
  }
  // A modal form that its model put away ends its showing, however it went.
  for (auto& [form, loop] : modalLoops_) {
    if (!form->visible) loop->quit();
  }
}

FormDialog* QtHost::DialogFor(const Form& form) const {
  auto it = dialogs_.find(&form);
  return it == dialogs_.end() ? nullptr : it->second.get();
}

void QtHost::ShowForm(Form& form, bool modal) {
  if (ending_) return;
  if (!modal) {
    FormDialog* dialog = DialogFor(form);
    const bool fresh = !dialog;
    if (!dialog) {
      auto created = std::make_unique<FormDialog>(
          form, [this] { SyncAll(); }, main_);
      dialog = created.get();
      dialogs_[&form] = std::move(created);
    }
    SyncAll();
    if (fresh) dialog->Centre();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (fresh) dialog->FocusDefault();
    return;
  }

  // A modal form is loaded anew for each showing, so it gets a fresh window each time.
  dialogs_.erase(&form);
  auto created = std::make_unique<FormDialog>(
      form, [this] { SyncAll(); }, main_);
  FormDialog* dialog = created.get();
  dialogs_[&form] = std::move(created);
  dialog->setWindowModality(Qt::ApplicationModal);
  SyncAll();
  dialog->Centre();
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  dialog->FocusDefault();
  // The frame is known once the window is up; a model that sizes the whole window needs it.
  SyncAll();

  QEventLoop loop;
  modalLoops_[&form] = &loop;
  while (form.visible && !ending_) {
    // A loop that will not run means the application is on its way out.
    if (loop.exec() != 0) break;
  }
  modalLoops_.erase(&form);

  auto it = dialogs_.find(&form);
  if (it != dialogs_.end()) {
    it->second->hide();
    // Deleted once control is back in the event loop: the window's own event may still be on
    // the stack.
    it->second.release()->deleteLater();
    dialogs_.erase(it);
  }
}

void QtHost::HideForm(Form& form) {
  if (FormDialog* dialog = DialogFor(form)) dialog->hide();
  auto loop = modalLoops_.find(&form);
  if (loop != modalLoops_.end()) loop->second->quit();
}

void QtHost::EndProgram() {
  if (ending_) return;
  ending_ = true;
  if (main_) main_->Shutdown();
  for (auto& [form, dialog] : dialogs_) dialog->hide();
  for (auto& [form, loop] : modalLoops_) loop->quit();
  QCoreApplication::exit(0);
}

void QtHost::CloseDialogs() {
  modalLoops_.clear();
  dialogs_.clear();
}

}  // namespace tiltdesk
