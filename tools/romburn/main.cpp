// romburn: writes a game's images into the machine over its console line. Development stand-in
// for the maker's flash tool, with the same command line:
//
//   romburn -b<baud> -p<dir> -f<prefix> [-sfonly|-gfonly] com<N>
//
// -p names the folder of the images (".\50120" or "./50120", relative to the current folder),
// -f the image file prefix ("zelkova_50120_0120_": game 50120, version 1.20), matched without
// regard to case. -gfonly writes only <prefix>game.rom, -sfonly only <prefix>sound.rom, neither
// every one of the two that is present. COM<N> is the device the serial layer maps it to
// (TILTDESK_COM<N>, else /dev/ttyS<N-1> or \\.\COM<N> on Windows), opened with "<baud>,N,8,1".
//
// Standard output is lines of exactly 128 bytes, each written at once; columns 68..75 carry the
// number of blocks still to write, falling to 0. The transfer itself is described with the wire
// format in flash_protocol.h. Exit codes:
//   0  the machine accepted the images and restarts by itself
//   2  bad command line
//   3  image missing or unusable (folder, file, header, game or version not matching the prefix)
//   4  serial port cannot be opened (absent, or held by another program)
//   5  machine not answering (no console prompt)
//   6  machine refused the transfer or a block
//   7  line lost (hang-up, write error, or no answer in the middle of the transfer)
//   8  machine's check of an image, or the commit, failed
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "exit_code.h"
#include "flash_protocol.h"
#include "flash_session.h"
#include "report.h"
#include "report_output.h"
#include "rom_image.h"
#include "serial_port.h"

int main(int argc, char** argv) {
  using namespace romburn;
  const Report report(StandardOutput());

  BurnRequest request;
  std::string error;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &request, &error)) {
    report.Say("error: " + error);
    for (const char* const* line = kUsageLines; *line; ++line) report.Say(*line);
    return kExitUsage;
  }

  std::vector<RomImage> images;
  if (!LoadRomImages(request, &images, &error)) {
    report.Say("error: " + error);
    return kExitImages;
  }

  const std::string portName = "com" + std::to_string(request.port);
  std::unique_ptr<tiltdesk::SerialPort> port =
      tiltdesk::MakeRealSerialPort(tiltdesk::SerialPortPaths::FromEnvironment());
  tiltdesk::Error portError;
  if (!port->Open(request.port, std::to_string(request.baud) + ",N,8,1", &portError)) {
    report.Say("error: cannot open " + portName + ": " + portError.text);
    return kExitPort;
  }
  std::string parts;
  for (const RomImage& image : images) parts += (parts.empty() ? "" : " and ") + image.part;
  unsigned blocks = 0;
  for (const RomImage& image : images) blocks += flashwire::BlockCount(image.body.size());
  report.Say("game " + std::to_string(request.game) + " version " + images[0].version + ", " +
                 parts + " on " + portName + " at " + std::to_string(request.baud),
             blocks);

  int code = FlashSession(*port, report).Run(images);
  port->Close();
  return code;
}
