/*
 * Builds the About box as a table of labels and manages its life. The constructor wires clicks to
 * hiding the box. Show fills the captions on first use and hands the form to the host without
 * blocking. Unload hides the box and marks it unloaded, so the next Show fills the captions again.
 * A click can only hide the box after some Show has recorded the host.
 */
#include "app/about_form.h"

#include "common/format_version.h"

namespace tiltdesk {
namespace {

const char kTradeMark[] = "\u2122";

// Every label shares the left edge of 120 twips; an empty font name with size 0, as for Label10
// and Label11, leaves the form's default font.
Control AboutLabel(const char* name, int top, int width, int height, const char* font, double size,
                   const char* text) {
  Control c = MakeControl(name, -1, ControlKind::Label, text, 120, top, width, height);
  c.fontName = font;
  c.fontSize = size;
  return c;
}

}  // namespace

Form MakeAboutFormLayout() {
  Form f("AboutMRVOLT", "About Marvolt Update Manager", 5535, 3990);
  const char* tnr = "Times New Roman";
  // Label1 and Label2 start empty because their text depends on the version and separator, which
  // only Load receives.
  f.Add(AboutLabel("Label1", 120, 4455, 375, tnr, 14.25, ""));
  f.Add(AboutLabel("Label2", 480, 4455, 255, tnr, 9.75, ""));
  f.Add(AboutLabel("Label3", 720, 4455, 255, tnr, 9.75, "All rights reserved."));
  f.Add(AboutLabel("Label10", 1200, 4575, 255, "", 0,
                   "This program allows you to transfer a Marvolt software"));
  f.Add(AboutLabel("Label11", 1440, 4575, 255, "", 0,
                   "update from your computer directly to a Marvolt machine."));
  f.Add(AboutLabel("Label4", 2040, 4455, 255, tnr, 9.75, "Marvolt Amusement Works"));
  f.Add(AboutLabel("Label5", 2280, 4455, 255, tnr, 9.75, "88 Harbour Road, Suite 4"));
  f.Add(AboutLabel("Label6", 2520, 4455, 255, tnr, 9.75, "Port Elden, OR 97000"));
  f.Add(AboutLabel("Label7", 2760, 4455, 255, tnr, 9.75, "USA"));
  f.Add(AboutLabel("Label8", 3240, 4455, 255, tnr, 9.75, "Telephone +1 555 0100 2000"));
  f.Add(AboutLabel("Label9", 3600, 5295, 255, tnr, 8.25,
                   "Marvolt is a trademark of Marvolt Amusement Works."));
  return f;
}

AboutMRVOLT::AboutMRVOLT() : ui(MakeAboutFormLayout()) {
  // A click on the background or on any label puts the box away.
  ui.handler = [this](const std::string&, int, FormEvent event, const EventArgs&) {
    // host_ stays null until the first Show, so a click before that does nothing.
    if (event == FormEvent::Click && host_) Hide(*host_);
  };
}

void AboutMRVOLT::Load(double programVersion, char decimalSeparator) {
  ui("Label1").caption = std::string("Marvolt") + kTradeMark + " Update Manager (v" +
                         FormatVersion(programVersion, "#.00", decimalSeparator) + ")";
  const char kYear[] = "2026";
  const char kOwner[] = "Marvolt Amusement Works";
  ui("Label2").caption = std::string("Copyright (c) ") + kYear + " " + kOwner;
  ui.loaded = true;
}

void AboutMRVOLT::Show(UiHost& host, double programVersion, char decimalSeparator) {
  host_ = &host;
  // Only the first Show after construction or Unload fills the captions; a different version or
  // separator passed to a later Show is ignored until Unload.
  if (!ui.loaded) Load(programVersion, decimalSeparator);
  ui.visible = true;
  host.ShowForm(ui, false);
}

void AboutMRVOLT::Hide(UiHost& host) {
  // A box that is already hidden makes no host call, so Unload on a box never shown only clears
  // the loaded flag.
  if (!ui.visible) return;
  ui.visible = false;
  host.HideForm(ui);
}

void AboutMRVOLT::Unload(UiHost& host) {
  Hide(host);
  ui.loaded = false;
}

}  // namespace tiltdesk
