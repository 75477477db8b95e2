// Writers of the test score documents (see score_documents.h).
#include "score_documents.h"

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "host/platform/host.h"
#include "manager/score_item_store.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/service_loading.h"

namespace score_test {
namespace {

// Joins the pieces (chains of std::string operator+ trip a false GCC 12 -Wrestrict).
std::string cat(std::initializer_list<std::string_view> pieces) {
  // The pieces are views, often of temporaries from num() and real(). Those live until the end of
  // the calling expression, so the text must be copied here and no view kept.
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}
std::string num(int64_t value) { return std::to_string(value); }

// A missing value is written as a lone ".". Otherwise 17 significant digits let any finite double
// be read back to exactly the same value, which the tests' exact comparisons rely on. The longest
// such text is 24 characters, so it fits the buffer.
std::string real(double value) {
  if (rtIsMissing(value)) return ".";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// Codes outside 0 to 4 fall back to NONE, so the table is never indexed out of range.
const char* transformWord(int32_t code) {
  static const char* kWords[] = {"NONE", "LOG", "SQRT", "LOGIT", "BOXCOX"};
  return code >= 0 && code <= 4 ? kWords[code] : "NONE";
}

std::string transformLine(const SeriesTransform& t) {
  // Option 3 alone gives MEDIAN and any other option gives MEAN. For example, {0, missing, 0} is
  // written as transform NONE, parameter "." and option MEAN.
  return cat({"<Transformation transform=\"", transformWord(t.code), "\" parameter=\"",
              real(t.parameter), "\" option=\"", t.option == 3 ? "MEDIAN" : "MEAN", "\"/>\n"});
}

std::string differences(const int32_t* lags, int32_t count) {
  // Without lags the element is left out altogether, not written with Number 0.
  if (count <= 0) return {};
  std::string s = cat({"<DifferenceList Number=\"", num(count), "\">\n"});
  for (int32_t i = 0; i < count; ++i)
    s += cat({"<Difference Index=\"", num(i), "\" Value=\"", num(lags[i]), "\"/>\n"});
  return s + "</DifferenceList>\n";
}

// The three names set the element, its count attribute and its child tag. A count of 0 would still
// write an empty element, so callers test the count first when the element should be absent.
std::string values(const char* element, const char* countName, const char* item, const double* v,
                   int32_t count) {
  std::string s = cat({"<", element, " ", countName, "=\"", num(count), "\">\n"});
  for (int32_t i = 0; i < count; ++i)
    s += cat({"<", item, " Index=\"", num(i), "\" Value=\"", real(v[i]), "\"/>\n"});
  return s + cat({"</", element, ">\n"});
}

// The degree is inclusive: c must hold degree + 1 coefficients. Degree 1 with {1, -0.6} writes
// indices 0 and 1, and degree 0 still reads c[0], so c may not be null.
std::string polynomial(const char* element, const double* c, int32_t degree) {
  std::string s = cat({"<", element, " MaxDegree=\"", num(degree), "\">\n"});
  for (int32_t i = 0; i <= degree; ++i)
    s += cat({"<Coefficient Index=\"", num(i), "\" Value=\"", real(c[i]), "\"/>\n"});
  return s + cat({"</", element, ">\n"});
}

std::string postLines(const PostAdjustments& post) {
  static const char* kWords[] = {"NONE", "ADD", "SUBTRACT", "MULTIPLY", "DIVIDE", "MIN", "MAX"};
  std::string s;
  // The index runs on through the whole list: two passes over a horizon of 3 are entries 0 to 5.
  // An operation outside 1 to 6, such as 9, is written as NONE but keeps its place and value. The
  // values must be at least as many as the ops.
  for (size_t i = 0; i < post.ops.size(); ++i)
    s += cat({"<PostAdjust operation=\"",
              post.ops[i] >= 1 && post.ops[i] <= 6 ? kWords[post.ops[i]] : "NONE", "\" index=\"",
              num(static_cast<int64_t>(i)), "\" value=\"", real(post.values[i]), "\"/>\n"});
  return s;
}

// The length field marks the end of the name, as no terminator is copied. Text longer than
// kRtNameUnits is cut to that many units, and units after the name stay zero.
NamePathItem counted(const std::u16string& text) {
  NamePathItem name{};
  name.length = static_cast<uint16_t>(std::min<size_t>(text.size(), kRtNameUnits));
  text.copy(name.units, name.length);
  return name;
}

void check(int32_t status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("item store: ") + what);
}

}  // namespace

std::u16string utf16(const std::string& text) { return host::toUtf16(text); }

// The state needs a response, a method from 0 to 2 (it indexes kMethods directly) and one future
// name per input. Arrays with a count of 0 are not read and may be null, but both polynomials are
// always read.
std::string arimaxText(const ArimaScoreState& state, int32_t lead, const FutureInputs& future,
                       const PostAdjustments& post) {
  static const char* kMethods[] = {"CLS", "ML", "ULS"};
  std::string s = cat({"<ARIMAXScore Method=\"", kMethods[state.method], "\" NumInputs=\"",
                       num(state.inputCount), "\" lead=\"", num(lead), "\" version=\"1.0\">\n"});
  const ResponseState& r = *state.response;
  s += cat({"<ResponseState Center=\"", real(r.center), "\" ErrorVariance=\"",
            real(r.errorVariance), "\" Mu=\"", real(r.mu), "\" Steady=\"", num(r.steady),
            "\" Kalman=\"", num(r.kalman), "\">\n"});
  s += transformLine(r.transform);
  s += differences(r.differencingLags, r.differencingLagCount);
  s += polynomial("ARPolynomial", r.arPolynomial, r.arMaxDegree);
  s += polynomial("MAPolynomial", r.maPolynomial, r.maMaxDegree);
  if (r.numResponse > 0)
    s += values("Response", "NumResponse", "Coefficient", r.response, r.numResponse);
  if (r.numNoise > 0) s += values("Noise", "NumNoise", "Coefficient", r.noise, r.numNoise);
  if (r.numPredict > 0)
    s += values("Predict", "NumPredict", "Coefficient", r.predict, r.numPredict);
  if (r.order > 0) {
    s += cat({"<State Order=\"", num(r.order), "\">\n"});
    // LastStateV and LastStateCov both come from r.lastStateV, which must therefore hold the whole
    // packed triangle. Order 2 writes two LastStateV entries and 2 * 3 / 2 = 3 LastStateCov
    // entries.
    for (int32_t i = 0; i < r.order; ++i)
      s += cat({"<LastState Index=\"", num(i), "\" Value=\"", real(r.lastState[i]), "\"/>\n"});
    for (int32_t i = 0; i < r.order; ++i)
      s += cat({"<LastStateV Index=\"", num(i), "\" Value=\"", real(r.lastStateV[i]), "\"/>\n"});
    for (int32_t i = 0; i < r.order * (r.order + 1) / 2; ++i)
      s += cat({"<LastStateCov Index=\"", num(i), "\" Value=\"", real(r.lastStateV[i]), "\"/>\n"});
    s += "</State>\n";
  }
  s += "</ResponseState>\n";
  for (int32_t j = 0; j < state.inputCount; ++j) {
    const InputState& in = state.inputs[j];
    s += cat({"<InputState Index=\"", num(j), "\" Center=\"", real(in.center), "\" Backshift=\"",
              num(in.backshift), "\">\n"});
    s += transformLine(in.transform);
    s += differences(in.differencingLags, in.differencingLagCount);
    s += polynomial("NumPolynomial", in.numPolynomial, in.numMaxDegree);
    s += polynomial("DenPolynomial", in.denPolynomial, in.denMaxDegree);
    if (in.numTF > 0) s += values("PastTF", "NumTF", "TFValue", in.pastTF, in.numTF);
    if (in.numInputs > 0)
      s += values("OrigInput", "NumInputs", "InputValue", in.origInput, in.numInputs);
    s += "</InputState>\n";
  }
  if (state.inputCount > 0) {
    s +=
        cat({"<FutureInput numInputs=\"", num(state.inputCount), "\" lead=\"", num(lead), "\">\n"});
    for (int32_t j = 0; j < state.inputCount; ++j)
      s += cat({"<InputSymbol TF=\"", num(j), "\" symbol=\"", future.names[j], "\"/>\n"});
    for (int32_t j = 0; j < state.inputCount; ++j) {
      // An input with no stored list keeps its symbol but gets no values, as with {{"price"}, {}},
      // where a control variable or the caller supplies them. Lists are written at their own
      // length, whatever the lead.
      if (j >= static_cast<int32_t>(future.stored.size())) continue;
      for (size_t l = 0; l < future.stored[j].size(); ++l)
        s += cat({"<FutureValue TF=\"", num(j), "\" index=\"", num(static_cast<int64_t>(l)),
                  "\" value=\"", real(future.stored[j][l]), "\"/>\n"});
    }
    s += "</FutureInput>\n";
  }
  s += postLines(post);
  return s + "</ARIMAXScore>\n";
}

// The lead attribute is the number of predictions. The standard errors are written at their own
// length and do not affect it.
std::string storedText(const std::vector<double>& predicted, const std::vector<double>& std,
                       const PostAdjustments& post, const std::string& root) {
  std::string s = cat({"<", root, " lead=\"", num(static_cast<int64_t>(predicted.size())),
                       "\" version=\"1.0\">\n"});
  for (size_t i = 0; i < predicted.size(); ++i)
    s += cat({"<Predicted index=\"", num(static_cast<int64_t>(i)), "\" value=\"",
              real(predicted[i]), "\"/>\n"});
  for (size_t i = 0; i < std.size(); ++i)
    s +=
        cat({"<Std index=\"", num(static_cast<int64_t>(i)), "\" value=\"", real(std[i]), "\"/>\n"});
  s += postLines(post);
  return s + cat({"</", root, ">\n"});
}

std::u16string itemStoreText(const ItemStoreDocument& d) {
  HostServices* services = rtHost();
  auto* containers = hostLoadService<ContainerService>(services, kHostContainerService, nullptr);
  const unsigned char record[24] = {};
  HostPool* pool = services->createPool(services, record, nullptr, nullptr);
  XmlisSettings settings{};
  settings.containerService = containers;
  settings.memoryService = pool;
  // These labels are the same for every document, whatever kind of score its groups hold.
  settings.content = counted(u"ZOLMScore");
  settings.source = counted(u"ZEBENGINE");
  settings.semantic = counted(u"ARIMAXScore");
  XmlisStore* store = nullptr;
  check(mgrCreateScoreItemStore(&settings, &store), "create");
  std::vector<std::u16string> texts;
  std::vector<std::vector<double>> reals;
  std::vector<std::vector<int32_t>> ints;
  std::vector<std::vector<uint8_t>> bytes;
  // Item values point into these strings, so they must not move before xisSerialize returns. A
  // short string keeps its characters inside the object, and growth of the vector would leave such
  // pointers dangling. Each document needs one text for the interval, one per group and one for
  // the root score: 41 groups take 43 of the 64.
  texts.reserve(64);
  // Moves the cursor to a group directly under the root. Every later add() writes there until the
  // cursor moves again, so the order of these calls decides the layout.
  auto group = [&](const std::string& name) {
    const NamePathItem item = counted(utf16(name));
    check(xisSetCursor(store, 0, 1, &item), "group");
  };
  auto atRoot = [&] { check(xisSetCursor(store, 0, 0, nullptr), "root"); };
  auto add = [&](const std::string& name, ItemValue value) {
    check(xisAddItem(store, 1, utf16(name).c_str(), &value), name.c_str());
  };
  auto intItem = [&](int32_t v) {
    ItemValue r{};
    r.type = kItemInt;
    r.count = 1;
    // The cast through uint32_t keeps a negative value to its 32-bit pattern: -1 is stored as
    // 0xFFFFFFFF, without sign bits above it.
    r.words[0] = static_cast<uint32_t>(v);
    return r;
  };
  auto realArray = [&](const std::vector<double>& v) {
    // The copy keeps the numbers alive until serialisation, even if the caller's vector is gone by
    // then.
    reals.push_back(v);
    ItemValue r{};
    r.type = kItemRealArray;
    r.count = static_cast<int32_t>(v.size());
    r.words[0] = reinterpret_cast<uintptr_t>(reals.back().data());
    return r;
  };
  auto textItem = [&](int32_t kind, const std::string& t) {
    texts.push_back(utf16(t));
    ItemValue r{};
    r.type = kind;
    // The count is in UTF-16 units, not bytes of the source text.
    r.count = static_cast<int32_t>(texts.back().size());
    r.words[0] = reinterpret_cast<uintptr_t>(texts.back().data());
    return r;
  };
  reals.reserve(64);
  ints.reserve(8);
  bytes.reserve(64);
  group("modelInfo");
  add("actLead", intItem(d.actLead));
  add("LEAD=", intItem(d.leadOption));
  add("timeValues", realArray(d.times));
  add("INTERVAL=", textItem(kItemString, d.interval));
  if (!d.post.empty()) {
    group("postAdjust");
    ints.push_back(d.post.ops);
    ItemValue ops{};
    ops.type = kItemIntArray;
    ops.count = static_cast<int32_t>(d.post.ops.size());
    ops.words[0] = reinterpret_cast<uintptr_t>(ints.back().data());
    add("postOp", ops);
    add("post", realArray(d.post.values));
  }
  if (!d.controls.empty()) {
    group("controlVars");
    for (const auto& [name, v] : d.controls) add(name, realArray(v));
  }
  for (const ScoreGroup& g : d.groups) {
    group(g.name);
    add("XML", textItem(kItemXml, g.xml));
    // The descriptor holds character codes, not small numbers. Kind '9' gives "109" followed by
    // fifteen '0' characters.
    std::vector<uint8_t> code(18, '0');
    code[0] = '1';
    code[2] = static_cast<uint8_t>(g.kindCode);
    // The local code ends with each pass of the loop, so the item must point at the copy in bytes.
    bytes.push_back(code);
    ItemValue descriptor{};
    descriptor.type = kItemCharArray;
    descriptor.count = 18;
    descriptor.words[0] = reinterpret_cast<uintptr_t>(bytes.back().data());
    add("XDESCR", descriptor);
  }
  // Without this step the two items below would land in the last score group.
  atRoot();
  add("ncontrol", intItem(static_cast<int32_t>(d.controls.size())));
  // The name is not checked against the groups, which lets a test write a root score that does not
  // exist.
  if (!d.rootScore.empty()) add("rootScore", textItem(kItemString, d.rootScore));
  char16_t* text = nullptr;
  int64_t length = 0;
  check(xisSerialize(store, &text, &length), "serialise");
  // The serialised text belongs to the pool, so it is copied by its length before it is freed.
  std::u16string result(text, static_cast<size_t>(length));
  pool->free(pool, text);
  // The store was given the pool and the container service, so it is closed before either is
  // released.
  store->close(store);
  pool->release(pool);
  containers->release(containers);
  return result;
}

}  // namespace score_test
