// Reading an input file whole, with a failure in the user's words. Opening a folder succeeds on
// Linux and reading it then fails, so the kind of file is checked before it is opened and the
// read itself after.
#include "host/platform/file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace host {

std::optional<std::string> openInputFile(const std::filesystem::path& file, const std::string& role,
                                         InputFile& in) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    return role + " " + file.string() + " is a folder; give the file itself";
  if (!std::filesystem::exists(file, ec)) return role + " " + file.string() + " does not exist";
  in = InputFile(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (in == nullptr)
    return role + " " + file.string() + " cannot be opened: " + std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> readFailure(const std::filesystem::path& file, const std::string& role,
                                       FILE* in) {
  if (std::ferror(in) != 0)
    return role + " " + file.string() + " cannot be read: " + std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> readFileText(const std::filesystem::path& file, const std::string& role,
                                        std::string& text) {
  InputFile in(nullptr, &std::fclose);
  if (auto why = openInputFile(file, role, in)) return why;
  std::string contents;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) contents.append(buffer, n);
  if (auto why = readFailure(file, role, in.get())) return why;
  text = std::move(contents);
  return std::nullopt;
}

std::string unwritableReason(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    return ": it is a folder; give the name of a file in it";
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  if (!std::filesystem::exists(parent, ec))
    return ": the folder " + parent.string() +
           " does not exist; make it first, or name a file in a folder that exists";
  if (!std::filesystem::is_directory(parent, ec))
    return ": " + parent.string() + " is a file, not a folder";
  if (::access(parent.c_str(), W_OK) != 0)
    return ": the folder " + parent.string() + " cannot be written to (" + std::strerror(errno) +
           ")";
  // A file that is there already is opened for writing as the write would open it, less the
  // truncation, and closed at once: nothing in it changes. access() would not do, as it lets
  // root write to any file; a read-only file system, an immutable file or a file without the
  // write permission refuse the open itself. Only a regular file is opened: opening a FIFO or
  // a device may wait or act.
  if (std::filesystem::is_regular_file(file, ec)) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
      return std::string(": it cannot be opened for writing (") + std::strerror(errno) +
             "); make it writable, or name another file";
    ::close(descriptor);
  }
  return {};
}

std::string unwritableFolderReason(const std::filesystem::path& folder) {
  std::error_code ec;
  // The missing folders are made inside the nearest one that exists, so that one must be a
  // folder that takes writing.
  std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
  while (!std::filesystem::exists(at, ec)) {
    if (!at.has_parent_path() || at.parent_path() == at) {
      at = ".";
      break;
    }
    at = at.parent_path();
  }
  if (!std::filesystem::is_directory(at, ec))
    return ": " + at.string() + " is a file, not a folder";
  if (::access(at.c_str(), W_OK) != 0)
    return ": the folder " + at.string() + " cannot be written to (" + std::strerror(errno) + ")";
  return {};
}

}  // namespace host
