/*
 * Builds the run record's header and the messages shown for a failed update, joining their lines
 * with carriage returns, which RunLog::Line turns into line feeds for the file. Each failure text
 * draws on what the ProgramRun learned about its last run: whether it started, whether an exit
 * code was read, its last output lines and its failure reason. The extraction text also looks at
 * the install folder. TroubleText and WithRunLogLine wrap any message with the start failure in
 * front and the log path behind.
 */
#include "run/run_report.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/format_version.h"

namespace tiltdesk {

void BeginRunRecord(RunLog& log, const MainModule& m, const UpdateFileInfo& entry) {
  log.Line("Update run started " + RunLog::TimeText(std::time(nullptr)));
  log.Line("Program version: " + FormatVersion(m.ProgramVersion, "#0.00", '.'));
  log.Line("Install folder: " + m.InstallDir);
  log.Line("Settings file: " + m.IniFilePath);
  log.Line("Port: com" + std::to_string(m.CommPortNumber) + " at " + std::to_string(m.CommSpeed) +
           " baud");
  log.Line("Machine before: game " + std::to_string(m.ConnectedGame.Number) + ", version " +
           FormatVersion(m.ConnectedGame.Version, "#0.00", '.'));
  log.Line("Package: " + entry.FullPath + " (version " +
           FormatVersion(entry.Version, "#0.00", '.') + ", parts " + entry.Parts + ")");
}

std::string ExtractFailureText(int32_t result, const ProgramRun& run, const std::string& installDir,
                               int32_t game) {
  std::string text = "Unable to extract update files [" + std::to_string(result) + "].";
  // The package's own words are quoted only when it started and left at least one nonblank line.
  const bool said = run.Started() && !run.Output().Empty();
  if (said) {
    text += "\rThe package reported:";
    for (const std::string& line : run.Output().LastLines(kQuotedPackageLines))
      text += "\r  " + line;
  }
  const std::string folder = std::to_string(game);
  std::error_code error;
  const std::filesystem::path place = std::filesystem::path(installDir) / folder;
  // An entry named by the game number inside installDir that is not a folder is reported as what
  // stood in the way. It is looked for only after the package started.
  const bool blocked = run.Started() && std::filesystem::exists(place, error) &&
                       !std::filesystem::is_directory(place, error);
  if (blocked) {
    text += "\rA file named " + folder + " in " + installDir +
            " stands where the game's folder must be made: move or rename it.";
  }
  // After a start, space is advised only when neither quoted output nor a blocking file explains
  // the failure. Without a start, it is advised only when the start message gave no reason in
  // words.
  const bool spaceMayBeTheCause = run.Started() ? !said && !blocked : !run.StartReasonKnown();
  if (spaceMayBeTheCause) text += "\rCheck for sufficient space in " + installDir;
  return text;
}

std::string ExitCodeText(int32_t code) {
  std::string text = std::to_string(code);
  if (code < 0) {
    char hex[16];
    // The cast keeps the 32-bit pattern, so -1 gives "-1 (0xFFFFFFFF)".
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    text += std::string(" (") + hex + ")";
  }
  return text;
}

std::string FlashFailureText(int32_t result, const ProgramRun& run) {
  std::string text = "Unable to update due to romburn failure [" + std::to_string(result) + "]";
  // The abnormal-end line needs a read exit code, because -1 also stands for a run that never
  // started or broke off.
  if (run.ExitCodeRead() && result < 0)
    text += "\rromburn ended abnormally with code " + ExitCodeText(result) + ".";
  return text;
}

std::string WithRunLogLine(const std::string& message, const RunLog& log) {
  return log.Path().empty() ? message : message + "\rRun log: " + log.Path();
}

std::string TroubleText(const std::string& message, const ProgramRun& run, const RunLog& log) {
  // A start failure leads, for example "Unable to start program: ..." then CR then the message,
  // and the log line follows only when the log made a file.
  return WithRunLogLine(run.Failure().empty() ? message : run.Failure() + "\r" + message, log);
}

}  // namespace tiltdesk
