// The score evaluator: loading and scoring 1,000 score documents (ARIMA models of the logged
// airline series with one input bound by the caller, plain and inside item-store documents,
// and stored forecasts). The figure that matters is the time per document.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_host.h"
#include "engines/arima/arima_test_models.h"
#include "engines/arima/series_input.h"
#include "runtime/missing.h"
#include "score/score_documents.h"
#include "score/score_evaluator.h"
#include "spec/xml_support.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

// Builds a fixed set of score documents once, then times a full load, bind and compute cycle over
// all of them. The corpus function makes the texts and the future input values on first use and
// keeps them in a static, so repeated runs of the benchmark share them. The benchmark gives each
// text a new ScoreEvaluator, while the XML support and the scratch pool are made once per run and
// outlive every evaluator.
constexpr int kDocuments = 1000;
constexpr int32_t kLead = 12;

struct Corpus {
  std::vector<std::u16string> texts;
  std::vector<double> future;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    benchHost();
    Corpus out;
    const std::vector<double> y = test_support::exampleSeries("airline.csv", true);
    const int32_t n = static_cast<int32_t>(y.size());
    // The input covers the n observed periods plus the lead: the first n values go into the fitted
    // series, the last 12 become the future values bound at scoring time.
    std::vector<double> x(n + kLead);
    for (int32_t t = 0; t < n + kLead; ++t) x[t] = 3 + std::sin(0.4 * t);
    out.future.assign(x.begin() + n, x.end());
    std::vector<double> xs(x.begin(), x.begin() + n);
    for (int i = 0; i < kDocuments; ++i) {
      // Four kinds in rotation, 250 of each: 0 and 1 are plain model documents, 2 wraps the model
      // in an item store, 3 holds stored forecasts.
      const int kind = i % 4;
      if (kind == 3) {
        std::vector<double> p(kLead), s(kLead);
        // Document 3, for example, gets predictions 103 to 114 and standard errors 1.0 to 2.1.
        for (int k = 0; k < kLead; ++k) {
          p[k] = 100 + i + k;
          s[k] = 1 + 0.1 * k;
        }
        out.texts.push_back(score_test::utf16(score_test::storedText(p, s)));
        continue;
      }
      // The small step in i gives each model document its own value, from 0.0013 at i = 0 to
      // 0.002298 at i = 998.
      arima_test::Model m(kRtMissing, 0.0013 + 1e-6 * i, {1, 12});
      m.addMa({1}, {0.4});
      m.addMa({12}, {0.55});
      m.addInput({.scale = 0.01, .den = {m.factor({1}, {0.5})}});
      arima_test::Series series(y, {xs});
      test_support::TrackingPool pool;
      ArimaScoreState* state = nullptr;
      armScoreState(m.view(), &series.record, FitSpan{0, n, 0, {0, 0}}, kind, pool.pool(),
                    pool.pool(), &state);
      const std::string xml = score_test::arimaxText(*state, kLead, {{"x"}, {}});
      if (kind == 2) {
        score_test::ItemStoreDocument d;
        d.actLead = kLead;
        for (int k = 0; k < kLead; ++k) d.times.push_back(k);
        d.controls = {{"x", out.future}};
        d.groups = {{"SCORE_1", xml, '7'}};
        out.texts.push_back(score_test::itemStoreText(d));
      } else {
        out.texts.push_back(score_test::utf16(xml));
      }
    }
    return out;
  }();
  return c;
}

void BM_LoadAndScore1000Documents(benchmark::State& state) {
  const Corpus& c = corpus();
  XmlSupport support{};
  specInitXml(&support, nullptr);
  HostServices* services = benchHost().services();
  const unsigned char record[24] = {};
  HostPool* scratch = services->createPool(services, record, nullptr, nullptr);
  for (auto _ : state) {
    for (const std::u16string& text : c.texts) {
      ScoreEvaluator evaluator(&support, scratch);
      evaluator.load(text);
      evaluator.setLead(kLead);
      // A document that lists no symbols takes no input, so binding is skipped. The count passed
      // must match the length of c.future, which is also kLead.
      if (!evaluator.symbols().empty()) evaluator.bindInput(u"x", kLead, c.future.data());
      evaluator.compute(kScorePredicted | kScoreStandardError | kScoreUpper | kScoreLower);
      benchmark::DoNotOptimize(evaluator.output(kScorePredicted).data());
    }
  }
  // Seconds per document (shown with its SI prefix).
  state.counters["per_document"] = benchmark::Counter(
      kDocuments, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  scratch->release(scratch);
  specReleaseXml(&support);
}
BENCHMARK(BM_LoadAndScore1000Documents)->Unit(benchmark::kMillisecond);

}  // namespace
