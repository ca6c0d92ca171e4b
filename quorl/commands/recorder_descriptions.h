// The recorders' descriptions, recorders/NAME.json beside quorl (in the build
// tree) or in ../lib/quorl/recorders (installed): what quorl record applies,
// and the options they add to it. quorl itself knows nothing of what they
// record.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorl/command_line/command_options.h"

namespace quorl {

// "options": an option of quorl record that names a file for a variable,
// and, with "find", the library the loader would find when it is not given.
struct LibraryOption {
  std::string option;    // "--NAME"
  std::string variable;  // what it sets
  std::string find;      // the library's file name to look for, or empty
  std::string help;
};

// "environment": a variable to "prepend" a folder of the recorder's to (a
// list separated by colons), to set to a "path" of the recorder's, or to set
// to a "value".
struct Setting {
  std::string variable;
  std::string prepend;  // an absolute folder, or empty
  std::string value;
};

// "replay": the variables that ask the recorders for their replay mode
// (quorl replay): the capture that answers the program's calls, the file
// they report the matching to, and "1" to answer each call after its
// recorded duration. Empty when no recorder replays.
struct ReplayVariables {
  std::string capture;
  std::string report;
  std::string timing;
};

// Loaded once and kept in place: the option rows point into it.
class RecorderDescriptions {
 public:
  RecorderDescriptions() = default;
  RecorderDescriptions(const RecorderDescriptions&) = delete;
  RecorderDescriptions& operator=(const RecorderDescriptions&) = delete;

  // Reads every description, in the order of their names; false, after
  // saying why on diagnostics, when there are none or one is malformed.
  bool Load(std::ostream& diagnostics);

  const std::vector<LibraryOption>& libraries() const { return m_libraries; }
  const std::vector<Setting>& settings() const { return m_settings; }
  const ReplayVariables& replay() const { return m_replay; }
  // What the recorders prepend: never the real libraries.
  const std::vector<std::filesystem::path>& folders() const { return m_folders; }
  // The options they add to quorl record, as rows of the option table, one
  // a library option, in the same order.
  std::span<const Option> options() const { return m_rows; }

 private:
  bool Read(const std::filesystem::path& file, std::ostream& diagnostics);

  std::vector<LibraryOption> m_libraries;
  std::vector<Setting> m_settings;
  ReplayVariables m_replay;
  std::vector<std::filesystem::path> m_folders;
  std::vector<Option> m_rows;
};

// The folder quorl runs from.
std::filesystem::path ProgramFolder();

}  // namespace quorl
