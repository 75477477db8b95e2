// The written specs fit in their engines: the hand-written airline ARIMA and Winters specs are
// read, written again by the writers, and `tidemark fit` gives the same estimates and forecasts
// for the written text as for the hand-written one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "diagnose/spec_writer_arimax.h"
#include "diagnose/spec_writer_esm.h"
#include "diagnose/spec_writer_ucm.h"
#include "host/platform/host.h"
#include "spec/spec_fixture.h"
#include "support/run_command.h"

namespace {

using spec_test::kUtf16;

// Each test takes an example spec through a reader and a writer and lets the program judge the
// result. The example is converted to UTF-16 and parsed into a record, the writer makes new text
// from the record's model, and saveSpec puts that text into a temporary file. Both files are then
// fitted to the same data and the outputs compared as text. A record must outlive the write, since
// the writer's input refers to its model, and a temporary file must outlive its fit.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fit output from the first estimate on (the lines before name the spec file).
std::string fitOutput(const std::string& spec, const std::string& data = "airline.csv") {
  // spec holds the subcommand together with the path, as in "fit x.xml"; the data file is appended
  // as the last argument.
  const RunResult run = runTidemark(spec + " " + TM_EXAMPLES_DIR + "/data/" + data);
  // Checked for each run, so two runs that fail with the same message do not pass as agreement.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return run.output;
}

class SpecWriterFitTest : public spec_test::TrackedReaderTest {
 protected:
  // Writes the UTF-16 document as UTF-8 to a file of the test's own and gives its path.
  std::string saveSpec(char16_t* text, int64_t length, const std::string& stem) {
    // The process id keeps two suites that run at once (the sanitizer builds beside the plain
    // one) off each other's file.
    const std::string path =
        ::testing::TempDir() + stem + "_" + std::to_string(::getpid()) + ".xml";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is given to the program.
    std::ofstream(path, std::ios::binary)
        << host::toUtf8(std::u16string(text, static_cast<size_t>(length)));
    // The text is given back here; the caller must not use the pointer after this call.
    pool_->free(pool_, text);
    return path;
  }
  // The example files are decoded to UTF-16 because the tests call the readers with kUtf16 and a
  // length of two bytes per unit.
  std::u16string example(const std::string& name) {
    return host::toUtf16(readFile(std::string(TM_EXAMPLES_DIR) + "/specs/" + name));
  }
};

TEST_F(SpecWriterFitTest, WrittenAirlineArimaFitsLikeTheHandWrittenSpec) {
  const std::u16string source = example("airline.xml");
  ArimaxSpecRecord* record = nullptr;
  ASSERT_EQ(specReadArimaxSpec(&support_, tracking_->pool(), kUtf16, source.data(),
                               static_cast<int64_t>(source.size() * 2), 12, &record),
            0);
  const std::u16string_view symbols[] = {u"passengers"};
  ArimaxWriterInput input;
  // Points into the record instead of copying the model, so the record may be freed only after the
  // writer has returned.
  input.model = static_cast<const ArimaxModel*>(record->header.body);
  input.estimation = record->estimation;
  input.symbols = symbols;
  const std::u16string label(record->header.label, record->header.labelLength);
  char16_t* text = nullptr;
  int64_t length = 0;
  ASSERT_EQ(dgWriteArimaxSpec(pool_, {2, u"ZEBDIAGNOSE", u"AIRLINE", label, label}, input, &text,
                              &length),
            0);
  specFreeArimaxSpec(record);
  const std::string written = saveSpec(text, length, "written_airline_arima");
  // EXPECT rather than ASSERT, so that a difference in the output still lets the test reach the
  // removal of its file.
  EXPECT_EQ(fitOutput("fit " + written),
            fitOutput("fit " + std::string(TM_EXAMPLES_DIR) + "/specs/airline.xml"));
  std::remove(written.c_str());
}

TEST_F(SpecWriterFitTest, WrittenWintersFitsLikeTheHandWrittenSpec) {
  const std::u16string source = example("airline_winters.xml");
  EsmSpecRecord* record = nullptr;
  ASSERT_EQ(specReadEsmSpec(&support_, tracking_->pool(), kUtf16, source.data(),
                            static_cast<int64_t>(source.size() * 2), &record),
            0);
  const std::u16string label(record->header.label, record->header.labelLength);
  char16_t* text = nullptr;
  int64_t length = 0;
  ASSERT_EQ(dgWriteEsmSpec(pool_, {4, u"ZEBDIAGNOSE", u"WINTERS", label, label}, record->model,
                           u"NONE", &text, &length),
            0);
  // The writer was given record->model itself, so this cannot move above the write.
  specFreeEsmSpec(record);
  const std::string written = saveSpec(text, length, "written_airline_winters");
  EXPECT_EQ(fitOutput("fit " + written),
            fitOutput("fit " + std::string(TM_EXAMPLES_DIR) + "/specs/airline_winters.xml"));
  std::remove(written.c_str());
}

TEST_F(SpecWriterFitTest, WrittenUcmSpecsFitLikeTheHandWrittenSpecs) {
  // The data file and the dependent's symbol go with the spec: the Nile case needs nile.csv, while
  // fitOutput falls back to airline.csv.
  const struct {
    const char* spec;
    const char* data;
    std::u16string_view dependent;
  } cases[] = {{"airline_ucm_bsm.xml", "airline.csv", u"passengers"},
               {"nile_ucm_level.xml", "nile.csv", u"flow"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    const std::u16string source = example(c.spec);
    UcmSpecRecord* record = nullptr;
    ASSERT_EQ(specReadUcmSpec(&support_, tracking_->pool(), kUtf16, source.data(),
                              static_cast<int64_t>(source.size() * 2), &record),
              0);
    const std::u16string label(record->header.label, record->header.labelLength);
    const std::u16string_view symbols[] = {c.dependent};
    UcmWriterInput input;
    // The body is reached by a cast, so its type must be the one that the reader called above puts
    // there.
    input.model = static_cast<const UcmModel*>(record->header.body);
    input.symbols = symbols;
    char16_t* text = nullptr;
    int64_t length = 0;
    ASSERT_EQ(dgWriteUcmSpec(pool_, {3, u"ZEBDIAGNOSE", label, label, label}, input, &text,
                             &length),
              0);
    specFreeUcmSpec(record);
    // Both cases use the same stem and process id and so the same path. Each turn removes its file
    // before the next one writes.
    const std::string written = saveSpec(text, length, "written_ucm");
    EXPECT_EQ(fitOutput("fit " + written, c.data),
              fitOutput("fit " + std::string(TM_EXAMPLES_DIR) + "/specs/" + c.spec, c.data));
    std::remove(written.c_str());
  }
}

}  // namespace
