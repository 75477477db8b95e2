// Tests of external models through a session: the forecasts handed in as a series of the
// caller come back as given, with the standard errors of the EXTSpec's error model (white
// noise: the root mean square of the errors over the fit span, here computed in the test from
// the series themselves), and the score of a selected external model holds them; a missing
// series or one that stops before the forecasts fails the model with a clear status. A model a
// user function fills finds its series in the caller's external-model store under the names
// "$EXM<caller number>.<spec number>" (and "_S", "_L", "_U"); the error model's estimates come
// back as rows (OUTEST from the object's parameter table, the estimates table from its model
// record), and the held results of the chosen model are post-adjusted and released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "counting_engine.h"
#include "engines/external/external_engine.h"
#include "manager/external_adapter.h"
#include "manager/external_results.h"
#include "manager/manager_messages.h"
#include "manager/output_rows.h"
#include "manager/session_state.h"
#include "manager_run_fixture.h"

namespace {

constexpr int kLength = 30;
constexpr int kLead = 3;  // the fixture's LEAD

class ExternalModelTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["OUTSIDE"] = {'6', host::toUtf16(R"(<EXTSpec version="1" label="vendor">
        <EXTSpecTable method="WHITENOISE"/><RoleMap predict="vendor"/></EXTSpec>)")};
    for (int t = 0; t < kLength + kLead; ++t)
      vendor_.push_back(20 + 3 * std::sin(t * 0.7) + 0.1 * t + (t % 2 == 0 ? 0.4 : -0.3));
  }
  static int32_t find(void* user, const char16_t* name, int32_t length, const double** values,
                      int64_t* count) {
    auto* self = static_cast<ExternalModelTest*>(user);
    const std::u16string_view wanted(name, static_cast<size_t>(length));
    const std::vector<double>* found = wanted == u"vendor"  ? &self->vendor_
                                       : wanted == u"scale" ? &self->scale_
                                                            : nullptr;
    if (found == nullptr) return 1;
    *values = found->data();
    *count = static_cast<int64_t>(found->size());
    return 0;
  }
  // The session is made by runList; the lookup goes in before its PREPARE through a second
  // series run on the same session.
  void runWithLookup(const std::string& list = R"(<ModelSelection><ModelSpec file="outside"/>
               <Holdout absolute="4"/></ModelSelection>)") {
    runList(list, y_);
    ASSERT_EQ(session_->block->setOption(session_, kMgrValueSeriesStore, &lookup_), 0);
    const MgrSeries again{u"sales", 5, 0, y_.data(), static_cast<int64_t>(y_.size())};
    ASSERT_EQ(session_->block->setSeries(session_, &again), 0);
    session_->block->prepare(session_);
    runStatus_ = session_->block->run(session_);
  }
  // The rows of the table with the id that belong to the model "outside" (the session's first
  // run, without the lookup, fell back to the default list).
  std::vector<EstimatesRow> modelRows(int32_t id) {
    void* table = nullptr;
    EXPECT_EQ(session_->block->getResult(session_, id, &table), 0);
    std::vector<EstimatesRow> rows;
    rtTableForEach(
        static_cast<NamedRecordTable*>(table),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          const auto* row = static_cast<EstimatesRow*>(record);
          if (mgrNameText(row->model) == u"outside")
            static_cast<std::vector<EstimatesRow>*>(argument)->push_back(*row);
          return kRtVisitUnchanged;
        },
        &rows);
    return rows;
  }
  // The five arrays of the chosen model: predicted, errors, lower, upper, standard errors.
  std::vector<std::vector<double>> fetch(int64_t n, int32_t* status = nullptr) {
    std::vector<std::vector<double>> out(5, std::vector<double>(static_cast<size_t>(n)));
    const int32_t got = session_->block->getSeriesArrays(
        session_, n, nullptr, out[0].data(), out[1].data(), out[2].data(), out[3].data(),
        out[4].data(), &first_, &count_);
    if (status != nullptr) *status = got;
    return out;
  }
  const std::vector<double> y_ = series(kLength);
  std::vector<double> vendor_;
  std::vector<double> scale_;  // an adjusting series
  // The caller's series, kept for the session's life (outputs read adjusting series from it).
  MgrSeriesStore lookup_{this, find, nullptr};
  int64_t first_ = 0, count_ = 0;
};

TEST_F(ExternalModelTest, ForecastsComeBackAsGivenWithWhiteNoiseStandardErrors) {
  runWithLookup();
  ASSERT_EQ(runStatus_, 0);
  std::vector<double> predicted(kLength + kLead), se(kLength + kLead);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, kLength + kLead, nullptr, predicted.data(),
                                             nullptr, nullptr, nullptr, se.data(), &first, &count),
            0);
  EXPECT_EQ(predicted, vendor_);
  double ss = 0;
  for (int t = 0; t < kLength; ++t) ss += (y_[t] - vendor_[t]) * (y_[t] - vendor_[t]);
  EXPECT_NEAR(se[kLength + 1], std::sqrt(ss / kLength), 1e-12);
  manager_test::Capture capture;
  ASSERT_EQ(session_->block->writeScore(session_, &manager_test::gSink, &capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->attributes.at("semantic"), "EXTScore");
  EXPECT_EQ(codeText(*doc->at("SCORE_1/XDESCR")->value()), "109011100000000000");
  const auto element = xmlis_test::parse(doc->at("SCORE_1/XML")->value()->text);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->tag, "ESMScore");
  ASSERT_EQ(element->all("Predicted").size(), static_cast<size_t>(kLead));
  EXPECT_EQ(std::stod(element->all("Predicted")[2]->attributes.at("value")), vendor_[kLength + 2]);
}

using CountingEngine = manager_test::CountingEngine<extCreateExtension>;

// The chosen model's object of the selection is kept, reset and fitted again for the forecast;
// the other one is released.
TEST_F(ExternalModelTest, TheChosenModelsObjectIsResetForTheForecast) {
  host_->registerSibling("vxlattice", CountingEngine::load);
  documents_["OTHER"] = {'6', host::toUtf16(R"(<EXTSpec version="1" label="other">
      <EXTSpecTable method="NONE"/><RoleMap predict="vendor"/></EXTSpec>)")};
  const std::string list = R"(<ModelSelection><ModelSpec file="outside"/>
      <ModelSpec file="other"/><Holdout absolute="4"/></ModelSelection>)";
  runList(list, y_);  // no series named "vendor" yet
  CountingEngine::clear();
  MgrSeriesStore lookup{this, find, nullptr};
  ASSERT_EQ(session_->block->setOption(session_, kMgrValueSeriesStore, &lookup), 0);
  const MgrSeries again{u"sales", 5, 0, y_.data(), static_cast<int64_t>(y_.size())};
  ASSERT_EQ(session_->block->setSeries(session_, &again), 0);
  session_->block->prepare(session_);
  ASSERT_EQ(session_->block->run(session_), 0);
  EXPECT_EQ(CountingEngine::created, 2);
  EXPECT_EQ(CountingEngine::resets, 1);
  EXPECT_EQ(CountingEngine::fits, 3);
}

TEST_F(ExternalModelTest, AMissingOrShortSeriesFailsTheModel) {
  struct Case {
    size_t keep;   // values of the vendor series kept (0: the series is not found)
    bool missing;  // every value kept is missing
    std::u16string_view text;
  } cases[] = {{0, false, u"No predictions"},
               {kLength, false, u"Predictions too short"},
               {kLength + kLead, true, u"No predictions"}};
  for (const Case& c : cases) {
    const std::u16string given = documents_["OUTSIDE"].second;
    if (c.keep == 0)
      documents_["OUTSIDE"].second = host::toUtf16(R"(<EXTSpec><RoleMap predict="absent"/>
          </EXTSpec>)");
    else
      vendor_.assign(c.keep, c.missing ? kRtMissing : 20.0);
    runWithLookup();
    std::pair<std::u16string_view, bool> found(c.text, false);
    void* table = nullptr;
    ASSERT_EQ(session_->block->getResult(session_, kMgrResultOutlog, &table), 0);
    rtTableForEach(
        static_cast<NamedRecordTable*>(table),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          const auto* row = static_cast<const OutlogRow*>(record);
          auto* wanted = static_cast<std::pair<std::u16string_view, bool>*>(argument);
          if (std::u16string_view(row->text, static_cast<size_t>(row->textLength)) == wanted->first)
            wanted->second = true;
          return kRtVisitUnchanged;
        },
        &found);
    EXPECT_TRUE(found.second) << c.keep;
    documents_["OUTSIDE"].second = given;
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
}

// The store route: the predictions and standard errors under "$EXM0.7" and "$EXM0.7_S" (the
// caller's number 0, the document's number 7); the limits' names are absent and skipped without
// a warning. Error model NONE: the standard errors as given, the limits predicted -/+ z se with
// z = qnorm(0.975) = 1.959963984540054 (R).
TEST_F(ExternalModelTest, AUserFunctionsForecastsComeFromTheExternalStore) {
  documents_["FILLED"] = {'6', host::toUtf16(R"(<EXTSpec version="1">
      <EXTSpecTable method="NONE"/></EXTSpec>)")};
  loaderValues_["FILLED"] = 7;
  std::vector<double> se(kLength + kLead);
  for (size_t t = 0; t < se.size(); ++t) se[t] = 0.5 + 0.01 * static_cast<double>(t);
  struct Store {
    MgrSeriesStore store{this, find, nullptr};
    const std::vector<double>* predicted = nullptr;
    const std::vector<double>* se = nullptr;
    std::vector<std::u16string> asked;
    static int32_t find(void* context, const char16_t* name, int32_t length, const double** values,
                        int64_t* count) {
      auto* self = static_cast<Store*>(context);
      const std::u16string key(name, static_cast<size_t>(length));
      self->asked.push_back(key);
      const std::vector<double>* series = key == u"$EXM0.7"     ? self->predicted
                                          : key == u"$EXM0.7_S" ? self->se
                                                                : nullptr;
      if (series == nullptr) return 1;
      *values = series->data();
      *count = static_cast<int64_t>(series->size());
      return 0;
    }
  } store;
  store.predicted = &vendor_;
  store.se = &se;
  external_ = &store.store;
  useJournal();
  runList(R"x(<ModelSelection><ModelSpec file="filled"/><Userfunc signature="vendor(y)"/>
      <Holdout absolute="4"/></ModelSelection>)x",
          y_);
  ASSERT_EQ(runStatus_, 0);
  EXPECT_EQ(store.asked.size() % 4, 0u);
  EXPECT_EQ(std::vector<std::u16string>(store.asked.begin(), store.asked.begin() + 4),
            (std::vector<std::u16string>{u"$EXM0.7", u"$EXM0.7_S", u"$EXM0.7_L", u"$EXM0.7_U"}));
  std::vector<double> predicted(kLength + kLead), stderrs(kLength + kLead), lower(kLength + kLead);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, kLength + kLead, nullptr, predicted.data(),
                                             nullptr, lower.data(), nullptr, stderrs.data(), &first,
                                             &count),
            0);
  EXPECT_EQ(predicted, vendor_);
  EXPECT_EQ(stderrs, se);
  EXPECT_NEAR(lower[kLength + 1], vendor_[kLength + 1] - 1.959963984540054 * se[kLength + 1],
              1e-12);
  for (uint32_t id : messageIds()) EXPECT_NE(id, kMgrMsgNamedSeriesMissing);
}

// Error model ERRORAUTO: rows for the error standard deviation and for rho with its inference.
// Reference (R 4.x, /usr/bin/Rscript), the errors e = y - v over the 30 fitted positions:
//   t <- 0:29; y <- 20 + 3 * sin(t * 0.7) + 0.1 * t
//   v <- y + 0.5 * sin(2.1 * t) + 0.2 * cos(0.37 * t^2); e <- y - v; n <- length(e)
//   fit <- lm(e[-1] ~ 0 + e[-n]); summary(fit)$coefficients   # rho, its se, t and p
//   sqrt(sum(residuals(fit)^2) / (n - 1))                       # sigma of the forecasts
TEST_F(ExternalModelTest, TheErrorModelsEstimatesComeBackAsRows) {
  documents_["OUTSIDE"].second = host::toUtf16(R"(<EXTSpec version="1">
      <EXTSpecTable method="ERRORAUTO"/><RoleMap predict="vendor"/></EXTSpec>)");
  for (int t = 0; t < kLength + kLead; ++t)
    vendor_[static_cast<size_t>(t)] = 20 + 3 * std::sin(t * 0.7) + 0.1 * t +
                                      0.5 * std::sin(2.1 * t) + 0.2 * std::cos(0.37 * t * t);
  options_.wantEstimates = 1;
  runWithLookup();
  ASSERT_EQ(runStatus_, 0);
  // OUTEST holds the rows of the object's parameter table; the estimates table those of its
  // model record, named by the catalogue texts. The values are the same.
  struct Table {
    int32_t id;
    std::u16string_view sigma, rho;
  } tables[] = {{kMgrResultOutest, u"SIGMA", u"RHO"},
                {kMgrResultEstimates, u"Error Standard Deviation", u"Error Model Parameter 1"}};
  for (const Table& table : tables) {
    const std::vector<EstimatesRow> rows = modelRows(table.id);
    ASSERT_EQ(rows.size(), 2u) << table.id;
    EXPECT_EQ(mgrNameText(rows[0].parameter), table.sigma);
    EXPECT_NEAR(rows[0].estimate, 0.39053223379445501, 1e-12);
    EXPECT_TRUE(rtIsMissing(rows[0].standardError));
    EXPECT_EQ(mgrNameText(rows[1].parameter), table.rho);
    EXPECT_NEAR(rows[1].estimate, -0.47098583966352708, 1e-12);
    EXPECT_NEAR(rows[1].standardError, 0.17486173407494604, 1e-12);
    EXPECT_NEAR(rows[1].tValue, -2.69347574616675, 1e-10);
    EXPECT_NEAR(rows[1].pValue, 0.011809903665427154, 1e-9);
  }
  // The parameter count is the object's: rho.
  const ModelNode& node = *mgrStateOf(session_)->root->children.at(0);
  EXPECT_EQ(mgrExternalParameterCount(node), 1);
}

// The chosen external model's held result record is post-adjusted: predictions and limits
// multiplied by the adjusting series, standard errors by its size, errors measured on the
// caller's series; the score keeps the forecasts as the object gives them. A release frees the
// held record also when the node keeps its object, and the series are then not available.
TEST_F(ExternalModelTest, TheHeldResultsArePostAdjustedAndReleased) {
  for (int t = 0; t < kLength + kLead; ++t) scale_.push_back(t % 2 == 0 ? -2.0 : 3.0);
  MgrAdjustment multiply{};
  multiply.postOperation = kMgrAdjustMultiply;
  multiply.variableLength = 5;
  std::copy_n(u"scale", 5, multiply.variable);
  MgrAdjustments adjustments{&multiply, &multiply, 1, 0, 1};
  adjustments_ = &adjustments;
  runWithLookup();
  ASSERT_EQ(runStatus_, 0);
  const auto got = fetch(kLength + kLead);
  EXPECT_EQ(first_, kLength);
  EXPECT_EQ(count_, kLead);
  // White noise: sigma is the root mean square of the errors over the fit span.
  double ss = 0;
  for (int t = 0; t < kLength; ++t) ss += (y_[t] - vendor_[t]) * (y_[t] - vendor_[t]);
  const double sigma = std::sqrt(ss / kLength);
  for (size_t t = 0; t < static_cast<size_t>(kLength + kLead); ++t) {
    EXPECT_NEAR(got[0][t], scale_[t] * vendor_[t], 1e-9) << t;
    EXPECT_NEAR(got[4][t], std::fabs(scale_[t]) * sigma, 1e-9) << t;
    EXPECT_LT(got[2][t], got[0][t]) << t;
    EXPECT_GT(got[3][t], got[0][t]) << t;
    if (t < static_cast<size_t>(kLength))
      EXPECT_NEAR(got[1][t], y_[t] - scale_[t] * vendor_[t], 1e-9) << t;
    else
      EXPECT_TRUE(rtIsMissing(got[1][t])) << t;
  }
  manager_test::Capture capture;
  ASSERT_EQ(write(capture), 0);
  const auto doc = xmlis_test::parse(capture.text);
  ASSERT_NE(doc, nullptr);
  const auto element = xmlis_test::parse(doc->at("SCORE_1/XML")->value()->text);
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(element->all("Predicted").size(), static_cast<size_t>(kLead));
  EXPECT_EQ(std::stod(element->all("Predicted")[0]->attributes.at("value")), vendor_[kLength]);

  MgrSessionState& state = *mgrStateOf(session_);
  ModelNode& node = *state.root->children.at(0);
  node.combination.onSelectedPath = true;
  EXPECT_EQ(mgrExternalRelease(state, node, 0), 0);
  EXPECT_EQ(node.held, nullptr);
  EXPECT_NE(node.combination.engineObject, nullptr);
  MgrSeriesRequest request;
  EXPECT_EQ(mgrExternalGetSeries(state, node, request), kMgrBusy);
  int32_t status = 0;
  fetch(kLength + kLead, &status);
  EXPECT_EQ(status, kMgrFailure);
  EXPECT_EQ(mgrExternalRelease(state, node, 1), 0);
  EXPECT_EQ(node.combination.engineObject, nullptr);
  EXPECT_EQ(mgrExternalParameterCount(node), -1);
}

// An entry labelled "External Model" (in any case) is named by its error model's catalogue text
// in the selection table and keeps its own label in the forecast pass; another label stays.
TEST_F(ExternalModelTest, AGenericLabelShowsTheErrorModelInTheSelectionTable) {
  struct Case {
    const char* label;
    std::u16string_view selection;
  } cases[] = {{"external MODEL", u"External Forecast, White Noise Errors"},
               {"vendor plan", u"vendor plan"}};
  options_.wantModelSelect = 1;
  for (const Case& c : cases) {
    runWithLookup(std::string(R"(<ModelSelection><ModelSpec file="outside" label=")") + c.label +
                  R"("/><Holdout absolute="4"/></ModelSelection>)");
    ASSERT_EQ(runStatus_, 0);
    void* table = nullptr;
    ASSERT_EQ(session_->block->getResult(session_, kMgrResultModelSelect, &table), 0);
    std::vector<std::u16string> labels;
    rtTableForEach(
        static_cast<NamedRecordTable*>(table),
        [](NamedRecordTable*, void* argument, void* record) -> int32_t {
          const auto* row = static_cast<const ModelSelectRow*>(record);
          if (mgrNameText(row->model) == u"outside")
            static_cast<std::vector<std::u16string>*>(argument)->emplace_back(
                mgrLabelText(row->label));
          return kRtVisitUnchanged;
        },
        &labels);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), c.selection) << c.label;
    const ModelNode& node = *mgrStateOf(session_)->root->children.at(0);
    EXPECT_EQ(node.label, host::toUtf16(c.label));
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
}

// Run mode 4 without parameter values for the model: a warning, and the error model is
// estimated as in mode 2; the forecasts come back as given.
TEST_F(ExternalModelTest, RunModeFourWithoutParametersFitsTheErrorModel) {
  runMode_ = 4;
  useJournal();
  runWithLookup();
  ASSERT_EQ(runStatus_, 0);
  std::vector<double> predicted(kLength + kLead);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, kLength + kLead, nullptr, predicted.data(),
                                             nullptr, nullptr, nullptr, nullptr, &first, &count),
            0);
  EXPECT_EQ(predicted, vendor_);
  const std::vector<uint32_t> ids = messageIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), kMgrMsgParametersNotUsed), ids.end());
}

// A named standard-error series that is not among the caller's series is reported and skipped:
// the model fits with its error model's standard errors.
TEST_F(ExternalModelTest, AMissingOptionalSeriesIsReportedAndSkipped) {
  documents_["OUTSIDE"].second = host::toUtf16(R"(<EXTSpec version="1">
      <EXTSpecTable method="WHITENOISE"/><RoleMap predict="vendor" std="nowhere"/></EXTSpec>)");
  useJournal();
  runWithLookup();
  ASSERT_EQ(runStatus_, 0);
  bool named = false;
  for (const host::JournalMessage& m : *host::journalMessages(journal_))
    named |= static_cast<uint32_t>(m.status) == kMgrMsgNamedSeriesMissing &&
             m.text.find(u"nowhere") != std::u16string::npos;
  EXPECT_TRUE(named);
  std::vector<double> se(kLength + kLead);
  int64_t first = 0, count = 0;
  ASSERT_EQ(session_->block->getSeriesArrays(session_, kLength + kLead, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, se.data(), &first, &count),
            0);
  double ss = 0;
  for (int t = 0; t < kLength; ++t) ss += (y_[t] - vendor_[t]) * (y_[t] - vendor_[t]);
  EXPECT_NEAR(se[kLength], std::sqrt(ss / kLength), 1e-12);
}

}  // namespace
