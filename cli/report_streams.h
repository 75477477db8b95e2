// Where a command prints: its tables and notes go to `out`, its warnings and errors to `err`.
// A run over many series on several workers gives each series buffers of its own (see
// CapturedStreams) and prints them in the data set's order once the series is done, so that
// what the user reads does not depend on the number of workers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cli {

struct ReportStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Two streams into memory; text() closes them and hands back what was written.
class CapturedStreams {
 public:
  CapturedStreams() {
    streams_.out = open_memstream(&outText_, &outSize_);
    streams_.err = open_memstream(&errText_, &errSize_);
  }
  ~CapturedStreams() {
    close();
    std::free(outText_);
    std::free(errText_);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  // Null when memory could not be had for them.
  bool ok() const { return streams_.out != nullptr && streams_.err != nullptr; }
  const ReportStreams& streams() const { return streams_; }

  struct Text {
    std::string out, err;
  };
  Text text() {
    close();
    Text text;
    if (outText_ != nullptr) text.out.assign(outText_, outSize_);
    if (errText_ != nullptr) text.err.assign(errText_, errSize_);
    return text;
  }

 private:
  void close() {
    for (std::FILE** stream : {&streams_.out, &streams_.err})
      if (*stream != nullptr) {
        std::fclose(*stream);
        *stream = nullptr;
      }
  }
  ReportStreams streams_;
  char* outText_ = nullptr;
  char* errText_ = nullptr;
  size_t outSize_ = 0;
  size_t errSize_ = 0;
};

}  // namespace cli
