// Tests of the levelization: levels and level orders of a small data set worked out by hand,
// whole levelized data sets turned into design rows against R's model.matrix and splines::bs,
// and cross products of the design services against R's crossprod (levelize_reference.R beside
// this file prints the values, already in the design's column order), the missing-value rules,
// a CLASS variable with 10^5 levels, a variable that is not on the data set and a data set
// without rows. The data are read through the host data-set source.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../kept_catalogue.h"
#include "host/data/sort_service.h"
#include "host/data/utility_files.h"
#include "procs/limdep/design/effect_table.h"
#include "procs/limdep/statements/effect_language.h"
#include "procs/limdep/levelization/constructed_pass.h"
#include "procs/limdep/levelization/levelize_context.h"
#include "procs/limdep/levelization/levelize_messages.h"
#include "procs/limdep/levelization/unique_column_names.h"
#include "procs/limdep/levelization/services_source.h"
#include "procs/limdep/levelization/data_set_source.h"
#include "procs/limdep/levelization/levelize_threads.h"
#include "procs/limdep/design/polynomial_effect.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/levelization/design_copy.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/design/spline_effect.h"
#include "support/tracking_pool.h"

namespace {

using limdep::LevelizeContext;

// clang-format off
// (Intercept) Ap Aq Bu Bv x
const std::vector<double> kMain = {1, 0, 1, 0, 1, 0.5, 1, 1, 0, 1, 0, 2.25, 1, 0, 0, 1, 0, -1, 1, 1, 0, 0, 0, 3.5, 1, 0, 1, 0, 0, 1.75, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, -0.5, 1, 0, 0, 0, 0, 2.5, 1, 0, 1, 1, 0, 4, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, -1.5, 1, 0, 1, 0, 1, 3};
// (Intercept) Ap Aq Bu Bv Ap:Bu Ap:Bv Aq:Bu Aq:Bv x
const std::vector<double> kCrossed = {1, 0, 1, 0, 1, 0, 0, 0, 1, 0.5, 1, 1, 0, 1, 0, 1, 0, 0, 0, 2.25, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3.5, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1.75, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, -0.5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2.5, 1, 0, 1, 1, 0, 0, 0, 1, 0, 4, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1.5, 1, 0, 1, 0, 1, 0, 0, 0, 1, 3};
// (Intercept) Bu Bv Bu:Ap Bu:Aq Bv:Ap Bv:Aq Bw:Ap Bw:Aq x
const std::vector<double> kNested = {1, 0, 1, 0, 0, 0, 1, 0, 0, 0.5, 1, 1, 0, 1, 0, 0, 0, 0, 0, 2.25, 1, 1, 0, 0, 0, 0, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 3.5, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1.75, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, -0.5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2.5, 1, 1, 0, 0, 1, 0, 0, 0, 0, 4, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, -1.5, 1, 0, 1, 0, 0, 0, 1, 0, 0, 3};
// (Intercept) Ap Aq Bu Bv Ap:Bu Ap:Bv Aq:Bu Aq:Bv Cs Ap:Cs Aq:Cs Bu:Cs Bv:Cs x
const std::vector<double> kBarOrder2 = {1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0.5, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2.25, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 3.5, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1.75, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, -0.5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2.5, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, -1.5, 1, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 3};
// Ap:Bu Ap:Bv Ap:Bw Aq:Bu Aq:Bv Aq:Bw Ar:Bu Ar:Bw
const std::vector<double> kGlmCrossed = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
// Intercept s1 s2 s3 s4 s5 s6
const std::vector<double> kSpline = {1, 0, 0.18782870022539444, 0.5961682945154021, 0.21581517655897828, 0.00018782870022539469, 0, 1, 0, 0, 0.14495679939894812, 0.56947314049586772, 0.28547614575507135, 9.3914350112697686e-05, 1, 0.38467317806160783, 0.51897069872276491, 0.092975206611570271, 0.0033809166040571006, 0, 0, 1, 0, 0, 0.0033809166040570993, 0.092975206611570244, 0.51897069872276491, 0.38467317806160783, 1, 0, 0.002934823441021786, 0.29928155522163785, 0.58243332081142007, 0.11535030052592038, 0, 1, 0.0060105184072126181, 0.40063861758076641, 0.5020661157024795, 0.091284748309541724, 0, 0, 1, 0.09391435011269722, 0.58151765589782123, 0.29752066115702486, 0.027047332832456805, 0, 0, 1, 0, 0, 0.091284748309541697, 0.50206611570247928, 0.40063861758076635, 0.0060105184072126276, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0.064425244177310284, 0.53700225394440282, 0.38655146506386184, 0.012021036814425247, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0.027047332832456795, 0.29752066115702475, 0.58151765589782123, 0.093914350112697248};
// cross products of (Intercept) Ap Aq x y
const std::vector<double> kCrossProducts = {12, 3, 3, 5, 0, 5, 15.5, 6.75, 8.75, 56.375, 14.5, -0.25, 12.5, 34.875, 48.625};
// Intercept s1 s2 s3 s4 s5 s6
const std::vector<double> kSplinePercentile = {1, 0, 0.20658627655016221, 0.58003898939199172, 0.21285185824085257, 0.00052287581699346399, 0, 1, 0, 6.1210748607455476e-05, 0.15969958506531928, 0.57252678588541961, 0.26771241830065357, 0, 1, 0.36443148688046645, 0.54025962994087173, 0.091957395956206722, 0.0033514872224549644, 0, 0, 1, 0, 0, 0.0037296037296037296, 0.10125395971549818, 0.56320032367369643, 0.33181611288120166, 1, 0, 0.0076513435759319338, 0.31396328468006252, 0.56544419527341727, 0.11294117647058821, 0, 1, 0.0029154518950437317, 0.41452811241933962, 0.4920662806793325, 0.090490155006284045, 0, 0, 1, 0.07871720116618075, 0.60120804676858108, 0.29326285428559845, 0.026811897779639715, 0, 0, 1, 0, 0, 0.10069930069930069, 0.51847229693383534, 0.38037323623122438, 0.00045516613563950848, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0.08147150639652323, 0.52984469163694237, 0.37456615490771084, 0.014117647058823526, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0.029836829836829837, 0.3177239854162931, 0.59554341779193853, 0.056895766954938552};
// Intercept 1.0 0.1 2.0 1.1 0.2
const std::vector<double> kStandardizedPolynomial = {1, -0.43547337262076102, 0.17344982088821301, 0.18963705826170019, -0.075532778482657048, 0.030084840366153172, 1, 0.52715197738302644, -0.86724910444106484, 0.27788920725883481, -0.45717208028976614, 0.75212100915382896, 1, -1.2605808154811504, 0.47079237098229237, 1.5890639923591221, -0.59347183093516243, 0.22164545657512841, 1, 1.2147415131000172, -0.27256400425290606, 1.4755969436485192, -0.33109481094277465, 0.074291136414378192, 1, 0.25211616309622997, 1.2141487462174909, 0.063562559694364834, 0.3061065233244521, 1.4741571779415052, 1, -0.71050918690755738, -1.3132629295821838, 0.50482330468003833, 0.93308537629327426, 1.7246595222147798, 1, -0.98554500119435384, -0.42123527929994575, 0.97129894937917893, 0.41514632384076899, 0.17743916052690331, 1, 0.66466988452642461, 0.024778545841173324, 0.44178605539637061, 0.016469553202985394, 0.00061397633400312791, 1, 1.4897773273868138, 1.9575051214526893, 2.2194364851957977, 2.9162467481837879, 3.8318263005135078, 1, -0.16043755833396461, -1.1645916545351442, 0.0257402101241643, 0.18684424150973056, 1.3562737218129048, 1, -1.5356166297679468, -0.71857782939402515, 2.3581184336198673, 1.1034600646000194, 0.5163540968966287, 1, 0.93970569881322097, 0.91680619612341141, 0.88304680038204397, 0.86152800720444123, 0.84053360125027909};
// Intercept xs
const std::vector<double> kWeightedStandardized = {1, -0.65457048947544172, 1, -1.2344584398832155, 1, 0.50520541134010588, 1, -0.17133053080229688, 1, -1.0411624564139577, 1, 0.11861344440159004, 1, 0.6985013948093638, 1, 0.31190942787084797};
// clang-format on

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A data set as the host keeps it: numeric columns and text columns (variable number =
// column + 1).
struct Table {
  std::vector<std::string> names;
  std::vector<std::vector<double>> numbers;     // empty for a text column
  std::vector<std::vector<std::string>> texts;  // empty for a numeric column
  int64_t rows() const {
    for (size_t c = 0; c < names.size(); ++c)
      return static_cast<int64_t>(numbers[c].empty() ? texts[c].size() : numbers[c].size());
    return 0;
  }
};

const Table* tableOf(ProcDataSet* data) { return reinterpret_cast<const Table*>(data); }

// The host's column services over a Table.
ProcHost tableHost() {
  ProcHost host{};
  host.numericColumn = [](ProcDataSet* data, int32_t v) -> const double* {
    const auto& column = tableOf(data)->numbers[static_cast<size_t>(v)];
    return column.empty() ? nullptr : column.data();
  };
  host.variableCount = [](ProcDataSet* data) -> int32_t {
    return static_cast<int32_t>(tableOf(data)->names.size());
  };
  host.textValue = [](ProcDataSet* data, int32_t v, int64_t row) -> const char* {
    return tableOf(data)->texts[static_cast<size_t>(v)][static_cast<size_t>(row)].c_str();
  };
  return host;
}

const Table* gVariables = nullptr;  // the table variableInfo describes

bool variableInfo(void*, int32_t number, DesignVariable* entry) {
  if (number < 1 || number > static_cast<int32_t>(gVariables->names.size())) return false;
  const size_t c = static_cast<size_t>(number - 1);
  entry->name = gVariables->names[c];
  const bool numeric = !gVariables->numbers[c].empty() || gVariables->texts[c].empty();
  entry->type = numeric ? 1 : 2;
  entry->length = numeric ? 8 : 4;
  return true;
}
const DesignVariableSource kVariables{nullptr, variableInfo, nullptr};

struct ChainEffect {
  std::string name;
  std::vector<int32_t> continuous, crossed, nested;
};

// A statement's effect chain, as the effect language files it.
struct Statement {
  explicit Statement(const std::vector<ChainEffect>& effects) : state(limdep::EffectHost{}, 20) {
    for (const ChainEffect& e : effects) {
      limdep::EffectNode* node = limdep::effAllocEffect(state);
      node->name = e.name;
      node->continuousItems = e.continuous;
      node->crossItems = e.crossed;
      node->nestItems = e.nested;
      *state.chainTail = node;
      state.chainTail = &node->next;
    }
  }
  limdep::EffectParseState state;
};

// One levelization over a table: the design built from the statement, the context reading the
// table through the host source, and the messages issued.
struct Levelization {
  Levelization(const Table& table, const Statement& statement, std::vector<int32_t> classNumbers,
               std::vector<int32_t> continuousNumbers, bool noIntercept = false,
               const std::function<void(DesignRowSpec&, LevelizeContext&)>& prepare = {})
      : data(table), host(tableHost()) {
    gVariables = &data;
    if (prepare) prepare(design, context);
    DesignEffectRequest request;
    request.variables = &kVariables;
    request.classNumbers = std::move(classNumbers);
    request.continuousNumbers = std::move(continuousNumbers);
    request.hasContinuousRow = !request.continuousNumbers.empty();
    request.hasClassRow = !request.classNumbers.empty();
    request.parseState = &statement.state;
    request.noIntercept = noIntercept;
    EXPECT_EQ(effBuildDesignEffects(&design, request), 0);
    rows.host = &host;
    rows.data = reinterpret_cast<ProcDataSet*>(&data);
    rows.count = data.rows();
    context.source = limdep::effHostRowsSource(&rows);
    context.pool = pool.pool();
    context.tree = LevelTreeServices{pool.pool(), nullptr, nullptr};
    context.messages =
        LevelMessageSink{this, [](void* self, int32_t set, int32_t number, const char*, int32_t) {
                           static_cast<Levelization*>(self)->messages.emplace_back(set, number);
                         }};
    context.design = &design;
  }

  // Design rows of the observations the design services would use.
  std::vector<double> designRows() {
    std::vector<double> all;
    std::vector<double> row(static_cast<size_t>(design.columnTotal));
    context.source.rewind(context.source.context);
    while (context.source.next(context.source.context) != 0) {
      const int32_t status = limdep::zcywf(&context, nullptr, nullptr, nullptr);
      if ((status & (limdep::kObsWeightUnusable | limdep::kObsValueMissing |
                     limdep::kObsResponseMissing | limdep::kObsCellUnusable)) != 0)
        continue;
      effFillDesignRow(&context.rows, nullptr, nullptr, row.data());
      all.insert(all.end(), row.begin(), row.end());
    }
    return all;
  }

  Table data;
  ProcHost host;
  test_support::TrackingPool pool;
  DesignRowSpec design;
  limdep::LevelizeHostRows rows;
  LevelizeContext context;
  std::vector<std::pair<int32_t, int32_t>> messages;
};

std::string trimmed(const char* text, int32_t width) {
  std::string s(text, static_cast<size_t>(width));
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<std::string> levelTexts(const DesignVariable& variable) {
  std::vector<std::string> texts;
  for (int32_t k = 0; k < variable.levels.levelCount; ++k)
    texts.push_back(trimmed(variable.levels.levelTexts[k], variable.levelWidth));
  return texts;
}

// The data set of levelize_reference.R: A and B (text), x (numeric, one missing), y.
Table referenceTable() {
  Table t;
  t.names = {"A", "B", "x", "y", "C"};
  t.texts = {{"q", "p", "r", "p", "q", "r", "p", "q", "r", "q", "p", "r", "q"},
             {"v", "u", "u", "w", "w", "w", "u", "u", "w", "u", "v", "u", "v"},
             {},
             {},
             {"s", "t", "t", "s", "s", "t", "s", "t", "s", "t", "t", "s", "s"}};
  t.numbers = {{},
               {},
               {0.5, 2.25, -1, 3.5, 1.75, 0, kNaN, -0.5, 2.5, 4, 1, -1.5, 3},
               {1.5, -0.25, 2, 0.75, 3.25, -1, 2.5, 0.5, 1.25, 4.5, -0.75, 0, 2.75},
               {}};
  return t;
}

// CLASS positions A = 0, B = 1; continuous x = 0.
const ChainEffect kA{"A", {}, {0}, {}};
const ChainEffect kB{"B", {}, {1}, {}};
const ChainEffect kAB{"A*B", {}, {0, 1}, {}};
const ChainEffect kANestedB{"A(B)", {}, {0}, {1}};
const ChainEffect kX{"x", {0}, {}, {}};

TEST(Levelize, DesignRowsMatchModelMatrixOfR) {
  struct Case {
    std::string what;
    std::vector<ChainEffect> effects;
    bool fullRank;
    bool noIntercept;
    const std::vector<double>& want;
    int32_t columns;
  };
  const std::vector<Case> cases = {
      {"main effects", {kA, kB, kX}, true, false, kMain, 6},
      {"crossed", {kA, kB, kAB, kX}, true, false, kCrossed, 10},
      {"nested", {kB, kANestedB, kX}, true, false, kNested, 10},
      // GLM coding: one column per observed combination (r with v never occurs).
      {"GLM crossed", {kAB}, false, true, kGlmCrossed, 8},
      // A|B|C@2 as the effect language expands it; C (s, t) is CLASS position 2.
      {"bar A|B|C@2",
       {kA, kB, kAB, {"C", {}, {2}, {}}, {"A*C", {}, {0, 2}, {}}, {"B*C", {}, {1, 2}, {}}, kX},
       true,
       false,
       kBarOrder2,
       15},
  };
  for (const Case& c : cases) {
    Statement statement(c.effects);
    Levelization run(referenceTable(), statement, {1, 2, 5}, {3}, c.noIntercept);
    if (c.fullRank) run.design.modelFlags |= kDesignFullRankCoding;
    for (DesignVariable& v : run.design.classTable) v.levels.codingKind = kCodingReference;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << c.what;
    EXPECT_EQ(levelTexts(run.design.classTable[0]), (std::vector<std::string>{"p", "q", "r"}));
    EXPECT_EQ(levelTexts(run.design.classTable[1]), (std::vector<std::string>{"u", "v", "w"}));
    ASSERT_EQ(run.design.columnTotal, c.columns) << c.what;
    const std::vector<double> got = run.designRows();
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << c.what << " #" << i;
  }
}

TEST(Levelize, SplineEffectsMatchBsOverTheData) {
  // EFFECT spl = spline(x / knots ..., boundary knots at the data's ends), two interior knots.
  struct Case {
    std::string what;
    void (*knots)(limdep::EffectStatementOptions&);
    const std::vector<double>& want;
  };
  const std::vector<Case> cases = {
      {"equally spaced in the range", [](auto& o) { o.knotNumber = 2; }, kSpline},
      // From the sorted sample the pass reads.
      {"percentiles",
       [](auto& o) {
         o.knotMethod = 5;
         o.percentileCountForm = true;
         o.percentileCount = 2;
       },
       kSplinePercentile},
  };
  for (const Case& c : cases) {
    limdep::EffectStatementOptions options;
    options.name = "spl";
    options.kind = limdep::ConstructedKind::kSpline;
    options.boundaryOption = true;
    c.knots(options);
    int32_t status = 0;
    auto spec = std::make_shared<limdep::SplineSpec>();
    ASSERT_EQ(limdep::effSetUpSpline(*spec, 1, false, options, nullptr, status), 0) << c.what;
    limdep::ConstructedDesign records;
    const std::vector<int32_t> members = {0};
    const std::vector<std::string> names = {"x"};
    limdep::effMakeSplineRecords(records.records, spec, false, "spl", members, names);

    Statement statement({{"spl", {}, {limdep::kEffConstructedBase}, {}}});
    limdep::LevelizeConstructed bound;
    bound.records = &records;
    const auto bind = [&](DesignRowSpec& design, LevelizeContext& context) {
      bound.context = &context;
      design.constructed = limdep::effConstructedBasisSource(&bound);
      design.statementRanges = {{0, 1}};
      design.constructedBuilt = 1;
      context.constructedPass = limdep::effConstructedPassHook(&bound);
    };
    Levelization run(referenceTable(), statement, {}, {3}, false, bind);
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << c.what;
    ASSERT_EQ(run.design.columnTotal, 7) << c.what;
    const std::vector<double> got = run.designRows();
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    // The data's ends are moved out by 1.1e-13 before the boundary knots are placed.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-11) << c.what << i;
  }
}

TEST(Levelize, DesignServicesReadTheLevelizedData) {
  Statement statement({kA, kX});
  Levelization run(referenceTable(), statement, {1}, {3});
  run.design.modelFlags |= kDesignFullRankCoding;
  run.design.classTable[0].levels.codingKind = kCodingReference;
  run.context.responseVariables = {4};
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  DesignServiceContext services;
  limdep::effBindDesignServices(&run.context, &services);
  const double* cross = services.services.handles.crossProducts(&services);
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(services.observationsUsed, 12);  // the row with x missing is left out
  for (size_t i = 0; i < kCrossProducts.size(); ++i) EXPECT_EQ(cross[i], kCrossProducts[i]) << i;
  // The binding gives the services their kernels: the Cholesky factor multiplies back to the
  // cross products (L L' = [X y]'[X y], full rank here).
  const double* factor = services.services.handles.cholesky(&services);
  ASSERT_NE(factor, nullptr);
  int32_t w = 0;
  while (static_cast<size_t>((w + 1) * (w + 2) / 2) <= kCrossProducts.size()) ++w;
  const auto at = [](const double* m, int32_t i, int32_t j) { return m[i * (i + 1) / 2 + j]; };
  for (int32_t i = 0; i < w; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double sum = 0;
      for (int32_t k = 0; k <= j; ++k) sum += at(factor, i, k) * at(factor, j, k);
      EXPECT_NEAR(sum, at(cross, i, j), 1e-9 * (1 + std::fabs(at(cross, i, j)))) << i << j;
    }
}

TEST(Levelize, MultiMemberEffectWithMixedMissingLevelsEndsTheStep) {
  testing_output::KeptCatalogue catalogue;
  limdep::ConstructedDesign records;
  records.records.emplace_back();
  records.records[0].name = "mm";
  records.records[0].kind = limdep::ConstructedKind::kMultiMember;
  records.records[0].classList = {0, 1};
  limdep::LevelizeConstructed bound;
  bound.records = &records;
  for (const auto& [flags, status] : std::vector<std::pair<std::vector<uint8_t>, int32_t>>{
           {{0, 0}, 0}, {{1, 1}, 0}, {{1, 0}, limdep::kLevelizeStatusDesignError}}) {
    Statement statement({kA, kB});
    Levelization run(referenceTable(), statement, {1, 2}, {});
    bound.context = &run.context;
    run.context.missingIsLevel = flags;
    EXPECT_EQ(limdep::effCheckMultiMemberMissing(bound, run.context), status);
    if (status == 0) continue;
    // The pass stops before reading any data.
    run.context.constructedPass = limdep::effConstructedPassHook(&bound);
    EXPECT_EQ(limdep::zlevrgi(&run.context), status);
    EXPECT_EQ(run.design.classTable[0].levels.levelCount, 0);
    ASSERT_EQ(run.messages.size(), 2u);
    EXPECT_EQ(run.messages[1], std::make_pair(limdep::kLevelizeMessageSet,
                                              int32_t{limdep::kEffectMsgMixedMissingLevels}));
    EXPECT_NE(
        limdep::ldvCatalogueText(limdep::kLevelizeMessageSet, limdep::kEffectMsgMixedMissingLevels),
        nullptr);
  }
}

TEST(Levelize, EachByGroupLevelizesAFreshCopy) {
  Table t;
  t.names = {"A"};
  t.texts = {{"p", "q", "p", "r", "r", "s"}};
  t.numbers = {{}};
  Statement statement({kA});
  Levelization run(t, statement, {1}, {});
  run.design.modelFlags |= kDesignFullRankCoding;
  run.design.classTable[0].levels.codingKind = kCodingReference;
  const std::vector<std::pair<int64_t, std::vector<std::string>>> groups = {{0, {"p", "q"}},
                                                                            {3, {"r", "s"}}};
  for (const auto& [first, want] : groups) {
    limdep::LevelizeHostRows rows = run.rows;
    rows.first = first;
    rows.count = 3;
    DesignRowSpec group;
    effCopyDesign(run.design, &group);
    ASSERT_EQ(limdep::effLevelizeGroup(&run.context, &group, limdep::effHostRowsSource(&rows)),
              limdep::kLevelizeOk);
    EXPECT_EQ(levelTexts(group.classTable[0]), want);
    EXPECT_EQ(group.columnTotal, 2);
    EXPECT_EQ(run.design.classTable[0].levels.levelCount, 0);  // the template stays as it was
  }
}

// A numeric CLASS variable's levels in each BY group are those of the group's own level list:
// 7 is the second level of the first group and the first of the second, though both groups'
// designs lie in the same place and the evaluation remembers the levels of the values it saw.
TEST(Levelize, EachByGroupEvaluatesItsValuesInItsOwnLevels) {
  Table t;
  t.names = {"n"};
  t.numbers = {{5, 7, 5, 7, 9, 9}};
  t.texts = {{}};
  Statement statement({{"n", {}, {0}, {}}});
  Levelization run(t, statement, {1}, {});
  const std::vector<std::pair<int64_t, std::vector<int32_t>>> groups = {{0, {0, 1, 0}},
                                                                        {3, {0, 1, 1}}};
  DesignRowSpec group;
  for (const auto& [first, want] : groups) {
    limdep::LevelizeHostRows rows = run.rows;
    rows.first = first;
    rows.count = 3;
    group = DesignRowSpec{};
    effCopyDesign(run.design, &group);
    ASSERT_EQ(limdep::effLevelizeGroup(&run.context, &group, limdep::effHostRowsSource(&rows)),
              limdep::kLevelizeOk);
    std::vector<int32_t> got;
    run.context.source.rewind(run.context.source.context);
    while (run.context.source.next(run.context.source.context) != 0) {
      limdep::zcywf(&run.context, nullptr, nullptr, nullptr);
      got.push_back(run.context.rows.levelIndex[0]);
    }
    EXPECT_EQ(got, want) << first;
  }
}

// The pass reads what the design's reading mode says: the whole data set (rows 0-5, levels p q r
// s), or the current BY group (rows 3-5, levels r s), through the routines it installs; routines
// the caller set stay (a source that reads rows 0 and 1 only finds p and q in either mode).
TEST(Levelize, TheReadingModeChoosesTheWholeDataSetOrTheByGroup) {
  Table t;
  t.names = {"A"};
  t.texts = {{"p", "q", "p", "r", "r", "s"}};
  t.numbers = {{}};
  struct Case {
    bool wholeDataSet;
    bool callerRoutines;
    std::vector<std::string> levels;
  } const cases[] = {{true, false, {"p", "q", "r", "s"}},
                     {false, false, {"r", "s"}},
                     {true, true, {"p", "q"}},
                     {false, true, {"p", "q"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wholeDataSet) + std::to_string(c.callerRoutines));
    Statement statement({kA});
    Levelization run(t, statement, {1}, {});
    run.host.rowCount = [](ProcDataSet* data) { return tableOf(data)->rows(); };
    run.rows.first = 3;
    run.rows.count = 3;
    if (c.wholeDataSet) run.design.modelFlags |= kDesignWholeDataSet;
    if (c.callerRoutines) {
      run.context.source.rewind = [](void* rows) {
        static_cast<limdep::LevelizeHostRows*>(rows)->first = 0;
        static_cast<limdep::LevelizeHostRows*>(rows)->row = -1;
      };
      run.context.source.next = [](void* context) -> int32_t {
        auto* rows = static_cast<limdep::LevelizeHostRows*>(context);
        return ++rows->row < 2 ? 1 : 0;
      };
    }
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    EXPECT_EQ(levelTexts(run.design.classTable[0]), c.levels);
  }
}

// Host rows 0-5 of a table, the current BY group being rows 2-4.
struct ReaderCase {
  ReaderCase() : host(tableHost()) {
    table.names = {"A"};
    table.texts = {{"a", "b", "c", "d", "e", "f"}};
    table.numbers = {{}};
    rows.host = &host;
    rows.data = reinterpret_cast<ProcDataSet*>(&table);
    rows.first = 2;
    rows.count = 3;
  }
  // The current observation's text, or "" with none.
  std::string current() {
    const limdep::LevelizeDataSource source = limdep::effHostRowsSource(&rows);
    const char* text = nullptr;
    const int32_t length = source.text(source.context, 1, &text);
    return std::string(text, static_cast<size_t>(length));
  }
  Table table;
  ProcHost host;
  limdep::LevelizeHostRows rows;
};

TEST(LevelizeReaders, TheHostsReadersEndAtTheGroupOrTheDataSet) {
  ReaderCase group;
  std::string seen;
  limdep::effRewindByGroup(&group.rows);
  while (limdep::effNextByGroupObservation(&group.rows) != 0) seen += group.current();
  EXPECT_EQ(seen, "cde");
  EXPECT_EQ(group.rows.recordCount, 3);
  EXPECT_EQ(group.rows.readStatus, limdep::kLevelizeReadEnd);
  EXPECT_EQ(group.current(), "");  // no record after the end of the group
  EXPECT_EQ(limdep::effNextByGroupObservation(&group.rows), 0);
  limdep::effRewindByGroup(&group.rows);  // a rewind reads the group again
  ASSERT_EQ(limdep::effNextByGroupObservation(&group.rows), 1);
  EXPECT_EQ(group.current(), "c");
  EXPECT_EQ(group.rows.recordCount, 1);

  // The whole data set's reader reads every row, whatever the group is.
  ReaderCase whole;
  whole.host.rowCount = [](ProcDataSet* data) { return tableOf(data)->rows(); };
  seen.clear();
  limdep::effRewindDataSet(&whole.rows);
  while (limdep::effNextDataSetObservation(&whole.rows) != 0) seen += whole.current();
  EXPECT_EQ(seen, "abcdef");
  EXPECT_EQ(whole.rows.readStatus, limdep::kLevelizeReadEnd);
  EXPECT_EQ(limdep::effNextDataSetObservation(&whole.rows), 0);
}

std::vector<std::string>* gLogged = nullptr;  // the lines the host's log receives

// The host source's numbers, asked one at a time or all at once, are the table's values of the
// current row: a text column, a number past the data set's variables and a position with no
// current row read as missing. The columns are asked of the host again after a rewind or when
// the rows move to another data set, so that each read sees the data set it names.
TEST(LevelizeReaders, TheSourcesNumbersAreThoseOfTheCurrentRowOfItsDataSet) {
  Table first;
  first.names = {"t", "x", "y"};
  first.texts = {{"a", "b", "c"}, {}, {}};
  first.numbers = {{}, {1.5, -2, 4}, {10, 20, 30}};
  Table second = first;
  second.numbers = {{}, {-7, 8.25, 9}, {0.5, 0.25, 0.125}};
  ProcHost host = tableHost();
  limdep::LevelizeHostRows rows;
  rows.host = &host;
  rows.data = reinterpret_cast<ProcDataSet*>(&first);
  rows.count = 3;
  const limdep::LevelizeDataSource source = limdep::effHostRowsSource(&rows);
  const std::vector<int32_t> asked = {2, 3, 1, 4, 2};
  const auto oneAtATime = [&] {
    std::vector<double> values;
    for (int32_t v : asked) values.push_back(source.number(source.context, v));
    return values;
  };
  const auto allAtOnce = [&] {
    std::vector<double> values(asked.size());
    source.numbers(source.context, asked.data(), static_cast<int32_t>(asked.size()),
                   values.data());
    return values;
  };
  const auto missingOr = [](std::vector<double> values) {
    for (double& v : values)
      if (limdep::effLevelizeIsMissing(v)) v = -999;  // missing, in a form EXPECT_EQ compares
    return values;
  };
  const double kNone = -999;
  EXPECT_EQ(missingOr(allAtOnce()), std::vector<double>(5, kNone));  // before the first row
  limdep::effRewindByGroup(&rows);
  limdep::effNextByGroupObservation(&rows);
  limdep::effNextByGroupObservation(&rows);
  const std::vector<double> want = {-2, 20, kNone, kNone, -2};
  EXPECT_EQ(missingOr(oneAtATime()), want);
  EXPECT_EQ(missingOr(allAtOnce()), want);
  rows.data = reinterpret_cast<ProcDataSet*>(&second);  // the same row of another data set
  EXPECT_EQ(missingOr(allAtOnce()), (std::vector<double>{8.25, 0.25, kNone, kNone, 8.25}));
  second.numbers[1] = {3, 6, 12, 24};  // a new column of the host, found after the rewind
  limdep::effRewindByGroup(&rows);
  limdep::effNextByGroupObservation(&rows);
  EXPECT_EQ(missingOr(oneAtATime()), (std::vector<double>{3, 0.5, kNone, kNone, 3}));
}

// Each observation's preparation is the same whether the source gives the observation's numbers
// all at once or one at a time (the path of a source without `numbers`): the status, the
// responses, the weight and frequency, the CLASS levels and the design row, bit for bit, over
// designs with CLASS variables (text and numeric, main and crossed, reference and GLM coding),
// missing values in every kind of variable, weights and frequencies with unusable values, a
// response of three levels, a BY group's rows and a mask that leaves out an effect.
TEST(Levelize, AnObservationsNumbersReadAllAtOnceGiveWhatOneAtATimeGives) {
  Table t;
  t.names = {"A", "n", "x", "z", "w", "f", "y", "g"};
  t.texts = {{"p", "q", "r", " ", "q", "p", "r", "q", "p", "p", "r", "q"}, {}, {}, {}, {}, {},
             {}, {}};
  t.numbers = {{},
               {1, 2, 2, 1, kNaN, 1, 2, 1, 2, 2, 1, 1},
               {0.5, -1.25, 2, 3, 0, kNaN, 1.5, -0.75, 4, 2.5, -2, 1},
               {1, 2, -0.5, 0.25, 3, 1.5, kNaN, 2, -1, 0.5, 1.25, -3},
               {1, 2, 0, 1.5, 1, 0.5, 2, -1, kNaN, 1, 3, 0.25},
               {1, 1, 2, 1, 3, 1, 0, 1, 2, 2.5, 1, 1},
               {1, 2, 3, 2, 1, 3, 3, kNaN, 2, 1, 1, 2},
               {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}};
  const ChainEffect n{"n", {}, {1}, {}};
  const ChainEffect an{"A*n", {}, {0, 1}, {}};
  const ChainEffect z{"z", {1}, {}, {}};
  const ChainEffect xz{"x*z", {0, 1}, {}, {}};
  struct Case {
    std::string what;
    std::vector<ChainEffect> effects;
    std::vector<int32_t> classNumbers, continuousNumbers;
    int32_t weight, frequency;
    int64_t first, count;  // the BY group's rows
    bool fullRank;
    std::string maskedEffects;  // empty: no mask
  };
  const std::vector<Case> cases = {
      {"continuous only", {kX, z, xz}, {7}, {3, 4}, 0, 0, 0, 12, true, ""},
      {"CLASS main effects, three-level response", {kA, n, kX}, {1, 2, 7}, {3}, 0, 0, 0, 12, true,
       ""},
      {"crossed in GLM coding, weight and frequency", {an, kX, z}, {1, 2, 7}, {3, 4}, 5, 6, 0, 12,
       false, ""},
      {"a BY group's rows with a weight", {kA, n, xz}, {1, 2, 7}, {3, 4}, 5, 0, 4, 8, true, ""},
      {"a mask leaves out an effect", {kA, n, kX, z}, {1, 2, 7}, {3, 4}, 0, 6, 0, 12, true,
       "10111"},
  };
  struct Prepared {
    std::vector<int32_t> statuses, levels;
    std::vector<double> values;  // responses, weight, frequency and design row of each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&](bool allAtOnce) {
      Statement statement(c.effects);
      Levelization run(t, statement, c.classNumbers, c.continuousNumbers);
      if (c.fullRank) run.design.modelFlags |= kDesignFullRankCoding;
      DesignMask mask;
      if (!c.maskedEffects.empty()) {
        mask.active = '1';
        mask.effects = c.maskedEffects;
        mask.classVariables = std::string(c.classNumbers.size(), '1');
        mask.continuous = std::string(c.continuousNumbers.size(), '1');
        run.design.selectionMask = &mask;
      }
      if (!allAtOnce) run.context.source.numbers = nullptr;
      run.context.responseVariables = {7};
      run.context.weightVariable = c.weight;
      run.context.weightGiven = c.weight > 0 ? 1 : 0;
      run.context.freqVariable = c.frequency;
      run.rows.first = c.first;
      run.rows.count = c.count;
      Prepared got;
      EXPECT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
      std::vector<double> row(static_cast<size_t>(std::max(run.design.columnTotal, 0)));
      run.context.source.rewind(run.context.source.context);
      while (run.context.source.next(run.context.source.context) != 0) {
        double response = 0, weight = 0, frequency = 0;
        got.statuses.push_back(limdep::zcywf(&run.context, &response, &weight, &frequency));
        effFillDesignRow(&run.context.rows, nullptr, nullptr, row.data());
        got.levels.insert(got.levels.end(), run.context.rows.levelIndex.begin(),
                          run.context.rows.levelIndex.end());
        got.values.insert(got.values.end(), {response, weight, frequency});
        got.values.insert(got.values.end(), row.begin(), row.end());
      }
      return got;
    };
    const Prepared once = prepare(true);
    const Prepared each = prepare(false);
    EXPECT_EQ(once.statuses.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(once.statuses, each.statuses);
    EXPECT_EQ(once.levels, each.levels);
    ASSERT_EQ(once.values.size(), each.values.size());
    EXPECT_EQ(std::memcmp(once.values.data(), each.values.data(),
                          once.values.size() * sizeof(double)),
              0);
    // The cases hold usable observations and observations a missing value or weight leaves out.
    EXPECT_NE(std::count(once.statuses.begin(), once.statuses.end(), 0), 0);
    EXPECT_NE(std::count(once.statuses.begin(), once.statuses.end(), 0),
              static_cast<std::ptrdiff_t>(once.statuses.size()));
  }
}

// A caller's read routine: its statuses are kept in the reader; a nonzero one (every one when
// the reader asks) goes to the data-set status report at level 1, and a failure ends the
// reading until the next rewind. Without a report of its own the host's log says the failure.
TEST(LevelizeReaders, ACallersReadRoutineKeepsAndReportsItsStatus) {
  struct Script {
    std::vector<std::pair<int32_t, int64_t>> reads;  // (status, row) in turn
    size_t at = 0;
    std::vector<std::pair<int32_t, int32_t>> reported;  // (status, level)
    std::vector<std::string> logged;
  };
  constexpr int32_t kEnd = limdep::kLevelizeReadEnd;
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int64_t>> reads;
    bool everyStatus, ownReport;
    std::string seen;
    int32_t status;
    std::vector<std::pair<int32_t, int32_t>> reported;
    size_t logged;
  } const cases[] = {
      {"to the end", {{0, 4}, {0, 2}, {kEnd, -1}}, false, true, "ec", kEnd, {{kEnd, 1}}, 0},
      {"every status",
       {{0, 4}, {0, 2}, {kEnd, -1}},
       true,
       true,
       "ec",
       kEnd,
       {{0, 1}, {0, 1}, {kEnd, 1}},
       0},
      {"a failure", {{0, 3}, {7, -1}, {0, 4}}, false, true, "d", 7, {{7, 1}}, 0},
      {"a row outside the group",
       {{0, 3}, {0, 5}},
       false,
       true,
       "d",
       limdep::kLevelizeReadOutsideGroup,
       {{limdep::kLevelizeReadOutsideGroup, 1}},
       0},
      {"a failure in the host's log", {{0, 3}, {7, -1}}, false, false, "d", 7, {}, 1},
      {"the end in the host's log", {{0, 3}, {kEnd, -1}}, false, false, "d", kEnd, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderCase reader;
    Script script;
    script.reads = c.reads;
    gLogged = &script.logged;
    reader.host.log = [](ProcHost*, int32_t level, int32_t, int32_t, const char* text) {
      EXPECT_EQ(level, kProcError);
      gLogged->emplace_back(text);
    };
    reader.rows.callerRead = {&script, [](void* context, int64_t* row) {
                                auto* s = static_cast<Script*>(context);
                                if (s->at >= s->reads.size()) return limdep::kLevelizeReadEnd;
                                *row = s->reads[s->at].second;
                                return s->reads[s->at++].first;
                              }};
    if (c.ownReport)
      reader.rows.statusReport = {&script, [](void* context, int32_t status, int32_t level) {
                                    static_cast<Script*>(context)->reported.emplace_back(status,
                                                                                         level);
                                    return status;
                                  }};
    reader.rows.reportEveryStatus = c.everyStatus;
    limdep::effRewindByGroup(&reader.rows);
    std::string seen;
    while (limdep::effNextByGroupObservation(&reader.rows) != 0) seen += reader.current();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(reader.rows.readStatus, c.status);
    EXPECT_EQ(reader.rows.recordCount, static_cast<int64_t>(c.seen.size()));
    EXPECT_EQ(script.reported, c.reported);
    EXPECT_EQ(script.logged.size(), c.logged);
    // Nothing more is read after the reading ended.
    const size_t reads = script.at;
    EXPECT_EQ(limdep::effNextByGroupObservation(&reader.rows), 0);
    EXPECT_EQ(script.at, reads);
  }
}

// A CLASS variable with reference coding and REF="r" keeps both in every BY group: each group
// levelizes a fresh copy of the template (ldvCopyLevelTable) and finds its own levels (p q r,
// then r s) and its own reference, the level "r" in both.
TEST(Levelize, ByGroupCopiesKeepTheCodingAndTheReferenceLevel) {
  Table t;
  t.names = {"A"};
  t.texts = {{"p", "q", "r", "p", "r", "s", "r"}};
  t.numbers = {{}};
  Statement statement({kA});
  Levelization run(t, statement, {1}, {});
  run.design.modelFlags |= kDesignFullRankCoding;
  ClassLevelList& given = run.design.classTable[0].levels;
  given.codingKind = kCodingReference;
  given.referenceCode = kReferenceByText;
  given.referenceText = "r";
  limdep::ProcedureContext procedure;
  const std::vector<std::pair<int64_t, std::vector<std::string>>> groups = {{0, {"p", "q", "r"}},
                                                                            {4, {"r", "s"}}};
  for (const auto& [first, want] : groups) {
    limdep::LevelizeHostRows rows = run.rows;
    rows.first = first;
    rows.count = static_cast<int64_t>(first == 0 ? 4 : 3);
    DesignRowSpec group;
    ASSERT_EQ(limdep::ldvCopyLevelTable(procedure, run.design, &group, run.pool.pool()), 0);
    EXPECT_EQ(group.classTable[0].levels.levelCount, 0);
    ASSERT_EQ(limdep::effLevelizeGroup(&run.context, &group, limdep::effHostRowsSource(&rows)),
              limdep::kLevelizeOk);
    const DesignVariable& variable = group.classTable[0];
    const std::vector<std::string> texts = levelTexts(variable);
    // The reference level may move in the level order: the sets are compared.
    EXPECT_TRUE(std::is_permutation(texts.begin(), texts.end(), want.begin(), want.end()));
    EXPECT_EQ(variable.levels.codingKind, kCodingReference);
    ASSERT_GE(variable.levels.referenceCode, 0);
    ASSERT_LT(variable.levels.referenceCode, variable.levels.levelCount);
    EXPECT_EQ(texts[static_cast<size_t>(variable.levels.referenceCode)], "r");
    // Reference coding: one column per level but the reference.
    EXPECT_EQ(group.columnTotal, static_cast<int32_t>(want.size()));
    EXPECT_EQ(run.messages.size(), 0u);
  }
  EXPECT_EQ(given.levelCount, 0);  // the template stays as it was
  EXPECT_EQ(given.referenceCode, kReferenceByText);
}

TEST(Levelize, ValuesWiderThanTheLevelWidthAreCutWithOneWarning) {
  Table t;
  t.names = {"A"};
  t.texts = {{"abc", "abd", "xyz", "abc"}};
  t.numbers = {{}};
  Statement statement({kA});
  Levelization run(t, statement, {1}, {}, false,
                   [](DesignRowSpec& design, LevelizeContext&) { design.levelWidthOption = 2; });
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  EXPECT_EQ(levelTexts(run.design.classTable[0]), (std::vector<std::string>{"ab", "xy"}));
  EXPECT_EQ(run.context.printWidths[0], 2);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0],
            std::make_pair(kLevelMessageSet, int32_t{limdep::kLevelMsgLevelsTruncated}));
}

// The host is asked for the value widths of the CLASS variables the one-thread pass reads (their
// data-set numbers, once per pass), and of each variable whose values are cut to a narrower level
// width; a design without the query runs as before.
TEST(Levelize, TheHostIsAskedForTheValueWidthsOfTheClassVariables) {
  struct Recorder {
    std::vector<std::vector<int32_t>> calls;
    static void query(void* context, const int32_t* numbers, int32_t count) {
      static_cast<Recorder*>(context)->calls.emplace_back(numbers, numbers + count);
    }
  };
  {
    // The level width of a character variable is its length: nothing is cut.
    Recorder recorder;
    Statement statement({kA, kB});
    Levelization run(referenceTable(), statement, {1, 2}, {});
    run.context.attributes = limdep::LevelAttributeQuery{&recorder, Recorder::query};
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    EXPECT_EQ(recorder.calls, (std::vector<std::vector<int32_t>>{{1, 2}}));
  }
  Recorder recorder;
  Table t;
  t.names = {"A", "B"};
  t.texts = {{"abc", "abd", "xyz", "abc"}, {"u", "v", "u", "v"}};
  t.numbers = {{}, {}};
  Statement statement({kA, kB});
  Levelization run(t, statement, {1, 2}, {}, false,
                   [](DesignRowSpec& design, LevelizeContext&) { design.levelWidthOption = 2; });
  run.context.attributes = limdep::LevelAttributeQuery{&recorder, Recorder::query};
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  // Both character variables (4 bytes long here) are cut to 2: each is asked for, then the pass.
  const std::vector<std::vector<int32_t>> wanted = {{1}, {2}, {1, 2}};
  EXPECT_EQ(recorder.calls, wanted);
}

TEST(Levelize, PrintWidthsByCodingKind) {
  // 3 levels: one digit for the largest level number after the four- or five-letter prefix;
  // the level texts of the text variable A (one letter) otherwise.
  const std::vector<std::pair<int32_t, int32_t>> cases = {{kCodingReference, 1},
                                                          {kCodingOrthDeviation, 5},
                                                          {kCodingPolynomial, 5},
                                                          {kCodingOrthPolynomial, 6},
                                                          {kCodingOrthBalancedStep, 6}};
  for (const auto& [kind, width] : cases) {
    Statement statement({kA});
    Levelization run(referenceTable(), statement, {1}, {});
    run.design.modelFlags |= kDesignFullRankCoding;
    run.design.classTable[0].levels.codingKind = kind;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << kind;
    EXPECT_EQ(run.context.printWidths[0], width) << kind;
  }
}

TEST(Levelize, ContinuousSummaryAndObservationStatus) {
  Statement statement({kA, kX});
  Levelization run(referenceTable(), statement, {1}, {3});
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  // x ranges over [-1.5, 4] once the observation with the missing x is left out.
  ASSERT_EQ(run.context.summaries.size(), 1u);
  EXPECT_EQ(run.context.summaries[0].centre, 1.25);
  EXPECT_EQ(run.context.summaries[0].halfRange, 2.75);
  // Observation 7 (x missing): bits 16 and 2, and the cell of x is missing (bit 32).
  run.context.source.rewind(run.context.source.context);
  for (int i = 0; i < 7; ++i) run.context.source.next(run.context.source.context);
  EXPECT_EQ(limdep::zcywf(&run.context, nullptr, nullptr, nullptr), 16 | 32 | 2);
  EXPECT_TRUE(limdep::effLevelizeIsMissing(run.design.cells[2].value));
}

int gRewinds = 0;  // the rewinds of the source below

// The levels are found in one read of the data; the combinations of the effects with CLASS
// variables in a second, which a design without such effects does not make (A then is a CLASS
// variable of no effect, as a discrete response is). Its design rows are still [1, x] for every
// observation with an x.
TEST(Levelize, TheDataAreReadAgainOnlyForEffectsWithClassVariables) {
  struct Case {
    std::string what;
    std::vector<ChainEffect> effects;
    int rewinds;
    std::vector<int32_t> combinationCounts;  // intercept first
  } const cases[] = {
      {"x alone", {kX}, 1, {1, 1}},
      {"A and x", {kA, kX}, 2, {1, 3, 1}},
      {"A*B", {kAB}, 2, {1, 8}},
  };
  for (const Case& c : cases) {
    Statement statement(c.effects);
    Levelization run(referenceTable(), statement, {1, 2}, {3});
    run.context.source.rewind = [](void* rows) {
      ++gRewinds;
      limdep::effRewindByGroup(static_cast<limdep::LevelizeHostRows*>(rows));
    };
    gRewinds = 0;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << c.what;
    EXPECT_EQ(gRewinds, c.rewinds) << c.what;
    EXPECT_EQ(run.context.combinationCounts, c.combinationCounts) << c.what;
  }
  Statement statement({kX});
  Levelization run(referenceTable(), statement, {1, 2}, {3});
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  const Table table = referenceTable();
  std::vector<double> want;
  for (double x : table.numbers[2])
    if (!std::isnan(x)) want.insert(want.end(), {1, x});
  EXPECT_EQ(run.designRows(), want);
}

TEST(Levelize, MissingValueRules) {
  // c is a text CLASS variable (blank in row 2), x continuous (missing in row 3).
  Table t;
  t.names = {"c", "x"};
  t.texts = {{"a", " ", "b", "a"}, {}};
  t.numbers = {{}, {1, 10, kNaN, 4}};
  struct Case {
    std::string what;
    uint8_t missingIsLevel, missingIgnored, keepMissing;
    std::vector<std::string> levels;
    double high;  // largest x counted
  };
  const std::vector<Case> cases = {
      // Incomplete rows 2 and 3 add nothing.
      {"default", 0, 0, 0, {"a"}, 4},
      // The blank forms a level (sorted first); row 3 stays incomplete.
      {"missing is a level", 1, 0, 0, {"", "a"}, 10},
      // The blank forms no level but leaves row 2 complete.
      {"missing ignored", 0, 1, 0, {"a"}, 10},
      // Both flags: missing values form levels.
      {"both flags", 1, 1, 0, {"", "a"}, 10},
      // Every row adds what it has.
      {"keep missing", 0, 0, 1, {"a", "b"}, 10},
  };
  for (const Case& c : cases) {
    Statement statement({kA, {"x", {0}, {}, {}}});
    Levelization run(t, statement, {1}, {2});
    run.context.missingIsLevel = {c.missingIsLevel};
    run.context.missingIgnored = {c.missingIgnored};
    if (c.keepMissing != 0) run.design.designOptions |= kDesignKeepMissing;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << c.what;
    EXPECT_EQ(levelTexts(run.design.classTable[0]), c.levels) << c.what;
    EXPECT_EQ(run.context.summaries[0].centre + run.context.summaries[0].halfRange, c.high)
        << c.what;
  }
}

TEST(Levelize, WeightAndFrequencyStatus) {
  // w weighs, f counts: a zero weight is unusable unless zero weights are allowed, a negative
  // or missing one always.
  Table t;
  t.names = {"A", "w", "f"};
  t.texts = {{"p", "p", "p", "p", "q"}, {}, {}};
  t.numbers = {{}, {1, 0, -1, kNaN, 2}, {1, 1, 1, 1, 0}};
  for (const bool zeroAllowed : {false, true}) {
    Statement statement({kA});
    Levelization run(t, statement, {1}, {});
    run.context.weightVariable = 2;
    if (zeroAllowed) run.design.designOptions |= kDesignZeroWeightsAllowed;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    std::vector<int32_t> got;
    run.context.source.rewind(run.context.source.context);
    while (run.context.source.next(run.context.source.context) != 0) {
      double weight = 0;
      got.push_back(limdep::zcywf(&run.context, nullptr, &weight, nullptr));
    }
    EXPECT_EQ(got, (std::vector<int32_t>{0, zeroAllowed ? 0 : 1, 1, 1, 0})) << zeroAllowed;
    run.context.freqVariable = 3;
    got.clear();
    run.context.source.rewind(run.context.source.context);
    while (run.context.source.next(run.context.source.context) != 0)
      got.push_back(limdep::zcywf(&run.context, nullptr, nullptr, nullptr));
    EXPECT_EQ(got, (std::vector<int32_t>{0, zeroAllowed ? 0 : 1, 1, 1, zeroAllowed ? 0 : 1}));
  }
}

// g is numeric with a format that names its values; FREQ f weighs the observations (0.5 counts
// as 0, the level still exists).
std::string namedLevel(double value) {
  static const std::map<double, std::string> kNames = {
      {1, "low"}, {2, "high"}, {3, "mid"}, {4, "top"}};
  return kNames.at(value);
}

TEST(Levelize, LevelOrdersOfAFormattedVariableWithFrequencies) {
  Table t;
  t.names = {"g", "f"};
  t.texts = {{}, {}};
  t.numbers = {{3, 1, 2, 3, 2, 3, 4}, {1, 5, 1, 1, 1, 1, 0.5}};
  // Frequencies: low 5, mid 3, high 2, top 0; first appearances mid, low, high, top.
  const std::vector<std::pair<char, std::vector<std::string>>> cases = {
      {kLevelOrderData, {"mid", "low", "high", "top"}},
      {kLevelOrderFormatted, {"high", "low", "mid", "top"}},
      {kLevelOrderInternal, {"low", "high", "mid", "top"}},
      {kLevelOrderFrequency, {"low", "mid", "high", "top"}},
  };
  for (const auto& [order, want] : cases) {
    Statement statement({{"g", {}, {0}, {}}});
    Levelization run(t, statement, {1}, {});
    DesignVariable& g = run.design.classTable[0];
    g.formatFlags[0] = 4;
    g.formatWidth = 4;
    g.relink();
    g.levels.orderCode = order;
    run.context.freqVariable = 2;
    run.context.format = [](void*, const DesignVariable&, double number, const char*, int32_t,
                            char* out, int32_t capacity) -> int32_t {
      const std::string text = namedLevel(number);
      const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), size_t(capacity)));
      std::memcpy(out, text.data(), size_t(n));
      return n;
    };
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << order;
    EXPECT_EQ(levelTexts(g), want) << order;
    // Internal order keeps the smallest raw value of each level.
    if (order == kLevelOrderInternal) {
      for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(g.levels.rawValues[k].number, k + 1);
    }
  }
}

TEST(Levelize, ReferenceLevelByText) {
  for (const auto& [reference, status] : std::vector<std::pair<const char*, int32_t>>{
           {"q  ", limdep::kLevelizeOk}, {"s", limdep::kLevelizeReferenceNotFound}}) {
    Statement statement({kA});
    Levelization run(referenceTable(), statement, {1}, {});
    ClassLevelList& levels = run.design.classTable[0].levels;
    levels.referenceCode = kReferenceByText;
    levels.referenceText = reference;
    EXPECT_EQ(limdep::zlevrgi(&run.context), status) << reference;
    if (status == limdep::kLevelizeOk) {
      EXPECT_TRUE(run.messages.empty());
    } else {
      ASSERT_EQ(run.messages.size(), 1u);
      EXPECT_EQ(run.messages[0],
                std::make_pair(kLevelMessageSet, int32_t{limdep::kLevelMsgReferenceLevelNotFound}));
      EXPECT_GE(run.design.status, 112);
    }
  }
}

TEST(Levelize, HundredThousandLevels) {
  constexpr int32_t kLevels = 100000;
  Table t;
  t.names = {"id"};
  t.texts = {{}};
  t.numbers.emplace_back();
  for (int32_t i = 0; i < kLevels; ++i) t.numbers[0].push_back((i * 7919) % kLevels);
  {
    Statement statement({{"id", {}, {0}, {}}});
    Levelization run(t, statement, {1}, {});
    run.design.modelFlags |= kDesignFullRankCoding;
    run.design.classTable[0].levels.codingKind = kCodingReference;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    EXPECT_EQ(run.design.classTable[0].levels.levelCount, kLevels);
    EXPECT_EQ(run.context.printWidths[0], 0);    // numeric, levels printed as they are
    EXPECT_EQ(run.design.columnTotal, kLevels);  // the intercept and 99999 contrasts
  }
  {
    // An orthogonal coding would need a 10^5 x (10^5 - 1) matrix: refused with its message.
    Statement statement({{"id", {}, {0}, {}}});
    Levelization run(t, statement, {1}, {});
    run.design.modelFlags |= kDesignFullRankCoding;
    run.design.classTable[0].levels.codingKind = kCodingOrthDeviation;
    EXPECT_EQ(limdep::zlevrgi(&run.context), kLevelStatusResourceFailure);
    EXPECT_TRUE(run.context.printWidths.empty());
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0],
              std::make_pair(kLevelMessageSet, int32_t{limdep::kLevelMsgCodingMatrixTooLarge}));
  }
}

TEST(Levelize, VariableNotOnTheDataSetAndDataSetWithoutRows) {
  {
    // CLASS variable 7 is not on the data set: it has no level.
    Statement statement({kA, {"z", {}, {1}, {}}});
    Levelization run(referenceTable(), statement, {1, 7}, {});
    EXPECT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeNoLevels);
  }
  Table empty;
  empty.names = {"A", "x"};
  empty.texts = {{}, {}};
  empty.numbers = {{}, {}};
  {
    Statement statement({kA, kX});
    Levelization run(empty, statement, {1}, {2});
    EXPECT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeNoLevels);
  }
  {
    // Only the intercept: nothing to levelize, one column.
    Statement statement({});
    Levelization run(empty, statement, {}, {});
    EXPECT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    EXPECT_EQ(run.design.columnTotal, 1);
  }
}

TEST(Levelize, NumericClassValuesThroughBest12) {
  // BEST12. shows 1/3 and 0.333333333333 alike (one level, smallest raw value kept) and, as the
  // host formats it today, 1e15 as 1e+15; every observation's value is found among the levels.
  Table t;
  t.names = {"n"};
  t.texts = {{}};
  t.numbers = {{1.0 / 3, 0.333333333333, 10, 1e15, 10, -2.5}};
  Statement statement({{"n", {}, {0}, {}}});
  Levelization run(t, statement, {1}, {}, true);
  run.design.classTable[0].levels.orderCode = kLevelOrderInternal;
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  EXPECT_EQ(levelTexts(run.design.classTable[0]),
            (std::vector<std::string>{"-2.5", "0.3333333333", "10", "1e+15"}));
  EXPECT_EQ(run.design.classTable[0].levels.rawValues[1].number, 0.333333333333);
  EXPECT_EQ(run.design.columnTotal, 4);
  run.context.source.rewind(run.context.source.context);
  std::vector<int32_t> levels;
  while (run.context.source.next(run.context.source.context) != 0) {
    EXPECT_EQ(limdep::zcywf(&run.context, nullptr, nullptr, nullptr), 0);
    levels.push_back(run.context.rows.levelIndex[0]);
  }
  EXPECT_EQ(levels, (std::vector<int32_t>{1, 1, 2, 3, 2, 0}));
}

// A value's level is its formatted text, whether each value is formatted where it appears or
// each distinct value once (the texts remembered by the value's bits): the levels, their order,
// frequencies and raw values, the messages and every observation's level are those of the
// formatted-text rule worked out here by formatting every value, and those of the run that
// formats every value (a format that reads the row is never remembered).
int32_t groupingFormat(void*, const DesignVariable&, double number, const char*, int32_t, char* out,
                       int32_t capacity) {
  const std::string text = limdep::effLevelizeIsMissing(number) ? "none"
                           : number < 2                         ? "low"
                                                                : "high";
  const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), size_t(capacity)));
  std::memcpy(out, text.data(), size_t(n));
  return n;
}

TEST(Levelize, RememberedTextsGiveTheLevelsOfFormattingEveryValue) {
  const double specialA = std::bit_cast<double>(0xFFFFD10000000000ull);
  const double specialB = std::bit_cast<double>(0xFFFFD20000000000ull);
  std::vector<double> many;
  for (int64_t i = 0; i < 140000; ++i)  // 70,000 distinct values, more than are remembered
    many.push_back(static_cast<double>((i * 7919) % 70000) / 4.0 - 5000.0);
  struct Case {
    std::string what;
    std::vector<double> numbers;     // a numeric column, or
    std::vector<std::string> texts;  // a character one
    limdep::LevelFormatRoutine format;
  };
  const std::vector<Case> cases = {
      {"integer codes", {3, 1, 2, 1, 3, 3, 2, 10, -4}, {}, limdep::effDefaultLevelFormat},
      {"decimals that format alike",
       {1.0 / 3, 0.333333333333, 0.3333333333334, 2.5, 1.0 / 3, 0.1 + 0.2, 0.3, 1e15, 1e-7,
        1.0000001, 1.0000002, 1.0000001},
       {},
       limdep::effDefaultLevelFormat},
      {"negative zero", {0.0, -0.0, 1, -0.0, 0.0}, {}, limdep::effDefaultLevelFormat},
      {"missing values of several kinds",
       {kNaN, 1, specialA, specialB, -kNaN, 2, std::numeric_limits<double>::infinity(), specialB},
       {},
       limdep::effDefaultLevelFormat},
      {"a format that groups values", {0.5, 3, 1, kNaN, 7, 1.5, specialA}, {}, groupingFormat},
      {"character values", {}, {"b", "a", "ab", "b", "", "a"}, limdep::effDefaultLevelFormat},
      {"many distinct values", many, {}, limdep::effDefaultLevelFormat},
  };
  const std::vector<char> orders = {kLevelOrderData, kLevelOrderInternal, kLevelOrderFormatted,
                                    kLevelOrderFrequency};
  for (const Case& c : cases) {
    Table t;
    t.names = {"n"};
    t.numbers = {c.numbers};
    t.texts = {c.texts};
    const bool grouped = c.format == groupingFormat;
    for (const char order : orders) {
      struct Outcome {
        std::vector<std::string> levels;
        std::vector<int64_t> frequencies;
        std::vector<uint64_t> rawBits;
        std::vector<int32_t> rowLevels;
        std::vector<std::pair<int32_t, int32_t>> messages;
      };
      std::vector<std::string> rowTexts;  // each row's formatted text, trimmed
      const auto levelize = [&](uint8_t readsRow) {
        Statement statement({{"n", {}, {0}, {}}});
        Levelization run(t, statement, {1}, {}, true);
        DesignVariable& n = run.design.classTable[0];
        if (grouped) {
          n.formatFlags[0] = 4;
          n.formatWidth = 4;
          n.relink();
        }
        n.levels.orderCode = order;
        run.context.format = c.format;
        run.context.formatReadsRow = readsRow;
        run.context.missingIsLevel = {1};
        EXPECT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << c.what;
        Outcome out;
        out.levels = levelTexts(n);
        for (int32_t k = 0; k < n.levels.levelCount; ++k)
          if (n.type == 1)
            out.rawBits.push_back(std::bit_cast<uint64_t>(n.levels.rawValues[k].number));
        out.messages = run.messages;
        rowTexts.clear();
        run.context.source.rewind(run.context.source.context);
        for (int64_t r = 0; run.context.source.next(run.context.source.context) != 0; ++r) {
          limdep::zcywf(&run.context, nullptr, nullptr, nullptr);
          out.rowLevels.push_back(run.context.rows.levelIndex[0]);
          // The rule: the value's text as the format writes it, cut to the level width.
          std::string text(static_cast<size_t>(n.levelWidth) + 64, ' ');
          const std::string& raw = c.texts.empty() ? std::string() : c.texts[size_t(r)];
          const int32_t written = c.format(nullptr, n, c.numbers.empty() ? 0 : c.numbers[size_t(r)],
                                           raw.data(), static_cast<int32_t>(raw.size()),
                                           text.data(), static_cast<int32_t>(text.size()));
          text.resize(static_cast<size_t>(std::clamp(written, 0, n.levelWidth)));
          rowTexts.push_back(trimmed(text.data(), static_cast<int32_t>(text.size())));
        }
        out.frequencies.assign(out.levels.size(), 0);
        for (const int32_t level : out.rowLevels)
          if (level >= 0) ++out.frequencies[size_t(level)];
        return out;
      };
      const Outcome remembered = levelize(0);
      const Outcome everyValue = levelize(1);
      EXPECT_EQ(remembered.levels, everyValue.levels) << c.what << " " << order;
      EXPECT_EQ(remembered.rawBits, everyValue.rawBits) << c.what << " " << order;
      EXPECT_EQ(remembered.rowLevels, everyValue.rowLevels) << c.what << " " << order;
      EXPECT_EQ(remembered.messages, everyValue.messages) << c.what << " " << order;
      // Every row falls in the level of its own text; in data order the levels are the distinct
      // texts as they first appear, with as many rows each as have that text.
      ASSERT_EQ(remembered.rowLevels.size(), rowTexts.size()) << c.what;
      for (size_t r = 0; r < rowTexts.size(); ++r) {
        ASSERT_GE(remembered.rowLevels[r], 0) << c.what << " row " << r;
        ASSERT_EQ(remembered.levels[size_t(remembered.rowLevels[r])], rowTexts[r])
            << c.what << " row " << r;
      }
      if (order != kLevelOrderData) continue;
      std::vector<std::string> distinct;
      std::map<std::string, int64_t> counts;
      for (const std::string& text : rowTexts) {
        if (counts[text]++ == 0) distinct.push_back(text);
      }
      EXPECT_EQ(remembered.levels, distinct) << c.what;
      for (size_t k = 0; k < distinct.size(); ++k)
        EXPECT_EQ(remembered.frequencies[k], counts[distinct[k]]) << c.what << " " << k;
    }
  }
}

TEST(Levelize, ThreadSettings) {
  struct Settings {
    std::map<std::string, double> values;
  };
  const auto read = [](void* c, std::string_view name, double* value) {
    const auto& values = static_cast<Settings*>(c)->values;
    const auto at = values.find(std::string(name));
    if (at == values.end()) return false;
    *value = at->second;
    return true;
  };
  struct Case {
    std::map<std::string, double> values;
    int32_t wanted;
    int32_t workers;
    int32_t options;  // what reading THREADS and CPUCOUNT gives
  };
  const std::vector<Case> cases = {
      {{}, -1, 0, limdep::kThreadOptionUnreadable},
      {{{"_testthread", kNaN}}, -1, 0, limdep::kThreadOptionUnreadable},  // missing: not set
      {{{"_testthread", 2}, {"_testthreadzlev", 0}, {"THREADS", 1}, {"CPUCOUNT", 4.7}}, 1, 8, 0},
      {{{"_testthread", 0}, {"_testthreadzlev", 1}, {"THREADS", 0}, {"CPUCOUNT", 4}}, 1, 0, 0},
      {{{"_testthread", 0}, {"THREADS", 1}, {"CPUCOUNT", 0}}, 0, 0, 0},
      {{{"THREADS", 1}}, -1, 0, limdep::kCpuCountOptionUnreadable},
      {{{"THREADS", 1}, {"CPUCOUNT", kNaN}}, -1, 0, limdep::kCpuCountOptionUnreadable},
  };
  for (const Case& c : cases) {
    Settings settings{c.values};
    const limdep::LevelizeSettings s{&settings, read, read};
    EXPECT_EQ(limdep::ldvTestThreadVariable(s, "zlev"), c.wanted);
    int32_t workers = -1;
    EXPECT_EQ(limdep::effLevelizeWorkerCount(s, &workers), c.options);
    EXPECT_EQ(workers, c.workers);
  }
}

// Records per buffer, worked by hand from the sizing rule: share = N / (2 x workers), N / (4 x
// workers) from 200000 observations, 1000 when N is unknown; fit = 256 x word / 5 / (workers x
// record bytes); max(20, min(share, fit)). The combinations keep the level records within
// 102 x word / (workers x record bytes), at least 1.
TEST(Levelize, BufferSizing) {
  struct Case {
    int64_t word, recordBytes;
    int32_t workers;
    int64_t observations, levels;  // want: level records per buffer
    int64_t combinationBytes, combinations;
  };
  constexpr int64_t kLarge = limdep::kDefaultWorkAreaWord;
  const std::vector<Case> cases = {
      {kLarge, 40, 4, 100000, 12500, 16, 12500},  // 100000 / 8
      {kLarge, 40, 4, 300000, 18750, 16, 18750},  // 300000 / 16
      {kLarge, 40, 4, 199999, 24999, 16, 24999},
      {kLarge, 40, 4, 200000, 12500, 16, 12500},
      {kLarge, 40, 4, 0, 1000, 16, 1000},    // unknown count
      {kLarge, 40, 4, 10, 20, 16, 20},       // never below 20
      {1000, 100, 4, 100000, 128, 16, 128},  // 256000 / 5 / 400 = 128; 102000 / 64 = 1593
      {1000, 100, 4, 100000, 128, 800, 31},  // 102000 / 3200 = 31
      {1, 100, 4, 100000, 20, 16, 1},        // 256 / 2000 = 0: 20; 102 / 64 = 1
      {0, 100, 4, 100000, 20, 16, 1},
  };
  for (const Case& c : cases) {
    const limdep::LevelBufferSizing sizing{c.word, c.recordBytes, c.workers, c.observations};
    const int64_t levels = limdep::effLevelRecordsPerBuffer(sizing);
    EXPECT_EQ(levels, c.levels) << c.observations << " " << c.word;
    const limdep::LevelBufferSizing combinations{c.word, c.combinationBytes, c.workers,
                                                 c.observations};
    EXPECT_EQ(limdep::effCombinationRecordsPerBuffer(combinations, levels), c.combinations)
        << c.observations << " " << c.word;
  }
}

TEST(Levelize, ColumnNamesMadeUnique) {
  struct Case {
    std::vector<std::string> names;
    int32_t hostLimit;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{"X", "Y"}, 32, {"X", "Y"}},
      {{"X", "X", "X"}, 32, {"X", "X2", "X3"}},
      // X2 is taken when the second X comes: it becomes X3.
      {{"X", "X2", "X"}, 32, {"X", "X2", "X3"}},
      // The count replaces the end of a name that would not fit in the host's limit.
      {{"ABC", "ABC"}, 3, {"ABC", "AB2"}},
  };
  for (const Case& c : cases) {
    DesignRowSpec design;
    design.columnNames = c.names;
    limdep::effMakeColumnNamesUnique(&design, c.hostLimit);
    EXPECT_EQ(design.columnNames, c.want);
    EXPECT_EQ((design.designOptions & kDesignNamesUnique) != 0, c.names != c.want);
  }
}

// Collects the numbers of the constructed effects' messages.
class MessageNumbers : public limdep::ConstructedMessageSink {
 public:
  void issue(int32_t, int32_t number, const std::vector<std::string>&) override {
    numbers.push_back(number);
  }
  std::vector<int32_t> numbers;
};

// Binds constructed records to a levelization as the procedure does: the pass as the
// levelization's hook, the basis source of the design rows, one EFFECT statement per record.
struct ConstructedBinding {
  limdep::ConstructedDesign records;
  limdep::LevelizeConstructed bound;
  MessageNumbers messages;
  std::function<void(DesignRowSpec&, LevelizeContext&)> binder() {
    return [this](DesignRowSpec& design, LevelizeContext& context) {
      bound.records = &records;
      bound.context = &context;
      bound.messages = &messages;
      design.constructed = limdep::effConstructedBasisSource(&bound);
      design.statementRanges = {{0, static_cast<int32_t>(records.records.size())}};
      design.constructedBuilt = 1;
      context.constructedPass = limdep::effConstructedPassHook(&bound);
      context.constructedMembers = limdep::effConstructedObservationHook(&bound);
    };
  }
};

TEST(LevelizeConstructed, StandardizedPolynomialMatchesScaleThenPoly) {
  // EFFECT p = polynomial(x y / degree=2 standardize(method=moments)): means and standard
  // deviations from the pass's sums over the usable rows.
  limdep::EffectStatementOptions options;
  options.name = "p";
  options.kind = limdep::ConstructedKind::kPolynomial;
  options.polynomialDegree = 2;
  options.standardize = true;
  options.statisticSource = 1;
  options.keepTermsWhole = true;
  auto spec = std::make_shared<limdep::PolynomialSpec>();
  int32_t status = 0;
  const std::vector<int32_t> continuous = {0, 1};
  ASSERT_EQ(limdep::effSetUpPolynomial(options, continuous, *spec, nullptr, status), 0);
  ConstructedBinding binding;
  limdep::ConstructedEffect record;
  record.name = "p";
  record.kind = limdep::ConstructedKind::kPolynomial;
  record.continuousList = continuous;
  record.variableCount = spec->variableCount;
  record.polynomial = spec;
  binding.records.records.push_back(record);
  binding.records.standardizeSource[0] = true;
  binding.records.standardizeLists[0] = continuous;
  Statement statement({{"p", {}, {limdep::kEffConstructedBase}, {}}});
  Levelization run(referenceTable(), statement, {}, {3, 4}, false, binding.binder());
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  ASSERT_EQ(run.design.columnTotal, 6);
  const std::vector<double> got = run.designRows();
  ASSERT_EQ(got.size(), kStandardizedPolynomial.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], kStandardizedPolynomial[i], 1e-12) << i;

  // Weighted by y (the second statistic source) in x alone: against the weighted mean and scale.
  {
    limdep::EffectStatementOptions weighted = options;
    weighted.statisticSource = 2;
    auto spec2 = std::make_shared<limdep::PolynomialSpec>();
    const std::vector<int32_t> justX = {0};
    weighted.polynomialDegree = 1;
    ASSERT_EQ(limdep::effSetUpPolynomial(weighted, justX, *spec2, nullptr, status), 0);
    ConstructedBinding binding2;
    limdep::ConstructedEffect record2 = record;
    record2.continuousList = justX;
    record2.variableCount = spec2->variableCount;
    record2.polynomial = spec2;
    binding2.records.records.push_back(record2);
    binding2.records.standardizeSource[1] = true;
    binding2.records.standardizeLists[1] = justX;
    Levelization byWeight(referenceTable(), statement, {}, {3}, false, binding2.binder());
    byWeight.context.weightVariable = 4;
    byWeight.context.weightGiven = 1;
    ASSERT_EQ(limdep::zlevrgi(&byWeight.context), limdep::kLevelizeOk);
    const std::vector<double> rows = byWeight.designRows();
    ASSERT_EQ(rows.size(), kWeightedStandardized.size());
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_NEAR(rows[i], kWeightedStandardized[i], 1e-12) << i;
  }

  // Fewer than two observations leave no standard deviation: message 71 and the pass fails.
  Table one = referenceTable();
  for (auto& column : one.numbers)
    if (!column.empty()) column.resize(1);
  for (auto& column : one.texts)
    if (!column.empty()) column.resize(1);
  ConstructedBinding single;
  single.records = binding.records;
  Levelization tiny(one, statement, {}, {3, 4}, false, single.binder());
  EXPECT_EQ(limdep::zlevrgi(&tiny.context), limdep::kLevelizeConstructedFailed);
  EXPECT_EQ(single.messages.numbers, std::vector<int32_t>{71});
}

TEST(LevelizeConstructed, MultiMemberColumnsAreTheUnionOfTheMembersLevels) {
  // EFFECT mm = multimember(A B): columns p q r u v w, each row 1 under its A and its B level.
  ConstructedBinding binding;
  limdep::ConstructedEffect record;
  record.name = "mm";
  record.kind = limdep::ConstructedKind::kMultiMember;
  record.classList = {0, 1};
  binding.records.records.push_back(record);
  Statement statement({{"mm", {}, {limdep::kEffConstructedBase}, {}}});
  Levelization run(referenceTable(), statement, {1, 2}, {}, true, binding.binder());
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  EXPECT_EQ(binding.records.records[0].labels,
            (std::vector<std::string>{"p", "q", "r", "u", "v", "w"}));
  ASSERT_EQ(run.design.columnTotal, 6);
  const Table table = referenceTable();
  std::vector<double> want;
  for (size_t r = 0; r < table.texts[0].size(); ++r) {
    std::vector<double> row(6, 0.0);
    row[std::string("pqruvw").find(table.texts[0][r])] += 1;
    row[std::string("pqruvw").find(table.texts[1][r])] += 1;
    want.insert(want.end(), row.begin(), row.end());
  }
  EXPECT_EQ(run.designRows(), want);

  // Members sharing a level: {A, B} and {B, C} give A, B, C; the second maps B to 1, C to 2.
  Table shared;
  shared.names = {"M1", "M2"};
  shared.texts = {{"A", "B", "A"}, {"B", "C", "C"}};
  shared.numbers = {{}, {}};
  ConstructedBinding overlap;
  overlap.records.records.push_back(record);
  Levelization both(shared, statement, {1, 2}, {}, true, overlap.binder());
  ASSERT_EQ(limdep::zlevrgi(&both.context), limdep::kLevelizeOk);
  EXPECT_EQ(overlap.records.records[0].labels, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(overlap.records.records[0].levelMaps,
            (std::vector<std::vector<int32_t>>{{0, 1}, {1, 2}}));
  EXPECT_EQ(both.designRows(), (std::vector<double>{1, 1, 0, 0, 1, 1, 1, 0, 1}));
}

TEST(LevelizeConstructed, LagColumnsOnASmallPanel) {
  // EFFECT lg = lag(s / period=t within=id): the level s had one period earlier in the same
  // unit. Panel (id, t, s): a1 x, a2 y, a3 y, b1 z, b2 x, b3 y, read in a shuffled order.
  // Columns x y z (GLM coding); a first period has no earlier one and gives zeros.
  //   a1: 0 0 0   a2: x -> 1 0 0   a3: y -> 0 1 0   b1: 0 0 0   b2: z -> 0 0 1   b3: x -> 1 0 0
  Table panel;
  panel.names = {"id", "t", "s", "k"};
  panel.texts = {{"b", "a", "a", "b", "a", "b"},
                 {"2", "3", "1", "1", "2", "3"},
                 {"x", "y", "x", "z", "y", "y"},
                 {"k", "k", "k", "k", "k", "k"}};
  panel.numbers = {{}, {}, {}, {}};
  const std::vector<double> want = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0};
  struct Case {
    std::string what;
    std::vector<int32_t> groups;  // CLASS indices: id 0, t 1, s 2, k 3
  };
  for (const Case& c :
       std::vector<Case>{{"one grouping variable", {0}}, {"a tree of grouping tuples", {0, 3}}}) {
    ConstructedBinding binding;
    limdep::ConstructedEffect record;
    record.name = "lg";
    record.kind = limdep::ConstructedKind::kLag;
    record.lag = std::make_shared<limdep::LagSpec>();
    record.lag->groupClass = c.groups;
    record.lag->periodClass = 1;
    record.lag->effectClass = 2;
    binding.records.records.push_back(record);
    if (c.groups.size() > 1) binding.records.lagList = {0};
    Statement statement({{"lg", {}, {limdep::kEffConstructedBase}, {}}});
    Levelization run(panel, statement, {1, 2, 3, 4}, {}, true, binding.binder());
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << c.what;
    ASSERT_EQ(run.design.columnTotal, 3) << c.what;
    EXPECT_EQ(run.designRows(), want) << c.what;
    EXPECT_TRUE(binding.bound.hasLagEffects) << c.what;

    // A unit with the same period twice: message 77 and the pass fails.
    Table twice = panel;
    twice.texts[1][1] = "2";  // a3 becomes a second a2
    ConstructedBinding again;
    again.records = binding.records;
    Levelization bad(twice, statement, {1, 2, 3, 4}, {}, true, again.binder());
    EXPECT_EQ(limdep::zlevrgi(&bad.context), limdep::kLevelizeConstructedFailed) << c.what;
    EXPECT_EQ(again.messages.numbers, std::vector<int32_t>{77}) << c.what;
  }
}

TEST(LevelizeConstructed, TheWholeDataSetPassBuildsLagTablesUnlessByGroupsFollow) {
  // The panel of the test above, levelized as the pass over the whole data set. Without BY
  // groups that pass is the only one, and its lag tables give the design rows; a BY step
  // levelizes every group again, and its whole-data-set pass builds no tables, so a unit that
  // recurs with the same period in another group (here a2 twice) does not fail it.
  Table panel;
  panel.names = {"id", "t", "s"};
  panel.texts = {{"b", "a", "a", "b", "a", "b"},
                 {"2", "3", "1", "1", "2", "3"},
                 {"x", "y", "x", "z", "y", "y"}};
  panel.numbers = {{}, {}, {}};
  Table recurring = panel;
  recurring.texts[1][1] = "2";
  const std::vector<double> want = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0};
  for (const bool groupsFollow : {false, true}) {
    SCOPED_TRACE(groupsFollow ? "BY groups follow" : "no BY groups");
    ConstructedBinding binding;
    limdep::ConstructedEffect record;
    record.name = "lg";
    record.kind = limdep::ConstructedKind::kLag;
    record.lag = std::make_shared<limdep::LagSpec>();
    record.lag->groupClass = {0};
    record.lag->periodClass = 1;
    record.lag->effectClass = 2;
    binding.records.records.push_back(record);
    binding.bound.groupsLevelizeAgain = groupsFollow;
    Statement statement({{"lg", {}, {limdep::kEffConstructedBase}, {}}});
    Levelization run(groupsFollow ? recurring : panel, statement, {1, 2, 3}, {}, true,
                     binding.binder());
    run.design.modelFlags |= kDesignWholeDataSet;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    EXPECT_TRUE(binding.messages.numbers.empty());
    const limdep::LagSpec& lag = *binding.records.records[0].lag;
    EXPECT_EQ(binding.bound.hasLagEffects, !groupsFollow);
    EXPECT_EQ(lag.tables[0].has_value(), !groupsFollow);
    if (!groupsFollow) {
      EXPECT_EQ(run.designRows(), want);
    }
  }
}

// Status words of every observation of a levelized table, in table order.
std::vector<int32_t> statuses(Levelization& run) {
  std::vector<int32_t> out;
  run.context.source.rewind(run.context.source.context);
  while (run.context.source.next(run.context.source.context) != 0)
    out.push_back(limdep::zcywf(&run.context, nullptr, nullptr, nullptr));
  return out;
}

TEST(LevelizeConstructed, ObservationStatusOfLagAndMultiMemberEffects) {
  using limdep::kObsAllMembersMissing;
  using limdep::kObsCellUnusable;
  using limdep::kObsClassNotLevel;
  using limdep::kObsValueMissing;
  // Lag 1 of s by id over t; unit b skips period 2, so b3 has no lagged level (bits 2 and 32),
  // while the first periods (lagged level -2) set nothing. Rows: a1 a2 b1 b3 (period levels
  // 1, 2, 3).
  Table panel;
  panel.names = {"id", "t", "s"};
  panel.texts = {{"a", "a", "b", "b"}, {"1", "2", "1", "3"}, {"x", "y", "y", "x"}};
  panel.numbers = {{}, {}, {}};
  ConstructedBinding lag;
  limdep::ConstructedEffect record;
  record.name = "lg";
  record.kind = limdep::ConstructedKind::kLag;
  record.lag = std::make_shared<limdep::LagSpec>();
  record.lag->groupClass = {0};
  record.lag->periodClass = 1;
  record.lag->effectClass = 2;
  lag.records.records.push_back(record);
  Statement lagStatement({{"lg", {}, {limdep::kEffConstructedBase}, {}}});
  Levelization lagRun(panel, lagStatement, {1, 2, 3}, {}, true, lag.binder());
  ASSERT_EQ(limdep::zlevrgi(&lagRun.context), limdep::kLevelizeOk);
  EXPECT_EQ(statuses(lagRun), (std::vector<int32_t>{0, 0, 0, kObsValueMissing | kObsCellUnusable}));
  EXPECT_EQ(lagRun.designRows(), (std::vector<double>{0, 0, 1, 0, 0, 0}));

  // A multi-member effect of M1 and M2 (levels A, B, C): a missing member leaves the row usable
  // (bit 8 alone); both missing make it unusable unless the effect allows it (bit 64).
  Table members;
  members.names = {"M1", "M2"};
  members.texts = {{"A", "", "", "B"}, {"B", "C", "", "C"}};
  members.numbers = {{}, {}};
  for (const bool allowed : {false, true}) {
    ConstructedBinding binding;
    limdep::ConstructedEffect mm;
    mm.name = "mm";
    mm.kind = limdep::ConstructedKind::kMultiMember;
    mm.classList = {0, 1};
    mm.memberFlag1 = allowed;
    binding.records.records.push_back(mm);
    Statement statement({{"mm", {}, {limdep::kEffConstructedBase}, {}}});
    Levelization run(members, statement, {1, 2}, {}, true, binding.binder());
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    const int32_t bothMissing = allowed ? kObsClassNotLevel | kObsAllMembersMissing
                                        : kObsClassNotLevel | kObsValueMissing | kObsCellUnusable;
    EXPECT_EQ(statuses(run), (std::vector<int32_t>{0, kObsClassNotLevel, bothMissing, 0}))
        << allowed;
    std::vector<double> want = {1, 1, 0, 0, 0, 1};
    if (allowed) want.insert(want.end(), {0, 0, 0});
    want.insert(want.end(), {0, 1, 1});
    EXPECT_EQ(run.designRows(), want) << allowed;
  }
}

// The step's utility files and sort service for the spilled samples.
host::UtilityFolder* gUtilityFolder = nullptr;

void bindSpillServices(ProcHost& table, bool failingFiles) {
  table.openUtilityFile = [](ProcHost*, HostUtilityFile** out) -> int32_t {
    std::string error;
    *out = gUtilityFolder->open(error);
    return *out != nullptr ? 0 : kProcStatusUtilityFailed;
  };
  if (failingFiles)
    table.openUtilityFile = [](ProcHost*, HostUtilityFile** out) -> int32_t {
      *out = nullptr;
      return kProcStatusUtilityFailed;
    };
  table.runSortJob = [](ProcHost*, const HostSortJob* job) {
    return host::runSortJob(*gUtilityFolder, *job);
  };
}

TEST(LevelizeConstructed, PercentileSampleSpilledToUtilityFilesEqualsTheInMemoryOne) {
  host::UtilityFolder folder;
  gUtilityFolder = &folder;
  // x over the usable rows (row 7 has none), sorted by hand.
  const std::vector<double> sortedX = {-1.5, -1, -0.5, 0, 0.5, 1, 1.75, 2.25, 2.5, 3, 3.5, 4};
  std::vector<std::vector<double>> knots;
  for (const int spill : {0, 1, 2}) {  // in memory, through utility files, files that fail
    limdep::EffectStatementOptions options;
    options.name = "spl";
    options.kind = limdep::ConstructedKind::kSpline;
    options.boundaryOption = true;
    options.knotMethod = 5;
    options.percentileCountForm = true;
    options.percentileCount = 3;
    int32_t status = 0;
    auto spec = std::make_shared<limdep::SplineSpec>();
    ASSERT_EQ(limdep::effSetUpSpline(*spec, 1, false, options, nullptr, status), 0);
    ConstructedBinding binding;
    const std::vector<int32_t> members = {0};
    const std::vector<std::string> names = {"x"};
    limdep::effMakeSplineRecords(binding.records.records, spec, false, "spl", members, names);
    Statement statement({{"spl", {}, {limdep::kEffConstructedBase}, {}}});
    Levelization run(referenceTable(), statement, {}, {3}, false, binding.binder());
    if (spill != 0) {
      bindSpillServices(run.host, spill == 2);
      binding.bound.spillHost = &run.host;
    }
    if (spill == 2) {
      EXPECT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeConstructedFailed);
      EXPECT_EQ(binding.records.status, kProcStatusUtilityFailed);
      continue;
    }
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk) << spill;
    ASSERT_EQ(spec->knots.size(), 1u);
    knots.push_back(spec->knots[0]);
    if (spill == 1) {
      int32_t failure = 0;
      auto samples = limdep::effSpillKnotSamples(&binding.bound, {0}, &failure);
      EXPECT_EQ(failure, 0);
      ASSERT_EQ(samples.size(), 1u);
      // The sample stays on its sorted file and is read back position by position.
      ASSERT_NE(samples[0].spilled, nullptr);
      EXPECT_TRUE(samples[0].values.empty());
      std::vector<double> readBack;
      for (int i = 1; i <= 12; ++i) readBack.push_back(samples[0].spilled->valueAt(i));
      EXPECT_EQ(readBack, sortedX);
      EXPECT_EQ(folder.openCount(), 1);  // only the sorted file is kept
      samples.clear();
      EXPECT_EQ(folder.openCount(), 0);  // every file released
    }
  }
  ASSERT_EQ(knots.size(), 2u);
  EXPECT_EQ(knots[0], knots[1]);
  // Positions 3, 6 and 9 of twelve are whole: the interior knots are the midpoints
  // (x(3) + x(4)) / 2, (x(6) + x(7)) / 2 and (x(9) + x(10)) / 2.
  const std::vector<double> interior = {-0.25, 1.375, 2.75};
  for (double knot : interior)
    EXPECT_NE(std::find(knots[1].begin(), knots[1].end(), knot), knots[1].end()) << knot;
  gUtilityFolder = nullptr;
}

// A utility file that passes every call on and keeps the largest read it was asked for.
struct CountingFile {
  HostUtilityFile table{};
  HostUtilityFile* inner = nullptr;
  int64_t largestRead = 0;
  int64_t reads = 0;
  static CountingFile* of(HostUtilityFile* file) { return reinterpret_cast<CountingFile*>(file); }
  explicit CountingFile(HostUtilityFile* wrapped) : inner(wrapped) {
    table.release = [](HostUtilityFile* file) {
      HostUtilityFile* in = of(file)->inner;
      in->release(in);
      of(file)->inner = nullptr;
    };
    table.readAt = [](HostUtilityFile* file, int64_t offset, void* buffer, int64_t bytes) {
      CountingFile* self = of(file);
      self->largestRead = std::max(self->largestRead, bytes);
      ++self->reads;
      return self->inner->readAt(self->inner, offset, buffer, bytes);
    };
  }
};

TEST(LevelizeConstructed, SortedFileSampleReadsPercentilesInBoundedBlocks) {
  host::UtilityFolder folder;
  std::string error;
  // 25000 records 1, 2, ..., 25000, each with frequency 2: the sample of 50000 values has
  // x(i) = ceil(i / 2). Closed forms of the percentile rule (position P = p N, N = 50000):
  // p = 0.3: P = 15000 whole, (x(15000) + x(15001)) / 2 = (7500 + 7501) / 2 = 7500.5;
  // p = 0.5: (x(25000) + x(25001)) / 2 = 12500.5; p = 1/3: P = 16666.67, x(16667) = 8334;
  // p = 0.9: (x(45000) + x(45001)) / 2 = 22500.5; p = 1: x(50000) = 25000 (no value above it).
  const int64_t records = 25000;
  for (const bool counted : {true, false}) {
    CountingFile file(folder.open(error));
    ASSERT_NE(file.inner, nullptr) << error;
    for (int64_t k = 1; k <= records; ++k) {
      const double record[2] = {static_cast<double>(k), 2.0};
      ASSERT_EQ(file.inner->write(file.inner, record, counted ? 16 : 8, 1), 0);
    }
    {
      limdep::SortedFileSample sample(&file.table, records, counted, counted ? 2.0 * records : 0.0);
      if (counted) {
        EXPECT_EQ(sample.size(), 50000.0);
        const double ps[] = {0.3, 1.0 / 3.0, 0.5, 0.9, 1.0};
        const double want[] = {7500.5, 8334, 12500.5, 22500.5, 25000};
        for (int i = 0; i < 5; ++i)
          EXPECT_DOUBLE_EQ(limdep::effPercentileKnot(sample, ps[i]), want[i]) << ps[i];
        // A position below the walk's starts it again; beyond the end gives the largest.
        EXPECT_EQ(sample.valueAt(3), 2.0);
        EXPECT_EQ(sample.valueAt(60000), 25000.0);
        // Blocks of at most 10000 records of 16 bytes, never the whole file.
        EXPECT_LE(file.largestRead, 16 * limdep::kKnotSampleBufferRecords);
      } else {
        // Every value once: x(i) = i; p = 0.5 gives (x(12500) + x(12501)) / 2, p = 0.3 gives
        // (x(7500) + x(7501)) / 2 and p = 1/3 x(8334), each read at its offset (8 bytes).
        EXPECT_EQ(sample.size(), 25000.0);
        EXPECT_DOUBLE_EQ(limdep::effPercentileKnot(sample, 0.5), 12500.5);
        EXPECT_DOUBLE_EQ(limdep::effPercentileKnot(sample, 0.3), 7500.5);
        EXPECT_DOUBLE_EQ(limdep::effPercentileKnot(sample, 1.0 / 3.0), 8334);
        EXPECT_EQ(file.largestRead, 8);
      }
      EXPECT_FALSE(sample.failed());
    }
    EXPECT_EQ(file.inner, nullptr);  // the sample released its file
  }
  EXPECT_EQ(folder.openCount(), 0);
}

// A sorted file shorter than its record count fails the read: missing values and failed().
TEST(LevelizeConstructed, SortedFileSampleReportsAShortFile) {
  host::UtilityFolder folder;
  std::string error;
  HostUtilityFile* file = folder.open(error);
  ASSERT_NE(file, nullptr) << error;
  const double record[2] = {1.0, 1.0};
  ASSERT_EQ(file->write(file, record, 16, 1), 0);
  limdep::SortedFileSample sample(file, 3, true, 3.0);
  EXPECT_TRUE(limdep::effLevelizeIsMissing(sample.valueAt(2)));
  EXPECT_TRUE(sample.failed());
}

TEST(Levelize, SkipUniqueNamesSwitchAndLevelFilter) {
  // Every column named "X" by the naming route: made unique unless the design skips it.
  for (const bool skip : {false, true}) {
    Statement statement({kA});
    Levelization run(referenceTable(), statement, {1}, {}, true);
    if (skip) run.design.designOptions |= kDesignSkipUniqueNames;
    run.context.columnNaming.run = [](void*, DesignRowSpec* design) {
      design->columnNames.assign(static_cast<size_t>(design->columnTotal), "X");
      return int32_t{0};
    };
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    const std::vector<std::string> want =
        skip ? std::vector<std::string>{"X", "X", "X"} : std::vector<std::string>{"X", "X2", "X3"};
    EXPECT_EQ(run.design.columnNames, want);
  }

  // A filter that selects A alone: B gets no level, the pass still succeeds, and B's values
  // (not levels) leave the observation usable for the effect A.
  Statement statement({kA});
  Levelization run(referenceTable(), statement, {1, 2}, {}, true);
  run.context.levelFilter = [](void*, uint8_t* flags, LevelizeContext*) { flags[0] = 1; };
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  EXPECT_EQ(run.design.classTable[0].levels.levelCount, 3);
  EXPECT_EQ(run.design.classTable[1].levels.levelCount, 0);
  run.context.source.rewind(run.context.source.context);
  ASSERT_NE(run.context.source.next(run.context.source.context), 0);
  EXPECT_EQ(limdep::zcywf(&run.context, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(run.context.rows.levelIndex[1], -1);
}

TEST(LevelizeConstructed, FullRankUsageOfAVariableThatIsNotALevel) {
  using limdep::kObsCellUnusable;
  using limdep::kObsClassNotLevel;
  using limdep::kObsValueMissing;
  // Rows (A, B): (p, u), (q, missing), (missing, u), (q, u). Under full-rank coding a CLASS value
  // that is not a level makes the observation unusable (bit 32) only when the model uses the
  // variable: B is unused beside the effect A; as a member of a multi-member effect it is used,
  // but the effect can do without it, so only bit 8 is left.
  Table table;
  table.names = {"A", "B"};
  table.texts = {{"p", "q", "", "q"}, {"u", "", "u", "u"}};
  table.numbers = {{}, {}};
  {
    // The constructed-member hook bound as the procedure binds it: without constructed effects
    // the walk does not run and the unused B's missing value still makes the row incomplete.
    ConstructedBinding none;
    Statement statement({kA});
    Levelization run(table, statement, {1, 2}, {});
    run.context.constructedMembers = limdep::effConstructedObservationHook(&none.bound);
    none.bound.records = &none.records;
    run.design.modelFlags |= kDesignFullRankCoding;
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    EXPECT_EQ(statuses(run),
              (std::vector<int32_t>{0, kObsClassNotLevel | kObsValueMissing,
                                    kObsClassNotLevel | kObsValueMissing | kObsCellUnusable, 0}));
  }
  ConstructedBinding binding;
  limdep::ConstructedEffect mm;
  mm.name = "mm";
  mm.kind = limdep::ConstructedKind::kMultiMember;
  mm.classList = {0, 1};
  binding.records.records.push_back(mm);
  Statement statement({{"mm", {}, {limdep::kEffConstructedBase}, {}}});
  Levelization run(table, statement, {1, 2}, {}, false, binding.binder());
  run.design.modelFlags |= kDesignFullRankCoding;
  ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
  EXPECT_EQ(statuses(run), (std::vector<int32_t>{0, kObsClassNotLevel, kObsClassNotLevel, 0}));
  EXPECT_EQ(run.context.usageMask.classVariables, "11");
}

TEST(LevelizeConstructed, LagWithAnIndicatorKeepsTwoTables) {
  // Lag 1 of s by id over t with the indicator w: rows with w = 1 fill the main table, rows with
  // w = 0 (which must have a missing response y) the alternate one. Rows a1 (x, w 1), a2 (y,
  // w 1), a3 (x, w 0, y missing): a2's lagged level is a1's x; a3 finds nothing in the
  // alternate table for period 2 and its response is missing, so the design rows keep a1 and a2.
  Table panel;
  panel.names = {"id", "t", "s", "w", "y"};
  panel.texts = {{"a", "a", "a"}, {"1", "2", "3"}, {"x", "y", "x"}, {}, {}};
  panel.numbers = {{}, {}, {}, {1, 1, 0}, {1, 2, kNaN}};
  for (const bool completeResponse : {false, true}) {
    Table data = panel;
    if (completeResponse) data.numbers[4][2] = 3;
    ConstructedBinding binding;
    limdep::ConstructedEffect record;
    record.name = "lg";
    record.kind = limdep::ConstructedKind::kLag;
    record.lag = std::make_shared<limdep::LagSpec>();
    record.lag->groupClass = {0};
    record.lag->periodClass = 1;
    record.lag->effectClass = 2;
    record.lag->numericContinuous = 0;
    binding.records.records.push_back(record);
    binding.records.lagList = {0};
    Statement statement({{"lg", {}, {limdep::kEffConstructedBase}, {}}});
    Levelization run(data, statement, {1, 2, 3}, {4}, true, binding.binder());
    run.context.responseVariables = {5};
    if (completeResponse) {
      // A zero indicator with a complete response: message 92 and the pass fails.
      EXPECT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeConstructedFailed);
      EXPECT_EQ(binding.messages.numbers, std::vector<int32_t>{92});
      continue;
    }
    ASSERT_EQ(limdep::zlevrgi(&run.context), limdep::kLevelizeOk);
    ASSERT_TRUE(binding.records.records[0].lag->tables[1].has_value());
    EXPECT_EQ(binding.records.records[0].lag->tables[0]->periods, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(binding.records.records[0].lag->tables[1]->periods, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(run.designRows(), (std::vector<double>{0, 0, 1, 0}));
  }
}

}  // namespace
