// Block season, spline season and season harmonic description tables.
#include "procs/ucm/output_descriptions.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/component_item.h"
#include "engines/ucm/work_model.h"
#include "procs/common/output_protocol.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_text.h"
#include "procs/ucm/ucm_grammar.h"
#include "runtime/missing.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;

// The one dynamic these description tables share: their label, taken from the message of this
// number.
OutputRecords labelled(int32_t number) {
  OutputRecords r;
  r.dynamicText("Label", ucpName(ucpMessageString(number)));
  return r;
}

// The length of the longest name, but at least 8: "Season" gives 8 and "SplineSeason 2" gives 14.
int32_t nameWidth(const std::vector<std::string>& names) {
  size_t width = 8;
  for (const std::string& n : names) width = std::max(width, n.size());
  return static_cast<int32_t>(width);
}

// j counts from 0 and the text from 1: the second of two is "BlockSeason 2", while a single one
// stays "BlockSeason".
std::string numbered(const char* stem, size_t j, size_t count) {
  return count > 1 ? std::string(stem) + " " + std::to_string(j + 1) : std::string(stem);
}

// The estimate of the variance of component instance j of `kind`, or `given`.
double varianceOf(const UcpGroupResults& r, int32_t kind, int32_t j, double given) {
  // The first estimate that matches both kind and instance is taken. A variance that was not
  // estimated has no match and keeps the value given in the statement.
  for (int32_t k = 0; k < r.estimateCount; ++k)
    if (r.estimates[k].kind == kind && r.estimates[k].component == j)
      return r.estimates[k].estimate;
  return given;
}

}  // namespace

// Runs after the season and cycle descriptions exist, since it fills entries in place by index.
// The harmonic lists are appended to, so the season descriptions must be new for the group; the
// block and spline lists are cleared here.
void ucpDescribeMoreComponents(const UcpContext& c, const UcpGroupResults& r, UcpOutputGroup& g) {
  // Seasons: the harmonic tests of the final state. Plain and harmonic-list seasons are
  // numbered apart by the computation.
  std::vector<const ProcStatement*> statements;
  // Collected in statement order, so that the j-th SEASON statement is read for the j-th season of
  // the context.
  for (const ProcStatement* s = c.root; s != nullptr; s = s->next)
    if (std::strcmp(s->name, "SEASON") == 0) statements.push_back(s);
  // A separate counter for each of the two numberings: seasons that are plain, listed and plain
  // again get the instances 0, 0 and 1, and the kind tells the first two apart.
  int32_t plain = 0, listed = 0;
  for (size_t j = 0; j < c.seasons.size() && j < g.seasonDescriptions.size(); ++j) {
    UcpSeasonDescription& d = g.seasonDescriptions[j];
    const bool list = c.seasons[j].hasHarmonicList;
    const int32_t kind = list ? kUcmSeriesHarmonicSeason : kUcmSeriesSeason;
    const int32_t instance = list ? listed++ : plain++;
    d.printHarmonics =
        j < statements.size() && procs::flagSet(statements[j], pos::kSeasonPrintHarmonics);
    for (int32_t i = 0; i < r.significanceCount; ++i) {
      const UvcSignificanceRow& t = r.significance[i];
      // A season without a matching row keeps empty harmonic lists, which ucpWriteSeasonHarmonics
      // takes as untested.
      if (t.kind != kind || t.instance != instance || t.harmonicCount <= 0) continue;
      // The four lists grow together, because the writer reads them with one index. Without
      // harmonic numbers the harmonics are 1, 2 and so on up to the count.
      for (int32_t h = 0; h < t.harmonicCount; ++h) {
        d.harmonics.push_back(t.harmonicNumbers != nullptr ? t.harmonicNumbers[h] : h + 1);
        d.harmonicDf.push_back(t.harmonicDf[h]);
        d.harmonicChiSquare.push_back(t.harmonicChiSquare[h]);
        d.harmonicPValue.push_back(t.harmonicPValue[h]);
      }
    }
  }
  // Cycles: the amplitude of the final state and its ratio to the final level.
  for (int32_t i = 0; i < r.significanceCount; ++i) {
    const UvcSignificanceRow& t = r.significance[i];
    // The instance is checked against the descriptions before it is used as an index. A cycle
    // without a row keeps the missing amplitude and ratio it was given earlier.
    if (t.kind == kUcmSeriesCycle && t.instance >= 0 &&
        t.instance < static_cast<int32_t>(g.cycleDescriptions.size())) {
      g.cycleDescriptions[t.instance].amplitude = t.amplitude;
      g.cycleDescriptions[t.instance].levelRatio = t.levelRatio;
    }
  }
  g.blockSeasonDescriptions.clear();
  for (size_t j = 0; j < c.blockSeasons.size(); ++j) {
    const UcpBlockSeason& b = c.blockSeasons[j];
    // The braces fill the description by position, so their order must follow the order of its
    // members.
    g.blockSeasonDescriptions.push_back(
        {numbered("BlockSeason", j, c.blockSeasons.size()), b.trigonometric, b.blockSize, b.blocks,
         b.offset, varianceOf(r, kParamBlockSeasonVariance, static_cast<int32_t>(j), b.variance)});
  }
  // Spline seasons: the estimated variances come in the order of the seasons whose variance
  // is estimated.
  g.splineSeasonDescriptions.clear();
  // These estimates are matched by order and not by component number, unlike in varianceOf.
  std::vector<double> estimated;
  for (int32_t k = 0; k < r.estimateCount; ++k)
    if (r.estimates[k].kind == kParamRandomSeasonSplineVariance)
      estimated.push_back(r.estimates[k].estimate);
  size_t next = 0;
  for (size_t j = 0; j < c.splineSeasons.size(); ++j) {
    const UcpSplineSeason& s = c.splineSeasons[j];
    double variance = s.variance;
    // Only a season whose variance is not fixed uses up an estimate. With three seasons, the
    // second fixed, and estimates 0.5 and 0.2, the first gets 0.5, the second keeps its own value
    // and the third gets 0.2. When the estimates run out, the statement's value stays.
    if (!s.fixed && next < estimated.size()) variance = estimated[next++];
    g.splineSeasonDescriptions.push_back({numbered("SplineSeason", j, c.splineSeasons.size()),
                                          s.length, s.degree, static_cast<int32_t>(s.knots.size()),
                                          s.offset, variance});
  }
}

void ucpWriteBlockAndSplineSeasonDescriptions(void* manager, const UcpOutputGroup& g) {
  if (!g.blockSeasonDescriptions.empty()) {
    // The names are gathered before the table is built, because the width of the name column is
    // fixed when the column is declared.
    std::vector<std::string> names;
    for (const auto& b : g.blockSeasonDescriptions) names.push_back(b.name);
    OutputTableWriter t(manager, "BlockSeasonDescription", ucpText(5216),
                        static_cast<int32_t>(g.blockSeasonDescriptions.size()));
    const int32_t nameCell = t.textColumn("Name", ucpText(5211), nameWidth(names));
    // Wide enough for either type's text.
    const int32_t typeCell =
        t.textColumn("Type", ucpText(5204),
                     static_cast<int32_t>(
                         std::max(ucpMessageString(5205).size(), ucpMessageString(5206).size())));
    int32_t* blockSize = t.integerColumn("BlockSize", ucpText(5212));
    int32_t* blocks = t.integerColumn("NBlocks", ucpText(5213));
    int32_t* offset = t.integerColumn("Offset", ucpText(5214));
    double* variance = t.doubleColumn("ErrorVar", ucpText(5215), 11, -1, 1);
    t.publish("nuv.UCM.BlockSeasonDescription", labelled(5210));
    // The pointers are the cells of the current row: all are set, then row() ends it.
    for (const UcpBlockSeasonDescription& b : g.blockSeasonDescriptions) {
      t.setText(nameCell, b.name);
      // Message 5206 is the text for a trigonometric season and 5205 for the other type.
      t.setText(typeCell, ucpMessageString(b.trigonometric ? 5206 : 5205));
      *blockSize = b.blockSize;
      *blocks = b.blocks;
      *offset = b.offset;
      *variance = b.errorVariance;
      t.row();
    }
    t.finish();
  }
  if (!g.splineSeasonDescriptions.empty()) {
    std::vector<std::string> names;
    for (const auto& s : g.splineSeasonDescriptions) names.push_back(s.name);
    OutputTableWriter t(manager, "SplineSeasonDescription", ucpText(5241),
                        static_cast<int32_t>(g.splineSeasonDescriptions.size()));
    const int32_t nameCell = t.textColumn("Name", ucpText(5211), nameWidth(names));
    int32_t* length = t.integerColumn("SeasonLength", ucpText(5202));
    int32_t* degree = t.integerColumn("Degree", ucpText(5208));
    int32_t* knots = t.integerColumn("NKnots", ucpText(5209));
    int32_t* offset = t.integerColumn("Offset", ucpText(5214));
    double* variance = t.doubleColumn("ErrorVar", ucpText(5215), 11, -1, 1);
    t.publish("nuv.UCM.SplineSeasonDescription", labelled(5240));
    for (const UcpSplineSeasonDescription& s : g.splineSeasonDescriptions) {
      t.setText(nameCell, s.name);
      *length = s.length;
      *degree = s.degree;
      *knots = s.knots;
      *offset = s.offset;
      *variance = s.errorVariance;
      t.row();
    }
    t.finish();
  }
}

void ucpWriteSeasonHarmonics(void* manager, const UcpOutputGroup& g) {
  std::vector<std::string> names;
  bool any = false;
  for (const UcpSeasonDescription& s : g.seasonDescriptions) {
    names.push_back(s.name);
    // One season that qualifies is enough to make the table, while the name column is sized for
    // all the seasons.
    any |= s.trigonometric && s.printHarmonics;
  }
  // Leaves before the writer is created, so that no empty table is begun.
  if (!any) return;
  OutputTableWriter t(manager, "SeasonHarmonics", ucpText(5252));
  const int32_t nameCell = t.textColumn("Name", ucpText(5201), nameWidth(names));
  int32_t* length = t.integerColumn("SeasonLength", ucpText(5202));
  int32_t* harmonic = t.integerColumn("Harmonic", ucpText(5251));
  double* period = t.doubleColumn("period", ucpText(5223), 9, 2, 4);
  double* chiSquare = t.doubleColumn("ChiSq", ucpText(7303), 8, 2);
  int32_t* df = t.integerColumn("DF", ucpText(7304));
  double* probability = t.formatColumn("ProbChiSq", ucpText(7305), "PVALUE6.");
  t.publish("nuv.UCM.SeasonHarmonic", labelled(5250));
  for (const UcpSeasonDescription& s : g.seasonDescriptions) {
    // The same test as in the first loop, so the table has rows for just the seasons that caused
    // it.
    if (!s.trigonometric || !s.printHarmonics) continue;
    // Without tests (a season not in the final state) the rows still list the harmonics.
    const size_t rows =
        !s.harmonics.empty() ? s.harmonics.size() : static_cast<size_t>(std::max(s.length / 2, 0));
    // Untested seasons list half their length, rounded down: 12 gives harmonics 1 to 6 with
    // periods 12, 6, 4, 3, 2.4 and 2, and 7 gives three. A tested season listing harmonics 1 and 3
    // of 12 has periods 12 and 4. The harmonic cell must be set before the period, which divides
    // by it.
    for (size_t l = 0; l < rows; ++l) {
      // An untested row shows a missing statistic and probability and 0 degrees of freedom.
      const bool tested = l < s.harmonics.size();
      t.setText(nameCell, s.name);
      *length = s.length;
      *harmonic = tested ? s.harmonics[l] : static_cast<int32_t>(l + 1);
      *period = static_cast<double>(s.length) / *harmonic;
      *chiSquare = tested ? s.harmonicChiSquare[l] : ucpMissing();
      *df = tested ? s.harmonicDf[l] : 0;
      *probability = tested ? s.harmonicPValue[l] : ucpMissing();
      t.row();
    }
  }
  t.finish();
}

}  // namespace ucm
