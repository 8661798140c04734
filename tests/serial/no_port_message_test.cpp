// The main window's side of the port mapping: each Com option shows its device when pointed at,
// and the no-port message gains, under its unchanged text, the reason the ports did not open.
#include <gtest/gtest.h>

#include "app/main_form.h"
#include "fakes.h"
#include "scripted_host.h"
#include "virtual_file_system.h"

namespace tiltdesk {
namespace {

const char kNoPort[] = "It does not appear that there is any available communications port.";

// A port that tells its devices and why they did not open, as the real one does.
struct TellingPort : FakeSerialPort {
  // The open errors for each port number. A port left out of the map reports a default Error, and
  // the form then adds no second line, as the "nothing said" case shows.
  std::map<int, Error> errors;
  std::string DeviceText(int port) const override {
    // Only port 1 has a device. Every other number, including 2, gets the no-device text that
    // becomes the Com2 tooltip.
    return port == 1 ? "/dev/ttyUSB0 (usb-A-if00)" : "no serial device found";
  }
  Error LastOpenError(int port) const override {
    auto it = errors.find(port);
    return it == errors.end() ? Error() : it->second;
  }
};

// A refused device exists but would not open, so notFound is false. The ranking case shows that
// such an error hides missing ones.
Error Refused(const std::string& text) {
  return Error{13, text, false};
}
// A missing device has notFound set. When both ports report the same text, it is shown only once.
Error Missing(const std::string& text) {
  return Error{2, text, true};
}

struct Window {
  VirtualFileSystem fs;
  MainModule m;
  ScriptedHost host;
  FakeSystemServices system;
  TellingPort serial;
  std::unique_ptr<MainForm> form;
  // currentDir is set before the form is built, so anything the constructor reads from the system
  // services already sees it.
  Window() {
    system.currentDir = "/opt/tiltdesk";
    form = std::make_unique<MainForm>(m, MainFormServices{host, system, serial, fs});
  }
};

// Option2 index 0 is Com1 and index 1 is Com2. The captions stay as they are, while each tooltip
// carries DeviceText for port index + 1.
TEST(NoPortMessage, TheOptionsShowTheirDevicesAndKeepTheirCaptions) {
  Window w;
  ASSERT_TRUE(w.form->Form_Load());
  EXPECT_EQ(w.form->ui()("Option2", 0).caption, "Com1");
  EXPECT_EQ(w.form->ui()("Option2", 0).toolTip, "/dev/ttyUSB0 (usb-A-if00)");
  EXPECT_EQ(w.form->ui()("Option2", 1).caption, "Com2");
  EXPECT_EQ(w.form->ui()("Option2", 1).toolTip, "no serial device found");
}

TEST(NoPortMessage, TheSecondLineGivesTheCauseTheUserCanActOn) {
  const std::string denied =
      "/dev/ttyUSB0: permission denied \u2014 add your user to the 'dialout' "
      "group and log in again";
  const std::string held = "/dev/ttyACM0: in use by another program (minicom, pid 812)";
  const std::string none = "no serial device found \u2014 connect the USB-serial adapter";
  struct Case {
    const char* what;
    std::map<int, Error> errors;
    std::string secondLines;
  } cases[] = {
      {"nothing said", {}, ""},
      {"nothing found for either port: said once", {{1, Missing(none)}, {2, Missing(none)}}, none},
      {"a refused device outranks a missing one",
       {{1, Missing(none)}, {2, Refused(denied)}},
       denied},
      {"two causes, COM1 first", {{1, Refused(held)}, {2, Refused(denied)}}, held + "\n" + denied},
  };
  for (const Case& c : cases) {
    Window w;
    // With available emptied, every Open fails. Form_Load then returns false, shows exactly one
    // message box and ends the program.
    w.serial.available.clear();
    w.serial.errors = c.errors;
    EXPECT_FALSE(w.form->Form_Load()) << c.what;
    ASSERT_EQ(w.host.messages.size(), 1u) << c.what;
    // The reasons follow the unchanged base text after one newline, joined by newlines with COM1
    // first. With no reason at all, the prompt is the base text with no trailing newline.
    EXPECT_EQ(w.host.messages[0].prompt,
              c.secondLines.empty() ? std::string(kNoPort) : kNoPort + ("\n" + c.secondLines))
        << c.what;
    EXPECT_EQ(w.host.messages[0].title, "Marvolt Update Manager Trouble");
    EXPECT_TRUE(w.host.ended) << c.what;
  }
}

}  // namespace
}  // namespace tiltdesk
