// Library folders and the files of their members.
#include "host/data/library_folders.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>

namespace host {
namespace {

// Maps upper-case library names to folders and turns a data set name into a file path. The
// constructor enters WORK with a fresh temporary folder, assign adds or replaces the other
// entries, and memberFile looks the library up in the same map and then probes the disk for the
// member. A member name must pass isProgramIdentifier before it becomes part of a path, so it can
// hold no separator or dot. The destructor deletes the WORK folder and leaves assigned folders
// alone.
std::string upperOf(std::string text) {
  // The cast is needed because toupper is undefined for a negative char other than EOF, which is
  // what a byte above 127 is where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
std::string lowerOf(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool isProgramIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  if (std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

Libraries::Libraries() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tidemark-work-XXXXXX").string();
  // mkdtemp fills in the X's in place, so the pattern is a real path only after success. On
  // failure work_ stays empty, and memberFile then reports WORK as not assigned.
  if (mkdtemp(pattern.data()) != nullptr) work_ = pattern;
  folders_["WORK"] = work_;
}

Libraries::~Libraries() {
  std::error_code ec;
  if (!work_.empty()) std::filesystem::remove_all(work_, ec);
}

bool Libraries::assign(const std::string& name, const std::filesystem::path& folder,
                       std::string& message) {
  if (!isProgramIdentifier(name)) {
    message = "the library name \"" + name + "\" is not a name (letters, digits and _)";
    return false;
  }
  const std::string upper = upperOf(name);
  if (upper == "WORK") {
    message = "the library WORK is the run's temporary library and cannot be assigned";
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    // A library is a folder of data sets: a file given for it is named as a file.
    message = std::filesystem::exists(folder, ec)
                  ? "the library " + upper + " names the file " + folder.string() +
                        ", not a folder; give the folder that holds its data sets"
                  : "the folder " + folder.string() + " of library " + upper + " does not exist";
    return false;
  }
  // Assigning a name again, in any case, replaces its earlier folder.
  folders_[upper] = folder;
  return true;
}

std::filesystem::path Libraries::folderOf(const std::string& name) const {
  const auto it = folders_.find(upperOf(name));
  return it == folders_.end() ? std::filesystem::path() : it->second;
}

bool Libraries::memberFile(const std::string& name, bool forWriting, std::filesystem::path& file,
                           std::string& message, const std::string& extension) const {
  const size_t point = name.find('.');
  // The split is at the first point, so "a.b.c" gives the member "b.c", which the identifier check
  // then refuses.
  const std::string library = point == std::string::npos ? "WORK" : upperOf(name.substr(0, point));
  const std::string member = point == std::string::npos ? name : name.substr(point + 1);
  if (!isProgramIdentifier(member) ||
      (point != std::string::npos && !isProgramIdentifier(name.substr(0, point)))) {
    message = "\"" + name +
              "\" is not a data set name (LIBRARY.MEMBER, each a name of letters, "
              "digits and _)";
    return false;
  }
  const auto it = folders_.find(library);
  if (it == folders_.end() || it->second.empty()) {
    message = "the library " + library + " of data set " + name + " is not assigned (use --lib " +
              library + "=FOLDER or a LIBNAME statement)";
    return false;
  }
  std::error_code ec;
  // The member as written, else in lower case, else in upper case (folders are case-sensitive).
  for (const std::string& spelling : {member, lowerOf(member), upperOf(member)}) {
    // "Sales" is tried as Sales.csv, sales.csv and SALES.csv. The first that exists wins for
    // writing too, so a rewrite reuses that file and does not add a second spelling beside it.
    const std::filesystem::path candidate = it->second / (spelling + extension);
    if (std::filesystem::exists(candidate, ec)) {
      file = candidate;
      return true;
    }
  }
  if (forWriting) {
    file = it->second / (member + extension);
    return true;
  }
  message = "the data set " + name + " does not exist (no file " +
            (it->second / (member + extension)).string() + ")";
  return false;
}

}  // namespace host
