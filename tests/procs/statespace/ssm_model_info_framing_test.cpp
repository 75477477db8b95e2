// The framing pieces of the stored model record: images by type map (pointer fields and
// padding stored as zeros, pointers null after reading), names found in the loaded program,
// symbol lists and guarded lists, presence words and counted arrays, each stored count checked
// against the bytes that remain.
#include "procs/statespace/stored/model_info_framing.h"

#include <deque>
#include <string>

#include "host/data/item_image.h"
#include "procs/statespace/stored/scoring_stream.h"
#include "ssm_score_store_fixture.h"

namespace {

using ssm::SspField;
using ssm::SspFieldRun;
using ssm::SspNameList;

// A loaded program of named symbols; a list's entries live in the program.
struct FakeProgram {
  // A deque keeps the addresses of its elements when more are pushed at the end, so a pointer from
  // symbol() stays usable as the symbol's identity after later additions.
  std::deque<std::string> symbols;
  // One vector per list built by append. The deque keeps earlier vectors in place, so the entries
  // pointers of finished lists stay valid while new lists are started.
  std::deque<std::vector<void*>> lists;
  void* symbol(const std::string& name) {
    for (std::string& s : symbols)
      if (s == name) return &s;
    return nullptr;
  }
  // Lends the symbol's own characters with an explicit length and copies nothing, so the name is
  // valid only while the symbol is unchanged.
  static int32_t nameOf(void*, const void* symbol, const char** name, int32_t* length) {
    const auto* s = static_cast<const std::string*>(symbol);
    *name = s->data();
    *length = static_cast<int32_t>(s->size());
    return 0;
  }
  // The name comes with a length and need not end in a zero byte. An unknown name gives null.
  static void* find(void* program, const char* name, int32_t length) {
    return static_cast<FakeProgram*>(program)->symbol(std::string(name, length));
  }
  // Null entries mark a new list; otherwise the symbol goes to the most recently started one.
  // Lists must therefore be filled one after another, not interleaved.
  static int32_t append(void* program, SspNameList* list, void* symbol) {
    auto* p = static_cast<FakeProgram*>(program);
    if (list->entries == nullptr) p->lists.emplace_back();
    std::vector<void*>& entries = p->lists.back();
    entries.push_back(symbol);
    // Pushing may move the vector's storage, so the pointer is refreshed after each append. The
    // count is taken from the vector, not incremented: a list arriving with count 2 and null
    // entries goes to 1, then 2, not to 3 and 4.
    list->entries = entries.data();
    list->count = static_cast<int32_t>(entries.size());
    return 0;
  }
  ssm::SspSymbolNames names() {
    ssm::SspSymbolNames n;
    // The callbacks get this pointer back as their program argument, so the FakeProgram must
    // outlive each copy of the returned struct.
    n.program = this;
    n.nameOf = nameOf;
    n.find = find;
    n.append = append;
    return n;
  }
};

// A record with an i32, padding, a pointer, a list and a text.
struct Record {
  int32_t count;
  double* values;
  SspNameList list;
  uint16_t labelLength;
  char label[10];
};
// Each run is an offset, a kind and a length. With 8-byte pointers, bytes 4 to 7 are padding, the
// list covers 16 to 39 with its two pointers from 24, and the text covers the length word at 40
// plus ten characters up to 51. Bytes 52 to 55 are tail padding, which makes the record 56 bytes.
constexpr SspFieldRun kRecordMap[] = {{0, SspField::I32, 1},
                                      {8, SspField::Pointer, 1},
                                      {16, SspField::List, 1},
                                      {40, SspField::Text, 10}};

class FramingTest : public ScoreStoreTest {
 protected:
  void SetUp() override {
    ScoreStoreTest::SetUp();
    program_.symbols = {"level", "slope", "sigma"};
    int32_t status = 0;
    // The 14 is the length of the item name in characters.
    item_ = items_->createItem(items_, nullptr, u"SSMScModelInfo", 14, kItemCreateMode, &status);
    ASSERT_NE(item_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the item may still be null.
    if (item_ != nullptr) item_->close(item_);
    ScoreStoreTest::TearDown();
  }
  ItemStoreStream* open(int32_t mode) {
    ItemStoreStream* s = nullptr;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed open is
    // recorded and the caller receives whatever the call left in s, null by default.
    EXPECT_EQ(ssm::sspOpenStream(items_, item_, u"ModelInfo_S", mode, &s), 0);
    return s;
  }
  // Replaces the stream's bytes.
  void setBytes(const std::vector<uint8_t>& bytes) {
    ItemStoreStream* s = open(kStreamWrite);
    ssm::sspStreamWrite(s, bytes.data(), static_cast<int64_t>(bytes.size()));
    s->close(s);
  }
  std::vector<uint8_t> bytes() {
    ItemStoreStream* s = open(kStreamRead);
    // Nothing has been read yet, so the remaining count is the whole stream's size.
    std::vector<uint8_t> out(static_cast<size_t>(s->remaining(s)));
    ssm::sspStreamRead(s, out.data(), static_cast<int64_t>(out.size()), nullptr);
    s->close(s);
    return out;
  }

  FakeProgram program_;
  ItemStoreItem* item_ = nullptr;
};

TEST_F(FramingTest, ARecordWithItsNamesAndArraysComesBackAndWritesTheSameBytes) {
  ssm::SspSymbolNames names = program_.names();
  double values[3] = {1.0, 2.5, -4.0};
  void* entries[2] = {program_.symbol("slope"), program_.symbol("level")};
  Record record{};
  // A nonzero fill makes any padding copied straight from memory show up in the zero checks below.
  std::memset(&record, 0xAB, sizeof record);  // padding that must not reach the stream
  record.count = 3;
  record.values = values;
  record.list = SspNameList{2, 0, entries, nullptr};
  record.labelLength = 5;
  std::memcpy(record.label, "Flows\0\0\0\0\0", 10);
  const int32_t presence[3] = {1, 0, 1};

  // The stream carries no tags for these pieces, so the reader further down must ask for them in
  // exactly this order.
  ItemStoreStream* w = open(kStreamWrite);
  ssm::SspInfoWriter writer(w, names);
  ASSERT_EQ(writer.image(&record, sizeof record, kRecordMap), 0);
  ASSERT_EQ(writer.name(program_.symbol("sigma")), 0);
  ASSERT_EQ(writer.guardedList(record.list), 0);
  ASSERT_EQ(writer.guardedList(SspNameList{}), 0);
  ASSERT_EQ(writer.presence(presence), 0);
  ASSERT_EQ(writer.f64s(record.values, record.count), 0);
  w->close(w);
  const std::vector<uint8_t> first = bytes();
  // The image: the count, then zeros for padding, pointer and list pointers.
  for (int i = 4; i < 16; ++i) EXPECT_EQ(first[i], 0) << i;
  // These are the two pointers inside the list; its count at 16 is kept.
  for (int i = 24; i < 40; ++i) EXPECT_EQ(first[i], 0) << i;
  for (int i = 52; i < 56; ++i) EXPECT_EQ(first[i], 0) << i;

  Record back{};
  back.values = values;  // a read image never keeps a pointer
  ItemStoreStream* r = open(kStreamRead);
  ssm::SspInfoReader reader(r, names, pool_);
  ASSERT_EQ(reader.image(&back, sizeof back, kRecordMap), 0);
  EXPECT_EQ(back.count, 3);
  EXPECT_EQ(back.values, nullptr);
  EXPECT_EQ(back.list.count, 2);
  EXPECT_EQ(back.list.entries, nullptr);
  EXPECT_EQ(std::string(back.label, back.labelLength), "Flows");
  void* sigma = nullptr;
  ASSERT_EQ(reader.name(&sigma), 0);
  EXPECT_EQ(sigma, program_.symbol("sigma"));
  // The image restored only the count, and this call fills in the entries by looking up the stored
  // names.
  ASSERT_EQ(reader.guardedList(back.list), 0);
  ASSERT_EQ(back.list.count, 2);
  EXPECT_EQ(back.list.entries[0], program_.symbol("slope"));
  SspNameList empty{};
  ASSERT_EQ(reader.guardedList(empty), 0);
  EXPECT_EQ(empty.count, 0);
  int32_t words[3] = {};
  ASSERT_EQ(reader.presence(words), 0);
  EXPECT_EQ(words[2], 1);
  // The length comes from the caller, so the image holding the count has to be read first.
  ASSERT_EQ(reader.f64s(&back.values, back.count), 0);
  EXPECT_EQ(back.values[2], -4.0);
  // Nothing left over shows that the reads consumed exactly what the writes produced.
  EXPECT_EQ(r->remaining(r), 0);
  r->close(r);

  // Written again from what was read: the same bytes.
  w = open(kStreamWrite);
  ssm::SspInfoWriter again(w, names);
  ASSERT_EQ(again.image(&back, sizeof back, kRecordMap), 0);
  ASSERT_EQ(again.name(sigma), 0);
  ASSERT_EQ(again.guardedList(back.list), 0);
  ASSERT_EQ(again.guardedList(empty), 0);
  ASSERT_EQ(again.presence(words), 0);
  ASSERT_EQ(again.f64s(back.values, back.count), 0);
  w->close(w);
  EXPECT_EQ(bytes(), first);
}

TEST_F(FramingTest, NamesAndCountsThatDoNotHoldAreRefused) {
  ssm::SspSymbolNames names = program_.names();
  auto words = [](std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // The lambdas below capture nothing, which lets them convert to this plain function pointer.
    int (*read)(ssm::SspInfoReader&, HostPool*);
  };
  auto readName = [](ssm::SspInfoReader& r, HostPool*) {
    void* s = nullptr;
    return r.name(&s);
  };
  auto readList = [](ssm::SspInfoReader& r, HostPool*) {
    SspNameList list{};
    return r.list(list);
  };
  auto readGuarded = [](ssm::SspInfoReader& r, HostPool*) {
    SspNameList list{};
    return r.guardedList(list);
  };
  auto readPresence = [](ssm::SspInfoReader& r, HostPool*) {
    int32_t w[2];
    return r.presence(w);
  };
  auto readDoubles = [](ssm::SspInfoReader& r, HostPool*) {
    double* d = nullptr;
    // 2^28 doubles take 2^31 bytes, one more than a signed 32-bit size can hold, while the stream
    // in this case has only 8.
    return r.f64s(&d, 1 << 28);
  };
  // Numbers are stored low byte first. A name is a 2-byte length and its characters, so {5, 0,
  // 'l', 'e'} promises five and supplies two. The list count ff ff ff 7f is 2147483647 with two
  // bytes left. In the guard case the guard says 2 but the list that follows holds 1, although its
  // one name is known.
  const Case cases[] = {
      {"a name longer than 32 bytes", words({33, 0}), readName},
      {"a name the program does not know", words({3, 0, 'r', 'h', 'o'}), readName},
      {"a name cut short", words({5, 0, 'l', 'e'}), readName},
      {"a list count beyond the bytes", words({0xff, 0xff, 0xff, 0x7f, 0, 0}), readList},
      {"a guard that disagrees with its list",
       words({2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 'l', 'e', 'v', 'e', 'l'}), readGuarded},
      {"a presence word of 2", words({1, 0, 0, 0, 2, 0, 0, 0}), readPresence},
      {"an array beyond the bytes", words({0, 0, 0, 0, 0, 0, 0, 0}), readDoubles},
  };
  for (const Case& c : cases) {
    setBytes(c.bytes);
    ItemStoreStream* r = open(kStreamRead);
    ssm::SspInfoReader reader(r, names, pool_);
    EXPECT_NE(c.read(reader, pool_), 0) << c.what;
    r->close(r);
  }
  // An image with a pointer value or a padding byte is not one the writer made.
  for (int at : {4, 8, 30, 54}) {
    std::vector<uint8_t> image(sizeof(Record), 0);
    image[static_cast<size_t>(at)] = 1;
    setBytes(image);
    ItemStoreStream* r = open(kStreamRead);
    ssm::SspInfoReader reader(r, names, pool_);
    Record back{};
    EXPECT_EQ(reader.image(&back, sizeof back, kRecordMap), -1) << at;
    r->close(r);
  }
  // A writer refuses a name it could not read back.
  program_.symbols.push_back(std::string(33, 'x'));
  ItemStoreStream* w = open(kStreamWrite);
  ssm::SspInfoWriter writer(w, names);
  EXPECT_EQ(writer.name(&program_.symbols.back()), -1);
  w->close(w);
}

}  // namespace
