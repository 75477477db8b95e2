// Loading a score document into its node tree, binding inputs, and the computation: dispatch by
// node type, stored forecasts, post adjustments in their stated order, and the four outputs.
#include "score/score_evaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engines/arima/arima_status.h"
#include "engines/arima/series_transform.h"
#include "engines/arima/stored_state_forecast.h"
#include "interval/probability.h"
#include "runtime/abort_handler.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap.h"
#include "runtime/wide_text.h"
#include "score/score_readers.h"
#include "score/ucm_scoring.h"
#include "spec/item_kinds.h"
#include "spec/spec_records.h"

namespace {

constexpr double M = kRtMissing;
constexpr double kLargest = std::numeric_limits<double>::max();

bool missing(double v) { return rtIsMissing(v); }

// The node type of an 18-character model code's third character.
int32_t typeOfCode(int64_t code) {
  switch (code) {
    case '7':
      return kScoreNodeArima;
    case '9':
      return kScoreNodeEsm;
    case 'A':
      return kScoreNodeIdm;
    case 'B':
      return kScoreNodeExt;
    case '8':
    case 'K':
      return kScoreNodeUcm;
    case 'O':
      return kScoreNodeCombination;
    default:
      return 0;
  }
}

// The node type of a whole document's kind; 0 for the kinds that cannot be scored (a plain
// UCMScore among them: UCM scores come inside an item store).
int32_t typeOfKind(int32_t kind) {
  switch (kind) {
    case kSpecKindArimaxScore:
    case kSpecKindEsmScore:
    case kSpecKindIdmScore:
    case kSpecKindExtScore:
    case kSpecKindStoredUcmScore:
    case kSpecKindStoredCombinationScore:
      return kind;
    default:
      return 0;
  }
}

int32_t detectKind(const XmlSupport* support, std::u16string_view text) {
  return specDetectDocument(support, kEncodingUtf16, text.data(),
                            static_cast<int64_t>(text.size()) * 2);
}

// The one-step predictions that a model forecast with BACK stores for the score positions
// before the end of its data (the group "beforeOrigin" of its score group): their number, the
// alpha of the stored limits, the predicted values, standard errors and limits.
struct BeforeOrigin {
  int32_t count = 0;
  double alpha = 0.05;
  std::vector<double> predicted, standardError, lower, upper;
};

// Reads the group below the cursor's score group when there is one (none: count 0).
int32_t readBeforeOrigin(ItemStore& store, BeforeOrigin& out) {
  const StoredItem* value = nullptr;
  if (store.find(u"beforeOrigin", &value) != 0) return 0;
  const std::u16string_view group = u"beforeOrigin";
  if (store.select(1, 1, &group) != 0) return scStatus(kScoreItemStoreFailed);
  const auto find = [&](std::u16string_view name, int32_t type) {
    return store.find(name, &value) == 0 && value != nullptr && value->type == type;
  };
  if (!find(u"count", kItemInt) || value->integer < 0 || value->integer > kScoreMaxLead)
    return scStatus(kScoreInconsistent);
  out.count = static_cast<int32_t>(value->integer);
  if (!find(u"alpha", kItemReal) || !(value->real > 0.0 && value->real < 1.0))
    return scStatus(kScoreInconsistent);
  out.alpha = value->real;
  const std::pair<std::u16string_view, std::vector<double>*> arrays[] = {
      {u"predicted", &out.predicted},
      {u"std", &out.standardError},
      {u"lower", &out.lower},
      {u"upper", &out.upper}};
  for (const auto& [name, array] : arrays) {
    if (store.find(name, &value) != 0 || !itemHasElements(value, kItemRealArray, out.count))
      return scStatus(kScoreInconsistent);
    array->assign(value->reals.begin(), value->reals.begin() + out.count);
  }
  store.select(1, -1, nullptr);
  return 0;
}

// Gives a model node its stored positions before the forecast origin. With a transformed
// response the stored limits are back-transformed normal limits, so the transform takes them to
// the prediction -/+ z times its standard error on the transformed scale, from which limits at
// any alpha follow.
int32_t attachBeforeOrigin(ScoreNode& node, const BeforeOrigin& b, const SeriesTransform& t) {
  if (b.count == 0) return 0;
  if (b.count > node.storedHorizon) return scStatus(kScoreInconsistent);
  const auto n = static_cast<size_t>(b.count);
  node.beforeOrigin = b.count;
  node.originPredicted = b.predicted;
  node.originVariance.assign(n, M);
  for (size_t k = 0; k < n; ++k) {
    const double se = b.standardError[k];
    if (!missing(se))
      node.originVariance[k] = std::fabs(se) < kRtSqrtLargestRounded ? se * se : kLargest;
  }
  if (t.code == kArmTransformNone) return 0;
  std::vector<double> low(n, M), up(n, M);
  armTransformSeries(b.lower.data(), b.count, t.code, t.parameter, low.data());
  armTransformSeries(b.upper.data(), b.count, t.code, t.parameter, up.data());
  const double z = esmNormalQuantile(1.0 - b.alpha / 2.0);
  node.originTPredicted.assign(n, M);
  node.originTVariance.assign(n, M);
  for (size_t k = 0; k < n; ++k) {
    if (missing(low[k]) || missing(up[k])) continue;
    node.originTPredicted[k] = 0.5 * (low[k] + up[k]);
    const double spread = (up[k] - low[k]) / (2.0 * z);
    node.originTVariance[k] = spread * spread;
  }
  return 0;
}

}  // namespace

std::u16string scUpcase(std::u16string_view name) {
  std::u16string key(name.substr(0, kItemNameUnits));
  if (!key.empty()) rtWideUpcase(key.data(), static_cast<int64_t>(key.size()));
  return key;
}

ScoreEvaluator::ScoreEvaluator(const XmlSupport* support, HostPool* scratch)
    : support_(support), scratch_(scratch) {}

int32_t ScoreEvaluator::setLead(int64_t lead) {
  if (lead < 1 || lead > kScoreMaxLead) return scStatus(kScoreBadArgument);
  if (lead > lead_) {
    for (auto& output : outputs_) output.clear();
    computed_ = 0;
  }
  lead_ = lead;
  return 0;
}

int32_t ScoreEvaluator::setAlpha(double alpha) {
  if (missing(alpha)) {
    alpha_ = 0.05;
    return 0;
  }
  if (!(alpha > 0.0 && alpha < 1.0)) return scStatus(kScoreBadArgument);
  alpha_ = alpha;
  return 0;
}

int32_t ScoreEvaluator::setFirstTime(double time) {
  if (times_.empty()) return scStatus(kScoreWrongState);
  if (missing(time)) {
    start_ = 0;
    return 0;
  }
  if (time < times_.front()) return scStatus(kScoreBadArgument);
  const auto at = std::lower_bound(times_.begin(), times_.end(), time);
  if (at == times_.end()) return scStatus(kScoreBadArgument);
  start_ = at - times_.begin();
  return 0;
}

void ScoreEvaluator::reset() {
  state_ = 0;
  kind_ = 0;
  actLead_ = 0;
  leadOption_ = 0;
  start_ = 0;
  times_.clear();
  interval_.clear();
  store_.reset();
  nodeByName_.clear();
  nodes_.clear();
  root_ = nullptr;
  symbols_.clear();
  ncontrol_ = 0;
  post_ = PostAdjustments{};
  computed_ = 0;
  for (auto& output : outputs_) output.clear();
}

int32_t ScoreEvaluator::addSymbol(std::u16string_view name, ScoreSymbol** out) {
  const std::u16string key = scUpcase(name);
  for (ScoreSymbol& s : symbols_) {
    if (s.key == key) {
      *out = &s;
      return 0;
    }
  }
  symbols_.push_back(ScoreSymbol{std::u16string(name.substr(0, kItemNameUnits)), key, {}, false});
  *out = &symbols_.back();
  return 0;
}

const ScoreSymbol* ScoreEvaluator::symbol(std::u16string_view name) const {
  const std::u16string key = scUpcase(name);
  for (const ScoreSymbol& s : symbols_)
    if (s.key == key) return &s;
  return nullptr;
}

int32_t ScoreEvaluator::bindInput(std::u16string_view name, int64_t count, const double* values) {
  if (name.empty()) return scStatus(kScoreBadArgument);
  const std::u16string key = scUpcase(name);
  auto it = std::find_if(symbols_.begin(), symbols_.end(),
                         [&](const ScoreSymbol& s) { return s.key == key; });
  if (it == symbols_.end()) return scStatus(kScoreNoSymbol);
  if (count > 0 && values == nullptr) return scStatus(kScoreBadArgument);
  if (it->values.empty()) it->values.assign(static_cast<size_t>(actLead_), M);
  const int64_t room = std::max<int64_t>(actLead_ - start_, 0);
  const int64_t copied = std::clamp<int64_t>(count, 0, room);
  for (int64_t i = 0; i < copied; ++i) it->values[start_ + i] = values[i];
  for (int64_t i = start_ + copied; i < actLead_; ++i) it->values[i] = M;
  it->bound = true;
  it->byCaller = true;
  return 0;
}

// A model input as a symbol the caller may bind. An input whose future values the score stores
// gives its symbol those values when nothing (a control variable, another model's input of the
// same name) gave it any.
int32_t ScoreEvaluator::addInputSymbol(std::u16string_view name,
                                       const std::vector<double>* stored) {
  ScoreSymbol* symbol = nullptr;
  addSymbol(name, &symbol);
  if (stored == nullptr || !symbol->values.empty()) return 0;
  symbol->values.assign(static_cast<size_t>(actLead_), M);
  std::copy_n(stored->begin(), std::min<size_t>(stored->size(), symbol->values.size()),
              symbol->values.begin());
  symbol->bound = true;
  return 0;
}

// The future values of a model input: the caller's when bound, else the score's stored values,
// else the symbol's (a control variable's); null when there are none.
const std::vector<double>* ScoreEvaluator::inputValues(std::u16string_view name,
                                                       const std::vector<double>* stored) const {
  const ScoreSymbol* s = name.empty() ? nullptr : symbol(name);
  if (s != nullptr && (s->byCaller || stored == nullptr)) return &s->values;
  return stored;
}

// ---- Loading ----

int32_t ScoreEvaluator::load(std::u16string_view text) {
  if (state_ != 0) return scStatus(kScoreWrongState);
  if (text.empty()) return scStatus(kScoreBadArgument);
  int32_t status = 0;
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(rtAbortHandler, jump, [&] {
    kind_ = detectKind(support_, text);
    if (kind_ == kSpecKindUnknown) {
      status = scStatus(kScoreUnscorable);
      return;
    }
    if (kind_ == kSpecKindStoredServiceScore) {
      status = readModelInfo(text);
      if (status != 0) return;
      const StoredItem* rootName = nullptr;
      store_->select(0, 0, nullptr);
      if (store_->find(u"rootScore", &rootName) != 0 || rootName == nullptr ||
          rootName->type != kItemString || rootName->text.empty() ||
          rootName->text.size() > kItemNameUnits) {
        status = scStatus(kScoreInconsistent);
        return;
      }
      status = buildNode(rootName->text, 0, {}, nullptr, 0);
    } else {
      status = buildNode(u".SCORE.", kind_, text, nullptr, 0);
    }
    if (status == 0) status = prepareNodes(root_, 0);
  });
  store_.reset();
  if (trapped) status = scStatus(kScoreTrap);
  if (status == 0) state_ = 1;
  return status;
}

// The model information of an item-store document: the stored horizon and its times, the
// interval, the post adjustments and the control variables with their values.
int32_t ScoreEvaluator::readModelInfo(std::u16string_view text) {
  const int32_t opened = ItemStore::open(support_, text, store_);
  if (opened == kItemStoreNoMemory) return scStatus(kScoreNoMemory);
  if (opened != 0) return scStatus(kScoreItemStoreFailed);
  ItemStore& store = *store_;
  const StoredItem* value = nullptr;
  auto item = [&](std::u16string_view name, int32_t type) -> int32_t {
    if (store.find(name, &value) != 0) return scStatus(kScoreItemStoreFailed);
    return value != nullptr && value->type == type ? 0 : scStatus(kScoreInconsistent);
  };
  if (store.select(kScoreModelInfoGroup) != 0) return scStatus(kScoreItemStoreFailed);
  if (const int32_t s = item(u"actLead", kItemInt); s != 0) return s;
  if (value->integer < 0 || value->integer > kScoreMaxLead) return scStatus(kScoreInconsistent);
  actLead_ = static_cast<int32_t>(value->integer);
  if (const int32_t s = item(u"LEAD=", kItemInt); s != 0) return s;
  leadOption_ = static_cast<int32_t>(value->integer);
  if (const int32_t s = item(u"timeValues", kItemRealArray); s != 0) return s;
  if (value->count != actLead_) return scStatus(kScoreInconsistent);
  times_ = value->reals;
  start_ = 0;
  if (const int32_t s = item(u"INTERVAL=", kItemString); s != 0) return s;
  interval_ = value->text.substr(0, 34);
  if (store.select(u"postAdjust") == 0) {
    if (const int32_t s = item(u"postOp", kItemIntArray); s != 0) return s;
    const StoredItem* ops = value;
    if (const int32_t s = item(u"post", kItemRealArray); s != 0) return s;
    if (value->count != ops->count) return scStatus(kScoreInconsistent);
    post_.ops.assign(ops->integers.begin(), ops->integers.end());
    post_.values = value->reals;
  }
  store.select(0, 0, nullptr);
  if (const int32_t s = item(u"ncontrol", kItemInt); s != 0) return s;
  ncontrol_ = static_cast<int32_t>(value->integer);
  if (ncontrol_ > 0) {
    if (store.select(u"controlVars") != 0) return scStatus(kScoreItemStoreFailed);
    int32_t entries = 0;
    const std::u16string* name = nullptr;
    while (store.next(&name, &value) == 0 && name != nullptr) {
      if (value == nullptr || value->type != kItemRealArray) return scStatus(kScoreInconsistent);
      ScoreSymbol* symbol = nullptr;
      addSymbol(*name, &symbol);
      symbol->values.assign(static_cast<size_t>(actLead_), M);
      std::copy_n(value->reals.begin(), std::min<int32_t>(value->count, actLead_),
                  symbol->values.begin());
      symbol->bound = true;
      ++entries;
    }
    if (entries != ncontrol_) return scStatus(kScoreInconsistent);
  }
  store.select(0, 0, nullptr);
  return 0;
}

int32_t ScoreEvaluator::buildNode(std::u16string_view name, int32_t kind, std::u16string_view text,
                                  ScoreNode* parent, int32_t depth) {
  std::u16string key = scUpcase(name);
  if (parent != nullptr) {
    if (auto it = nodeByName_.find(key); it != nodeByName_.end()) {
      parent->sources.push_back(it->second);
      return 0;
    }
  }
  std::u16string copied;
  BeforeOrigin origin;
  if (text.empty() && store_ == nullptr) {
    // A source that no item store holds: the caller's resolver gives its text.
    if (resolver_ == nullptr) return scStatus(kScoreWrongState);
    char code[18] = {};
    const char16_t* resolved = nullptr;
    int64_t length = 0;
    if (resolver_(resolverData_, name.data(), static_cast<int32_t>(name.size()), depth, code,
                  &resolved, &length) != 0)
      return scStatus(kScoreResolverFailed);
    if (resolved == nullptr || length <= 0 || length > kItemMaxTextUnits)
      return scStatus(kScoreUnscorable);
    copied.assign(resolved, static_cast<size_t>(length));
    text = copied;
    kind = typeOfCode(code[2]);
    if (kind == 0) kind = typeOfKind(detectKind(support_, text));
    if (kind == 0) return scStatus(kScoreUnscorable);
  } else if (text.empty()) {
    const std::u16string_view group = name;
    const StoredItem* xml = nullptr;
    const StoredItem* code = nullptr;
    if (store_->select(0, 1, &group) != 0 || store_->find(u"XML", &xml) != 0 ||
        store_->find(u"XDESCR", &code) != 0)
      return scStatus(kScoreItemStoreFailed);
    if (xml == nullptr || xml->type != kItemXml || code == nullptr ||
        code->type != kItemCharArray || code->count != 18)
      return scStatus(kScoreInconsistent);
    copied = xml->text;
    text = copied;
    if (const int32_t status = readBeforeOrigin(*store_, origin); status != 0) return status;
    kind = typeOfCode(code->integers[2]);
    if (kind == 0) kind = typeOfKind(detectKind(support_, text));
    if (kind == 0) return scStatus(kScoreUnscorable);
  } else {
    kind = typeOfKind(kind);
  }
  auto node = std::make_unique<ScoreNode>();
  node->name = key;
  node->type = kind;
  switch (kind) {
    case kScoreNodeArima: {
      node->arima = std::make_unique<ArimaScore>();
      const int32_t read = scReadArimaxScore(support_, text, *node->arima);
      if (read != 0)
        return scStatus(read == static_cast<int32_t>(kHostStatusNoMemory) ? kScoreNoMemory
                                                                          : kScoreArimaReadFailed);
      node->storedHorizon = node->arima->lead;
      if (!node->arima->post.empty()) post_ = node->arima->post;
      break;
    }
    case kScoreNodeEsm:
    case kScoreNodeIdm:
    case kScoreNodeExt: {
      node->stored = std::make_unique<StoredScore>();
      const int32_t read = scReadStoredForecast(support_, text, *node->stored);
      if (read != 0)
        return scStatus(read == static_cast<int32_t>(kHostStatusNoMemory) ? kScoreNoMemory
                                                                          : kScoreStoredReadFailed);
      node->storedHorizon = node->stored->lead;
      if (!node->stored->post.empty()) post_ = node->stored->post;
      break;
    }
    case kScoreNodeCombination: {
      node->combination = std::make_unique<CombinationScore>();
      const int32_t read = scReadCombinationScore(support_, text, *node->combination);
      if (read != 0)
        return scStatus(read == static_cast<int32_t>(kHostStatusNoMemory)
                            ? kScoreNoMemory
                            : kScoreCombinationReadFailed);
      node->storedHorizon = node->combination->lead;
      if (!node->combination->post.empty()) post_ = node->combination->post;
      break;
    }
    case kScoreNodeUcm: {
      node->ucm = std::make_unique<UcmScore>();
      const int32_t read = scReadUcmScore(support_, text, *node->ucm);
      if (read != 0)
        return scStatus(read == static_cast<int32_t>(kHostStatusNoMemory) ? kScoreNoMemory
                                                                          : kScoreUcmReadFailed);
      node->storedHorizon = node->ucm->lead;
      if (!node->ucm->post.empty()) post_ = node->ucm->post;
      break;
    }
    default:
      return scStatus(kScoreUnscorable);
  }
  if (node->arima != nullptr || node->ucm != nullptr) {
    const SeriesTransform transform = node->arima != nullptr ? node->arima->response.transform
                                      : node->ucm->transforms.empty() ? SeriesTransform{0, 0.0, 0}
                                                                      : node->ucm->transforms[0];
    if (const int32_t status = attachBeforeOrigin(*node, origin, transform); status != 0)
      return status;
  }
  if (nodeByName_.count(key) != 0) return scStatus(kScoreInconsistent);
  ScoreNode* built = node.get();
  nodes_.push_back(std::move(node));
  nodeByName_[key] = built;
  if (parent != nullptr) parent->sources.push_back(built);
  if (root_ == nullptr) root_ = built;
  if (store_ != nullptr) {
    if (built->storedHorizon != actLead_) return scStatus(kScoreInconsistent);
  } else {
    actLead_ = std::max(actLead_, built->storedHorizon);
  }
  return built->combination != nullptr ? buildSources(built, depth) : 0;
}

// The sources of a combination, built by name (shared with any node of the same name). A
// source that names the combination itself or any combination above it would make the tree a
// cycle, and nesting is capped: both are refused.
int32_t ScoreEvaluator::buildSources(ScoreNode* node, int32_t depth) {
  if (depth + 1 > kScoreMaxDepth) return scStatus(kScoreCombinationFailed);
  ancestors_.push_back(node->name);
  int32_t status = 0;
  for (const std::u16string& source : node->combination->sources) {
    const std::u16string key = scUpcase(source);
    if (std::find(ancestors_.begin(), ancestors_.end(), key) != ancestors_.end()) {
      status = scStatus(kScoreCombinationFailed);
      break;
    }
    status = buildNode(source, 0, {}, node, depth + 1);
    if (status != 0) break;
  }
  ancestors_.pop_back();
  return status;
}

int32_t ScoreEvaluator::prepareNodes(ScoreNode* node, int32_t depth) {
  if (node == nullptr) return 0;
  if (depth > kScoreMaxDepth) return scStatus(kScoreInconsistent);
  for (ScoreNode* source : node->sources)
    if (const int32_t status = prepareNodes(source, depth + 1); status != 0) return status;
  if (node->type == kScoreNodeUcm && node->ucm != nullptr) {
    // The inputs whose future values the caller binds, by the symbols after the dependent's.
    const UcmScore& u = *node->ucm;
    if (u.nPredict != u.nindep || int64_t(u.symbols.size()) < int64_t{u.nPredict} + 1)
      return scStatus(kScoreInconsistent);
    for (int32_t i = 0; i < u.nPredict; ++i) {
      const std::u16string& name = u.symbols[size_t(i) + 1];
      const bool stored = u.useInput[size_t(i)] != 0;
      if (name.empty()) {
        if (!stored) return scStatus(kScoreInconsistent);
        continue;  // stored values under no name: nothing can replace them
      }
      addInputSymbol(name, stored ? &u.futureX[size_t(i)] : nullptr);
    }
    return 0;
  }
  if (node->type != kScoreNodeArima || node->arima == nullptr) return 0;
  const ArimaScore& a = *node->arima;
  if (!a.inputs.empty() &&
      (a.futureFlags.size() != a.inputs.size() || a.futureNames.size() != a.inputs.size()))
    return scStatus(kScoreInputsWithoutArrays);
  for (size_t j = 0; j < a.inputs.size(); ++j) {
    const bool stored = a.futureFlags[j] != 0;
    if (a.futureNames[j].empty()) {
      if (!stored) return scStatus(kScoreInconsistent);
      continue;  // stored values under no name: nothing can replace them
    }
    addInputSymbol(a.futureNames[j], stored ? &a.futureValues[j] : nullptr);
  }
  return 0;
}

// ---- Computing ----

int32_t ScoreEvaluator::computeNode(ScoreNode* node) {
  switch (node->type) {
    case kScoreNodeArima:
      return computeArima(node);
    case kScoreNodeEsm:
    case kScoreNodeIdm:
    case kScoreNodeExt:
      return computeStored(node);
    case kScoreNodeCombination:
      return computeCombination(node);
    case kScoreNodeUcm:
      return computeUcm(node);
    default:
      return scStatus(kScoreInconsistent);
  }
}

// The stored positions before the forecast origin among the first n: predicted values and
// variances (and the transformed-scale values when the node keeps them). Returns how many.
int64_t ScoreEvaluator::placeBeforeOrigin(ScoreNode* node, int64_t n) {
  const int64_t b = std::min<int64_t>(node->beforeOrigin, std::max<int64_t>(n, 0));
  const bool transformed = !node->transformedPredicted.empty() && !node->originTPredicted.empty();
  for (int64_t k = 0; k < b; ++k) {
    node->predicted[size_t(k)] = node->originPredicted[size_t(k)];
    node->variance[size_t(k)] = node->originVariance[size_t(k)];
    if (!transformed) continue;
    node->transformedPredicted[size_t(k)] = node->originTPredicted[size_t(k)];
    node->transformedVariance[size_t(k)] = node->originTVariance[size_t(k)];
  }
  return b;
}

int32_t ScoreEvaluator::computeArima(ScoreNode* node) {
  if (node->arima == nullptr) return scStatus(kScoreInconsistent);
  const ArimaScore& a = *node->arima;
  const int64_t total = start_ + lead_;
  node->predicted.assign(static_cast<size_t>(std::max<int64_t>(total, node->storedHorizon)), M);
  node->variance.assign(node->predicted.size(), M);
  node->resultLength = 0;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(total, node->storedHorizon));
  node->transform = a.response.transform;
  const bool transformed = a.response.transform.code != kArmTransformNone;
  node->transformedPredicted.assign(transformed ? node->predicted.size() : 0, M);
  node->transformedVariance.assign(node->transformedPredicted.size(), M);
  // The forecasts start at the origin; the inputs' values from there on feed the kernel.
  const auto b = static_cast<int32_t>(placeBeforeOrigin(node, n));
  const int32_t steps = n - b;
  std::vector<std::vector<double>> inputs(a.inputs.size(),
                                          std::vector<double>(static_cast<size_t>(steps), M));
  for (size_t j = 0; j < a.inputs.size(); ++j) {
    const std::vector<double>* source =
        inputValues(a.futureNames[j], a.futureFlags[j] != 0 ? &a.futureValues[j] : nullptr);
    if (source == nullptr) return scStatus(kScoreInconsistent);
    for (int32_t k = 0; k < steps && size_t(b + k) < source->size(); ++k)
      inputs[j][size_t(k)] = (*source)[size_t(b + k)];
  }
  if (steps <= 0) {
    node->resultLength = n;
    return 0;
  }
  if (scratch_ != nullptr) scratch_->empty(scratch_);
  const int32_t result = armForecastFromState(
      a, steps, inputs, scratch_, node->predicted.data() + b, node->variance.data() + b,
      transformed ? node->transformedPredicted.data() + b : nullptr,
      transformed ? node->transformedVariance.data() + b : nullptr);
  if (scratch_ != nullptr) scratch_->empty(scratch_);
  if (result == kArmStatusNoMemory) return scStatus(kScoreNoMemory);
  if (result != kArmStatusOk) return scStatus(kScoreArimaFailed);
  node->resultLength = n;
  return 0;
}

// The UCM forecasts of every score position up to the lead asked for. The inputs take their
// stored future values or the values bound to their symbols; from the first period where any
// input is missing on, the forecasts stay missing without failing the node.
int32_t ScoreEvaluator::computeUcm(ScoreNode* node) {
  if (node->ucm == nullptr) return scStatus(kScoreInconsistent);
  const UcmScore& u = *node->ucm;
  const int64_t total = start_ + lead_;
  node->predicted.assign(static_cast<size_t>(std::max<int64_t>(total, node->storedHorizon)), M);
  node->variance.assign(node->predicted.size(), M);
  node->resultLength = 0;
  node->transform = u.transforms.empty() ? SeriesTransform{0, 0.0, 0} : u.transforms[0];
  const bool transformed = node->transform.code != kArmTransformNone;
  node->transformedPredicted.assign(transformed ? node->predicted.size() : 0, M);
  node->transformedVariance.assign(node->transformedPredicted.size(), M);
  // The forecasts start at the origin; the inputs' values from there on feed the kernel, up to
  // the first period where one is missing.
  const int64_t b = placeBeforeOrigin(node, total);
  int64_t steps = total - b;
  std::vector<std::vector<double>> inputs(size_t(u.nPredict),
                                          std::vector<double>(static_cast<size_t>(steps), M));
  for (int32_t i = 0; i < u.nPredict; ++i) {
    const std::vector<double>* source = inputValues(
        u.symbols[size_t(i) + 1], u.useInput[size_t(i)] != 0 ? &u.futureX[size_t(i)] : nullptr);
    if (source == nullptr) return scStatus(kScoreInconsistent);
    std::vector<double>& row = inputs[size_t(i)];
    for (int64_t k = 0; k < steps && size_t(b + k) < source->size(); ++k)
      row[size_t(k)] = (*source)[size_t(b + k)];
    for (int64_t k = 0; k < steps; ++k)
      if (missing(row[size_t(k)])) steps = k;
  }
  if (steps > 0) {
    if (scratch_ != nullptr) scratch_->empty(scratch_);
    const int32_t result = scUcmKernel(
        scratch_, u, static_cast<int32_t>(steps), inputs, node->predicted.data() + b,
        node->variance.data() + b, transformed ? node->transformedPredicted.data() + b : nullptr,
        transformed ? node->transformedVariance.data() + b : nullptr);
    if (scratch_ != nullptr) scratch_->empty(scratch_);
    if (result == kScUcmNoMemory) return scStatus(kScoreNoMemory);
    if (result != kScUcmOk) return scStatus(kScoreUcmFailed);
  }
  node->resultLength = static_cast<int32_t>(b + std::max<int64_t>(steps, 0));
  return 0;
}

int32_t ScoreEvaluator::computeStored(ScoreNode* node) {
  if (node->stored == nullptr) return scStatus(kScoreInconsistent);
  StoredScore& s = *node->stored;
  if (!node->variancesReady) {
    node->predicted = s.predicted;
    node->variance = s.standardError;
    for (double& v : node->variance)
      if (!missing(v)) v = std::fabs(v) < kRtSqrtLargestRounded ? v * v : kLargest;
    node->variancesReady = true;
  }
  node->resultLength = s.lead;
  return 0;
}

// The combination engine weighs the sources' forecasts over the longest horizon among the
// node and its sources, with their standard errors independent or (seMode 1) correlated as the
// document's correlations say.
int32_t ScoreEvaluator::computeCombination(ScoreNode* node) {
  if (node->combination == nullptr) return scStatus(kScoreInconsistent);
  const CombinationScore& c = *node->combination;
  ExtensionHeader* engine = combiner_.load != nullptr ? combiner_.load(combiner_.context) : nullptr;
  if (engine == nullptr) return scStatus(kScoreNoResource);
  const size_t n = c.sources.size();
  int32_t b = node->storedHorizon;
  for (ScoreNode* source : node->sources) b = std::max(b, source->storedHorizon);
  node->predicted.assign(static_cast<size_t>(b), M);
  node->variance.assign(static_cast<size_t>(b), M);
  node->resultLength = 0;
  if (b == 0) return 0;
  if (node->sources.size() != n || c.weights.size() != n) return scStatus(kScoreCombinationFailed);
  std::vector<CombineSourceResult> results;
  for (size_t i = 0; i < n; ++i) {
    ScoreNode* source = node->sources[i];
    if (const int32_t status = computeNode(source); status < 0) return status;
    results.push_back(
        {c.sources[i], c.weights[i], &source->predicted, &source->variance, source->resultLength});
  }
  const int32_t status = scCombineThroughEngine(engine, combiner_.sink, node->combiner, c, b,
                                                results, node->predicted, node->variance);
  if (status != 0) return status;
  node->resultLength = b;
  return 0;
}

// Blocks of actLead entries, applied one block after another; entry k acts on period k. The
// limits move with the prediction: their distances from it scale with the size of a multiplier
// or divisor, and a negative one turns the interval over (the distance below becomes the
// distance above), so that the lower limit stays below the upper one.
int32_t ScoreEvaluator::applyPostAdjustments(OutputColumns& c) const {
  const size_t count = post_.ops.size();
  if (count == 0 || post_.values.size() != count) return 0;
  if (actLead_ < 1 || count % static_cast<size_t>(actLead_) != 0)
    return scStatus(kScoreInconsistent);
  const size_t length = c.predicted.size();
  auto scale = [](double& distance, double factor) {
    if (missing(distance)) return;
    distance = std::fabs(factor) < kRtSqrtLargestRounded ? distance * std::fabs(factor) : M;
  };
  for (size_t i = 0; i < count; ++i) {
    const size_t k = i % static_cast<size_t>(actLead_);
    const double x = post_.values[i];
    if (k >= length || missing(x)) continue;
    double& p = c.predicted[k];
    double& v = c.variance[k];
    if (missing(p)) continue;
    double factor = 0.0;  // the multiplier the limits' distances scale by, 0 for none
    switch (post_.ops[i]) {
      case kPostAdd:
        p += x;
        break;
      case kPostSubtract:
        p -= x;
        break;
      case kPostMultiply:
        p *= x;
        if (!missing(v)) v = std::fabs(x) < kRtSqrtLargestRounded ? x * x * v : M;
        factor = x;
        break;
      case kPostDivide: {
        if (std::fabs(x) < kRtSmallestNormalRounded) {
          p = v = c.below[k] = c.above[k] = M;
          break;
        }
        const double inverse = 1.0 / x;
        p *= inverse;
        if (!missing(v)) v = std::fabs(inverse) < kRtSqrtLargestRounded ? v * inverse * inverse : M;
        factor = inverse;
        break;
      }
      case kPostMin:
        p = std::min(p, x);
        break;
      case kPostMax:
        p = std::max(p, x);
        break;
      default:
        break;  // an unknown operation does nothing
    }
    if (factor == 0.0 && post_.ops[i] != kPostMultiply) continue;
    scale(c.below[k], factor);
    scale(c.above[k], factor);
    if (factor < 0.0) std::swap(c.below[k], c.above[k]);
  }
  return 0;
}

int32_t ScoreEvaluator::computeOutputs(uint32_t flags) {
  if (root_ == nullptr) return scStatus(kScoreWrongState);
  for (int i = 0; i < 4; ++i) outputs_[i].clear();
  computed_ = flags & 15u;
  if (const int32_t status = computeNode(root_); status < 0) return status;
  if (actLead_ != root_->storedHorizon) return scStatus(kScoreInconsistent);
  const double z = esmNormalQuantile(1.0 - alpha_ / 2.0);
  // The root's results (the node keeps its own) with the distances from each prediction to its
  // limits: z standard errors, or for a transformed response the normal limits on the
  // transformed scale transformed back point by point, as the engine gives them (limits
  // symmetric about a back-transformed forecast can fall outside the series' domain).
  const auto n = static_cast<size_t>(std::clamp(root_->resultLength, 0, actLead_));
  OutputColumns c;
  c.predicted.assign(root_->predicted.begin(), root_->predicted.begin() + n);
  c.variance.assign(root_->variance.begin(), root_->variance.begin() + n);
  c.below.assign(n, M);
  c.above.assign(n, M);
  const bool backTransformed = !root_->transformedPredicted.empty();
  for (size_t d = 0; d < n; ++d) {
    const double p = c.predicted[d], v = c.variance[d];
    const double se = missing(v) || v < 0.0 ? M : std::sqrt(v);
    if (missing(p) || missing(se)) continue;
    if (!backTransformed) {
      c.below[d] = c.above[d] = z * se;
      continue;
    }
    const double yt = root_->transformedPredicted[d], vt = root_->transformedVariance[d];
    const double st = missing(vt) || !(vt > 0.0) ? M : std::sqrt(vt);
    if (missing(yt) || missing(st)) continue;
    const double bounds[2] = {yt + z * st, yt - z * st};
    double back[2] = {M, M};
    armInverseTransform(bounds, 2, root_->transform.code, root_->transform.parameter, back);
    if (!missing(back[0])) c.above[d] = back[0] - p;
    if (!missing(back[1])) c.below[d] = p - back[1];
  }
  if (const int32_t status = applyPostAdjustments(c); status != 0) return status;
  for (int i = 0; i < 4; ++i)
    if ((flags & (1u << i)) != 0) outputs_[i].assign(static_cast<size_t>(lead_), M);
  for (int64_t i = 0; i < lead_; ++i) {
    const int64_t d = start_ + i;
    if (d >= static_cast<int64_t>(n)) continue;
    const double p = c.predicted[d], v = c.variance[d];
    if (!outputs_[0].empty()) outputs_[0][i] = p;
    if (!outputs_[1].empty()) outputs_[1][i] = missing(v) || v < 0.0 ? M : std::sqrt(v);
    const bool present = !missing(p);
    if (!outputs_[2].empty() && present && !missing(c.above[d])) outputs_[2][i] = p + c.above[d];
    if (!outputs_[3].empty() && present && !missing(c.below[d])) outputs_[3][i] = p - c.below[d];
  }
  return 0;
}

int32_t ScoreEvaluator::compute(uint32_t flags) {
  if (state_ == 0) return scStatus(kScoreWrongState);
  int32_t status = 0;
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(rtAbortHandler, jump, [&] { status = computeOutputs(flags); });
  state_ = 3;
  if (trapped) {
    // Whatever the arrays held when the trap struck is not a result.
    for (auto& output : outputs_) std::fill(output.begin(), output.end(), M);
    return scStatus(kScoreTrap);
  }
  return status;
}

std::span<const double> ScoreEvaluator::output(uint32_t type) const {
  if (state_ != 3) return {};
  const int index = type == kScorePredicted       ? 0
                    : type == kScoreStandardError ? 1
                    : type == kScoreUpper         ? 2
                    : type == kScoreLower         ? 3
                                                  : -1;
  if (index < 0) return {};
  const std::vector<double>& values = outputs_[index];
  return {values.data(), std::min<size_t>(values.size(), static_cast<size_t>(lead_))};
}
