// Libraries of `tidemark run`: each is a folder, named by an identifier (WORK, a temporary
// folder removed when the run ends, or one given by --lib or a LIBNAME statement). A member
// LIB.MEMBER is the file MEMBER.csv of the library's folder; a member name is an identifier,
// so no name written in a program can reach outside its library's folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace host {

// Letters, digits and '_', not starting with a digit, 1 to 32 characters.
bool isProgramIdentifier(const std::string& name);

class Libraries {
 public:
  Libraries();   // makes the WORK folder
  ~Libraries();  // removes the WORK folder and everything in it
  Libraries(const Libraries&) = delete;
  Libraries& operator=(const Libraries&) = delete;

  // Assigns a library name to a folder; false with a message when the name is not an
  // identifier, is WORK, or the folder does not exist.
  bool assign(const std::string& name, const std::filesystem::path& folder, std::string& message);

  // The file of LIB.MEMBER or MEMBER (in WORK), MEMBER followed by `extension` (a data set's
  // ".csv", a scoring store's ".ssmstore"). An existing file of that extension is found under
  // the member as written, in lower case or in upper case; `forWriting`: the file need not exist
  // yet, and a new one takes the member as written. Only files of the same extension decide the
  // spelling, so that a data set of the same name never moves a store to another file.
  // False with a message for an unknown library or a member name that is not an identifier.
  bool memberFile(const std::string& name, bool forWriting, std::filesystem::path& file,
                  std::string& message, const std::string& extension = ".csv") const;

  // The folder a library name is assigned to; empty when it is not assigned.
  std::filesystem::path folderOf(const std::string& name) const;

  const std::filesystem::path& workFolder() const { return work_; }

 private:
  std::filesystem::path work_;
  std::map<std::string, std::filesystem::path> folders_;  // upper-case names
};

}  // namespace host
