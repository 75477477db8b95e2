// The stored-forecast and ARIMA(X) score readers: element-start handlers over the spec service's
// parse that fill the record attribute by attribute. Every index must address an element of an
// array already declared; every declared size is read in 64 bits and capped.
#include "score/score_readers.h"

#include <cmath>
#include <limits>
#include <numeric>

#include "runtime/missing.h"
#include "spec/keyword_tables.h"
#include "spec/spec_records.h"

namespace {

// The host's status codes as the signed 32-bit values that the readers return and compare.
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);
constexpr int32_t kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);

// The XML service gives lengths in bytes and a view counts UTF-16 units, so the length is halved:
// 12 bytes give 6 characters. A negative length gives an empty view.
std::u16string_view viewOf(const char16_t* text, int64_t bytes) {
  return {text, static_cast<size_t>(std::max<int64_t>(bytes, 0) / 2)};
}

// The attributes of one element.
class Attributes {
 public:
  // Keeps only pointers to the parser's attribute list, so an instance serves one element-start
  // call and is not stored in a context.
  Attributes(const XmlSupport* support, int64_t count, const XmlAttribute* const* list)
      : support_(support), count_(count), list_(list) {}

  // Scans in document order, so the first of two attributes with the same name wins.
  const XmlAttribute* find(std::u16string_view name) const {
    for (int64_t i = 0; i < count_; ++i)
      if (specKeywordIs(viewOf(list_[i]->name, list_[i]->nameBytes), name)) return list_[i];
    return nullptr;
  }
  bool has(std::u16string_view name) const { return find(name) != nullptr; }
  // An absent attribute and an empty one both read as an empty view; a caller that must tell them
  // apart asks has(), as the Method check in scoreRoot does.
  std::u16string_view text(std::u16string_view name) const {
    const XmlAttribute* a = find(name);
    return a == nullptr ? std::u16string_view() : viewOf(a->value, a->valueBytes);
  }
  // A number; the missing value when absent or not a number (or `fallback` when absent).
  double real(std::u16string_view name, double fallback = kRtMissing) const {
    const XmlAttribute* a = find(name);
    if (a == nullptr) return fallback;
    // The fallback covers absence only. An attribute that is present but not a number gives the
    // missing value, even for a caller that passed 0.0.
    return specParseNumber(support_, a->value, a->valueBytes / 2);
  }
  // An integer, truncated toward zero, as a 64-bit value; the lowest 64-bit value when missing,
  // so that any range check refuses it.
  int64_t integer(std::u16string_view name, int64_t fallback) const {
    // The fallback goes through the same double conversion as a given value. kAbsent, about
    // -9.22e18, then fails the magnitude test below and comes back as the lowest value, so it
    // survives the trip.
    const double value = real(name, static_cast<double>(fallback));
    // The bound keeps the cast defined, because converting a double outside the 64-bit range is
    // undefined behaviour. The negated comparison also turns away a NaN.
    if (rtIsMissing(value) || !(std::fabs(value) < 9.0e18))
      return std::numeric_limits<int64_t>::min();
    // Truncation means 2.9 reads as 2 and -0.5 as 0, so a slightly negative index still addresses
    // the first element.
    return static_cast<int64_t>(value);
  }

 private:
  const XmlSupport* support_;
  int64_t count_;
  const XmlAttribute* const* list_;
};

// The same value that integer() gives for an unreadable number. Passed as the fallback, it makes a
// required attribute fail alike whether it is absent or malformed.
constexpr int64_t kAbsent = std::numeric_limits<int64_t>::min();

// Refuses kAbsent as well, since it is negative, and refuses every index into an empty array.
bool inRange(int64_t index, size_t size) {
  return index >= 0 && static_cast<uint64_t>(index) < size;
}

// A declared count in [0, cap]; a count below 1 declares an empty array.
bool countOf(int64_t value, int64_t cap, int32_t& count) {
  // kAbsent has to be caught here: the clamp below would otherwise turn an unreadable count into a
  // valid empty array. On refusal count keeps its old value.
  if (value == kAbsent || value > cap) return false;
  count = value < 1 ? 0 : static_cast<int32_t>(value);
  return true;
}

// The post table: it starts at `lead` entries at the first adjustment and grows by lead
// entries when an index lies at or past its end (once per adjustment).
bool storePostAdjust(PostAdjustments& post, int32_t lead, const Attributes& a, double fallback) {
  const int64_t index = a.integer(u"index", kAbsent);
  // Without a lead there is no table size to start from, so an adjustment in a document of lead 0
  // is an error rather than ignored.
  if (lead < 1 || index < 0) return false;
  if (post.ops.empty()) {
    post.ops.assign(static_cast<size_t>(lead), 0);
    post.values.assign(static_cast<size_t>(lead), 0.0);
  }
  // With lead 12, a first adjustment at index 12 starts the table at 12 entries, grows it to 24
  // and is stored. A first adjustment at index 24 also grows it to 24, but still lies past the end
  // and is refused below.
  if (static_cast<uint64_t>(index) >= post.ops.size()) {
    // Bounds the growth before any memory is taken; repeated adjustments could otherwise extend
    // the table without limit.
    if (post.ops.size() + static_cast<size_t>(lead) > static_cast<size_t>(kScoreMaxCount))
      return false;
    post.ops.resize(post.ops.size() + lead, 0);
    post.values.resize(post.values.size() + lead, 0.0);
  }
  if (static_cast<uint64_t>(index) >= post.ops.size()) return false;
  // ops and values are sized together, so the one index check above covers both writes.
  post.values[index] = a.real(u"value", fallback);
  post.ops[index] = scPostAdjustCode(a.text(u"operation"));
  return true;
}

// ---- Stored forecasts ----

struct StoredContext {
  // Must stay the first member: the parser hands the handlers a pointer to this block, and they
  // cast it back to the whole context.
  XmlHandlerBlock block;
  const XmlSupport* support;
  StoredScore* record;
  // Set by the handler when it refuses an element, so that the reader can tell its own stop from a
  // failure of the parser.
  int32_t error;
};

// Runs once per element start. Returning 0 lets the parse go on; a refused element sets the
// context's error and returns the stop status. Elements not named here are passed over.
int32_t storedStart(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                    int64_t nameBytes, void*, void*, void*, int64_t count,
                    const XmlAttribute* const* list) {
  auto* context = reinterpret_cast<StoredContext*>(block);
  StoredScore& r = *context->record;
  const std::u16string_view element = viewOf(name, nameBytes);
  const Attributes a(context->support, count, list);
  auto fail = [&] {
    context->error = kInvalid;
    return static_cast<int32_t>(kHostStatusStopParse);
  };
  // The stored-forecast roots: their score node kinds are their document kinds.
  const int32_t root = specKeywordCode(specDocumentRoots(), element, 0);
  const int32_t kind =
      root == kScoreNodeEsm || root == kScoreNodeIdm || root == kScoreNodeExt ? root : 0;
  if (kind != 0) {
    // A second root replaces what the first gave.
    r = StoredScore{};
    r.kind = kind;
    const int64_t lead = a.integer(u"lead", 0);
    // Checked in 64 bits before the narrowing cast and before the four arrays are sized by it. A
    // lead below 1 is accepted as 0.
    if (lead == kAbsent || lead > kScoreMaxLead) return fail();
    r.lead = lead < 1 ? 0 : static_cast<int32_t>(lead);
    // The four arrays share the lead as their length. A period that the document leaves out stays
    // 0.0, while one given without a value attribute becomes missing.
    for (auto* array : {&r.predicted, &r.standardError, &r.lower, &r.upper})
      array->assign(static_cast<size_t>(r.lead), 0.0);
    return 0;
  }
  // Picks the array by element name. The arrays get their size from the root, so a value element
  // that comes before it finds an empty array and is refused.
  std::vector<double>* target = specKeywordIs(element, u"Predicted") ? &r.predicted
                                : specKeywordIs(element, u"Std")     ? &r.standardError
                                : specKeywordIs(element, u"LowerCL") ? &r.lower
                                : specKeywordIs(element, u"UpperCL") ? &r.upper
                                                                     : nullptr;
  if (target != nullptr) {
    const int64_t index = a.integer(u"index", kAbsent);
    if (!inRange(index, target->size())) return fail();
    (*target)[index] = a.real(u"value");
    return 0;
  }
  // An adjustment without a value attribute is stored as missing here; the ARIMA(X) reader stores
  // 0.0 instead.
  if (specKeywordIs(element, u"PostAdjust") && !storePostAdjust(r.post, r.lead, a, kRtMissing))
    return fail();
  return 0;
}

// The values arrive as attributes of start tags, so closing tags need no work; 0 lets the parse
// continue.
int32_t ignoreEnd(XmlHandlerBlock*, void*, void*, void*, void*, const char16_t*, int64_t) {
  return 0;
}
int32_t noAuxiliary(XmlHandlerBlock*) { return 0; }

// ---- ARIMA(X) scores ----

enum class Target { kNone, kAr, kMa, kNum, kDen, kResponse, kNoise, kPredict };

// The parse position between elements. The document's elements depend on earlier ones, so each
// handler reads here what the preceding elements opened or declared.
struct ArimaContext {
  // First member for the same reason as in StoredContext: the handlers cast the block pointer to
  // the context.
  XmlHandlerBlock block;
  const XmlSupport* support;
  ArimaScore* record;
  // Set by the root; ResponseState and InputState are refused before it.
  bool hasModel;
  // An index rather than a pointer, checked against the inputs when set. It outlives the end tag
  // of its InputState, so polynomials and histories that follow the closed element still go to
  // that input.
  int32_t currentInput;  // -1 none
  // True only between the start and end tags of an InputState. It decides whether differences and
  // transformations belong to the input or to the response.
  bool inInput;
  // The array that Coefficient elements fill, as last chosen by a polynomial or by a Response,
  // Noise or Predict element.
  Target target;
  int32_t error;
};

// Resolves the target afresh on each call, so no pointer into the record is held across elements
// that may replace its arrays. Null means that the owner, the response or a current input, does
// not exist yet.
std::vector<double>* targetArray(ArimaContext& c) {
  ArimaScore& r = *c.record;
  ArimaStoredInput* in = c.currentInput >= 0 ? &r.inputs[c.currentInput] : nullptr;
  switch (c.target) {
    case Target::kAr:
      return r.hasResponse ? &r.response.ar : nullptr;
    case Target::kMa:
      return r.hasResponse ? &r.response.ma : nullptr;
    case Target::kResponse:
      return r.hasResponse ? &r.response.response : nullptr;
    case Target::kNoise:
      return r.hasResponse ? &r.response.noise : nullptr;
    case Target::kPredict:
      return r.hasResponse ? &r.response.predict : nullptr;
    case Target::kNum:
      return in != nullptr ? &in->numerator : nullptr;
    case Target::kDen:
      return in != nullptr ? &in->denominator : nullptr;
    case Target::kNone:
      return nullptr;
  }
  return nullptr;
}

SeriesTransform transformOf(const Attributes& a) {
  const std::u16string_view word = a.text(u"transform");
  // The parameter is missing when the document gives none; the option keeps its initial 2 unless
  // MEDIAN is named.
  SeriesTransform t{0, a.real(u"parameter"), 2};
  // A stored model's transform is resolved: AUTO, like any other word, reads as none.
  const int32_t code = specKeywordCode(specTransformKeywords(), word, kArmTransformNone);
  t.code = code == kSpecTransformAuto ? kArmTransformNone : code;
  if (specKeywordIs(a.text(u"option"), u"MEDIAN")) t.option = kArmInverseMedian;
  return t;
}

// ---- ARIMA(X) elements: one handler each; false records an error ----

ArimaStoredInput* currentInputOf(ArimaContext& c) {
  return c.currentInput >= 0 ? &c.record->inputs[c.currentInput] : nullptr;
}

// The difference list of the input being read, else of the response; null outside both.
std::vector<int32_t>* differencesOf(ArimaContext& c) {
  // Both conditions matter: after the input's end tag currentInput is still set, but a following
  // DifferenceList belongs to the response.
  ArimaStoredInput* in = currentInputOf(c);
  if (c.inInput && in != nullptr) return &in->differences;
  return c.record->hasResponse ? &c.record->response.differences : nullptr;
}

// The root: starts a new record (a second root replaces what the first gave).
bool scoreRoot(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaScore& r = *c.record;
  const ArimaScore keepNothing{};
  r = keepNothing;
  c.hasModel = true;
  // The old index must go together with the old record: it could lie past the end of the new,
  // shorter input list.
  c.currentInput = -1;
  c.inInput = false;
  c.target = Target::kMa;
  int32_t count = 0;
  // The cap is applied before the inputs are allocated. InputState later fills these entries and
  // never adds one.
  if (!countOf(a.integer(u"NumInputs", 0), kScoreMaxInputs, count)) return false;
  r.inputs.assign(static_cast<size_t>(count), ArimaStoredInput{});
  const std::u16string_view method = a.text(u"Method");
  // A root without Method reads as CLS, but a Method that names none of the three is refused,
  // since the method decides which histories usable() demands.
  if (!a.has(u"Method") || specKeywordIs(method, u"CLS"))
    r.method = kArmStoredCls;
  else if (specKeywordIs(method, u"ML"))
    r.method = kArmStoredMl;
  else if (specKeywordIs(method, u"ULS"))
    r.method = kArmStoredUls;
  else
    return false;
  const int64_t lead = a.integer(u"lead", 0);
  if (lead == kAbsent || lead > kScoreMaxLead) return false;
  r.lead = lead < 1 ? 0 : static_cast<int32_t>(lead);
  return true;
}

bool responseState(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaScore& r = *c.record;
  if (!c.hasModel) return false;
  // A repeated ResponseState starts over: polynomials, histories and state read for the earlier
  // one are dropped.
  r.response = ArimaStoredResponse{};
  r.hasResponse = true;
  ArimaStoredResponse& s = r.response;
  s.center = a.real(u"Center", 0.0);
  // No default of zero here: an absent variance stays missing, unlike Center and Mu.
  s.errorVariance = a.real(u"ErrorVariance");
  s.mu = a.real(u"Mu", 0.0);
  // Compared after truncation to an integer; an unreadable flag is the lowest value and so reads
  // as false.
  s.steady = a.integer(u"Steady", 0) == 1;
  s.kalman = a.integer(u"Kalman", 0) == 1;
  c.target = Target::kMa;
  return true;
}

bool inputState(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaScore& r = *c.record;
  // Index may be left out for the first input. The entry is not cleared, so a second InputState
  // with the same index adds to what the first one gave.
  const int64_t index = a.integer(u"Index", 0);
  if (!c.hasModel || !inRange(index, r.inputs.size())) return false;
  c.currentInput = static_cast<int32_t>(index);
  c.inInput = true;
  r.inputs[index].center = a.real(u"Center", 0.0);
  const int64_t backshift = a.integer(u"Backshift", 0);
  // An unreadable backshift arrives as the lowest 64-bit value and is caught by the negative test.
  if (backshift < 0 || backshift > kScoreMaxDegree) return false;
  r.inputs[index].backshift = static_cast<int32_t>(backshift);
  return true;
}

bool differenceList(ArimaContext& c, std::u16string_view, const Attributes& a) {
  std::vector<int32_t>* list = differencesOf(c);
  int32_t count = 0;
  if (list == nullptr || !countOf(a.integer(u"Number", 0), kScoreMaxDegree, count)) return false;
  // Declares the list that Difference elements fill by index. An entry never filled stays 0 and
  // adds nothing to the total lag.
  list->assign(static_cast<size_t>(count), 0);
  return true;
}

bool difference(ArimaContext& c, std::u16string_view, const Attributes& a) {
  std::vector<int32_t>* list = differencesOf(c);
  if (list == nullptr) return false;
  // A list that is empty or was not declared takes nothing: its entries are skipped without an
  // error, as with coefficients.
  if (list->empty()) return true;
  const int64_t index = a.integer(u"Index", kAbsent), value = a.integer(u"Value", kAbsent);
  // A differencing lag is a positive period count; the product of the lags is expanded.
  if (!inRange(index, list->size()) || value < 0 || value > kScoreMaxDegree) return false;
  (*list)[index] = static_cast<int32_t>(value);
  return true;
}

// AR and MA polynomials of the response, numerator and denominator of the current input: the
// declared degree sizes the array the following coefficients fill.
bool polynomial(ArimaContext& c, std::u16string_view e, const Attributes& a) {
  struct Polynomial {
    std::u16string_view element;
    Target target;
    bool ofInput;
  };
  static constexpr Polynomial kPolynomials[] = {{u"ARPolynomial", Target::kAr, false},
                                                {u"MAPolynomial", Target::kMa, false},
                                                {u"NumPolynomial", Target::kNum, true},
                                                {u"DenPolynomial", Target::kDen, true}};
  for (const Polynomial& p : kPolynomials) {
    if (!specKeywordIs(e, p.element)) continue;
    // An input polynomial asks for a current input, not for an open InputState. This test also
    // guarantees that targetArray below is not null.
    if (p.ofInput ? currentInputOf(c) == nullptr : !c.record->hasResponse) return false;
    const int64_t degree = a.integer(u"MaxDegree", 0);
    if (degree == kAbsent || degree > kScoreMaxDegree) return false;
    // A negative degree declares nothing: the target stays as it was, and an array read earlier is
    // kept.
    if (degree < 0) return true;
    c.target = p.target;
    // One more entry than the degree, for the constant term: degree 2 gives indexes 0 to 2. All
    // start at 0.0, so the document must give the leading 1 that usable() demands of the AR and MA
    // polynomials.
    targetArray(c)->assign(static_cast<size_t>(degree + 1), 0.0);
    return true;
  }
  return true;
}

// The response's past values, noise and predictions: the declared count sizes the array.
bool responseValues(ArimaContext& c, std::u16string_view e, const Attributes& a) {
  struct Values {
    std::u16string_view element, countName;
    Target target;
  };
  static constexpr Values kValues[] = {{u"Response", u"NumResponse", Target::kResponse},
                                       {u"Noise", u"NumNoise", Target::kNoise},
                                       {u"Predict", u"NumPredict", Target::kPredict}};
  int32_t count = 0;
  for (const Values& v : kValues) {
    if (!specKeywordIs(e, v.element)) continue;
    // The response test must hold before the target is used, because targetArray gives null
    // without a response.
    if (!c.record->hasResponse || !countOf(a.integer(v.countName, 0), kScoreMaxCount, count))
      return false;
    c.target = v.target;
    targetArray(c)->assign(static_cast<size_t>(count), 0.0);
    return true;
  }
  return true;
}

bool coefficient(ArimaContext& c, std::u16string_view, const Attributes& a) {
  std::vector<double>* target = targetArray(c);
  // The two cases differ on purpose of the format: without an owner the element is refused,
  // whereas a declared owner whose array is empty lets it pass.
  if (target == nullptr) return false;  // no state to hold it
  if (target->empty()) return true;     // an empty array takes nothing
  const int64_t index = a.integer(u"Index", kAbsent);
  if (!inRange(index, target->size())) return false;
  (*target)[index] = a.real(u"Value");
  return true;
}

bool stateOrder(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaScore& r = *c.record;
  if (!r.hasResponse) return false;
  ArimaStoredResponse& s = r.response;
  const int64_t order = a.integer(u"Order", 0);
  if (order == kAbsent || order > kScoreMaxOrder) return false;
  s.order = order < 1 ? 0 : static_cast<int32_t>(order);
  // The covariance is symmetric and stored packed, so order 3 needs 3 * 4 / 2 = 6 entries. The
  // order has to come before the LastState elements, which are checked against these sizes.
  const size_t m = static_cast<size_t>(s.order);
  s.lastState.assign(m, 0.0);
  s.lastStateV.assign(m * (m + 1) / 2, 0.0);
  // Marks the covariance entries that the document gave, since a stored 0.0 alone cannot show
  // whether an entry was given.
  s.lastStateVSet.assign(m * (m + 1) / 2, 0);
  return true;
}

// LastStateV and LastStateCov both give entries of the packed covariance by their index:
// LastStateV the first `order` of them (older documents of ours gave all), LastStateCov any.
bool lastState(ArimaContext& c, std::u16string_view e, const Attributes& a) {
  ArimaScore& r = *c.record;
  if (!r.hasResponse) return false;
  ArimaStoredResponse& s = r.response;
  // Without a state there is nothing to fill, so these elements are skipped rather than refused.
  if (s.order < 1) return true;
  const bool variance = !specKeywordIs(e, u"LastState");
  std::vector<double>& target = variance ? s.lastStateV : s.lastState;
  const int64_t index = a.integer(u"Index", kAbsent);
  if (!inRange(index, target.size())) return false;
  target[index] = a.real(u"Value");
  // Set even when the value is missing: the mark records that the entry was present, not that it
  // holds a number.
  if (variance) s.lastStateVSet[index] = 1;
  return true;
}

// PastTF and OrigInput declare the current input's past transfer values and original values.
bool inputHistory(ArimaContext& c, std::u16string_view e, const Attributes& a) {
  ArimaStoredInput* in = currentInputOf(c);
  // NumInputs counts original values when it stands on OrigInput; on the root the same attribute
  // counts the model's inputs.
  const bool past = specKeywordIs(e, u"PastTF");
  int32_t count = 0;
  if (in == nullptr ||
      !countOf(a.integer(past ? u"NumTF" : u"NumInputs", 0), kScoreMaxCount, count))
    return false;
  (past ? in->pastTF : in->origInput).assign(static_cast<size_t>(count), 0.0);
  return true;
}

bool inputHistoryValue(ArimaContext& c, std::u16string_view e, const Attributes& a) {
  ArimaStoredInput* in = currentInputOf(c);
  if (in == nullptr) return false;
  // The element name picks the array, so these values do not depend on the coefficient target. An
  // undeclared or empty array refuses them, where Coefficient would skip.
  std::vector<double>& target = specKeywordIs(e, u"TFValue") ? in->pastTF : in->origInput;
  const int64_t index = a.integer(u"Index", kAbsent);
  if (!inRange(index, target.size())) return false;
  target[index] = a.real(u"Value");
  return true;
}

bool transformation(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaStoredInput* in = currentInputOf(c);
  // Inside an open InputState the transformation is the input's; outside one it goes to the
  // response, even if an input was read before.
  if (c.inInput && in != nullptr)
    in->transform = transformOf(a);
  else if (c.record->hasResponse)
    c.record->response.transform = transformOf(a);
  else
    return false;
  return true;
}

bool futureInputs(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaScore& r = *c.record;
  // The lead attribute is optional here and defaults to the root's. When given, it replaces the
  // record's lead, and post adjustments read afterwards use the new one.
  const int64_t lead = a.integer(u"lead", r.lead);
  int32_t count = 0;
  if (!countOf(a.integer(u"numInputs", 0), kScoreMaxInputs, count) || lead == kAbsent ||
      lead > kScoreMaxLead || int64_t{count} * std::max<int64_t>(lead, 0) > kScoreMaxFutureValues)
    return false;
  r.lead = lead < 1 ? 0 : static_cast<int32_t>(lead);
  r.hasFutureInputs = true;
  // One flag per input, raised by its first future value. usable() needs as many flags as model
  // inputs, so a model with inputs must have a FutureInput element.
  r.futureFlags.assign(static_cast<size_t>(count), 0);
  r.futureNames.assign(static_cast<size_t>(count), std::u16string());
  r.futureValues.assign(static_cast<size_t>(count),
                        std::vector<double>(static_cast<size_t>(r.lead), 0.0));
  return true;
}

bool futureValue(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaScore& r = *c.record;
  // Values outside a declared FutureInput are skipped, because there is no table to check them
  // against.
  if (!r.hasFutureInputs) return true;
  // TF picks the input and may be left out for the first one; index picks the period and has no
  // default.
  const int64_t tf = a.integer(u"TF", 0), index = a.integer(u"index", kAbsent);
  // A future value names the period it belongs to: one without an index is refused.
  if (!inRange(tf, r.futureValues.size()) || !inRange(index, r.futureValues[tf].size()))
    return false;
  // A value left out counts as 0.0, while one that is not a number is stored as missing. The flag
  // is raised in both cases.
  r.futureValues[tf][index] = a.real(u"value", 0.0);
  r.futureFlags[tf] = 1;
  return true;
}

bool inputSymbol(ArimaContext& c, std::u16string_view, const Attributes& a) {
  ArimaScore& r = *c.record;
  if (!r.hasFutureInputs) return true;
  const int64_t tf = a.integer(u"TF", 0);
  if (!inRange(tf, r.futureNames.size())) return false;
  std::u16string_view symbol = a.text(u"symbol");
  while (!symbol.empty() && symbol.back() == u' ') symbol.remove_suffix(1);
  // Copied, because the view points into the attribute's text. The cut to 32 characters comes
  // after trailing spaces are removed.
  r.futureNames[tf] = std::u16string(symbol.substr(0, 32));
  return true;
}

bool postAdjust(ArimaContext& c, std::u16string_view, const Attributes& a) {
  // Uses the record's lead at this point in the document, so a FutureInput that changes the lead
  // has to come first to affect the table's size.
  return storePostAdjust(c.record->post, c.record->lead, a, 0.0);
}

using ElementHandler = bool (*)(ArimaContext&, std::u16string_view, const Attributes&);

// Pairs an element name with its handler. The handler also gets the name, which lets one function
// serve several related elements.
struct ElementRoute {
  std::u16string_view element;
  ElementHandler handle;
};

// A new element needs a row here. For polynomial and responseValues it also needs a row in the
// handler's own table; a name found only here would be accepted without storing anything.
constexpr ElementRoute kArimaElements[] = {
    {u"ARIMAXScore", scoreRoot},        {u"ResponseState", responseState},
    {u"InputState", inputState},        {u"DifferenceList", differenceList},
    {u"Difference", difference},        {u"ARPolynomial", polynomial},
    {u"MAPolynomial", polynomial},      {u"NumPolynomial", polynomial},
    {u"DenPolynomial", polynomial},     {u"Response", responseValues},
    {u"Noise", responseValues},         {u"Predict", responseValues},
    {u"Coefficient", coefficient},      {u"State", stateOrder},
    {u"LastState", lastState},          {u"LastStateV", lastState},
    {u"LastStateCov", lastState},       {u"PastTF", inputHistory},
    {u"OrigInput", inputHistory},       {u"TFValue", inputHistoryValue},
    {u"InputValue", inputHistoryValue}, {u"Transformation", transformation},
    {u"FutureInput", futureInputs},     {u"FutureValue", futureValue},
    {u"InputSymbol", inputSymbol},      {u"PostAdjust", postAdjust},
};

// Handles one element by its handler; unknown elements are ignored. False records an error.
bool arimaElement(ArimaContext& c, std::u16string_view e, const Attributes& a) {
  for (const ElementRoute& route : kArimaElements)
    if (specKeywordIs(e, route.element)) return route.handle(c, e, a);
  return true;
}

// Turns a handler's false into the recorded error and the stop status, so nothing after the
// refused element changes the record.
int32_t arimaStart(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                   int64_t nameBytes, void*, void*, void*, int64_t count,
                   const XmlAttribute* const* list) {
  auto* context = reinterpret_cast<ArimaContext*>(block);
  if (arimaElement(*context, viewOf(name, nameBytes), Attributes(context->support, count, list)))
    return 0;
  context->error = kInvalid;
  return static_cast<int32_t>(kHostStatusStopParse);
}

int32_t arimaEnd(XmlHandlerBlock* block, void*, void*, void*, void*, const char16_t* name,
                 int64_t nameBytes) {
  auto* context = reinterpret_cast<ArimaContext*>(block);
  // Only the open mark is dropped; currentInput stays, so input polynomials and histories may
  // still follow.
  if (specKeywordIs(viewOf(name, nameBytes), u"InputState")) context->inInput = false;
  return 0;
}

// The order of the product of the differencing operators: lags 1 and 12 give 13, which is also how
// many past values the differencing reaches back.
int32_t totalLag(const std::vector<int32_t>& lags) {
  return std::accumulate(lags.begin(), lags.end(), 0);
}

// Whether the recursions of the forecast find everything they read in the stored histories.
bool usable(const ArimaScore& r) {
  if (!r.hasResponse) return false;
  const ArimaStoredResponse& s = r.response;
  const int32_t p = static_cast<int32_t>(s.ar.size()) - 1;
  const int32_t q = static_cast<int32_t>(s.ma.size()) - 1;
  // An undeclared polynomial has size 0 and so degree -1. That is tested first, which keeps the
  // reads of element 0 within the arrays.
  if (p < 0 || q < 0 || s.ar[0] != 1.0 || s.ma[0] != 1.0) return false;
  // The differencing operators' orders are bounded like a polynomial's degree.
  if (totalLag(s.differences) > kScoreMaxDegree) return false;
  for (const ArimaStoredInput& in : r.inputs)
    if (totalLag(in.differences) > kScoreMaxDegree) return false;
  // Undoing the differences reaches back over the total lag, so lags 1 and 12 need at least 13
  // stored response values.
  if (static_cast<int32_t>(s.response.size()) < totalLag(s.differences)) return false;
  // CLS forecasts from stored noise: with p = 2 and q = 1 it needs 2 values, and one prediction
  // for each. The other methods forecast from the state, whose order must reach max(p, q + 1):
  // with p = 1 and q = 2 that is 3.
  if (r.method == kArmStoredCls) {
    if (static_cast<int32_t>(s.noise.size()) < std::max(p, q)) return false;
    if (s.predict.size() != s.noise.size()) return false;
  } else {
    // Covariance entries the document does not give are filled by the kernel's rule.
    if (s.order < std::max(p, q + 1)) return false;
  }
  // One future-input entry per model input.
  if (r.inputs.empty() ? r.hasFutureInputs && !r.futureFlags.empty()
                       : r.futureFlags.size() != r.inputs.size())
    return false;
  for (const ArimaStoredInput& in : r.inputs) {
    const int32_t s_ = static_cast<int32_t>(in.numerator.size()) - 1;
    const int32_t rr = static_cast<int32_t>(in.denominator.size()) - 1;
    if (s_ < 0 || rr < 0) return false;
    // The oldest value read lies back by the total lag, the backshift and the numerator degree
    // together: lag 1, backshift 2 and degree 1 need 4 original values.
    if (static_cast<int64_t>(in.origInput.size()) <
        int64_t{totalLag(in.differences)} + in.backshift + s_)
      return false;
    // The denominator feeds past transfer values back, one for each degree.
    if (static_cast<int32_t>(in.pastTF.size()) < rr) return false;
  }
  return true;
}

}  // namespace

// The code is the word's position in the table plus 1, so DIVIDE gives 4, and reordering the words
// would change the codes. An unknown word is no error; it gives kPostNone.
int32_t scPostAdjustCode(std::u16string_view word) {
  static constexpr std::u16string_view kWords[] = {u"ADD",    u"SUBTRACT", u"MULTIPLY",
                                                   u"DIVIDE", u"MIN",      u"MAX"};
  for (int32_t i = 0; i < 6; ++i)
    if (specKeywordIs(word, kWords[i])) return i + 1;
  return kPostNone;
}

// Parses the text into the record through storedStart. The record is not cleared on failure and
// may hold part of the document, so its contents count only when 0 is returned.
int32_t scReadStoredForecast(const XmlSupport* support, std::u16string_view text,
                             StoredScore& record) {
  record = StoredScore{};
  StoredContext context{};
  context.block.auxiliary = noAuxiliary;
  context.block.endElement = ignoreEnd;
  context.block.startElement = storedStart;
  context.support = support;
  context.record = &record;
  const int32_t status = specParseXml(support, &context.block, kEncodingUtf16, kEncodingUtf16,
                                      text.data(), static_cast<int64_t>(text.size()) * 2, nullptr);
  // The handler's own error is looked at first, because its stop also makes the parse end early
  // and the parser's status would not tell why.
  if (context.error != 0) return kInvalid;
  if (status == kNoMemory) return kNoMemory;
  if (status != 0 || record.kind == 0) return kInvalid;  // malformed, or no stored forecast
  return 0;
}

// Parses like the stored-forecast reader, then checks the finished record as a whole with
// usable(), since the elements may come in varying order. An invalid document leaves an empty
// record.
int32_t scReadArimaxScore(const XmlSupport* support, std::u16string_view text, ArimaScore& record) {
  record = ArimaScore{};
  ArimaContext context{};
  context.block.auxiliary = noAuxiliary;
  context.block.endElement = arimaEnd;
  context.block.startElement = arimaStart;
  context.support = support;
  context.record = &record;
  // Needed because the zero set by the initialisation above would already name the first input.
  context.currentInput = -1;
  context.target = Target::kMa;
  const int32_t status = specParseXml(support, &context.block, kEncodingUtf16, kEncodingUtf16,
                                      text.data(), static_cast<int64_t>(text.size()) * 2, nullptr);
  // Running out of memory is reported apart from an invalid document, but only when no handler had
  // refused an element.
  if (context.error == 0 && status == kNoMemory) return kNoMemory;
  if (context.error != 0 || status != 0 || !context.hasModel || !usable(record)) {
    record = ArimaScore{};
    return kInvalid;
  }
  return 0;
}
