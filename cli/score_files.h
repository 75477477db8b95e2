// Score documents of `tidemark forecast --score FILE`: the sink that takes each series'
// document from its session, and the file each document goes to (FILE itself for one series;
// for several, one file per series beside FILE with the series name in its file name).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "manager/score_sink.h"

namespace cli {

// What a session handed its sink: the document's name, model code and text.
struct ScoreCapture {
  std::u16string documentName;  // the series name, cut to 32 units
  std::u16string name;
  std::string code;
  std::u16string text;
};

// The sink that fills a ScoreCapture (its user value).
const MgrScoreSink& captureSink();

// The files of the documents: FILE for one series; else FILE's stem, "_" and the series name
// with every character other than letters, digits, '-', '_' and '.' made '_' (and a leading
// '.' too), then FILE's extension, in FILE's folder. A series name never leaves that folder;
// names that come out the same get "_2", "_3", ... after them.
std::vector<std::filesystem::path> scoreFiles(const std::filesystem::path& file,
                                              const std::vector<std::string>& seriesNames);

// Writes the text as UTF-8; an empty string, or what went wrong.
std::string writeScoreFile(const std::filesystem::path& path, const std::u16string& text);
// The same for a document already in UTF-8 (one a process of the launch wrote).
std::string writeScoreBytes(const std::filesystem::path& path, std::string_view utf8);

}  // namespace cli
