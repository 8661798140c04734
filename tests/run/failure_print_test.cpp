// A failed update as the command line prints it: every line of a message on a line of its own
// (a bare carriage return would overwrite the line on a terminal), the run log named, and the
// trouble dialog's details without the blank lines of its empty entries.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "app/msg_box_form.h"
#include "cli/console_host.h"
#include "common/message_box.h"

namespace tiltdesk {
namespace {

std::string Printed(FILE* out) {
  std::fflush(out);
  std::rewind(out);
  std::string text;
  char buffer[1024];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  return text;
}

TEST(CommandLineFailure, EveryMessageLineOnItsOwnAndTheDetailsWithoutTrailingBlanks) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ConsoleHost host({}, out);
  host.MsgBox(
      "Unable to extract update files [2].\rThe package reported:\r  pkgstub: bad\r\n"
      "Run log: /x/logs/run-1.log",
      kMbOk, kTroubleTitle);
  MsgBoxForm dialog;
  dialog.ShowTrouble(host,
                     "Unable to update due to romburn failure [6]\rRun log: /x/logs/run-2.log",
                     std::array<std::string, 8>{"romburn: refused block 3", "romburn: failed"});
  EXPECT_EQ(Printed(out),
            "[Marvolt Update Manager Trouble] Unable to extract update files [2].\n"
            "  The package reported:\n"
            "    pkgstub: bad\n"
            "  Run log: /x/logs/run-1.log\n"
            "[Marvolt Update Manager Trouble] Unable to update due to romburn failure [6]\n"
            "  Run log: /x/logs/run-2.log\n"
            "Details:\n"
            "romburn: refused block 3\r\nromburn: failed\n");
  std::fclose(out);
}

TEST(CommandLineFailure, ALineDrawnInPlaceIsEndedBeforeEachMessage) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ConsoleHost host({}, out);
  bool open = false;
  auto draw = [&] {
    std::fputs("\rUpdate Progress [##..................]  10%", out);
    open = true;
  };
  host.beforeMessage = [&] {
    if (open) std::fputs("\n", out);
    open = false;
  };
  draw();
  host.MsgBox("Unable to start program: 2", kMbOk, kTroubleTitle);
  draw();
  MsgBoxForm dialog;
  dialog.ShowTrouble(host, "Unable to update due to romburn failure [6]",
                     std::array<std::string, 8>{"romburn: failed"});
  EXPECT_EQ(Printed(out),
            "\rUpdate Progress [##..................]  10%\n"
            "[Marvolt Update Manager Trouble] Unable to start program: 2\n"
            "\rUpdate Progress [##..................]  10%\n"
            "[Marvolt Update Manager Trouble] Unable to update due to romburn failure [6]\n"
            "Details:\nromburn: failed\n");
  std::fclose(out);
}

}  // namespace
}  // namespace tiltdesk
