// The levelization's observation records: what each letter copies out of the record, the two
// layouts and when they are built, and the weight and frequency slots without those variables.
#include "procs/limdep/levelization/observation_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "procs/limdep/levelization/levelize_context.h"

namespace {

using namespace limdep;

// Variables: 1 x, 2 y (numeric), 3 g (text), 4 n (numeric CLASS), 5 w, 6 f; one row at a time.
struct Row {
  double x = 0, y = 0, n = 0, w = 0, f = 0;
  std::string g;
  int numberReads = 0;
};

LevelizeDataSource sourceOf(Row* row) {
  LevelizeDataSource s;
  s.context = row;
  s.rewind = [](void*) {};
  s.next = [](void*) -> int32_t { return 1; };
  s.number = [](void* c, int32_t v) {
    auto* r = static_cast<Row*>(c);
    ++r->numberReads;
    switch (v) {
      case 1: return r->x;
      case 2: return r->y;
      case 4: return r->n;
      case 5: return r->w;
      case 6: return r->f;
      default: return effLevelizeMissing();
    }
  };
  s.text = [](void* c, int32_t, const char** text) {
    const auto* r = static_cast<Row*>(c);
    *text = r->g.data();
    return static_cast<int32_t>(r->g.size());
  };
  return s;
}

DesignVariable variable(const char* name, int32_t number, int32_t type, int32_t width) {
  DesignVariable v;
  v.name = name;
  v.variableNumber = number;
  v.type = type;
  v.length = type == 1 ? 8 : 6;
  v.levelWidth = width;
  v.relink();
  return v;
}

struct Records {
  Row row;
  DesignRowSpec design;
  LevelizeContext context;
  explicit Records(bool withAnalysis) {
    if (withAnalysis) {
      design.continuousTable.push_back(variable("x", 1, 1, 0));
      context.responseVariables = {2};
      context.weightVariable = 5;
      context.freqVariable = 6;
    }
    design.classTable.push_back(variable("g", 3, 2, 6));
    design.classTable.push_back(variable("n", 4, 1, 12));
    context.design = &design;
    context.source = sourceOf(&row);
  }
};

TEST(LevelizeRecordsTest, LettersCopyTheirFieldsInClassOrder) {
  Records r(true);
  r.row = Row{2.5, -1.25, 7, 0.5, 3, "ab", 0};
  double z = 0, y = 0, w = 0, f = 0, u = 0;
  ObservationText b;
  std::string g(6, '?'), n(12, '?');
  char* c[] = {g.data(), n.data()};
  ObservationOutputs out;
  out.z = &z;
  out.y = &y;
  out.c = c;
  out.w = &w;
  out.f = &f;
  out.u = &u;
  out.b = &b;
  EXPECT_EQ(effUnpackObservation(&r.context, "zcywfub", out), 1);
  EXPECT_EQ(z, 2.5);
  EXPECT_EQ(y, -1.25);
  EXPECT_EQ(w, 0.5);
  EXPECT_EQ(f, 3);
  EXPECT_EQ(u, 7);
  EXPECT_EQ(std::string(b.text, static_cast<size_t>(b.length)), "ab");
  EXPECT_EQ(g, "ab    ");        // $w.: the text, blank-padded to the level width
  EXPECT_EQ(n, "           7");  // BEST12., right-aligned
  // Layout F: x, y, the formatted g (6 bytes) and n (12), weight, frequency, n's raw value;
  // layout R: without the formatted texts.
  EXPECT_EQ(r.context.records.formatted.size, 8 + 8 + 6 + 12 + 8 + 8 + 8);
  EXPECT_EQ(r.context.records.formatted.formattedAt[1], 22);
  EXPECT_EQ(r.context.records.formatted.weightAt, 34);
  EXPECT_EQ(r.context.records.raw.size, 8 * 5);

  // An unknown letter takes no output and changes nothing.
  z = 0;
  EXPECT_EQ(effUnpackObservation(&r.context, "qz", out), 1);
  EXPECT_EQ(z, 2.5);
}

TEST(LevelizeRecordsTest, WeightAndFrequencySlotsExistWithoutTheirVariables) {
  Records r(false);
  r.row = Row{0, 0, -3, 9, 9, "xyz", 0};
  double u = 0, w = -1, f = -1;
  ObservationText b;
  ObservationOutputs out;
  out.u = &u;
  out.b = &b;
  out.w = &w;
  out.f = &f;
  EXPECT_EQ(effUnpackObservation(&r.context, "zubywf", out), 1);
  EXPECT_EQ(u, -3);
  EXPECT_EQ(std::string(b.text, static_cast<size_t>(b.length)), "xyz");
  EXPECT_EQ(w, -1);  // no weight variable: "w" gives nothing
  EXPECT_EQ(f, -1);
  const ObservationLayout& raw = r.context.records.raw;
  EXPECT_EQ(raw.size, 8 + 8 + 8);  // weight slot, frequency slot, n
  EXPECT_EQ(raw.weightAt, 0);
  EXPECT_EQ(raw.frequencyAt, 8);
  EXPECT_EQ(r.context.records.formatted.built, 0);  // "zub" needs no formatted texts
}

TEST(LevelizeRecordsTest, FormattedLayoutIsBuiltOnFirstUseAndKept) {
  Records r(true);
  r.row = Row{1, 2, 3, 1, 1, "q", 0};
  double z = 0, u = 0, y = 0, w = 0, f = 0;
  ObservationText b;
  std::string g(6, ' '), n(12, ' ');
  char* c[] = {g.data(), n.data()};
  ObservationOutputs out{&z, &y, c, &w, &f, &u, &b};
  effUnpackObservation(&r.context, "zub", out);
  EXPECT_EQ(r.context.records.raw.built, 1);
  EXPECT_EQ(r.context.records.formatted.built, 0);
  effUnpackObservation(&r.context, "zcywf", out);
  ASSERT_EQ(r.context.records.formatted.built, 1);
  const char* record = r.context.records.formatted.record.data();
  r.row.g = "later";
  effUnpackObservation(&r.context, "zcywf", out);
  EXPECT_EQ(r.context.records.formatted.record.data(), record);  // not rebuilt
  EXPECT_EQ(g, "later ");
  // formattedWanted reads layout F even without "c".
  r.context.formattedWanted = 1;
  r.row.n = 11;
  effUnpackObservation(&r.context, "u", out);
  EXPECT_EQ(u, 11);
  EXPECT_EQ(std::memcmp(r.context.records.formatted.record.data() +
                            r.context.records.formatted.formattedAt[1],
                        "          11", 12),
            0);

  // A reset (new level widths) lays the records out anew.
  r.design.classTable[0].levelWidth = 3;
  effResetObservationLayouts(&r.context);
  effUnpackObservation(&r.context, "c", out);
  EXPECT_EQ(r.context.records.formatted.size, 8 + 8 + 3 + 12 + 8 + 8 + 8);
  EXPECT_EQ(g.substr(0, 3), "lat");
}

}  // namespace
