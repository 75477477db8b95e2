// The command line: arguments (separated by NUL bytes in the input) parsed into the verbs'
// records; a parsed `interval` verb is run, since it reads only its arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/interval_command.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"tidemark"};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size() && arguments.size() < 16;) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  cli::CommandLine line;
  if (line.parse(static_cast<int>(argv.size()), argv.data()) >= 0) return 0;
  if (line.interval.verb->parsed()) cli::runIntervalCommand(fuzz::theHost(), line.interval);
  return 0;
}
