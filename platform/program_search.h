// How a program named on a command line is found, told back to the technician when it is not:
// the program word as the process runner library takes it, and the texts that say why a start
// failed. Each platform's process runner supplies the folders it searched.
#pragma once

#include <string>
#include <vector>

namespace tiltdesk {

// The first word of a command line: blanks and tabs end it outside double quotes, the quotes
// themselves are dropped, backslashes are plain path characters.
std::string ProgramWord(const std::string& commandLine);

// True when the word names a file by a path rather than by a bare name to be searched for.
bool NamesAPath(const std::string& word);

// Adds the entries of a search path (entries split at separator) to *folders in their order,
// leaving out empty entries and those already there.
void AddSearchPathFolders(const std::string& path, char separator,
                          std::vector<std::string>* folders);

// What a start failure means, whatever the platform's number for it.
enum class StartFailure {
  kOther,
  kNotFound,     // no such program
  kNotAProgram,  // a file that this system cannot run
  kNotAllowed,   // the user may not run it
};

// The reason in words: for a bare name that was not found, the folders searched in order and
// where to put the program (the first of them, the program's own folder, or a folder on the
// search path); for a path, what is wrong with that file.
std::string StartFailureText(StartFailure failure, const std::string& word,
                             const std::vector<std::string>& searched);

}  // namespace tiltdesk
