// The words of an update run for the technician and for its run log: the header that opens the
// record, and the failure messages, each the written line first and then what was found out
// (the program's own last lines, why it could not start, where the record lies).
#pragma once

#include <cstdint>
#include <string>

#include "common/main_module.h"
#include "run/program_run.h"
#include "run/run_log.h"

namespace tiltdesk {

// Lines of a package's own output quoted in a failure message.
constexpr size_t kQuotedPackageLines = 3;

// Opens the record of an update of the connected machine with entry.
void BeginRunRecord(RunLog& log, const MainModule& m, const UpdateFileInfo& entry);

// "Unable to extract update files [result]." then the package's last lines when it ran and said
// something, a plain line when a file stands where the game's folder must go, and the space
// advice only where space can be the cause: the package ran and gave no reason, or it could not
// be started for a reason not known.
std::string ExtractFailureText(int32_t result, const ProgramRun& run, const std::string& installDir,
                               int32_t game);

// "Unable to update due to romburn failure [result]", and for an exit code that reads as
// negative (a Windows crash code) the code as the system writes it.
std::string FlashFailureText(int32_t result, const ProgramRun& run);

// The message with a last line naming the run's record, when there is one.
std::string WithRunLogLine(const std::string& message, const RunLog& log);

// The one message an update's failure is told in: why the program could not start or broke off,
// when that is why, then the message, then the run-log line.
std::string TroubleText(const std::string& message, const ProgramRun& run, const RunLog& log);

// An exit code as decimal, with the hexadecimal form for a negative one (0xC0000005).
std::string ExitCodeText(int32_t code);

}  // namespace tiltdesk
