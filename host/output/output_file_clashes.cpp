// The check that outputs name neither an input nor one another, by file identity.
#include "host/output/output_file_clashes.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "host/platform/file_text.h"

namespace host {
namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// The identity of an existing file, links followed; nothing when it does not exist.
std::optional<FileIdentity> identityOf(const std::filesystem::path& file) {
  struct stat info {};
  if (file.empty() || ::stat(file.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// The path of a file that does not exist yet, made absolute and normal, with the links of the
// folders that exist resolved: two spellings of one place give the same text.
std::filesystem::path normalPath(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec).lexically_normal();
  std::filesystem::path path = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute : path.lexically_normal();
}

// Whether an output reaches the same file as another output: the same identity when both
// exist, the same normal path when neither does yet.
bool sameOutputFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileIdentity> first = identityOf(a), second = identityOf(b);
  if (first && second) return first->device == second->device && first->inode == second->inode;
  if (first || second) return false;
  return normalPath(a) == normalPath(b);
}

std::string refusal(const NamedFile& output, const NamedFile& other, bool otherIsOutput) {
  const std::string remedy =
      !output.remedy.empty() ? output.remedy : "give " + output.role + " another file";
  if (otherIsOutput)
    return output.role + " names the same file as " + other.role + " (" + output.path.string() +
           "); " + remedy + ", so that each output has a file of its own";
  return output.role + " names the same file as " + other.role + " (" + other.path.string() +
         "), which would be overwritten; " + remedy;
}

}  // namespace

bool sameExistingFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::optional<FileIdentity> first = identityOf(a), second = identityOf(b);
  return first && second && first->device == second->device && first->inode == second->inode;
}

std::string overwriteRefusal(std::span<const NamedFile> inputs,
                             std::span<const NamedFile> outputs) {
  for (size_t o = 0; o < outputs.size(); ++o) {
    const NamedFile& output = outputs[o];
    if (output.path.empty()) continue;
    for (const NamedFile& input : inputs)
      if (!input.path.empty() && sameExistingFile(output.path, input.path))
        return refusal(output, input, false);
    for (size_t e = 0; e < o; ++e)
      if (!outputs[e].path.empty() && sameOutputFile(output.path, outputs[e].path))
        return refusal(output, outputs[e], true);
  }
  return {};
}

std::string unwritableRefusal(std::span<const NamedFile> outputs) {
  for (const NamedFile& output : outputs) {
    if (output.path.empty()) continue;
    if (std::string why = unwritableReason(output.path); !why.empty())
      return output.role + " " + output.path.string() + " cannot be written" + why;
  }
  return {};
}

std::string unwritableFolderRefusal(const NamedFile& folder) {
  if (folder.path.empty()) return {};
  const std::string why = unwritableFolderReason(folder.path);
  if (why.empty()) return {};
  std::error_code ec;
  const bool exists = std::filesystem::exists(folder.path, ec);
  return "the folder " + folder.path.string() + " of " + folder.role +
         (exists ? " cannot be written into" : " cannot be made") + why;
}

}  // namespace host
