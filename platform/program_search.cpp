/*
 * Gathers what a failed program start is explained with: the program word of a command line,
 * whether that word is a path, the folders of a search path without repeats, and the text that
 * turns a start failure into advice. The process runner combines them: it takes the word, searches
 * the folders for a bare name, and builds the text from the failure kind.
 */
#include "program_search.h"

#include <algorithm>

namespace tiltdesk {

// Quotes toggle at any point, so `"C:\My Tools\burn.exe" -x` gives `C:\My Tools\burn.exe` and `a"b
// c"d e` gives `ab cd`. An unclosed quote runs to the end of the line, and an empty or all-blank
// line gives an empty word.
std::string ProgramWord(const std::string& commandLine) {
  size_t p = commandLine.find_first_not_of(" \t");
  std::string word;
  bool quoted = false;
  for (; p != std::string::npos && p < commandLine.size(); ++p) {
    const char c = commandLine[p];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      break;
    } else {
      word += c;
    }
  }
  return word;
}

bool NamesAPath(const std::string& word) {
  // A colon counts as well, so a drive-letter word such as "C:burn.exe" is taken as a path.
  return word.find_first_of("/\\:") != std::string::npos;
}

void AddSearchPathFolders(const std::string& path, char separator,
                          std::vector<std::string>* folders) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(separator, start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    if (!entry.empty() && std::find(folders->begin(), folders->end(), entry) == folders->end())
      folders->push_back(entry);
    // Stepping past the separator drops empty entries: with ':' as separator, "a::b:" gives a and
    // b. A repeated entry keeps its first position.
    start = end + 1;
  }
}

std::string StartFailureText(StartFailure failure, const std::string& word,
                             const std::vector<std::string>& searched) {
  switch (failure) {
    case StartFailure::kNotFound: {
      // A path was not searched for, and without a folder list there is nothing more to say than
      // that the file is missing.
      if (NamesAPath(word) || searched.empty()) return word + " does not exist.";
      std::string text = word + " was not found. Looked in:";
      // Each folder goes on its own line, separated by carriage returns.
      for (const std::string& folder : searched) text += "\r  " + folder;
      text += "\rPut " + word + " into " + searched.front() +
              " or into a folder of the search path (PATH).";
      return text;
    }
    case StartFailure::kNotAProgram:
      return word + " is not a program for this system (damaged, empty, or made for another one).";
    case StartFailure::kNotAllowed:
      return word +
             " may not be run: it lacks the permission to run, or a folder on its way "
             "cannot be entered.";
    case StartFailure::kOther:
      break;
  }
  // kOther leaves the number to speak for itself, so the text is empty.
  return "";
}

}  // namespace tiltdesk
