// The program's command line: the arguments (split from the input at NUL bytes) through the start's
// parser, the switch groups and their values, the refusal of contradictory jobs, then the network
// settings a job gives applied to the program's port settings and the device's settings element. The "elog" switch creates its file
// at once; an input that names one outside the work folder is skipped, so that a campaign never
// truncates a file of the machine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "app/command_line.h"
#include "app/command_line_net_settings.h"
#include "model/app_state.h"
#include "model/net_rs485.h"
#include "platform/text.h"
#include "support/fuzz_support.h"

namespace {

constexpr std::size_t kMaxArguments = 16;

std::vector<std::string> Arguments(std::string_view input) {
  std::vector<std::string> args{"gvz880"};
  while (args.size() <= kMaxArguments) {
    const std::size_t end = input.find('\0');
    args.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return args;
}

// An error-log path that could reach a file outside the work folder (absolute, or going up).
bool NamesOutsideFile(const std::string& argument) {
  const std::string lower = platform::text::AsciiLower(argument);
  for (std::size_t at = lower.find("elog:"); at != std::string::npos; at = lower.find("elog:", at + 1)) {
    const std::size_t path = lower.find_first_not_of('"', at + 5);
    if (path != std::string::npos && lower[path] == '/') return true;
  }
  return lower.find("elog:") != std::string::npos && lower.find("..") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  static const std::string folder = fuzz::WorkFolder() + "command-line";
  // The folder relative paths resolve against, as the caller's current directory.
  static const bool made = ::mkdir(folder.c_str(), 0700) == 0;
  if (!made) fuzz::PropertyFailed("no folder for the command line");

  const std::vector<std::string> args = Arguments(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string& arg : args) {
    if (NamesOutsideFile(arg)) return -1;
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());

  model::AppState& state = model::theAppState();
  app::CGVZ880CommandLineInfo info(state, folder);
  if (app::ParseProgramCommandLine(info, state, static_cast<int>(argv.size()), argv.data()) == 0) {
    model::NetRS485prg program;
    program.CreateParameters();
    model::NetRS485 deviceSettings;
    deviceSettings.CreateParameters();
    app::ApplyCommandLineNetSettings(state, program, &deviceSettings, [] {});
  }
  state.ClearJobBlock();
  return 0;
}
