// The whole text of an input file the command reads (a program, a data set, a specification,
// a score document), or the reason it cannot be had in one sentence that names the file by
// its role: a folder, a file that does not exist, one that cannot be opened or read; and the
// reason an output file cannot be written.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace host {

// Fills `text` and gives nothing, or gives the failure: "`role` FILE is a folder; give ...".
// `role` is how the user knows the file ("the program", "the data set").
std::optional<std::string> readFileText(const std::filesystem::path& file, const std::string& role,
                                        std::string& text);

using InputFile = std::unique_ptr<FILE, int (*)(FILE*)>;

// Opens the file to be read a block at a time (`in` set), or gives the failure as readFileText
// gives it.
std::optional<std::string> openInputFile(const std::filesystem::path& file, const std::string& role,
                                         InputFile& in);
// The failure of a read of `in` that gave fewer bytes than asked, or nothing at the file's end.
std::optional<std::string> readFailure(const std::filesystem::path& file, const std::string& role,
                                       FILE* in);

// Why a file that was to be written could not be, as the end of the sentence "FILE cannot be
// written": ": the folder DIR does not exist; ...", ": DIR is a file, not a folder", ": it is a
// folder; ...", ": the folder DIR cannot be written to (...)", ": it cannot be opened for
// writing (...); ..." (a file there already that refuses writing, checked without changing
// it); empty when none of these holds.
std::string unwritableReason(const std::filesystem::path& file);
// Why a folder that files are to be written into, made with the folders above it where they do
// not exist, could not be: ": DIR is a file, not a folder", ": the folder DIR cannot be written
// to (...)" of the folder itself or of the nearest one above it that exists; empty when neither
// holds. Nothing is made.
std::string unwritableFolderReason(const std::filesystem::path& folder);

}  // namespace host
