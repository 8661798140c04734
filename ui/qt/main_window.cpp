/*
 * Implements the main window over the main form. The constructor greys the palette, builds a
 * FormRenderer for the form's controls, and routes its events, timer ticks and folder requests to
 * the host and the form. It then watches volumes and syncs once. Once the host is ending, Sync and
 * the volume and timer callbacks do nothing. closeEvent consults the form unless Shutdown or the
 * form's own callback has already set closing_.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPalette>
#include <QSocketNotifier>
#include <QTimer>

#include "picture.h"
#include "qt_host.h"

namespace tiltdesk {

MainWindow::MainWindow(MainForm& form, QtHost& host)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      form_(form),
      host_(host) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(192, 192, 192));
  // Greyed captions must stay readable on the grey background.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
  }
  setPalette(palette);
  setAutoFillBackground(true);

  renderer_ = new FormRenderer(form_.ui(), this);
  // Every handled event resyncs through the host instead of this renderer syncing only itself.
  renderer_->afterEvent = [this] { host_.SyncAll(); };
  renderer_->onTimer = [this](const std::string&) {
    if (!host_.Ending()) form_.DialogueTick();
  };
  renderer_->onAddFolder = [this](const std::string&) { AddDriveFolder(); };
  if (auto* picture = qobject_cast<QLabel*>(renderer_->Widget("Image1"))) {
    picture->setPixmap(MakeMarvoltPicture());
  }
  WatchVolumes();
  Sync();
}

MainWindow::~MainWindow() {
  host_.CloseDialogs();
}

void MainWindow::WatchVolumes() {
  volumes_ = MakeVolumeWatch();
  // A negative descriptor means there is nothing to watch, so no notifier is made and mounts go
  // unfollowed.
  if (volumes_->Descriptor() < 0) return;
  auto* notifier = new QSocketNotifier(volumes_->Descriptor(), QSocketNotifier::Exception, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    volumes_->Acknowledge();
    if (host_.Ending()) return;
    form_.DrivesChanged();
    host_.SyncAll();
  });
}

void MainWindow::Sync() {
  if (host_.Ending()) return;
  renderer_->Sync();
  sleep_.Hold(form_.Busy());
}

void MainWindow::Shutdown() {
  closing_ = true;
  // Stopping the timer ends the DialogueTick calls before the window hides.
  if (QTimer* timer = renderer_->Timer("Timer1")) timer->stop();
  sleep_.Hold(false);
  hide();
}

void MainWindow::AddDriveFolder() {
  // The folder dialog runs a loop of its own, which would hold up a run under way.
  if (form_.RefusedWhileBusy()) return;
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Add folder"));
  if (folder.isEmpty()) return;
  form_.AddDriveFolder(folder.toStdString());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Shutdown, or the host ending, lets the close through without asking the form.
  if (closing_ || host_.Ending()) {
    event->accept();
    return;
  }
  // When refused, the close is ignored and the host resyncs to show what the form changed; the
  // callback lets a later close pass.
  if (!form_.RequestClose([this] { closing_ = true; })) {
    event->ignore();
    host_.SyncAll();
    return;
  }
  event->accept();
}

}  // namespace tiltdesk
