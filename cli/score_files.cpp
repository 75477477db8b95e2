// The score sink and the score files of `tidemark forecast`.
#include "cli/score_files.h"

#include <fmt/core.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "host/platform/host.h"
#include "host/platform/file_text.h"

namespace cli {
namespace {

// Takes score documents through two callbacks, then names and writes the files they go to. Both
// callbacks reach the ScoreCapture through the untyped user pointer, so documentName must be set
// before the sink is used; storeScore fills the other fields. The file functions do not touch the
// capture: scoreFiles picks a distinct path for each series, and both write functions end in one
// byte writer.
int32_t nameScore(void* user, MgrSession*, char16_t* name, int32_t* nameLength) {
  const std::u16string& wanted = static_cast<ScoreCapture*>(user)->documentName;
  const size_t n = std::min<size_t>(wanted.size(), 32);
  if (n == 0) return -1;
  std::copy_n(wanted.begin(), n, name);
  *nameLength = static_cast<int32_t>(n);
  return 0;
}

int32_t storeScore(void* user, MgrSession*, const char16_t* name, int32_t nameLength,
                   const char* code, const char16_t* text, int64_t length) {
  auto* capture = static_cast<ScoreCapture*>(user);
  capture->name.assign(name, static_cast<size_t>(nameLength));
  // Exactly 18 characters are copied with no search for a terminator, so the buffer behind code
  // must hold at least that many.
  capture->code.assign(code, 18);
  capture->text.assign(text, static_cast<size_t>(length));
  return 0;
}

constexpr MgrScoreSink kSink{nameScore, storeScore};

std::string safeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    // Bytes are judged one at a time, so a two-byte UTF-8 letter becomes two underscores.
    out += keep ? c : '_';
  }
  if (out.empty()) out = "_";
  if (out.front() == '.') out.front() = '_';
  return out;
}

}  // namespace

const MgrScoreSink& captureSink() { return kSink; }

std::vector<std::filesystem::path> scoreFiles(const std::filesystem::path& file,
                                              const std::vector<std::string>& seriesNames) {
  if (seriesNames.size() == 1) return {file};
  const std::filesystem::path folder = file.parent_path();
  const std::string stem = file.stem().string();
  const std::string extension = file.extension().string();
  std::vector<std::filesystem::path> paths;
  std::set<std::string> taken;
  for (const std::string& series : seriesNames) {
    const std::string base = stem + "_" + safeName(series);
    std::string name = base;
    // A failed insert means the name is taken, so the suffix climbs: for out.xml, the series "a b"
    // and "a/b" give out_a_b.xml and out_a_b_2.xml.
    for (int k = 2; !taken.insert(name).second; ++k) name = base + "_" + std::to_string(k);
    paths.push_back(folder / (name + extension));
  }
  return paths;
}

std::string writeScoreFile(const std::filesystem::path& path, const std::u16string& text) {
  return writeScoreBytes(path, host::toUtf8(text));
}

std::string writeScoreBytes(const std::filesystem::path& path, std::string_view utf8) {
  std::ofstream out(path, std::ios::binary);
  if (!out)
    return fmt::format("the score file {} cannot be written{}", path.string(),
                       host::unwritableReason(path));
  out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
  // caught by the check below.
  out.close();
  if (!out)
    return fmt::format("the score file {} cannot be written{}", path.string(),
                       host::unwritableReason(path));
  return {};
}

}  // namespace cli
