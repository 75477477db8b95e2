// Reading an input file whole, with a failure in the user's words. Opening a folder succeeds on
// Linux and reading it then fails, so the kind of file is checked before it is opened and the
// read itself after.
#include "host/file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

std::optional<std::string> readFileText(const std::filesystem::path& file, const std::string& role,
                                        std::string& text) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    return role + " " + file.string() + " is a folder; give the file itself";
  if (!std::filesystem::exists(file, ec)) return role + " " + file.string() + " does not exist";
  const std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (in == nullptr)
    return role + " " + file.string() + " cannot be opened: " + std::strerror(errno);
  std::string contents;
  char buffer[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) contents.append(buffer, n);
  if (std::ferror(in.get()) != 0)
    return role + " " + file.string() + " cannot be read: " + std::strerror(errno);
  text = std::move(contents);
  return std::nullopt;
}

}  // namespace host
