// The bytes are little-endian fields in a fixed order: counts as 64-bit words, texts as their
// length and bytes, numbers as raw doubles, and the statistics of fit as their record. Both ends
// are this program on one kind of machine (the processes of one launch), so no conversion is
// made; a reader takes a field only when it lies wholly inside the message.
#include "cli/series_outcome.h"

#include <cstring>
#include <type_traits>

#include "host/tasks/wire_bytes.h"

namespace cli {
namespace {

using host::wire::append;
using host::wire::appendBytes;

// Packs the outcomes of chosen series into one byte message and unpacks them into their places in
// the receiver's vector. The message carries no field tags or version, so each write function and
// its read twin must name the same fields in the same order and types; a change to one side needs
// the same change to the other. Reader remembers its first failure, which lets the read functions
// run straight through and leaves the verdict to decodeSeriesOutcomes.
class Writer {
 public:
  std::vector<uint8_t> bytes;
  void count(uint64_t n) { append(bytes, n); }
  void text(const std::string& s) {
    count(s.size());
    appendBytes(bytes, s.data(), s.size());
  }
  void flag(bool b) { append<uint8_t>(bytes, b ? 1 : 0); }
  template <class T>
  void value(const T& v) {
    // The value travels as its raw bytes, so a type that owns memory, such as a string, would send
    // a pointer that means nothing to the receiver.
    static_assert(std::is_trivially_copyable_v<T>);
    append(bytes, v);
  }
  void numbers(const std::vector<double>& v) {
    // The count is of elements, not bytes: three doubles are written as the count 3 and then 24
    // bytes.
    count(v.size());
    appendBytes(bytes, v.data(), v.size() * sizeof(double));
  }
  void texts(const std::vector<std::string>& v) {
    count(v.size());
    for (const std::string& s : v) text(s);
  }
};

// Walks a message it does not own, so the byte vector must outlive the reader. Once ok_ is false
// it stays false: later takes are skipped and leave their targets as they were, counts come back
// as 0, and texts and number lists come back empty.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes)
      : data_(bytes.data()), length_(static_cast<int64_t>(bytes.size())) {}
  bool ok() const { return ok_; }
  void refuse() { fail(); }
  bool atEnd() const { return at_ == length_; }
  uint64_t count() {
    uint64_t n = 0;
    take(n);
    // No count can exceed the bytes left: each element takes at least one byte.
    if (n > static_cast<uint64_t>(length_ - at_)) fail();
    // Giving 0 after a failure keeps callers from resizing a vector or looping on a damaged count.
    return ok_ ? n : 0;
  }
  std::string text() {
    const uint64_t n = count();
    std::string s;
    if (ok_) {
      // count() has already checked n against the bytes left, so the copy stays inside the
      // message.
      s.assign(reinterpret_cast<const char*>(data_ + at_), n);
      at_ += static_cast<int64_t>(n);
    }
    return s;
  }
  bool flag() {
    uint8_t b = 0;
    take(b);
    return b != 0;
  }
  template <class T>
  void value(T& v) {
    take(v);
  }
  std::vector<double> numbers() {
    const uint64_t n = count();
    std::vector<double> v;
    // The bound in count() assumes one byte per element, too weak for doubles. With 20 bytes left
    // a count of 3 passes there, but 20 / 8 = 2 refuses it here. Dividing the bytes left, rather
    // than multiplying n, also rules out overflow.
    if (ok_ && n <= static_cast<uint64_t>(length_ - at_) / sizeof(double)) {
      v.resize(n);
      if (n > 0) std::memcpy(v.data(), data_ + at_, n * sizeof(double));  // an empty vector may hold null
      at_ += static_cast<int64_t>(n * sizeof(double));
    } else {
      fail();
    }
    return v;
  }
  std::vector<std::string> texts() {
    const uint64_t n = count();
    std::vector<std::string> v;
    for (uint64_t i = 0; ok_ && i < n; ++i) v.push_back(text());
    return v;
  }

 private:
  template <class T>
  void take(T& v) {
    if (ok_ && !host::wire::take(data_, length_, at_, v)) fail();
  }
  void fail() { ok_ = false; }
  const uint8_t* data_;
  int64_t length_;
  int64_t at_ = 0;
  bool ok_ = true;
};

void writeEstimate(Writer& w, const EstimateRow& e) {
  for (const std::string* s : {&e.component, &e.parameter, &e.variable, &e.model, &e.selection,
                               &e.modelVar, &e.varType, &e.transform, &e.compModel, &e.label})
    w.text(*s);
  // The width on the wire follows the field's declared type, here and in readEstimate, so changing
  // that type changes both ends together.
  w.value(e.status);
  for (int32_t v : {e.modelKind, e.factor, e.lag, e.shift}) w.value(v);
  for (double v : {e.estimate, e.standardError, e.tValue, e.probability}) w.value(v);
}

void readEstimate(Reader& r, EstimateRow& e) {
  for (std::string* s : {&e.component, &e.parameter, &e.variable, &e.model, &e.selection,
                         &e.modelVar, &e.varType, &e.transform, &e.compModel, &e.label})
    *s = r.text();
  r.value(e.status);
  for (int32_t* v : {&e.modelKind, &e.factor, &e.lag, &e.shift}) r.value(*v);
  for (double* v : {&e.estimate, &e.standardError, &e.tValue, &e.probability}) r.value(*v);
}

void writeFit(Writer& w, const SeriesFit& f) {
  w.text(f.name);
  w.text(f.model);
  // Each list carries its own count, so the seven need not be equally long.
  for (const std::vector<double>* v :
       {&f.dates, &f.actual, &f.predict, &f.standardError, &f.lower, &f.upper, &f.error})
    w.numbers(*v);
  w.value(f.observations);
  w.value(f.heldBack);
  w.count(f.estimates.size());
  for (const EstimateRow& e : f.estimates) writeEstimate(w, e);
  // The record is sent even when hasStatistics is false, which keeps the layout the same for every
  // fit; the flag after it tells whether it means anything.
  w.value(f.statistics);
  w.flag(f.hasStatistics);
  w.value(f.heldBackStatistics);
  w.flag(f.hasHeldBackStatistics);
  w.count(f.components.size());
  for (const ComponentSeries& c : f.components) {
    w.text(c.name);
    w.numbers(c.values);
    w.numbers(c.standardErrors);
  }
  w.count(f.componentTests.size());
  for (const ComponentTestRow& t : f.componentTests) {
    w.text(t.component);
    w.value(t.harmonic);
    w.value(t.degreesOfFreedom);
    w.value(t.chiSquare);
    w.value(t.probability);
  }
}

void readFit(Reader& r, SeriesFit& f) {
  f.name = r.text();
  f.model = r.text();
  for (std::vector<double>* v :
       {&f.dates, &f.actual, &f.predict, &f.standardError, &f.lower, &f.upper, &f.error})
    *v = r.numbers();
  r.value(f.observations);
  r.value(f.heldBack);
  // The count is at most the bytes left, so a damaged one cannot ask for more elements than the
  // message has bytes.
  f.estimates.resize(r.count());
  for (EstimateRow& e : f.estimates) readEstimate(r, e);
  r.value(f.statistics);
  f.hasStatistics = r.flag();
  r.value(f.heldBackStatistics);
  f.hasHeldBackStatistics = r.flag();
  f.components.resize(r.count());
  for (ComponentSeries& c : f.components) {
    c.name = r.text();
    c.values = r.numbers();
    c.standardErrors = r.numbers();
  }
  f.componentTests.resize(r.count());
  for (ComponentTestRow& t : f.componentTests) {
    t.component = r.text();
    r.value(t.harmonic);
    r.value(t.degreesOfFreedom);
    r.value(t.chiSquare);
    r.value(t.probability);
  }
}

void writeTables(Writer& w, const RecordTables& tables) {
  w.count(tables.all().size());
  for (const auto& [name, data] : tables.all()) {
    w.text(name);
    w.value(data.rowCount);
    w.count(data.columns.size());
    for (const host::DataColumn& c : data.columns) {
      w.text(c.name);
      // The cast fixes the kind at 32 bits on the wire, whatever type underlies the enum;
      // readTables takes it back as int32_t.
      w.value(static_cast<int32_t>(c.kind));
      w.numbers(c.values);
      w.texts(c.texts);
    }
  }
}

void readTables(Reader& r, RecordTables& tables) {
  const uint64_t count = r.count();
  for (uint64_t t = 0; r.ok() && t < count; ++t) {
    const std::string name = r.text();
    host::DataSet data;
    r.value(data.rowCount);
    data.columns.resize(r.count());
    for (host::DataColumn& c : data.columns) {
      c.name = r.text();
      int32_t kind = 0;
      r.value(kind);
      // The number is checked before it becomes a ColumnKind. A kind numbered above kCharacter
      // would be refused here until this bound is raised.
      if (kind < 0 || kind > static_cast<int32_t>(host::ColumnKind::kCharacter)) r.refuse();
      c.kind = static_cast<host::ColumnKind>(kind);
      c.values = r.numbers();
      c.texts = r.texts();
    }
    // A table cut short may still be put here; decodeSeriesOutcomes then drops the whole outcome
    // that holds it.
    tables.put(name, std::move(data));
  }
}

// The flag keeps an absent text apart from an empty one: absent is a single 0 byte, empty is a 1
// byte followed by a count of 0.
void writeOptionalText(Writer& w, const std::optional<std::string>& s) {
  w.flag(s.has_value());
  if (s) w.text(*s);
}

std::optional<std::string> readOptionalText(Reader& r) {
  if (!r.flag()) return std::nullopt;
  return r.text();
}

}  // namespace

// Only the outcomes named in indices are sent, each with its index in front. Every index must be
// below outcomes.size(), since it is used as a subscript unchecked.
std::vector<uint8_t> encodeSeriesOutcomes(const std::vector<uint64_t>& indices,
                                          const std::vector<SeriesOutcome>& outcomes,
                                          const std::string& processFailure) {
  Writer w;
  w.text(processFailure);
  w.count(indices.size());
  for (uint64_t index : indices) {
    const SeriesOutcome& o = outcomes[index];
    w.count(index);
    w.flag(o.part.modelled);
    w.count(o.part.fits.size());
    for (const SeriesFit& f : o.part.fits) writeFit(w, f);
    writeTables(w, o.part.tables);
    writeTables(w, o.part.timings);
    writeOptionalText(w, o.failure);
    w.text(o.out);
    w.text(o.err);
    writeOptionalText(w, o.score);
  }
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // message would be copied.
  return std::move(w.bytes);
}

// Needs outcomes already sized to the full number of series, as it assigns into existing places
// and never grows the vector. On false, outcomes decoded before the fault remain stored and
// indices lists exactly those.
bool decodeSeriesOutcomes(const std::vector<uint8_t>& bytes, std::vector<SeriesOutcome>& outcomes,
                          std::vector<uint64_t>& indices, std::string& processFailure) {
  Reader r(bytes);
  indices.clear();
  processFailure = r.text();
  const uint64_t count = r.count();
  for (uint64_t i = 0; r.ok() && i < count; ++i) {
    uint64_t index = 0;
    // Read with value() although written with count(): an index is not a length, and count() would
    // refuse index 5000 in a message with 300 bytes left.
    r.value(index);
    if (!r.ok() || index >= outcomes.size()) return false;
    // Built apart and moved in only after the check below, so a damaged record never overwrites
    // the outcome already at that index.
    SeriesOutcome o;
    o.part.modelled = r.flag();
    o.part.fits.resize(r.count());
    for (SeriesFit& f : o.part.fits) readFit(r, f);
    readTables(r, o.part.tables);
    readTables(r, o.part.timings);
    o.failure = readOptionalText(r);
    o.out = r.text();
    o.err = r.text();
    o.score = readOptionalText(r);
    if (!r.ok()) return false;
    outcomes[index] = std::move(o);
    indices.push_back(index);
  }
  // Bytes left over mean the two ends disagree on the layout, so they fail the message even when
  // every field could be read.
  return r.ok() && r.atEnd();
}

}  // namespace cli
