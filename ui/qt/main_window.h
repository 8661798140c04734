// The main window: the main form rendered at its fixed size on the light grey background, with the
// picture, the drive list's folder choice, the timer, the close request and the sleep lock.
#pragma once

#include <QWidget>
#include <memory>

#include "app/main_form.h"
#include "form_renderer.h"
#include "sleep_inhibitor.h"
#include "volume_watch.h"

namespace tiltdesk {

class QtHost;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  MainWindow(MainForm& form, QtHost& host);
  // The dialogs it owns go first, through the host that keeps them.
  ~MainWindow() override;

  // Mirrors the model into the window and holds the sleep lock while a program run is busy.
  void Sync();
  // The program ends: stop ticking and take the window away without the close request.
  void Shutdown();

  FormRenderer& renderer() { return *renderer_; }
  const SleepInhibitor& sleepInhibitor() const { return sleep_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddDriveFolder();
  // Follows mounts and unmounts in the drive list.
  void WatchVolumes();

  MainForm& form_;
  QtHost& host_;
  FormRenderer* renderer_;
  SleepInhibitor sleep_;
  std::unique_ptr<VolumeWatch> volumes_;
  bool closing_ = false;
};

}  // namespace tiltdesk
