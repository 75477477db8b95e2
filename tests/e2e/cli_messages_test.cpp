// Bad input through `tidemark` as a user gives it, one row per command line: the message says in
// the user's words what to change (it names the option, statement, column or verb at fault),
// and the exit code is the command's own (1 for a failure, 2 for a usage error, 0 when the run
// went on with a WARNING or NOTE).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"

namespace {

struct MessageCase {
  const char* name;
  // Files the row makes in the test's folder, {d} standing for that folder in their texts.
  std::vector<std::pair<std::string, std::string>> files;
  std::string arguments;  // {d} stands for the test's folder
  std::string fragment;   // a part of the output that says what to change
  int exitCode;
  std::string absent = {};  // a part of the output that must not be there (the old wording)
};

// Failures name the row, not the bytes of the record.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

std::string replaced(std::string text, const std::string& folder) {
  for (size_t at = text.find("{d}"); at != std::string::npos; at = text.find("{d}", at))
    text.replace(at, 3, folder);
  return text;
}

class CommandMessagesTest : public FitCommandTest,
                            public ::testing::WithParamInterface<MessageCase> {};

TEST_P(CommandMessagesTest, SaysWhatToChange) {
  const MessageCase& c = GetParam();
  namespace fs = std::filesystem;
  const std::string d = folder_.string();
  fs::copy_file(kExamples + "/data/airline.csv", folder_ / "air.csv");
  fs::copy_file(kExamples + "/data/nile.csv", folder_ / "nile.csv");
  fs::copy_file(kExamples + "/specs/simple.xml", folder_ / "simple.xml");
  fs::copy_file(kExamples + "/scores/airline_score.xml", folder_ / "score.xml");
  fs::create_directories(folder_ / "other");
  fs::copy_file(kExamples + "/data/nile.csv", folder_ / "other" / "nile.csv");
  for (const auto& [name, text] : c.files) write(name, replaced(text, d));
  const RunResult result = runTidemark(replaced(c.arguments, d));
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  EXPECT_NE(result.output.find(replaced(c.fragment, d)), std::string::npos) << result.output;
  if (!c.absent.empty()) {
    EXPECT_EQ(result.output.find(c.absent), std::string::npos) << result.output;
  }
}

const std::string kNileStep =
    "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level; run;\n";

// Thirty years of values near 1e298 .. 7e298.
const std::string kBigSeries = [] {
  std::string text = "date,y\n";
  for (int i = 0; i < 30; ++i)
    text += std::to_string(1900 + i) + "-01-01," + std::to_string(i % 7 + 1) + "e298\n";
  return text;
}();

// A monthly series with a step at month 30, the step given twice as inputs (the second twice the
// first), and a UCMSpec of a level and both inputs: the second input adds nothing the first does
// not give.
const std::string kTwiceTheStep = [] {
  std::string text = "date,y,step,double_step\n";
  for (int t = 0; t < 60; ++t) {
    const int step = t >= 30 ? 1 : 0;
    text += std::to_string(2000 + t / 12) + "-" + (t % 12 < 9 ? "0" : "") +
            std::to_string(t % 12 + 1) + "-01," + std::to_string(100 + 20 * step + (t * 7) % 5) +
            "," + std::to_string(step) + "," + std::to_string(2 * step) + "\n";
  }
  return text;
}();
const std::string kLevelWithTwoInputs =
    "<?xml version=\"1.0\"?>\n<UCMSpec version=\"1\" label=\"STEPS\">\n"
    " <Dependent symbol=\"y\"/>\n <UCMSpecTable numIndependent=\"2\">\n"
    "  <Input symbol=\"step\"/>\n  <Input symbol=\"double_step\"/>\n  <Irregular/>\n"
    "  <Level/>\n </UCMSpecTable>\n</UCMSpec>\n";

// An ESMSpec holding 20,000 nested elements it does not know.
const std::string kDeepSpecification = [] {
  std::string text = "<?xml version=\"1.0\"?>\n<ESMSpec version=\"1.0\">";
  for (int i = 0; i < 20000; ++i) text += "<a>";
  for (int i = 0; i < 20000; ++i) text += "</a>";
  return text + "</ESMSpec>\n";
}();

// The Nile's flow as an AR(1) about its mean, the coefficient written as `coefficient`.
std::string ar1Specification(const std::string& coefficient) {
  return "<?xml version=\"1.0\"?>\n<ARIMAXSpec version=\"1.0\" name=\"AR1\">\n"
         "<ARIMAXTable estMethod=\"ML\"><DependentInfo symbol=\"flow\"/></ARIMAXTable>\n"
         "<Filter type=\"AR\" numPolynomials=\"1\"><Polynomial index=\"0\" "
         "numCoefficients=\"1\" type=\"SIMPLE\"><Coefficient index=\"0\" degree=\"1\" "
         "coefficient=\"" +
         coefficient + "\"/></Polynomial></Filter>\n</ARIMAXSpec>\n";
}

const MessageCase kCases[] = {
    // The verb.
    {"Version", {}, "--version", "tidemark 0.", 0},
    {"UnknownVerb",
     {},
     "frobnicate {d}/air.csv",
     "ERROR: \"frobnicate\" is not a verb of tidemark; give one of modules, interval, fit, "
     "forecast, diagnose, score, run.",
     2,
     "A subcommand is required"},
    {"NoVerb",
     {},
     "--set THREADS=1",
     "ERROR: give a verb after tidemark: one of modules, interval, fit",
     2,
     "A subcommand is required"},
    // Settings and OPTIONS.
    {"ThreadsSettingNotASwitch",
     {},
     "--set THREADS=banana interval describe MONTH",
     "ERROR: --set THREADS=banana: the option THREADS takes YES, NO, ON, OFF or a whole number (0 "
     "for off), not "
     "\"banana\"",
     2},
    {"ThreadsOptionNotASwitch",
     {{"threads.tm", "options threads=banana;\nlibname ex '{d}';\n" + kNileStep}},
     "run {d}/threads.tm",
     "ERROR: line 1, column 17: the option THREADS takes YES, NO, ON, OFF or a whole number (0 for "
     "off), not "
     "\"banana\"",
     1,
     "unknown option ="},
    {"CpuCountSettingNotANumber",
     {},
     "--set CPUCOUNT=lots interval describe MONTH",
     "the option CPUCOUNT takes a whole number from 1 to 1024 or ACTUAL, not \"lots\"",
     2},
    // Libraries: the program's LIBNAME replaces --lib of the same name, and says so.
    {"LibnameReplacesLib",
     {{"lib.tm", "libname ex '{d}/other';\n" + kNileStep}},
     "run {d}/lib.tm --lib ex={d}",
     "WARNING: line 1: the LIBNAME statement assigns library EX to the folder {d}/other, which "
     "replaces --lib EX={d} from here on",
     0},
    // Dates: the calendar has no 29 February in years divisible by 4000.
    {"LeapDayOf4000InData",
     {{"leap.csv", "date,y\n4000-02-28,1\n4000-02-29,2\n4000-03-01,3\n"}},
     "fit {d}/simple.xml {d}/leap.csv",
     "\"4000-02-29\" is not a date in this calendar: years divisible by 4000 are not leap years",
     1},
    {"LeapDayOf4000InInterval",
     {},
     "interval increment DAY 4000-02-29 1",
     "\"4000-02-29\" is not a date in this calendar: years divisible by 4000 are not leap years",
     1},
    // Folders that --tables and --specs make.
    {"TablesFolderMade",
     {},
     "forecast {d}/air.csv --tables {d}/new/tables",
     "NOTE: the folder {d}/new/tables of --tables did not exist; it was made.",
     0},
    {"SpecsFolderMade",
     {},
     "diagnose {d}/air.csv --specs {d}/new/specs",
     "NOTE: the folder {d}/new/specs of --specs did not exist; it was made.",
     0},
    // score: an --input the document does not have.
    {"ScoreUnknownInput",
     {},
     "score {d}/score.xml {d}/air.csv --input nosuch",
     "ERROR: --input nosuch: the score document has no input of that name",
     1},
    // forecast: a --control column the data set does not have, said before the diagnosis runs.
    {"ControlNotAColumn",
     {},
     "forecast {d}/air.csv --control nosuch",
     "ERROR: --control nosuch: the data set has no column \"nosuch\".",
     1,
     "Candidates chosen by the diagnosis"},
    // score: an empty document is named as such.
    {"EmptyScoreDocument",
     {{"empty.xml", "\n"}},
     "score {d}/empty.xml",
     "ERROR: the score document {d}/empty.xml is empty; give the file that forecast --score "
     "wrote.",
     1,
     "out of range"},
    // An adjustment's column that is not there, or holds no numbers, is refused before the
    // diagnosis chooses the candidates.
    {"PreAdjustmentOfAColumnThatIsNotThere",
     {},
     "forecast {d}/air.csv --pre-adjust subtract=promo",
     "ERROR: --pre-adjust subtract=promo: the data set has no column \"promo\".",
     1,
     "Candidates chosen by the diagnosis"},
    {"PreAdjustmentOfTheDates",
     {},
     "forecast {d}/air.csv --pre-adjust divide=date",
     "ERROR: --pre-adjust divide=date: the column date does not hold numbers.",
     1,
     "Candidates chosen by the diagnosis"},
    {"PostAdjustmentOfAColumnThatIsNotThere",
     {},
     "forecast {d}/air.csv --post-adjust add=promo",
     "ERROR: --post-adjust add=promo: the data set has no column \"promo\".",
     1,
     "Candidates chosen by the diagnosis"},
    // A diagnosis that fails says why once, in its own ERROR line (the engine's words were
    // printed before it as well).
    {"DiagnoseBackBeyondTheSeries",
     {},
     "diagnose {d}/air.csv --back 144",
     "ERROR: the diagnosis of passengers failed: passengers has too few observations for the "
     "BACK option.",
     1,
     "ERROR: passengers has too few"},
    // A forecast refuses such a back before the diagnosis, in the words of fit's refusal.
    {"ForecastDiagnosisBackBeyondTheSeries",
     {},
     "forecast {d}/air.csv --back 150",
     "ERROR: the back of 150 leaves none of the 144 observations of passengers to fit.",
     1,
     "too few observations"},
    // An output in a folder that does not exist, in a file that is a folder, or under a file.
    {"OutputInAFolderThatDoesNotExist",
     {},
     "fit {d}/simple.xml {d}/air.csv --outest {d}/nosuch/est.csv",
     "ERROR: the file {d}/nosuch/est.csv cannot be written: the folder {d}/nosuch does not exist; "
     "make it first, or name a file in a folder that exists.",
     1},
    {"ScoreFileInAFolderThatDoesNotExist",
     {},
     "forecast {d}/air.csv --select " + kExamples +
         "/specs/smoothing_models.xml --score {d}/nosuch/score.xml",
     "ERROR: the score file {d}/nosuch/score.xml cannot be written: the folder {d}/nosuch does "
     "not exist; make it first",
     1},
    {"ListingInAFolderThatDoesNotExist",
     {{"ok.tm", "libname ex '{d}';\n" + kNileStep}},
     "run {d}/ok.tm --listing {d}/nosuch/listing.txt",
     "ERROR: the listing {d}/nosuch/listing.txt cannot be written: the folder {d}/nosuch does not "
     "exist; make it first",
     1},
    {"OutputIsAFolder",
     {},
     "score {d}/score.xml --out {d}/other",
     "ERROR: the file {d}/other cannot be written: it is a folder; give the name of a file in it.",
     1,
     // refused before the forecasts are made and printed
     "Forecasts of"},
    {"OutputUnderAFile",
     {},
     "score {d}/score.xml --out {d}/air.csv/forecasts.csv",
     "ERROR: the file {d}/air.csv/forecasts.csv cannot be written: {d}/air.csv is a file, not a "
     "folder.",
     1,
     "Forecasts of"},
    // A document that is not well-formed XML: where it stops being so, and which document it
    // is when it is a member of a list.
    {"SpecificationNotWellFormed",
     {{"cut.xml",
       "<?xml version=\"1.0\"?>\n<ESMSpec version=\"1.0\">\n"
       "  <ESMSpecTable modelCode=\"SIMPLE\"\n"}},
     "fit {d}/cut.xml {d}/air.csv",
     "ERROR: the specification {d}/cut.xml cannot be used: The XML text is not well-formed: line "
     "3, column 3: unclosed token.",
     1},
    {"SelectionListNotWellFormed",
     {{"cutlist.xml",
       "<?xml version=\"1.0\"?>\n<ModelSelection>\n  <ModelSpec file=\"simple\"/>\n"}},
     "forecast {d}/air.csv --select {d}/cutlist.xml",
     "ERROR: the selection list {d}/cutlist.xml cannot be used: The XML text is not well-formed: "
     "line 4, column 1: no element found.",
     1,
     "status -9"},
    {"SelectionMemberNotWellFormed",
     {{"cut.xml",
       "<?xml version=\"1.0\"?>\n<ESMSpec version=\"1.0\">\n"
       "  <ESMSpecTable modelCode=\"SIMPLE\"\n"},
      {"list.xml",
       "<?xml version=\"1.0\"?>\n<ModelSelection>\n  <ModelSpec file=\"cut\"/>\n"
       "</ModelSelection>\n"}},
     "forecast {d}/air.csv --select {d}/list.xml",
     "ERROR: the members of {d}/list.xml cannot be read: Specification cut could not be read (The "
     "XML text is not well-formed: line 3, column 3: unclosed token).",
     1},
    // A value that must be a number and is not: the element and attribute are named (a list's
    // holdout ended with "status -9"; a difference order below 0 fitted another model).
    {"SelectionHoldoutNotANumber",
     {{"list.xml",
       "<?xml version=\"1.0\"?>\n<ModelSelection><ModelSpec file=\"simple\"/>"
       "<Holdout absolute=\"x\"/></ModelSelection>\n"}},
     "forecast {d}/air.csv --select {d}/list.xml",
     "ERROR: the selection list {d}/list.xml cannot be used: ModelSelection: the absolute "
     "attribute of Holdout is \"x\", which is not a whole number.",
     1,
     "status -9"},
    {"DifferenceOrderBelowZero",
     {{"diff.xml",
       "<?xml version=\"1.0\"?>\n<ARIMAXSpec version=\"1.0\" name=\"D\">\n"
       "<ARIMAXTable><DependentInfo symbol=\"passengers\"/></ARIMAXTable>\n"
       "<DelayDifference delay=\"0\" numFactors=\"1\"/>\n"
       "<DifferenceOrder index=\"0\" value=\"-1\"/>\n</ARIMAXSpec>\n"}},
     "fit {d}/diff.xml {d}/air.csv",
     "ERROR: the specification {d}/diff.xml cannot be used: ARIMAXSpec: the value attribute of "
     "DifferenceOrder is \"-1\", which is not a whole number from 0, or S.",
     1},
    {"DifferenceOrderNotANumber",
     {{"diff.xml",
       "<?xml version=\"1.0\"?>\n<ARIMAXSpec version=\"1.0\" name=\"D\">\n"
       "<ARIMAXTable><DependentInfo symbol=\"passengers\"/></ARIMAXTable>\n"
       "<DelayDifference delay=\"0\" numFactors=\"1\"/>\n"
       "<DifferenceOrder index=\"0\" value=\"one\"/>\n</ARIMAXSpec>\n"}},
     "fit {d}/diff.xml {d}/air.csv",
     "ERROR: the specification {d}/diff.xml cannot be used: ARIMAXSpec: the value attribute of "
     "DifferenceOrder is \"one\", which is not a whole number from 0, or S.",
     1,
     "could not be parsed"},
    {"UcmDifferenceOrderBelowZero",
     {{"law.csv", "date,y,law\n2000-01-01,1,0\n2001-01-01,2,0\n2002-01-01,3,1\n"},
      {"diff.xml",
       "<?xml version=\"1.0\"?>\n<UCMSpec version=\"1\" label=\"D\">"
       "<Dependent symbol=\"y\"/><UCMSpecTable numIndependent=\"1\"><Input symbol=\"law\">"
       "<DelayDifference delay=\"0\" numFactors=\"1\"/>"
       "<DifferenceOrder index=\"0\" value=\"-1\"/></Input><Irregular/><Level/>"
       "</UCMSpecTable></UCMSpec>\n"}},
     "fit {d}/diff.xml {d}/law.csv",
     "ERROR: the specification {d}/diff.xml cannot be used: UCMSpec: the value attribute of "
     "DifferenceOrder is \"-1\", which is not a whole number from 0.",
     1},
    // A UCM difference order that is not whole was cut toward 0 (1.5 differenced once), and a
    // coefficient that is not a number was estimated as if none had been given.
    {"UcmDifferenceOrderNotWhole",
     {{"law.csv", "date,y,law\n2000-01-01,1,0\n2001-01-01,2,0\n2002-01-01,3,1\n"},
      {"diff.xml",
       "<?xml version=\"1.0\"?>\n<UCMSpec version=\"1\" label=\"D\">"
       "<Dependent symbol=\"y\"/><UCMSpecTable numIndependent=\"1\"><Input symbol=\"law\">"
       "<DelayDifference delay=\"0\" numFactors=\"1\"/>"
       "<DifferenceOrder index=\"0\" value=\"1.5\"/></Input><Irregular/><Level/>"
       "</UCMSpecTable></UCMSpec>\n"}},
     "fit {d}/diff.xml {d}/law.csv",
     "ERROR: the specification {d}/diff.xml cannot be used: UCMSpec: the value attribute of "
     "DifferenceOrder is \"1.5\", which is not a whole number from 0.",
     1},
    {"CoefficientNotANumber",
     {{"coef.xml", ar1Specification("abc")}},
     "fit {d}/coef.xml {d}/nile.csv",
     "ERROR: the specification {d}/coef.xml cannot be used: ARIMAXSpec: the coefficient "
     "attribute of Coefficient is \"abc\", which is not a number, or . for a coefficient to "
     "estimate.",
     1},
    {"CoefficientWithTextAfterIt",
     {{"coef.xml", ar1Specification("0.5x")}},
     "fit {d}/coef.xml {d}/nile.csv",
     "the coefficient attribute of Coefficient is \"0.5x\", which is not a number",
     1},
    // A document of one engine given to another: its kind with its article.
    {"DocumentOfAnotherEngine",
     {},
     "fit {d}/simple.xml {d}/air.csv --engine arima",
     "ERROR: {d}/simple.xml is an ESMSpec document, which the arima engine does not take.",
     1,
     "is a ESMSpec"},
    // A library that names a file was said to be a folder that does not exist.
    {"LibnameOfAFile",
     {{"lib.tm", "libname ex '{d}/air.csv';\n" + kNileStep}},
     "run {d}/lib.tm",
     "ERROR: line 1, column 1: the library EX names the file {d}/air.csv, not a folder; give the "
     "folder that holds its data sets",
     1,
     "does not exist"},
    {"LibOptionOfAFile",
     {{"lib.tm", kNileStep}},
     "run {d}/lib.tm --lib ex={d}/air.csv",
     "ERROR: the library EX names the file {d}/air.csv, not a folder; give the folder that holds "
     "its data sets",
     1,
     "does not exist"},
    // The statement's word after an article that fits it.
    {"SsmIrregularNamedAsAVariable",
     {{"irr.tm",
       "libname ex '{d}';\nproc ssm data=ex.nile; id date interval=year; irregular flow;\n"
       " trend level(rw); model flow = level flow; run;\n"}},
     "run {d}/irr.tm",
     "ERROR: line 2, column 47: The name declared by this IRREGULAR statement is a variable of "
     "the input data set.",
     1,
     "a IRREGULAR"},
    {"UcmIdIsTheDependent",
     {{"id.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id flow interval=year; model flow;\n"
       " irregular; level; run;\n"}},
     "run {d}/id.tm",
     "ERROR: the variable flow cannot be both an analysis variable and in the ID statement",
     1,
     "a ID"},
    // Procedure steps as a user mistypes them. A data set without observations ended the UCM
    // and SSM steps without a word and the DRAV step with a warning, each with exit code 0.
    {"UcmEmptyDataSet",
     {{"none.csv", "date,flow\n"},
      {"none.tm",
       "libname ex '{d}';\nproc ucm data=ex.none; id date interval=year; model flow;\n"
       " irregular; level; run;\n"}},
     "run {d}/none.tm",
     "ERROR: the PROC UCM step produced nothing: its input data set has no observations",
     1},
    {"SsmEmptyDataSet",
     {{"none.csv", "date,flow\n"},
      {"none.tm",
       "libname ex '{d}';\nproc ssm data=ex.none; id date interval=year; trend level(rw);\n"
       " irregular wn; model flow = level wn; run;\n"}},
     "run {d}/none.tm",
     "ERROR: the PROC SSM step produced nothing: its input data set has no observations",
     1},
    {"DravEmptyDataSet",
     {{"none.csv", "participation,income\n"},
      {"none.tm",
       "libname ex '{d}';\nproc drav data=ex.none; model participation = income / "
       "discrete;\nrun;\n"}},
     "run {d}/none.tm",
     "ERROR: No observations were read from the input data set, or fewer than the model's "
     "parameters: 0 usable.",
     1,
     "WARNING: No observations"},
    // An option given twice with two values: the later one won without a word.
    {"UcmOptionGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; forecast lead=5 lead=7; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 3, column 41: LEAD= is given twice in the FORECAST statement, as 5 and as 7: "
     "give it once",
     1},
    {"UcmIntervalGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year interval=month;\n"
       " model flow; irregular; level; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 2, column 55: INTERVAL= is given twice in the ID statement, as YEAR and as "
     "MONTH: give it once",
     1,
     "not one interval apart"},
    {"SsmIntervalGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ssm data=ex.nile; id date interval=year interval=month;\n"
       " trend level(rw); irregular wn; model flow = level wn; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 2, column 55: INTERVAL= is given twice in the ID statement, as YEAR and as "
     "MONTH: give it once",
     1,
     "intervals apart"},
    {"UcmChoiceGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; nloptions tech=qn tech=nrr; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 3, column 43: TECHNIQUE= is given twice in the NLOPTIONS statement, as QUANEW "
     "and as NRRIDG: give it once",
     1},
    {"UcmOptionGivenTwiceAlike",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year interval=YEAR;\n"
       " model flow; irregular; level; forecast lead=5 lead=5; run;\n"}},
     "run {d}/twice.tm",
     "NOTE: PROC UCM step at line 2",
     0,
     "given twice"},
    // Two exclusive choices, alone or in brackets, and two different lists: the later one won,
    // or (the season's type) the trigonometric one whatever the order.
    {"UcmSeasonTypeGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; season length=4 type=trig type=dummy; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 3, column 51: TYPE= is given twice in the SEASON statement, as TRIGONOMETRIC "
     "and as DUMMY: give it once",
     1},
    {"UcmSeasonTypeTwiceInBrackets",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; season length=4 type=(trig dummy); run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 3, column 47: TYPE= is given twice in the SEASON statement, as TRIGONOMETRIC "
     "and as DUMMY: give it once",
     1},
    {"UcmLikelihoodGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; estimate likelihood=marginal l=diffuse; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 3, column 51: LIKELIHOOD= is given twice in the ESTIMATE statement, as "
     "MARGINAL and as DIFFUSE: give it once",
     1},
    {"SsmLikelihoodTwiceInBrackets",
     {{"twice.tm",
       "libname ex '{d}';\nproc ssm data=ex.nile likelihood=(marg diffuse); id date "
       "interval=year;\n trend level(rw); irregular wn; model flow = level wn; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 2, column 40: LIKELIHOOD= is given twice in the PROC SSM statement, as "
     "MARGINAL and as DIFFUSE: give it once",
     1},
    {"SsmAlignTwiceInBrackets",
     {{"twice.tm",
       "libname ex '{d}';\nproc ssm data=ex.nile; id date interval=year align=(b e);\n"
       " trend level(rw); irregular wn; model flow = level wn; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 2, column 55: ALIGN= is given twice in the ID statement, as BEGINNING and as "
     "ENDING: give it once",
     1},
    {"DravListGivenTwice",
     {{"t.csv", "y,x\n1,0.5\n0,1.2\n1,2.0\n0,0.1\n1,1.5\n0,0.3\n"},
      {"twice.tm",
       "libname ex '{d}';\nproc drav data=ex.t; model y = x / discrete;\n"
       " nloptions maxiter=5 maxiter=10; run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 3, column 30: MAXITER= is given twice in the NLOPTIONS statement, as 5 and as "
     "10: give it once",
     1},
    {"UcmLagGroupsGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; deplag lags=(1)(2) lags=(1 2); run;\n"}},
     "run {d}/twice.tm",
     "ERROR: line 3, column 44: LAGS= is given twice in the DEPLAG statement, as (1)(2) and as "
     "(1 2): give it once",
     1},
    // The same choice or list twice, under another name too, is no contradiction; choices that
    // only set flags add up (PRINT=SMOOTH PRINT=FILTER prints both, as PRINT=(SMOOTH FILTER)).
    {"UcmChoicesGivenTwiceAlike",
     {{"twice.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year align=(e end);\n"
       " model flow; irregular; level print=smooth print=filter;\n"
       " season length=4 type=trig type=trigonometric;\n"
       " estimate likelihood=diffuse l=d; run;\n"}},
     "run {d}/twice.tm",
     "NOTE: PROC UCM step at line 2",
     0,
     "given twice"},
    {"SsmPrintGivenTwice",
     {{"twice.tm",
       "libname ex '{d}';\nproc ssm data=ex.nile; id date interval=year;\n"
       " trend level(rw) print=smooth print=filter; irregular wn; model flow = level wn; run;\n"}},
     "run {d}/twice.tm",
     "NOTE: PROC SSM step at line 2",
     0,
     "given twice"},
    {"DravListGivenTwiceAlike",
     {{"t.csv", "y,x\n1,0.5\n0,1.2\n1,2.0\n0,0.1\n1,1.5\n0,0.3\n"},
      {"twice.tm",
       "libname ex '{d}';\nproc drav data=ex.t; model y = x / discrete;\n"
       " nloptions maxiter=200 50 maxit=200 50; run;\n"}},
     "run {d}/twice.tm",
     "NOTE: PROC DRAV step at line 2",
     0,
     "given twice"},
    // A DEPLAG statement without a lag of 1 or more failed in the estimation with a status.
    {"UcmDeplagLagsZero",
     {{"deplag.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; deplag lags=0; run;\n"}},
     "run {d}/deplag.tm",
     "ERROR: line 3, column 20: the DEPLAG statement's LAGS= give no lag of 1 or more: give "
     "LAGS=N with N from 1, or bracketed lags from 1",
     1,
     "status 380"},
    {"UcmDeplagLagsBelowOne",
     {{"deplag.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level; deplag lags=(0 -2); run;\n"}},
     "run {d}/deplag.tm",
     "the DEPLAG statement's LAGS= give no lag of 1 or more",
     1,
     "status 380"},
    // A folder where a file belongs.
    {"FolderAsDataSet",
     {},
     "fit {d}/simple.xml {d}/other",
     "ERROR: the data set {d}/other is a folder; give the file itself.",
     1,
     "the data set is empty"},
    {"FolderAsSpecification",
     {},
     "fit {d}/other {d}/air.csv",
     "ERROR: the specification {d}/other is a folder; give the file itself.",
     1},
    {"FolderAsScoreDocument",
     {},
     "score {d}/other",
     "ERROR: the score document {d}/other is a folder; give the file itself.",
     1,
     "out of range"},
    {"FolderAsSelectionList",
     {},
     "forecast {d}/air.csv --select {d}/other",
     "ERROR: the selection list {d}/other is a folder; give the file itself.",
     1},
    // A missing ';' before a statement of the step or before RUN.
    {"SemicolonMissingAfterProc",
     {{"semi.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile\n model flow; id date interval=year;\n"
       " irregular; level; run;\n"}},
     "run {d}/semi.tm",
     "ERROR: line 3, column 2: MODEL starts a statement, but the PROC UCM statement before it "
     "has no ';': add ';' before MODEL",
     1,
     "unknown option"},
    {"SemicolonMissingBeforeRun",
     {{"semi.tm",
       "libname ex '{d}';\nproc ucm data=ex.nile; id date interval=year; model flow;\n"
       " irregular; level\n run;\n"}},
     "run {d}/semi.tm",
     "ERROR: line 4, column 2: RUN starts a statement, but the LEVEL statement before it has no "
     "';': add ';' before RUN",
     1,
     "no RUN;"},
    // Macro variables are not substituted.
    {"MacroReferenceInAStatement",
     {{"macro.tm",
       "%let v = flow;\nlibname ex '{d}';\nproc ucm data=ex.nile; id date "
       "interval=year; model &v; irregular; level; run;\n"}},
     "run {d}/macro.tm",
     "&v refers to a macro variable, and macro variables are not substituted in procedure "
     "steps: write the value of v itself",
     1},
    {"MacroReferenceInAProgram",
     {{"macro.tm",
       "%let v = 2;\nlibname ex '{d}';\nproc ssm data=ex.nile; id date "
       "interval=year; z = &v * 1;\n trend level(rw); irregular wn; model flow = "
       "level wn; run;\n"}},
     "run {d}/macro.tm",
     "ERROR: line 3, column 51: &v refers to a macro variable",
     1},
    // A number column with one text in it is named with the cell that made it text.
    {"InfInANumberColumn",
     {{"inf.csv", "date,y\n1901-01-01,10\n1902-01-01,inf\n1903-01-01,12\n1904-01-01,11\n"},
      {"inf.tm",
       "libname ex '{d}';\nproc ucm data=ex.inf; id date interval=year; model y;\n"
       " irregular; level; run;\n"}},
     "run {d}/inf.tm",
     "NOTE: line 2, column 15: the column y of ex.inf is read as characters, as its row 2 holds "
     "\"inf\", which is not a number",
     1},
    // The programming statements: the operation that failed and its place.
    {"ProgramSquareRootOfANegative",
     {{"sqrt.tm",
       "libname ex '{d}';\nproc ssm data=ex.nile; id date interval=year;\n"
       "q = sqrt(-1);\ntrend level(rw); irregular wn; model flow = level wn; run;\n"}},
     "run {d}/sqrt.tm",
     "ERROR: line 3, column 1: the programming statement here takes the square root (SQRT) of "
     "a negative number",
     1},
    {"ProgramModulusByZero",
     {{"mod.tm",
       "libname ex '{d}';\nproc ssm data=ex.nile; id date interval=year;\n"
       "z = mod(flow, 0);\ntrend level(rw); irregular wn; model flow = level wn; "
       "run;\n"}},
     "run {d}/mod.tm",
     "ERROR: line 3, column 1: the programming statement here takes a number modulo 0",
     1},
    // Values the models cannot square and sum, whichever verb reads them.
    {"ValuesNear1e300Forecast",
     {{"big.csv", kBigSeries}},
     "forecast {d}/big.csv",
     "ERROR: the column y holds values as large as 7e+298, too large for the models (whose "
     "sums of squares overflow above about 1e+152); divide the column by a power of ten",
     1,
     "status -7"},
    {"ValuesNear1e300Fit",
     {{"big.csv", kBigSeries}},
     "fit - {d}/big.csv --engine arima",
     "the column y holds values as large as 7e+298",
     1,
     "arithmetic exception"},
    {"ValuesNear1e300Diagnose",
     {{"big.csv", kBigSeries}},
     "diagnose {d}/big.csv",
     "the column y holds values as large as 7e+298",
     1},
    // A header and no rows: no column's kind can be told, so the date column must not pass
    // for a series of its own (which printed "Series date" and a failure for each column).
    {"HeaderWithoutRowsForecast",
     {{"header.csv", "date,sales\n"}},
     "forecast {d}/header.csv",
     "ERROR: the data set has a header but no rows of values; give the observations one row "
     "per date under the header",
     1,
     "Series date"},
    {"HeaderWithoutRowsDiagnose",
     {{"header.csv", "date,sales\n"}},
     "diagnose {d}/header.csv",
     "the data set has a header but no rows of values",
     1,
     "of date"},
    {"HeaderWithoutRowsFit",
     {{"header.csv", "date,sales\n"}},
     "fit - {d}/header.csv --engine arima",
     "the data set has a header but no rows of values",
     1,
     "the series date"},
    // An input that repeats another: its coefficient shows no estimate, and the user is told
    // which input to leave out (the fit goes on).
    {"FitInputCollinearWithAnother",
     {{"steps.csv", kTwiceTheStep}, {"steps.xml", kLevelWithTwoInputs}},
     "fit {d}/steps.xml {d}/steps.csv --input step --input double_step",
     "WARNING: y: The input double_step of the model of y is a combination of the model's level, "
     "slope, seasons or cycles and the inputs before it: the data do not identify its "
     "coefficient, which is not estimated; leave the input out",
     0,
     "The input step of"},
    // Series stacked in rows: the same date twice.
    {"StackedSeriesRepeatADate",
     {{"stacked.csv",
       "date,g,y\n1900-01-01,1,5\n1900-01-01,2,6\n1901-01-01,1,7\n"
       "1901-01-01,2,8\n"}},
     "forecast {d}/stacked.csv",
     "ERROR: the date 1900-01-01 appears twice (rows 1 and 2): the data set needs one row per "
     "date; when it holds several series one below the other, give forecast --by",
     1,
     "not in ascending order"},
    // Series stacked in rows: where the dates jump or go back, the column whose text changes
    // there is named with --by (the second series starts after the first one's end, then before).
    {"StackedSeriesJumpAhead",
     {{"stacked.csv",
       "series,date,y\nA,1900-01-01,5\nA,1901-01-01,6\nB,1905-01-01,7\nB,1906-01-01,8\n"}},
     "forecast {d}/stacked.csv",
     "ERROR: the dates are not one YEAR apart: 1905-01-01 follows 1901-01-01; the column series "
     "changes from A to B there: when the data set holds several series one below the other, "
     "give forecast --by series",
     1,
     "give every period"},
    {"StackedSeriesStartAgain",
     {{"stacked.csv",
       "date,name,y\n1900-01-01,A,5\n1901-01-01,A,6\n1900-01-01,B,7\n1901-01-01,B,8\n"}},
     "forecast {d}/stacked.csv",
     "ERROR: the dates are not in ascending order: 1900-01-01 follows 1901-01-01; the column name "
     "changes from A to B there: when the data set holds several series one below the other, "
     "give forecast --by name",
     1},
    // A gap in one series is not taken for a second series.
    {"GapInOneSeries",
     {{"gap.csv", "series,date,y\nA,1900-01-01,5\nA,1901-01-01,6\nA,1905-01-01,7\n"}},
     "forecast {d}/gap.csv",
     "ERROR: the dates are not one YEAR apart: 1905-01-01 follows 1901-01-01; give every period, "
     "with an empty value where none was observed",
     1,
     "--by"},
    // A module folder without the modules names the folder and the option that gives it.
    {"ModuleFolderWithoutTheEngine",
     {},
     "--module-path {d}/other fit - {d}/air.csv --engine esm",
     "ERROR: the esm engine (module libvxsorrel.so) could not be loaded from the module folder "
     "{d}/other; give --module-path (or TIDEMARK_MODULE_PATH) the folder that holds the modules",
     1},
    {"ModuleFolderThatDoesNotExist",
     {},
     "--module-path {d}/none forecast {d}/air.csv",
     "could not be loaded because the module folder {d}/none does not exist; give --module-path",
     1},
    // Intermittent demand: negative values warned of, negative lower limits explained, and
    // statistics that could not be computed are not shown as zeros.
    {"IntermittentDemandNegativeValues",
     {{"neg.csv",
       "date,demand\n2000-01-01,0\n2000-02-01,-5\n2000-03-01,0\n2000-04-01,0\n"
       "2000-05-01,-3\n2000-06-01,0\n2000-07-01,-4\n2000-08-01,0\n2000-09-01,-2\n"
       "2000-10-01,0\n2000-11-01,-6\n"}},
     "fit - {d}/neg.csv --engine idm",
     "WARNING: demand: the series has negative values (the smallest is -6); the intermittent "
     "demand model takes every value as a demand",
     0},
    {"IntermittentDemandLowerLimitBelowZero",
     {},
     "fit " + kExamples + "/specs/spare_parts_croston.xml " + kExamples + "/data/spare_parts.csv",
     "NOTE: demand: the lower limits of the forecasts go below 0 (to -0.",
     0},
    {"IntermittentStatisticsNotComputed",
     {{"few.csv",
       "date,demand\n2000-01-01,0\n2000-02-01,0\n2000-03-01,5\n2000-04-01,0\n"
       "2000-05-01,0\n2000-06-01,0\n2000-07-01,3\n2000-08-01,0\n2000-09-01,0\n"
       "2000-10-01,4\n"}},
     "forecast {d}/few.csv --select " + kExamples + "/specs/intermittent_models.xml",
     "WARNING: The statistics of fit of demand could not be computed",
     0,
     "Statistics of fit of demand"},
    // A message repeated for each of many nested elements is said once, with its count.
    {"DeeplyNestedSpecification",
     {{"deep.xml", kDeepSpecification}},
     "fit {d}/deep.xml {d}/air.csv",
     "WARNING: {d}/deep.xml: ESMSpec: the element a is not one this document knows and is "
     "skipped (20000 times)",
     0},
    // A season that takes its length from yearly data, which has none.
    {"UcmSeasonOnYearlyData",
     {{"season.xml",
       "<?xml version=\"1.0\"?>\n<UCMSpec version=\"1.0\" name=\"S\">\n"
       "  <Dependent symbol=\"flow\"/>\n  <Irregular/>\n  <Level/>\n"
       "  <Season length=\"0\" type=\"TRIG\"/>\n</UCMSpec>\n"}},
     "fit {d}/season.xml {d}/nile.csv",
     "A season of the model of flow takes its length from the series, and the series has none",
     1,
     "code 380"},
    // Level, slope and a season of 12 (11 diffuse elements): 13 diffuse elements, 12 years.
    {"UcmMoreDiffuseElementsThanObservations",
     {{"short.csv",
       "date,flow\n1871-01-01,1120\n1872-01-01,1160\n1873-01-01,963\n"
       "1874-01-01,1210\n1875-01-01,1160\n1876-01-01,1160\n1877-01-01,813\n"
       "1878-01-01,1230\n1879-01-01,1370\n1880-01-01,1140\n1881-01-01,995\n"
       "1882-01-01,935\n"},
      {"short.tm",
       "libname ex '{d}';\nproc ucm data=ex.short; id date interval=year; model "
       "flow;\n irregular; level; slope; season length=12 type=trig; run;\n"}},
     "run {d}/short.tm",
     "ERROR: the model needs more observations than the 12 usable ones of the BY group: each of "
     "the 13 diffuse elements of its state takes one",
     1,
     "the lags of the model need 0"},
    // Smoothing weight bounds the wrong way round: the failure says what to check.
    {"EsmBoundsTheWrongWayRound",
     {{"bounds.xml",
       "<?xml version=\"1.0\"?>\n<ESMSpec version=\"1.0\">\n  <ESMSpecTable "
       "modelCode=\"SIMPLE\" selectionCode=\"RMSE\" name=\"SIMPLE\">\n"
       "    <ESMParameter component=\"LEVEL\" lower=\"0.9\" upper=\"0.5\"/>\n"
       "  </ESMSpecTable>\n</ESMSpec>\n"}},
     "fit {d}/bounds.xml {d}/air.csv",
     "check that each ESMParameter's lower bound lies below its upper bound",
     1},
    // Stored estimates that a model cannot take: the warning names the parameter, and the
    // model is fitted instead (exit 0).
    {"StoredEstimatesLackAWeight",
     {{"winters.xml",
       "<?xml version=\"1.0\"?>\n<ESMSpec version=\"1.0\">\n  <ESMSpecTable "
       "modelCode=\"WINTERS\" selectionCode=\"RMSE\" name=\"WINTERS\"/>\n</ESMSpec>\n"},
      {"list.xml",
       "<?xml version=\"1.0\"?>\n<ModelSelection><ModelSpec "
       "file=\"winters\"/></ModelSelection>\n"},
      {"est.csv",
       "_NAME_,_MODEL_,Component,Parameter,Lag,Shift,Estimate\n"
       "passengers,winters,LEVEL,LEVEL,0,0,0.3\npassengers,winters,SEASON,SEASON,0,0,0.8\n"}},
     "forecast {d}/air.csv --select {d}/list.xml --run-mode 4 --inest {d}/est.csv",
     "WARNING: The stored estimates give no value for TREND, which the WINTERS model needs",
     0,
     "A parameter value is not valid"},
    {"StoredEstimatesLackAVariance",
     {{"bsm.xml",
       "<?xml version=\"1.0\"?>\n<UCMSpec version=\"1\">\n  <Dependent symbol=\"passengers\"/>\n"
       "  <Irregular/>\n  <Level/>\n  <Slope/>\n</UCMSpec>\n"},
      {"list.xml",
       "<?xml version=\"1.0\"?>\n<ModelSelection><ModelSpec file=\"bsm\"/></ModelSelection>\n"},
      {"est.csv",
       "_NAME_,_MODEL_,Component,Parameter,Lag,Shift,Estimate\n"
       "passengers,bsm,IRREGULAR,ERROR VARIANCE,0,0,200\n"
       "passengers,bsm,LEVEL,ERROR VARIANCE,0,0,300\n"}},
     "forecast {d}/air.csv --select {d}/list.xml --run-mode 3 --inest {d}/est.csv",
     "WARNING: The stored estimates give no value for SLOPE ERROR VARIANCE, which the UCM model "
     "needs",
     0,
     "A parameter value is not valid"},
    {"StoredVarianceBelowZero",
     {{"bsm.xml",
       "<?xml version=\"1.0\"?>\n<UCMSpec version=\"1\">\n  <Dependent symbol=\"passengers\"/>\n"
       "  <Irregular/>\n  <Level/>\n</UCMSpec>\n"},
      {"list.xml",
       "<?xml version=\"1.0\"?>\n<ModelSelection><ModelSpec file=\"bsm\"/></ModelSelection>\n"},
      {"est.csv",
       "_NAME_,_MODEL_,Component,Parameter,Lag,Shift,Estimate\n"
       "passengers,bsm,IRREGULAR,ERROR VARIANCE,0,0,200\n"
       "passengers,bsm,LEVEL,ERROR VARIANCE,0,0,-1\n"}},
     "forecast {d}/air.csv --select {d}/list.xml --run-mode 4 --inest {d}/est.csv",
     "WARNING: The stored estimate of LEVEL ERROR VARIANCE lies outside the values it may take in "
     "the UCM model",
     0,
     "A parameter value is not valid"},
    // An intermittent demand forecast's lower limits below 0 are said for what they are.
    {"ForecastIntermittentLowerLimitsBelowZero",
     {},
     "forecast " + kExamples + "/data/spare_parts.csv",
     "NOTE: demand: the lower limits of the forecasts go below 0",
     0},
};

INSTANTIATE_TEST_SUITE_P(Verbs, CommandMessagesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Run modes 3 and 4 of an intermittent demand model take the values --outest wrote: the
// estimates data set names no component model, so the specification's own holds. Held as
// they are (mode 4), they give the forecasts the fit that estimated them gave.
TEST_F(FitCommandTest, IntermittentModelForecastsWithItsStoredEstimates) {
  namespace fs = std::filesystem;
  fs::copy_file(kExamples + "/specs/spare_parts_croston.xml", folder_ / "croston.xml");
  write("list.xml",
        "<?xml version=\"1.0\"?>\n<ModelSelection><ModelSpec file=\"croston\"/></ModelSelection>\n");
  const std::string data = kExamples + "/data/spare_parts.csv";
  const std::string list = " --select " + path("list.xml") + " --quiet";
  const RunResult fitted = runTidemark("forecast " + data + list + " --outest " +
                                       path("est.csv") + " --out " + path("fitted.csv"));
  ASSERT_EQ(fitted.exitCode, 0) << fitted.output;
  const RunResult held = runTidemark("forecast " + data + list + " --run-mode 4 --inest " +
                                     path("est.csv") + " --out " + path("held.csv"));
  ASSERT_EQ(held.exitCode, 0) << held.output;
  EXPECT_EQ(held.output.find("could not be used"), std::string::npos) << held.output;
  const host::DataSet a = read(path("fitted.csv")), b = read(path("held.csv"));
  const auto column = [](const host::DataSet& d, const std::string& name) {
    for (const host::DataColumn& c : d.columns)
      if (c.name == name) return c.values;
    return std::vector<double>{};
  };
  const std::vector<double> forecastA = column(a, "PREDICT"), forecastB = column(b, "PREDICT");
  ASSERT_FALSE(forecastA.empty());
  EXPECT_EQ(forecastA, forecastB);
}

}  // namespace

namespace {

// The texts a coefficient may be written as are read: the diagnosis writes its coefficients with
// %g, which gives exponents and, for a value that is not finite, inf or nan; those, "." and an
// empty value leave the coefficient to the fit, and a number is its starting value. Every one of
// them is fitted to the Nile's AR(1) coefficient; statsmodels' exact likelihood puts it at
// 0.50625 (ARIMA(nile, order=(1, 0, 0), trend="c").fit().params[1]).
TEST_F(FitCommandTest, CoefficientsAsTheDiagnosisWritesThemAreRead) {
  for (const char* coefficient : {".", "", " . ", "inf", "-inf", "nan", "-nan", "5e-01", "0.5"}) {
    SCOPED_TRACE(std::string("coefficient=\"") + coefficient + "\"");
    const std::string spec = write("coef.xml", ar1Specification(coefficient));
    const RunResult result = runTidemark("fit " + spec + " " + kExamples +
                                         "/data/nile.csv --outest " + path("est.csv"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("not a number"), std::string::npos) << result.output;
    const host::DataSet estimates = read(path("est.csv"));
    const host::DataColumn* parameter = estimates.find("Parameter");
    const host::DataColumn* estimate = estimates.find("Estimate");
    ASSERT_NE(parameter, nullptr);
    ASSERT_NE(estimate, nullptr);
    int found = 0;
    for (size_t r = 0; r < parameter->texts.size(); ++r) {
      if (parameter->texts[r] != "AR1_1") continue;
      ++found;
      EXPECT_NEAR(estimate->values[r], 0.50625, 1e-3);
    }
    EXPECT_EQ(found, 1);
  }
}

}  // namespace
