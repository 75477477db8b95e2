// Utility files: scratch files of a procedure step in a folder of the host's own, made in the
// system's temporary folder on first use and removed with everything in it when the step ends.
// No path comes from the program or the data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tidemark/host/step_services_abi.h"

namespace host {

class UtilityFolder {
 public:
  UtilityFolder() = default;
  ~UtilityFolder();  // closes the files still open and removes the folder
  UtilityFolder(const UtilityFolder&) = delete;
  UtilityFolder& operator=(const UtilityFolder&) = delete;

  // A new, empty utility file; null with a sentence in `error` when it cannot be made.
  HostUtilityFile* open(std::string& error);
  // The folder, empty before the first file.
  const std::filesystem::path& folder() const { return folder_; }
  // Files open now (released files are gone).
  int64_t openCount() const;

  struct File;

 private:
  friend struct File;
  void forget(File* file);
  std::filesystem::path folder_;
  int64_t made_ = 0;
  std::vector<File*> files_;
};

}  // namespace host
