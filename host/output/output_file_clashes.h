// The one check that no output replaces a file the same command reads or another output of it
// writes. Files are compared by identity (device and inode, links followed), so that a second
// spelling, a symbolic link or a hard link of an input is caught; a file that does not exist
// yet cannot be an input, and two outputs that do not exist yet clash when their paths match.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <utility>

namespace host {

// A file a command reads or writes, with the words that name it in a message ("--out", "the
// data set", "the output data set WORK.EST") and, for an output, what the user should change
// (empty: "give <role> another file").
struct NamedFile {
  NamedFile(std::string role, std::filesystem::path path, std::string remedy = {})
      : role(std::move(role)), path(std::move(path)), remedy(std::move(remedy)) {}
  std::string role;
  std::filesystem::path path;
  std::string remedy;
};

// Whether both names reach one existing file (the same device and inode once links are
// followed); false when either does not exist.
bool sameExistingFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The sentence refusing the first output (in order) that names one of the inputs or an output
// before it, e.g. "--out names the same file as the data set (air.csv), which would be
// overwritten; give --out another file"; empty when every output is a file of its own. Empty
// paths are ignored. The sentence has no final stop, so that callers end it as their messages
// end.
std::string overwriteRefusal(std::span<const NamedFile> inputs, std::span<const NamedFile> outputs);

// The sentence refusing the first output (in order) that cannot be written where it is named,
// as the write itself would refuse it, e.g. "the file out/air.csv cannot be written: the folder
// out does not exist; make it first, or name a file in a folder that exists" (the role, here
// "the file", is the noun that names the output; the reason is unwritableReason's); empty when
// each can be as far as is known before writing. It is asked before a long computation, so
// that a path the user mistyped is not found only once the results are ready; nothing is
// created or truncated. Empty paths are ignored; the sentence has no final stop.
std::string unwritableRefusal(std::span<const NamedFile> outputs);
// The same for a folder that files are written into, made when it does not exist: "the folder
// DIR of --tables cannot be made: FILE is a file, not a folder" ("cannot be written into" when
// it exists; the role here is "--tables"); empty when it can be.
std::string unwritableFolderRefusal(const NamedFile& folder);

}  // namespace host
