// The About box: program name and version, what the program is for, and the maker's notices.
#pragma once

#include "app/form.h"
#include "app/ui_host.h"

namespace tiltdesk {

Form MakeAboutFormLayout();

class AboutMRVOLT {
 public:
  AboutMRVOLT();
  // Shows the box without blocking the main window, loading it first when needed; a box that is
  // already open is only brought forward.
  void Show(UiHost& host, double programVersion, char decimalSeparator);
  void Hide(UiHost& host);
  void Unload(UiHost& host);

  Form ui;

 private:
  void Load(double programVersion, char decimalSeparator);
  UiHost* host_ = nullptr;
};

}  // namespace tiltdesk
