#include "quorl/commands/recorder_descriptions.h"

#include <simdjson.h>

#include <algorithm>
#include <ostream>
#include <string_view>
#include <system_error>

namespace quorl {
namespace {

namespace fs = std::filesystem;

// Beside quorl in the build tree, under lib/quorl when installed.
std::optional<fs::path> RecordersFolder() {
  const fs::path folder = ProgramFolder();
  for (const fs::path& candidate :
       {folder / "recorders", folder / ".." / "lib" / "quorl" / "recorders"}) {
    std::error_code error;
    if (fs::is_directory(candidate, error)) return fs::weakly_canonical(candidate, error);
  }
  return std::nullopt;
}

void Say(std::ostream& diagnostics, const std::string& message) {
  diagnostics << "quorl record: " << message << '\n';
}

}  // namespace

fs::path ProgramFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path(".") : self.parent_path();
}

bool RecorderDescriptions::Read(const fs::path& file, std::ostream& diagnostics) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.load(file.string()).get(root) != simdjson::SUCCESS || !root.is_object()) {
    Say(diagnostics, file.string() + ": not a recorder description (a JSON object)");
    return false;
  }
  const fs::path base = file.parent_path();
  auto text = [](simdjson::dom::element element, const char* key) -> std::string {
    std::string_view value;
    if (element[key].get(value) != simdjson::SUCCESS) return {};
    return std::string(value);
  };
  simdjson::dom::array options;
  if (root["options"].get(options) == simdjson::SUCCESS) {
    for (simdjson::dom::element row : options) {
      LibraryOption option{text(row, "option"), text(row, "variable"), text(row, "find"),
                           text(row, "help")};
      if (option.option.rfind("--", 0) != 0 || option.variable.empty()) {
        Say(diagnostics, file.string() + ": an option needs \"option\" (--NAME) and \"variable\"");
        return false;
      }
      m_libraries.push_back(std::move(option));
    }
  }
  simdjson::dom::array environment;
  if (root["environment"].get(environment) == simdjson::SUCCESS) {
    for (simdjson::dom::element row : environment) {
      Setting setting{text(row, "variable"), text(row, "prepend"), text(row, "value")};
      if (setting.variable.empty()) {
        Say(diagnostics, file.string() + ": an environment setting needs \"variable\"");
        return false;
      }
      if (const std::string path = text(row, "path"); !path.empty()) {
        std::error_code error;
        setting.value = fs::weakly_canonical(base / path, error).string();
      }
      if (!setting.prepend.empty()) {
        std::error_code error;
        const fs::path folder = fs::weakly_canonical(base / setting.prepend, error);
        setting.prepend = folder.string();
        m_folders.push_back(folder);
      }
      m_settings.push_back(std::move(setting));
    }
  }
  simdjson::dom::element replay;
  if (root["replay"].get(replay) == simdjson::SUCCESS) {
    m_replay = {text(replay, "capture"), text(replay, "report"), text(replay, "timing")};
    if (m_replay.capture.empty() || m_replay.report.empty() || m_replay.timing.empty()) {
      Say(diagnostics, file.string() + ": \"replay\" needs \"capture\", \"report\" and \"timing\"");
      return false;
    }
  }
  return true;
}

bool RecorderDescriptions::Load(std::ostream& diagnostics) {
  const std::optional<fs::path> folder = RecordersFolder();
  if (!folder) {
    Say(diagnostics, "no recorders beside quorl (looked for " +
                         (ProgramFolder() / "recorders").string() + " and " +
                         (ProgramFolder() / ".." / "lib" / "quorl" / "recorders").string() + ")");
    return false;
  }
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(*folder, error)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    Say(diagnostics, "no recorder descriptions in " + folder->string());
    return false;
  }
  for (const fs::path& file : files) {
    if (!Read(file, diagnostics)) return false;
  }
  // Each names a library for its variable: a path, completed as a file's.
  for (const LibraryOption& library : m_libraries)
    m_rows.push_back({library.option, "PATH", kPath, library.help});
  return true;
}

}  // namespace quorl
