// `tidemark modules`: opens each of the twelve deliverables from the module folder, reads its
// version stamp and, for an extension, the host interface version it binds to, and prints
// them. A module that cannot be loaded is named with the reason, and the command fails.
#include "cli/modules_command.h"

#include <fmt/core.h>

#include <array>
#include <string>
#include <string_view>

#include "tidemark/host/version_stamp_abi.h"

namespace cli {
namespace {

constexpr std::array<std::string_view, 13> kDeliverables = {
    "vxmorel",   "vxpelt",   "vxhollin", "vxgarnet", "vxsorrel", "vxtamber", "vxkestrel",
    "vxbrindle", "vxcalder", "vxlumen",  "qorlun",   "qorfend",  "qorwim"};

// The text after a stamp key such as "IMAGE=" and its blanks.
std::string_view stampValue(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals != std::string_view::npos) text.remove_prefix(equals + 1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace

int runModulesCommand(host::Host& host) {
  int failures = 0;
  fmt::print("{:<10} {:<10} {:<9} {:<16} {:<24} {}\n", "module", "kind", "interface", "release",
             "built", "description");
  for (std::string_view name : kDeliverables) {
    host::ModuleInfo info;
    std::string error;
    if (!host::inspectModule(host, name, info, error)) {
      fmt::print(stderr, "ERROR: {}\n", error);
      ++failures;
      continue;
    }
    // Procedures carry the interface release they were built for in their stamp.
    const std::string interface =
        info.isExtension ? fmt::format("{}.{}", info.interfaceMajor, info.interfaceMinor)
                         : info.stampTexts[kStampInterfaceRelease];
    fmt::print("{:<10} {:<10} {:<9} {:<16} {:<24} {}\n", info.name,
               info.isExtension ? "extension" : "procedure", interface,
               info.stampTexts[kStampProductRelease], info.stampTexts[kStampBuildDateText],
               stampValue(info.stampTexts[kStampImage]));
  }
  if (failures > 0) {
    fmt::print(stderr, "ERROR: {} of {} modules could not be loaded from {}\n", failures,
               kDeliverables.size(), host.moduleDir().string());
    return 1;
  }
  return 0;
}

}  // namespace cli
