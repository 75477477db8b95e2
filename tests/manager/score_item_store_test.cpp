// Tests of the score item store and its XMLIS text: whole documents compared with the text
// written out by hand from the stored format (header, <Item> nesting, the element form of
// every kind of value, blanks and line feeds), escaping of XML special characters, copies and
// references of values, and the statuses of bad names, bad values and unwritable kinds.
// Real numbers are "%25.17e" texts, taken from python3: "%25.17e" % x.
#include "manager/score_item_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/service_loading.h"

namespace {

// python3: "%25.17e" % x for each x.
constexpr std::u16string_view kOneAndHalf = u"  1.50000000000000000e+00";
// The text is 25 units wide in each constant. A minus sign takes one of the two blanks that pad a
// positive value, and a three-digit exponent such as the one in kTiny does the same.
constexpr std::u16string_view kMinusTenth = u" -1.00000000000000006e-01";
constexpr std::u16string_view kTiny = u" 1.00000000000000003e-300";  // 1e-300
constexpr std::u16string_view kZero = u"  0.00000000000000000e+00";
constexpr std::u16string_view kOne = u"  1.00000000000000000e+00";
constexpr std::u16string_view kTwo = u"  2.00000000000000000e+00";
constexpr std::u16string_view kThree = u"  3.00000000000000000e+00";
constexpr std::u16string_view kFour = u"  4.00000000000000000e+00";
constexpr std::u16string_view kFive = u"  5.00000000000000000e+00";
constexpr std::u16string_view kSix = u"  6.00000000000000000e+00";
constexpr std::u16string_view kQuarter = u"  2.50000000000000000e-01";
constexpr std::u16string_view kMinusOne = u" -1.00000000000000000e+00";

// The length is the full size of the text, while at most kRtNameUnits units are copied. An
// overlong name therefore reaches the store with a length that gives it away instead of being cut
// silently, which the 33-unit name in BadNamesAndPlacesAreRefused depends on.
NamePathItem counted(std::u16string_view text) {
  NamePathItem name{};
  name.length = static_cast<uint16_t>(text.size());
  text.copy(name.units, std::min<size_t>(text.size(), kRtNameUnits));
  return name;
}

std::u16string cat(std::initializer_list<std::u16string_view> pieces) {
  std::u16string text;
  for (std::u16string_view piece : pieces) text += piece;
  return text;
}

// The cast to uint32_t leaves the upper half of the word clear: -7 is held as 4294967289, not as a
// sign-extended 64-bit number. The writer has to take the low 32 bits as signed to print -7 again.
ItemValue intValue(int32_t value) {
  ItemValue record{};
  record.type = kItemInt;
  record.count = 1;
  record.words[0] = static_cast<uint32_t>(value);
  return record;
}

ItemValue int64Value(int64_t value) {
  ItemValue record{};
  record.type = kItemInt64;
  record.count = 1;
  record.words[0] = static_cast<uint64_t>(value);
  return record;
}

ItemValue realValue(double value) {
  ItemValue record{};
  record.type = kItemReal;
  record.count = 1;
  record.words[0] = std::bit_cast<uint64_t>(value);
  return record;
}

// A value of `kind` over `count` elements at `data` (in the kind's data word).
ItemValue elements(int32_t kind, int32_t count, const void* data) {
  ItemValue record{};
  record.type = kind;
  record.count = count;
  // Sparse arrays carry their entries' address in word 1. A sparse matrix carries it in word 3,
  // because words 0 to 2 are its shape, its diagonal default and its off-diagonal default, which
  // the caller fills in. The other kinds used here have it in word 0.
  const int word = kind == kItemSparseInt || kind == kItemSparseReal ? 1
                   : kind == kItemSparseMatrix                       ? 3
                                                                     : 0;
  // Only the address is stored, so the data must outlive the record, and must also last until the
  // text is written if the item is added by reference.
  record.words[word] = reinterpret_cast<uintptr_t>(data);
  return record;
}

// The count is in UTF-16 units and comes from the view, not from a terminator, so a text with a
// zero unit inside keeps its full length.
ItemValue text(int32_t kind, std::u16string_view units) {
  return elements(kind, static_cast<int32_t>(units.size()), units.data());
}

// Fixture that owns the two host services a store needs and at most one open store. A test adjusts
// settings_ first, then calls open(), moves the cursor and adds items, and at last serialises. A
// test that opens a second store must close the first one itself, since open() overwrites store_.
class ScoreItemStoreTest : public HostTest {
 protected:
  // The base class has to run first because services_ is used right below. The ASSERTs stop the
  // set-up before a null service can get into settings_.
  void SetUp() override {
    HostTest::SetUp();
    containers_ = hostLoadService<ContainerService>(services_, kHostContainerService, nullptr);
    ASSERT_NE(containers_, nullptr);
    const unsigned char record[24] = {};
    textPool_ = services_->createPool(services_, record, nullptr, nullptr);
    ASSERT_NE(textPool_, nullptr);
    settings_.containerService = containers_;
    settings_.memoryService = textPool_;
    settings_.content = counted(u"ForecastScore");
    settings_.source = counted(u"ESM");
    settings_.semantic = counted(u"Score");
  }
  // Releases in the reverse order of acquisition: the store was created over the pool and the
  // container service, so it goes before them. A test that has already closed its store sets
  // store_ to null to prevent a second close here.
  void TearDown() override {
    if (store_ != nullptr) store_->close(store_);
    textPool_->release(textPool_);
    containers_->release(containers_);
    HostTest::TearDown();
  }

  // Uses EXPECT because a fatal ASSERT returns without a value and cannot stand in a function that
  // returns a pointer.
  XmlisStore* open() {
    EXPECT_EQ(mgrCreateScoreItemStore(&settings_, &store_), 0);
    return store_;
  }

  // Serialises the store; the text goes back to the memory service at once.
  std::u16string serialize() {
    // The buffer is handed back to textPool_, so this may be called only on a store whose
    // memoryService was textPool_ when it was opened.
    char16_t* buffer = nullptr;
    int64_t length = 0;
    const int32_t status = xisSerialize(store_, &buffer, &length);
    EXPECT_EQ(status, 0);
    // Returning a marker text makes the caller's comparison fail legibly, where building a string
    // from a null buffer would crash the test.
    if (status != 0 || buffer == nullptr) return u"<failed>";
    std::u16string result(buffer, static_cast<size_t>(length));
    textPool_->free(textPool_, buffer);
    return result;
  }

  // The status of a serialisation that must fail: no text, length -1.
  int32_t failedSerialize() {
    // Both outputs start with values a failure must not leave behind, a non-null pointer and 0, so
    // the checks below prove that the call itself wrote null and -1.
    char16_t* buffer = reinterpret_cast<char16_t*>(this);
    int64_t length = 0;
    const int32_t status = xisSerialize(store_, &buffer, &length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, -1);
    return status;
  }

  // With flags 0 the path starts at the root, with 1 at the current cursor. Items of the path that
  // do not exist yet are made, so moving to a new name also adds an empty item to the document.
  int32_t moveTo(std::initializer_list<std::u16string_view> names, uint32_t flags = 0) {
    std::vector<NamePathItem> path;
    for (std::u16string_view name : names) path.push_back(counted(name));
    return xisSetCursor(store_, flags, static_cast<int32_t>(path.size()), path.data());
  }

  ContainerService* containers_ = nullptr;
  HostPool* textPool_ = nullptr;
  // Changes count only for stores opened afterwards, so tests edit it before open().
  XmlisSettings settings_{};
  XmlisStore* store_ = nullptr;
};

// Matches the names set in SetUp. Tests that change one of them write their own header text.
constexpr std::u16string_view kHeader =
    u"<XMLIS version=\"1.0\" content=\"ForecastScore\" source=\"ESM\" semantic=\"Score\">\n";

// The two empty names are treated differently: the source falls back to QOR, while the semantic is
// written as an empty attribute.
TEST_F(ScoreItemStoreTest, EmptyStoreIsHeaderAndEndTagAndAnEmptySourceIsQor) {
  settings_.source = NamePathItem{};
  settings_.semantic = NamePathItem{};
  open();
  EXPECT_EQ(serialize(),
            u"<XMLIS version=\"1.0\" content=\"ForecastScore\" source=\"QOR\" semantic=\"\">\n"
            u"</XMLIS>\n");

  // The store's words 1, 2, 3 and 6 are the writer operations.
  EXPECT_EQ(store_->position, &mgrWriterPosition);
  EXPECT_EQ(store_->addItem, &mgrWriterAddItem);
  EXPECT_EQ(store_->makeValue, &mgrWriterMakeValue);
  EXPECT_EQ(store_->writeDocument, &mgrWriteXmlisHeader);
}

TEST_F(ScoreItemStoreTest, CreationNeedsContainerMemoryServiceAndContent) {
  // Starts non-null so that the null check after the first failure shows the output was cleared.
  // It is a local variable, so the fixture's store_ stays null and TearDown has nothing to close.
  XmlisStore* store = reinterpret_cast<XmlisStore*>(this);
  XmlisSettings bad = settings_;
  bad.content.length = 0;
  EXPECT_EQ(mgrCreateScoreItemStore(&bad, &store), -1);
  EXPECT_EQ(store, nullptr);
  // Starts again from the good settings, so that the missing memory service is the only reason
  // left for the refusal.
  bad = settings_;
  bad.memoryService = nullptr;
  EXPECT_EQ(mgrCreateScoreItemStore(&bad, &store), -1);
  EXPECT_EQ(mgrCreateScoreItemStore(nullptr, &store), -1);
}

TEST_F(ScoreItemStoreTest, ScalarsStringsAndEmptyLeavesInNestedGroups) {
  open();
  // MODEL/{ID, N, BIG, RATE, SMALL, TINY, LABEL}, then an empty leaf NOTE beside MODEL and an
  // empty group-less leaf under MODEL/EMPTY, added after the others.
  ASSERT_EQ(moveTo({u"MODEL"}), 0);
  ItemValue id = intValue(42);
  ItemValue negative = intValue(-7);
  ItemValue big = int64Value(9007199254740993);  // 2^53 + 1: not a double
  ItemValue rate = realValue(1.5);
  ItemValue small = realValue(-0.1);
  ItemValue tiny = realValue(1e-300);
  ItemValue label = text(kItemString, u"Simple Exponential Smoothing");
  // The adds alternate between flag 0 (reference) and flag 1 (copy). As no value changes before
  // serialising, both must give the same text. The referenced records are locals that live until
  // the end of the test.
  EXPECT_EQ(xisAddItem(store_, 0, u"ID", &id), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"N", &negative), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"BIG", &big), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"RATE", &rate), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"SMALL", &small), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"TINY", &tiny), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"LABEL", &label), 0);
  ASSERT_EQ(moveTo({u"EMPTY"}, 1), 0);  // from the cursor: MODEL/EMPTY, a leaf without value
  ASSERT_EQ(moveTo({u"NOTE"}), 0);      // from the root

  // The writer puts one blank after the opening tag of a scalar, and the padding of the 25-unit
  // number follows it, so 1.5 stands behind three blanks in all and -0.1 behind two.
  const std::u16string expected = cat({
      kHeader,
      u"<Item name=\"MODEL\">\n",
      u"<Item name=\"ID\">\n<INT-NUMBER> 42</INT-NUMBER>\n</Item>\n",
      u"<Item name=\"N\">\n<INT-NUMBER> -7</INT-NUMBER>\n</Item>\n",
      u"<Item name=\"BIG\">\n<I64-NUMBER> 9007199254740993</I64-NUMBER>\n</Item>\n",
      u"<Item name=\"RATE\">\n<REAL-NUMBER> ",
      kOneAndHalf,
      u"</REAL-NUMBER>\n</Item>\n",
      u"<Item name=\"SMALL\">\n<REAL-NUMBER> ",
      kMinusTenth,
      u"</REAL-NUMBER>\n</Item>\n",
      u"<Item name=\"TINY\">\n<REAL-NUMBER> ",
      kTiny,
      u"</REAL-NUMBER>\n</Item>\n",
      u"<Item name=\"LABEL\">\n<String> \"Simple Exponential Smoothing\"</String>\n</Item>\n",
      u"<Item name=\"EMPTY\">\n</Item>\n",
      u"</Item>\n",
      u"<Item name=\"NOTE\">\n</Item>\n",
      u"</XMLIS>\n",
  });
  EXPECT_EQ(serialize(), expected);
  // Serialising again gives the same text: the tree is unchanged.
  EXPECT_EQ(serialize(), expected);
}

TEST_F(ScoreItemStoreTest, ArraysOfEveryElementType) {
  open();
  const int32_t ints[3] = {1, 2, 3};
  // The lowest 64-bit value is built by subtraction because 9223372036854775808 does not fit a
  // signed long long literal. The second value is 2^32, whose low 32 bits are all zero, so a
  // writer that dropped the upper half would print 0.
  const int64_t wide[2] = {-9223372036854775807LL - 1, 4294967296LL};
  const double reals[2] = {0.25, -1.0};
  const NamePathItem names[2] = {counted(u"AR1"), counted(u"MA1")};
  // Values above 127 show that bytes are written unsigned: 200 must not come out as -56.
  const unsigned char bytes[3] = {0, 200, 255};
  // A count of 0 may come with a null data pointer and gives an empty Array element. With a count
  // above 0 the same null pointer makes the text fail, as UnwritableValuesFailTheWholeText shows.
  ItemValue values[] = {
      elements(kItemIntArray, 3, ints),     elements(kItemIntArray, 0, nullptr),
      elements(kItemInt64Array, 2, wide),   elements(kItemRealArray, 2, reals),
      elements(kItemStringArray, 2, names), elements(kItemCharArray, 3, bytes),
  };
  const char16_t* itemNames[] = {u"INTS", u"NONE", u"WIDE", u"REALS", u"NAMES", u"BYTES"};
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(xisAddItem(store_, 1, itemNames[i], &values[i]), 0) << i;

  // Each element is followed by one blank, the last one too, and none is written after the opening
  // tag. The blanks in front of 0.25 and -1 belong to the padded numbers.
  EXPECT_EQ(
      serialize(),
      cat({kHeader, u"<Item name=\"INTS\">\n<Array n=\"3\" type=\"int\">1 2 3 </Array>\n</Item>\n",
           u"<Item name=\"NONE\">\n<Array n=\"0\" type=\"int\"></Array>\n</Item>\n",
           u"<Item name=\"WIDE\">\n<Array n=\"2\" type=\"i64\">-9223372036854775808 "
           u"4294967296 </Array>\n</Item>\n",
           u"<Item name=\"REALS\">\n<Array n=\"2\" type=\"real\">", kQuarter, u" ", kMinusOne,
           u" </Array>\n</Item>\n",
           u"<Item name=\"NAMES\">\n<Array n=\"2\" type=\"string\">\"AR1\" \"MA1\" "
           u"</Array>\n</Item>\n",
           u"<Item name=\"BYTES\">\n<Array n=\"3\" type=\"char\">0 200 255 </Array>\n"
           u"</Item>\n",
           u"</XMLIS>\n"}));
}

TEST_F(ScoreItemStoreTest, MissingValuesAreWrittenAsTheirCodes) {
  // The score readers take "." and ".B" back as the missing values; a number format would
  // write the missing value's bits as a NaN.
  open();
  const double reals[3] = {kRtMissing, 0.25, rtMissingFromChar(u'B')};
  ItemValue value = elements(kItemRealArray, 3, reals);
  EXPECT_EQ(xisAddItem(store_, 1, u"R", &value), 0);
  // The codes are written bare, without the padding to 25 units that the number between them gets.
  EXPECT_EQ(serialize(), cat({kHeader, u"<Item name=\"R\">\n<Array n=\"3\" type=\"real\">. ",
                              kQuarter, u" .B </Array>\n</Item>\n</XMLIS>\n"}));
}

TEST_F(ScoreItemStoreTest, SparseArraysAndMatrices) {
  open();
  XmlisSparseEntry intEntries[2] = {};
  intEntries[0].index = 3;
  intEntries[0].value.int32 = -5;
  intEntries[1].index = 10;
  intEntries[1].value.int32 = 8;
  XmlisSparseEntry realEntries[1] = {};
  realEntries[0].index = 0;
  realEntries[0].value.real = 0.25;
  const double diagonal[2] = {1.0, 2.0};
  // A symmetric matrix is packed as its lower triangle, row by row: 1, then 2 3, then 4 5 6. Three
  // rows need 3 * 4 / 2 = 6 elements and four rows need 10, so a count of 7 still gives three
  // rows.
  const double packed[7] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};  // the seventh is not written
  const XmlisMatrixCell cells[2] = {{1, 1, 1.5}, {2, 1, -0.1}};

  ItemValue sparseInts = elements(kItemSparseInt, 2, intEntries);
  ItemValue sparseReals = elements(kItemSparseReal, 1, realEntries);
  // For a diagonal matrix the count is the number of rows and of columns. Only the two diagonal
  // elements are written, as a single array.
  ItemValue diag = elements(kItemDiagonalMatrix, 2, diagonal);
  ItemValue symmetric6 = elements(kItemSymmetricMatrix, 6, packed);
  ItemValue symmetric7 = elements(kItemSymmetricMatrix, 7, packed);
  ItemValue sparse = elements(kItemSparseMatrix, 2, cells);
  // These words must be complete before the add, since flag 1 copies the record at that moment.
  // The cells' address already stands in word 3 and is left alone.
  sparse.words[0] = xisMatrixShape(3, 2);
  sparse.words[1] = std::bit_cast<uint64_t>(1.0);
  sparse.words[2] = std::bit_cast<uint64_t>(0.0);
  EXPECT_EQ(xisAddItem(store_, 1, u"SI", &sparseInts), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"SR", &sparseReals), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"D", &diag), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"S6", &symmetric6), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"S7", &symmetric7), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"M", &sparse), 0);

  // Expected text of both S6 and S7, which must not differ although their counts do.
  const std::u16string rows = cat(
      {u"<Matrix nbRows=\"3\" nbCols=\"3\">", u"<Array n=\"1\" type=\"real\">", kOne,
       u" </Array>\n", u"<Array n=\"2\" type=\"real\">", kTwo, u" ", kThree, u" </Array>\n",
       u"<Array n=\"3\" type=\"real\">", kFour, u" ", kFive, u" ", kSix, u" </Array>\n</Matrix>"});
  // No line feed separates the end tag of a Matrix from that of its Item, whereas the end tags of
  // arrays and sparse arrays are followed by one. The comparison is exact, so this matters.
  EXPECT_EQ(serialize(),
            cat({kHeader,
                 u"<Item name=\"SI\">\n<SparseArray n=\"2\" type=\"int\">",
                 u"<Indices>3 10 </Indices>\n<INT-Entries>-5 8 </INT-Entries>\n",
                 u"</SparseArray>\n</Item>\n",
                 u"<Item name=\"SR\">\n<SparseArray n=\"1\" type=\"real\">",
                 u"<Indices>0 </Indices>\n<REAL-Entries>",
                 kQuarter,
                 u" </REAL-Entries>\n",
                 u"</SparseArray>\n</Item>\n",
                 u"<Item name=\"D\">\n<Matrix nbRows=\"2\" nbCols=\"2\">",
                 u"<Array n=\"2\" type=\"real\">",
                 kOne,
                 u" ",
                 kTwo,
                 u" </Array>\n</Matrix></Item>\n",  //
                 u"<Item name=\"S6\">\n",
                 rows,
                 u"</Item>\n",
                 u"<Item name=\"S7\">\n",
                 rows,
                 u"</Item>\n",
                 u"<Item name=\"M\">\n<Matrix nbRows=\"3\" nbCols=\"2\" diagDefault=\"",
                 kOne,
                 u"\" offDiagDefault=\"",
                 kZero,
                 u"\">",
                 u"<MatCell row=\"1\" col=\"1\">",
                 kOneAndHalf,
                 u"</MatCell>\n",
                 u"<MatCell row=\"2\" col=\"1\">",
                 kMinusTenth,
                 u"</MatCell>\n",
                 u"</Matrix></Item>\n",
                 u"</XMLIS>\n"}));
}

TEST_F(ScoreItemStoreTest, SpecialCharactersStayReadable) {
  settings_.content = counted(u"A&B");
  open();
  ItemValue quoted = text(kItemString, u"say \"<hi>\" & go");
  const NamePathItem names[1] = {counted(u"x<\"y\">")};
  ItemValue list = elements(kItemStringArray, 1, names);
  // CDATA keeps '<' and '&' as they are; a "]]>" inside is split over two sections.
  ItemValue xml = text(kItemXml, u"<a x=\"1\">&]]></a>");
  // An XML text without content still gets its CDATA section, so that the element is not left
  // bare.
  ItemValue empty = text(kItemXml, u"");
  EXPECT_EQ(xisAddItem(store_, 1, u"Q&A", &quoted), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"L", &list), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"X", &xml), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"E", &empty), 0);
  // In item X the first section ends after the two brackets of the inner "]]>" and the second
  // begins with its '>'. Neither section then contains the full end mark, and a reader joins them
  // to the original text.
  EXPECT_EQ(serialize(),
            u"<XMLIS version=\"1.0\" content=\"A&amp;B\" source=\"ESM\" semantic=\"Score\">\n"
            u"<Item name=\"Q&amp;A\">\n"
            u"<String> \"say &quot;&lt;hi&gt;&quot; &amp; go\"</String>\n</Item>\n"
            u"<Item name=\"L\">\n<Array n=\"1\" type=\"string\">\"x&lt;&quot;y&quot;&gt;\" "
            u"</Array>\n</Item>\n"
            u"<Item name=\"X\">\n<XML><![CDATA[<a x=\"1\">&]]]]><![CDATA[></a>]]></XML>\n"
            u"</Item>\n"
            u"<Item name=\"E\">\n<XML><![CDATA[]]></XML>\n</Item>\n"
            u"</XMLIS>\n");
}

TEST_F(ScoreItemStoreTest, TabsLineBreaksAndCarriageReturnsAreWrittenAsReferences) {
  // A reader turns a bare carriage return into a line feed, and tabs and line breaks in an
  // attribute value into blanks; references come back as the characters they stand for.
  open();
  ItemValue value = text(kItemString, u"a\rb\nc\td");
  // References are not recognised inside CDATA, so the section is closed before the carriage
  // return, the reference is written between two sections, and a new one is opened. The line feed
  // can stay as it is.
  ItemValue xml = text(kItemXml, u"x\r\ny]]>");
  // The closing zero only lets the array convert to a string view, so the value's count is 2.
  const char16_t pair[] = {0xD83D, 0xDE00, 0};  // one character outside the BMP, kept as it is
  ItemValue wide = text(kItemString, pair);
  EXPECT_EQ(xisAddItem(store_, 1, u"N\tA\nM\rE", &value), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"X", &xml), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"W", &wide), 0);
  EXPECT_EQ(serialize(),
            cat({kHeader, u"<Item name=\"N&#9;A&#10;M&#13;E\">\n",
                 u"<String> \"a&#13;b&#10;c&#9;d\"</String>\n</Item>\n",
                 u"<Item name=\"X\">\n<XML><![CDATA[x]]>&#13;<![CDATA[\ny]]]]><![CDATA[>]]></XML>\n"
                 u"</Item>\n",
                 u"<Item name=\"W\">\n<String> \"", std::u16string_view(pair, 2),
                 u"\"</String>\n</Item>\n", u"</XMLIS>\n"}));
}

TEST_F(ScoreItemStoreTest, TextXmlCannotCarryMakesTheDocumentUnwritable) {
  // No XML document can hold these characters, not even as references: writing one would make
  // the whole document unreadable, so the text is refused instead.
  const std::u16string bad[] = {
      std::u16string(u"a") + char16_t{0x01}, std::u16string(1, char16_t{0}),
      std::u16string(1, char16_t{0x1F}),     std::u16string(1, char16_t{0xFFFE}),
      std::u16string(1, char16_t{0xFFFF}),   std::u16string(u"x") + char16_t{0xD800},
      std::u16string(1, char16_t{0xDC00}),   std::u16string{char16_t{0xD800}, u'a'},
  };
  // The texts cover control characters, the two noncharacters at the end of the BMP, and
  // surrogates without a partner: a high one at the end, a low one alone, and a high one followed
  // by a letter. String and XML values are checked alike, as CDATA does not make such units legal.
  for (const std::u16string& units : bad) {
    for (const int32_t kind : {kItemString, kItemXml}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", first unit " << int{units[0]});
      open();
      ItemValue value = text(kind, units);
      // Adding succeeds, because the characters are examined only when the text is written.
      ASSERT_EQ(xisAddItem(store_, 1, u"V", &value), 0);
      EXPECT_EQ(failedSerialize(), kXmlisNotWritable);
      // The next open() overwrites store_, so the old store must be closed first. The null keeps
      // TearDown from closing it again if that open() fails.
      store_->close(store_);
      store_ = nullptr;
    }
  }
  // In an item name, a string array element and the header's names as well.
  const std::u16string badName = std::u16string(u"N") + char16_t{0x02};
  open();
  ItemValue one = intValue(1);
  ASSERT_EQ(xisAddItem(store_, 1, badName.c_str(), &one), 0);
  EXPECT_EQ(failedSerialize(), kXmlisNotWritable);
  store_->close(store_);
  store_ = nullptr;

  open();
  const NamePathItem names[1] = {counted(std::u16string(1, char16_t{0xFFFF}))};
  ItemValue list = elements(kItemStringArray, 1, names);
  ASSERT_EQ(xisAddItem(store_, 1, u"L", &list), 0);
  EXPECT_EQ(failedSerialize(), kXmlisNotWritable);
  store_->close(store_);
  store_ = nullptr;

  // Has to come before open(). No item is added this time, so only the header can cause the
  // failure.
  settings_.semantic = counted(badName);
  open();
  EXPECT_EQ(failedSerialize(), kXmlisNotWritable);
}

TEST_F(ScoreItemStoreTest, CursorDescendsClimbsAndKeepsTheOrderOfAddition) {
  open();
  ItemValue one = intValue(1);
  ItemValue two = intValue(2);
  ItemValue three = intValue(3);
  // One move makes both levels and leaves the cursor on B, so Z becomes a child of B.
  ASSERT_EQ(moveTo({u"A", u"B"}), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"Z", &one), 0);
  ASSERT_EQ(xisSetCursor(store_, 1, -1, nullptr), 0);  // up to A
  EXPECT_EQ(xisAddItem(store_, 0, u"C", &two), 0);
  // Flag 1 resolves the name from A, where the climb left the cursor. With flags 0 the move would
  // make a second B directly under the root.
  ASSERT_EQ(moveTo({u"B"}, 1), 0);  // A/B again, found, not made twice
  EXPECT_EQ(xisAddItem(store_, 0, u"Y", &three), 0);
  ASSERT_EQ(xisSetCursor(store_, 0, 0, nullptr), 0);  // the root
  // The same record is referenced by two items, Z and TOP, which is allowed as long as it stays
  // alive and unchanged.
  EXPECT_EQ(xisAddItem(store_, 0, u"TOP", &one), 0);
  // The same name under another group is another item.
  EXPECT_EQ(xisAddItem(store_, 0, u"Z", &two), 0);

  // Order is kept within each group, not over the whole document: Y was added after C but is
  // written before it, because its group B came first.
  EXPECT_EQ(serialize(),
            cat({kHeader, u"<Item name=\"A\">\n", u"<Item name=\"B\">\n",
                 u"<Item name=\"Z\">\n<INT-NUMBER> 1</INT-NUMBER>\n</Item>\n",
                 u"<Item name=\"Y\">\n<INT-NUMBER> 3</INT-NUMBER>\n</Item>\n", u"</Item>\n",
                 u"<Item name=\"C\">\n<INT-NUMBER> 2</INT-NUMBER>\n</Item>\n", u"</Item>\n",
                 u"<Item name=\"TOP\">\n<INT-NUMBER> 1</INT-NUMBER>\n</Item>\n",
                 u"<Item name=\"Z\">\n<INT-NUMBER> 2</INT-NUMBER>\n</Item>\n", u"</XMLIS>\n"}));
}

TEST_F(ScoreItemStoreTest, CopiesReferencesAndStoreMadeValues) {
  open();
  double reals[2] = {1.0, 2.0};
  int64_t wide[1] = {5};
  ItemValue copied = elements(kItemRealArray, 2, reals);
  ItemValue referred = elements(kItemRealArray, 2, reals);
  ItemValue wideCopy = elements(kItemInt64Array, 1, wide);
  ItemValue wideScalar = int64Value(-12345678901234LL);
  // The add flag decides who holds the elements: 1 copies them, 0 goes on reading the caller's
  // buffer, and 2 takes over a record as it is, used below for one the store made.
  EXPECT_EQ(xisAddItem(store_, 1, u"COPY", &copied), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"REF", &referred), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"WIDE", &wideCopy), 0);
  EXPECT_EQ(xisAddItem(store_, 1, u"WS", &wideScalar), 0);

  // A store-made value with room for 3 of which 2 are counted, filled after it was added.
  const ItemValue shape{kItemInt64Array, 2, 3, 0, {}};
  ItemValue* made = nullptr;
  ASSERT_EQ(xisNewValue(store_, &shape, &made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->capacity, 3);
  EXPECT_EQ(xisAddItem(store_, 2, u"MADE", made), 0);
  // The store has reserved the elements and put their address in word 0. The third slot is only
  // capacity; it is neither filled nor written, as the count is 2.
  auto* slots = reinterpret_cast<int64_t*>(static_cast<uintptr_t>(made->words[0]));
  ASSERT_NE(slots, nullptr);
  slots[0] = 7;
  slots[1] = -8;

  // The caller's buffers change after the adds: copies keep the old values, references and
  // kept records show the new ones.
  reals[0] = 0.25;
  // The copied WIDE array must still show 5, and the cleared scalar below must still show its old
  // number.
  wide[0] = 6;
  wideScalar.words[0] = 0;
  EXPECT_EQ(serialize(),
            cat({kHeader, u"<Item name=\"COPY\">\n<Array n=\"2\" type=\"real\">", kOne, u" ", kTwo,
                 u" </Array>\n</Item>\n", u"<Item name=\"REF\">\n<Array n=\"2\" type=\"real\">",
                 kQuarter, u" ", kTwo, u" </Array>\n</Item>\n",
                 u"<Item name=\"WIDE\">\n<Array n=\"1\" type=\"i64\">5 </Array>\n</Item>\n",
                 u"<Item name=\"WS\">\n<I64-NUMBER> -12345678901234</I64-NUMBER>\n</Item>\n",
                 u"<Item name=\"MADE\">\n<Array n=\"2\" type=\"i64\">7 -8 </Array>\n</Item>\n",
                 u"</XMLIS>\n"}));
}

TEST_F(ScoreItemStoreTest, BadNamesAndPlacesAreRefused) {
  open();
  ItemValue one = intValue(1);
  ItemValue two = intValue(2);
  ASSERT_EQ(moveTo({u"G"}), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"X", &one), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"X", &two), -6);  // taken; the first stays
  // A name may have up to 32 units, so this pair tests both sides of the limit.
  const std::u16string name32(32, u'N');
  const std::u16string name33(33, u'N');
  EXPECT_EQ(xisAddItem(store_, 0, name33.c_str(), &one), -1);
  EXPECT_EQ(xisAddItem(store_, 0, name32.c_str(), &one), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"V", nullptr), -1);
  EXPECT_EQ(xisAddItem(store_, 0, nullptr, &one), -1);
  EXPECT_EQ(xisAddItem(store_, 0, u"", &one), -1);
  // The refused move must not leave an item for the bad name behind, which the text compared below
  // confirms.
  EXPECT_EQ(moveTo({u"G", std::u16string_view(name33)}), -1);
  // A path length of 2 without any names is refused, while a null path is accepted for the moves
  // of length 0 and -1.
  EXPECT_EQ(xisSetCursor(store_, 0, 2, nullptr), -1);
  // An item that holds a value cannot take children.
  ASSERT_EQ(moveTo({u"G", u"X"}), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"Y", &one), -1);
  ItemValue* made = nullptr;
  EXPECT_EQ(xisNewValue(store_, nullptr, &made), -1);
  EXPECT_EQ(made, nullptr);

  // Taken before the last step, since after that step this store cannot give a text any more.
  EXPECT_EQ(serialize(),
            cat({kHeader, u"<Item name=\"G\">\n",
                 u"<Item name=\"X\">\n<INT-NUMBER> 1</INT-NUMBER>\n</Item>\n", u"<Item name=\"",
                 name32, u"\">\n<INT-NUMBER> 1</INT-NUMBER>\n</Item>\n", u"</Item>\n</XMLIS>\n"}));

  // A path made below that item turns it into a group whose value has no place: the text is
  // refused rather than written without it.
  ASSERT_EQ(moveTo({u"G", u"X", u"Y"}), 0);
  EXPECT_EQ(failedSerialize(), -1);
}

TEST_F(ScoreItemStoreTest, UnwritableValuesFailTheWholeText) {
  // Serves only as a non-null address for the cases that need one.
  const int32_t ints[1] = {1};
  struct Case {
    const char* what;
    ItemValue value;
    int32_t status;
  };
  const Case cases[] = {
      {"sparse 64-bit integers", elements(kItemSparseInt64, 1, ints), -9999},
      {"kind 0", elements(0, 1, ints), -1},
      {"kind 17", elements(17, 1, ints), -1},
      {"negative count", elements(kItemIntArray, -1, ints), -1},
      {"elements missing", elements(kItemRealArray, 2, nullptr), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    ItemValue good = intValue(3);
    ItemValue bad = c.value;
    // A valid item goes first, so the failure comes when part of the text could already be
    // written. Even then no partial text may be returned.
    ASSERT_EQ(xisAddItem(store_, 0, u"GOOD", &good), 0);
    // Flag 2 gets the broken record into the tree untouched, whereas a copying add would first
    // have to read elements that are missing or have a negative count.
    ASSERT_EQ(xisAddItem(store_, 2, u"BAD", &bad), 0);  // kept as it is
    EXPECT_EQ(failedSerialize(), c.status);
    store_->close(store_);
    store_ = nullptr;
  }
}

TEST_F(ScoreItemStoreTest, LongTextsAreWrittenWhole) {
  open();
  // 300 reals of 26 units each and a string of 5000 units: far more than one scratch area and
  // than the buffer's first 4096 units.
  const std::vector<double> ones(300, 1.0);
  const std::u16string letters(5000, u'q');
  ItemValue reals = elements(kItemRealArray, 300, ones.data());
  ItemValue longText = text(kItemString, letters);
  EXPECT_EQ(xisAddItem(store_, 0, u"R", &reals), 0);
  EXPECT_EQ(xisAddItem(store_, 0, u"S", &longText), 0);
  std::u16string expected = cat({kHeader, u"<Item name=\"R\">\n<Array n=\"300\" type=\"real\">"});
  // Each real takes 25 units and its blank. The array alone comes to 300 * 26 = 7800 units, so the
  // 4096 mark is passed inside it and the string then adds 5000 more.
  for (int i = 0; i < 300; ++i) expected += cat({kOne, u" "});
  expected += cat({u"</Array>\n</Item>\n<Item name=\"S\">\n<String> \"", letters,
                   u"\"</String>\n</Item>\n</XMLIS>\n"});
  EXPECT_EQ(serialize(), expected);
}

// A memory service that never has room.
HostPool exhaustedPool() {
  // The other members stay null, so this pool serves only code that allocates, reallocates and
  // frees.
  HostPool pool{};
  pool.allocate = [](HostPool*, int64_t, uint32_t) -> void* { return nullptr; };
  pool.free = [](HostPool*, void*) {};
  pool.reallocate = [](HostPool*, void*, int64_t, uint32_t) -> void* { return nullptr; };
  return pool;
}

TEST_F(ScoreItemStoreTest, NoRoomForTheTextOrNoFormatterFails) {
  // The store refers to this local pool, so it must be closed before the test ends, which happens
  // ahead of the second open().
  HostPool exhausted = exhaustedPool();
  settings_.memoryService = &exhausted;
  // Creation still succeeds with this pool; the lack of room shows only when the text is made.
  open();
  EXPECT_EQ(failedSerialize(), -11);

  // Numbers go through the host's formatter: without a host they cannot be written.
  settings_.memoryService = textPool_;
  // store_ needs no null here because open() replaces it at once.
  store_->close(store_);
  open();
  ItemValue one = intValue(1);
  ASSERT_EQ(xisAddItem(store_, 0, u"N", &one), 0);
  rtBindHost(nullptr);
  EXPECT_EQ(failedSerialize(), -9999);
  // The host has to be bound again before anything else formats numbers. The same store then
  // writes its text in full, so a failed attempt leaves the tree usable.
  rtBindHost(services_);
  EXPECT_EQ(serialize(),
            cat({kHeader, u"<Item name=\"N\">\n<INT-NUMBER> 1</INT-NUMBER>\n</Item>\n</XMLIS>\n"}));
}

}  // namespace
