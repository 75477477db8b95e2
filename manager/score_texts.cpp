// Writers of the ESMScore and ARIMAXScore element texts and of the model code. Numbers are
// written with 17 significant digits (a double read back from the text has the same bits);
// symbols are escaped for attribute values.
#include "manager/score_texts.h"

#include <cstdio>

#include "runtime/missing.h"
#include "runtime/text_buffer.h"
#include "spec/keyword_tables.h"

namespace {

// The caller must keep n within the 64 units of `wide`; the two callers format into buffers of 32
// and 40 characters. Going through unsigned char keeps a char above 127 from being sign-extended
// into a wrong unit.
int32_t putAscii(XmlisText& out, const char* text, int n) {
  char16_t wide[64];
  for (int i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  return out.put(wide, n);
}

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so neither this buffer nor
// the one in putAscii can overflow.
int32_t putInt(XmlisText& out, int64_t value) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return putAscii(out, text, n);
}

// A sequence of writes, stopping at the first failure.
class Writer {
 public:
  // Holds a reference, so the XmlisText must outlive the writer. Once a write fails the remaining
  // calls do nothing, which lets the element functions below return void and leaves one status
  // check to finish.
  explicit Writer(XmlisText& out) : out_(out) {}
  Writer& text(std::u16string_view t) {
    if (status_ == 0) status_ = out_.put(t);
    return *this;
  }
  Writer& integer(int64_t v) {
    if (status_ == 0) status_ = putInt(out_, v);
    return *this;
  }
  Writer& number(double v) {
    if (status_ == 0) status_ = mgrPutScoreNumber(out_, v);
    return *this;
  }
  // Needed for names that come from outside, such as variable names: a quote in one would end the
  // attribute early. text() writes its argument unchanged and is meant for fixed words and tags.
  Writer& escaped(std::u16string_view t) {
    if (status_ == 0) status_ = xisPutEscaped(out_, t.data(), static_cast<int64_t>(t.size()));
    return *this;
  }
  int32_t status() const { return status_; }

 private:
  XmlisText& out_;
  int32_t status_ = 0;
};

// Code 0 and any code outside 1 to 6 give NONE, so an unknown operation does not make the write
// fail.
std::u16string_view operationWord(int32_t code) {
  switch (code) {
    case 1:
      return u"ADD";
    case 2:
      return u"SUBTRACT";
    case 3:
      return u"MULTIPLY";
    case 4:
      return u"DIVIDE";
    case 5:
      return u"MIN";
    case 6:
      return u"MAX";
    default:
      return u"NONE";
  }
}

// An unnamed code yields UNKNOWN here but NONE in optionWord, so a reader can tell an unrecognised
// transformation from an absent back-transformation option.
std::u16string_view transformWord(int32_t code) {
  const std::u16string_view name = specTransformName(code);
  return name.empty() ? u"UNKNOWN" : name;
}

std::u16string_view optionWord(int32_t code) {
  const std::u16string_view name = specBackTransformName(code);
  return name.empty() ? u"NONE" : name;
}

// `values` and `operations` run in parallel and must both hold `count` entries; entry i of each
// makes one line with index i. If either is null, nothing is written.
void writePost(Writer& w, const MgrPostAdjustments& post) {
  if (post.values == nullptr || post.operations == nullptr) return;
  for (int32_t i = 0; i < post.count; ++i)
    w.text(u"<PostAdjust operation=\"")
        .text(operationWord(post.operations[i]))
        .text(u"\" index=\"")
        .integer(i)
        .text(u"\" value=\"")
        .number(post.values[i])
        .text(u"\"/>\n");
}

// `<Tag index="i" value="v"/>` for each value.
void writeIndexed(Writer& w, std::u16string_view tag, const double* values, int64_t count,
                  std::u16string_view indexWord = u"index",
                  std::u16string_view valueWord = u"value") {
  // A null array means that this kind of value is absent, and no lines appear for it. Otherwise
  // the array must hold `count` values. With the default words, a first value of 12.5 gives
  // index="0" value="12.5"; a missing value still gets its line, so the indexes have no gaps.
  if (values == nullptr) return;
  for (int64_t i = 0; i < count; ++i)
    w.text(u"<")
        .text(tag)
        .text(u" ")
        .text(indexWord)
        .text(u"=\"")
        .integer(i)
        .text(u"\" ")
        .text(valueWord)
        .text(u"=\"")
        .number(values[i])
        .text(u"\"/>\n");
}

// A block `<Tag Attr="n">` of `<Line Index= Value=/>` lines, written only when the count is at
// least `minimum` and the values are present.
void writeBlock(Writer& w, std::u16string_view tag, std::u16string_view countWord,
                std::u16string_view line, const double* values, int64_t count, int64_t written,
                int64_t minimum) {
  // `count` is the number announced in the opening tag and `written` the number of lines; they
  // differ for polynomials. The array must hold `written` values.
  if (values == nullptr || count < minimum) return;
  w.text(u"<").text(tag).text(u" ").text(countWord).text(u"=\"").integer(count).text(u"\">\n");
  writeIndexed(w, line, values, written, u"Index", u"Value");
  w.text(u"</").text(tag).text(u">\n");
}

void writeTransformation(Writer& w, const SeriesTransform& t) {
  w.text(u"<Transformation transform=\"")
      .text(transformWord(t.code))
      .text(u"\" parameter=\"")
      .number(t.parameter)
      .text(u"\" option=\"")
      .text(optionWord(t.option))
      .text(u"\"/>\n");
}

// The lags are listed in the order given: lags 1 and 12 give Number 2, then Index 0 with Value 1
// and Index 1 with Value 12.
void writeDifferences(Writer& w, const int32_t* lags, int32_t count) {
  if (lags == nullptr || count <= 0) return;
  w.text(u"<DifferenceList Number=\"").integer(count).text(u"\">\n");
  for (int32_t i = 0; i < count; ++i)
    w.text(u"<Difference Index=\"")
        .integer(i)
        .text(u"\" Value=\"")
        .integer(lags[i])
        .text(u"\"/>\n");
  w.text(u"</DifferenceList>\n");
}

void writePolynomial(Writer& w, std::u16string_view tag, const double* coefficients,
                     int32_t degree) {
  // A polynomial of degree d has d + 1 coefficients: degree 2 announces MaxDegree 2 and writes
  // indexes 0 to 2. The minimum of 0 keeps a degree 0 polynomial, whose single entry 0 is still
  // written, while a negative degree writes nothing. The coefficient array must therefore hold
  // degree + 1 values.
  writeBlock(w, tag, u"MaxDegree", u"Coefficient", coefficients, degree, int64_t{degree} + 1, 0);
}

// Steady and Kalman are reduced to 0 or 1: any engine value other than 1 is written as 0.
void writeResponse(Writer& w, const ResponseState& r) {
  w.text(u"<ResponseState Center=\"")
      .number(r.center)
      .text(u"\" ErrorVariance=\"")
      .number(r.errorVariance)
      .text(u"\" Mu=\"")
      .number(r.mu)
      .text(u"\" Steady=\"")
      .integer(r.steady == 1 ? 1 : 0)
      .text(u"\" Kalman=\"")
      .integer(r.kalman == 1 ? 1 : 0)
      .text(u"\">\n");
  writeTransformation(w, r.transform);
  writeDifferences(w, r.differencingLags, r.differencingLagCount);
  writePolynomial(w, u"ARPolynomial", r.arPolynomial, r.arMaxDegree);
  writePolynomial(w, u"MAPolynomial", r.maPolynomial, r.maMaxDegree);
  // The minimum of 1 leaves out an empty block altogether, unlike the polynomials above.
  writeBlock(w, u"Response", u"NumResponse", u"Coefficient", r.response, r.numResponse,
             r.numResponse, 1);
  writeBlock(w, u"Noise", u"NumNoise", u"Coefficient", r.noise, r.numNoise, r.numNoise, 1);
  writeBlock(w, u"Predict", u"NumPredict", u"Coefficient", r.predict, r.numPredict, r.numPredict,
             1);
  // The state is written only as a whole: without both the state vector and its covariance there
  // is no State element at all.
  if (r.order > 0 && r.lastState != nullptr && r.lastStateV != nullptr) {
    w.text(u"<State Order=\"").integer(r.order).text(u"\">\n");
    writeIndexed(w, u"LastState", r.lastState, r.order, u"Index", u"Value");
    // LastStateV holds `order` values, the first entries of the packed covariance, as every
    // reader of this element expects (they refuse an index at or past the order). The whole
    // packed triangle, order (order + 1) / 2 values, follows as LastStateCov, an element those
    // readers pass over and from which ours rebuilds the covariance recursion exactly.
    writeIndexed(w, u"LastStateV", r.lastStateV, r.order, u"Index", u"Value");
    // For order 3 this writes 6 values, of which the first 3 repeat the LastStateV lines.
    // lastStateV must hold the full triangle, not just `order` values. Widening the order first
    // keeps the product out of 32-bit overflow.
    writeIndexed(w, u"LastStateCov", r.lastStateV, int64_t{r.order} * (r.order + 1) / 2, u"Index",
                 u"Value");
    w.text(u"</State>\n");
  }
  w.text(u"</ResponseState>\n");
}

// `index` counts from 0 and is the same number that writeFutureInputs puts in its TF attributes,
// which is how a reader pairs an input's state with its name and future values.
void writeInput(Writer& w, int32_t index, const InputState& in) {
  w.text(u"<InputState Index=\"")
      .integer(index)
      .text(u"\" Center=\"")
      .number(in.center)
      .text(u"\" Backshift=\"")
      .integer(in.backshift)
      .text(u"\">\n");
  writeTransformation(w, in.transform);
  writeDifferences(w, in.differencingLags, in.differencingLagCount);
  writePolynomial(w, u"NumPolynomial", in.numPolynomial, in.numMaxDegree);
  writePolynomial(w, u"DenPolynomial", in.denPolynomial, in.denMaxDegree);
  writeBlock(w, u"PastTF", u"NumTF", u"TFValue", in.pastTF, in.numTF, in.numTF, 1);
  writeBlock(w, u"OrigInput", u"NumInputs", u"InputValue", in.origInput, in.numInputs, in.numInputs,
             1);
  w.text(u"</InputState>\n");
}

void writeFutureInputs(Writer& w, const MgrArimaxScoreInput& in) {
  const ArimaScoreState& s = *in.state;
  w.text(u"<FutureInput numInputs=\"")
      .integer(s.inputCount)
      .text(u"\" lead=\"")
      .integer(in.lead)
      .text(u"\">\n");
  // symbols[0] is the dependent variable, so input j has its name at j + 1; the array must hold
  // inputCount + 1 entries. Without symbols each input still gets a line, with an empty name.
  for (int32_t j = 0; j < s.inputCount; ++j)
    w.text(u"<InputSymbol TF=\"")
        .integer(j)
        .text(u"\" symbol=\"")
        .escaped(in.symbols != nullptr ? in.symbols[j + 1] : std::u16string_view{})
        .text(u"\"/>\n");
  // An input with flag 0 has its symbol listed above but gets no values here; mgrGatherScoreInputs
  // sets that flag for control variables, whose values travel in the document's controlVars group.
  // Null flags count as 0 for all inputs, so no values are written then.
  for (int32_t k = 0; k < s.inputCount; ++k) {
    if (in.inputFlags == nullptr || in.inputFlags[k] == 0 || in.inputSeries == nullptr ||
        in.inputSeries[k] == nullptr)
      continue;
    // The written index restarts at 0 while the series is indexed by time: with first 100 and lead
    // 12, indexes 0 to 11 read entries 100 to 111. The series must reach first + lead, the end
    // that arimaState passes when it gathers the inputs.
    for (int64_t l = 0; l < in.lead; ++l)
      w.text(u"<FutureValue TF=\"")
          .integer(k)
          .text(u"\" index=\"")
          .integer(l)
          .text(u"\" value=\"")
          .number(in.inputSeries[k][in.first + l])
          .text(u"\"/>\n");
  }
  w.text(u"</FutureInput>\n");
}

// Hands the buffer's text out, or releases it on failure.
int32_t finish(TextBuffer& buffer, XmlisText& out, int32_t status, char16_t** text,
               int64_t* length) {
  // The flush must come before text and length are read from the buffer, and its own failure
  // counts like a failed write. On failure the caller's outputs keep the null and 0 set at the
  // start. On success the storage passes to the caller, who frees it through the same pool, as
  // `keep` does.
  if (status == 0) status = out.flush();
  if (status != 0) {
    rtBufferRelease(&buffer);
    return status;
  }
  *text = buffer.text;
  *length = buffer.length;
  return 0;
}

}  // namespace

// The missing test comes first because a missing value has to appear as a point, not as whatever
// printf makes of its bits. The longest %.17g result has 24 characters, for example
// -2.2250738585072014e-308, and so fits both this buffer and putAscii. A value such as 0.1 is
// written as 0.10000000000000001.
int32_t mgrPutScoreNumber(XmlisText& out, double value) {
  if (rtIsMissing(value)) return out.put(u".");
  char text[40];
  const int n = std::snprintf(text, sizeof text, "%.17g", value);
  return putAscii(out, text, n);
}

int32_t mgrWriteEsmScore(HostPool* pool, const MgrStoredForecasts& in, char16_t** text,
                         int64_t* length) {
  *text = nullptr;
  *length = 0;
  std::u16string_view tag;
  // An unknown type returns before the buffer exists, so there is nothing to release. The forecast
  // pass asks for the ESM element for intermittent-demand and external models as well.
  switch (in.elementType) {
    case kScoreElementEsm:
      tag = u"ESMScore";
      break;
    case kScoreElementIdm:
      tag = u"IDMScore";
      break;
    case kScoreElementExt:
      tag = u"EXTScore";
      break;
    default:
      return kScoreBadElement;
  }
  TextBuffer buffer{};
  rtBufferInit(&buffer, pool);
  XmlisText out(&buffer);
  Writer w(out);
  // A negative count is treated as 0 and gives an element with lead 0 and no forecast lines.
  const int32_t count = in.count < 0 ? 0 : in.count;
  w.text(u"<").text(tag).text(u" lead=\"").integer(count).text(u"\" version=\"1.0\">\n");
  // storedForecasts passes null for a result column too short to cover the score positions, so
  // that kind is dropped whole instead of being written in part.
  writeIndexed(w, u"Predicted", in.predicted, count);
  writeIndexed(w, u"Std", in.standardErrors, count);
  writeIndexed(w, u"LowerCL", in.lower, count);
  writeIndexed(w, u"UpperCL", in.upper, count);
  writePost(w, in.post);
  w.text(u"</").text(tag).text(u">\n");
  return finish(buffer, out, w.status(), text, length);
}

int32_t mgrWriteArimaxScore(HostPool* pool, const MgrArimaxScoreInput& in, char16_t** text,
                            int64_t* length) {
  *text = nullptr;
  *length = 0;
  if (in.state == nullptr) return kScoreBadMethod;
  const ArimaScoreState& s = *in.state;
  std::u16string_view method;
  // The method is checked before any storage is taken, so the early return leaves no buffer
  // behind.
  switch (s.method) {
    case 0:
      method = u"CLS";
      break;
    case 1:
      method = u"ML";
      break;
    case 2:
      method = u"ULS";
      break;
    default:
      return kScoreBadMethod;
  }
  TextBuffer buffer{};
  rtBufferInit(&buffer, pool);
  XmlisText out(&buffer);
  Writer w(out);
  w.text(u"<ARIMAXScore Method=\"")
      .text(method)
      .text(u"\" NumInputs=\"")
      .integer(s.inputCount)
      .text(u"\" lead=\"")
      .integer(in.lead)
      .text(u"\" version=\"1.0\">\n");
  if (s.response != nullptr) writeResponse(w, *s.response);
  // NumInputs above always states the engine's count, but the input elements appear only when the
  // states are present. All input states come first, then one FutureInput element for all inputs.
  if (s.inputCount > 0 && s.inputs != nullptr) {
    for (int32_t i = 0; i < s.inputCount; ++i) writeInput(w, i, s.inputs[i]);
    writeFutureInputs(w, in);
  }
  if (in.post.count > 0) writePost(w, in.post);
  w.text(u"</ARIMAXScore>\n");
  return finish(buffer, out, w.status(), text, length);
}

// Only the type character varies between families; the other fields are fixed. The code fills all
// 18 characters and has no terminator, so it must be handled by length, not as a C string.
void mgrFamilyModelCode(int32_t type, char code[18]) {
  moModelCode({.a = 1, .type = type, .kind = 3, .f1 = 2, .f2 = 2, .f3 = 2}, code);
}
