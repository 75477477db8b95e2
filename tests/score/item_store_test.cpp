// The item-store reader: documents written by the model manager's writer read back value by
// value (every kind the writer writes), the walk of select, find and next, and the refusals of
// malformed, truncated and oversized documents with their statuses.
#include "score/item_store.h"

#include <gtest/gtest.h>

#include <string>

#include "manager/score_item_store.h"
#include "runtime/missing.h"
#include "score_documents.h"
#include "score_fixture.h"
#include "tidemark/host/container_abi.h"

namespace {

using score_test::utf16;

// Fixture that holds one opened store per test. The tests build XML text, open it into store_,
// then move with select and read with find or next, both of which hand an item back through a
// pointer; a refused text is judged by its status and by store_ being null.
class ItemStoreTest : public ScoreTest {
 protected:
  // Converts the text to UTF-16 and returns the reader's status unchanged, so callers can compare
  // it with an exact refusal. The result lands in store_, replacing what an earlier call in the
  // same test left there; header may stay null when the root's attributes don't matter.
  int32_t open(const std::string& text, ItemStoreHeader* header = nullptr) {
    return ItemStore::open(&support_, utf16(text), store_, header);
  }
  std::unique_ptr<ItemStore> store_;
};

// Wraps items in a complete XMLIS root, so that a refusal in a test using it comes from the body
// and not from the frame.
std::string document(const std::string& body) {
  return "<XMLIS version=\"1.0\" content=\"UCMScore\" source=\"QOR\" semantic=\"\">\n" + body +
         "</XMLIS>\n";
}

TEST_F(ItemStoreTest, ReadsWhatTheManagersWriterWrites) {
  score_test::ItemStoreDocument d;
  d.actLead = 3;
  d.leadOption = 12;
  d.times = {0.1, -2.5e-300, 7.0};
  d.interval = "MONTH";
  d.post = {{1, 4, 6}, {2.5, 0.0, -1.0}};
  d.controls = {{"Price", {1, 2, 3}}};
  d.groups = {{"SCORE_1", "<ESMScore lead=\"1\"/>", '9'}};
  const std::u16string text = score_test::itemStoreText(d);
  ItemStoreHeader header;
  // The writer's text is already UTF-16, so this goes to the reader directly and not through the
  // fixture's open, which takes narrow text.
  ASSERT_EQ(ItemStore::open(&support_, text, store_, &header), 0);
  EXPECT_EQ(header.content, u"ZOLMScore");
  EXPECT_EQ(header.source, u"ZEBENGINE");

  // s is bound to the object store_ owns now; another open in this test would leave it dangling.
  ItemStore& s = *store_;
  const StoredItem* v = nullptr;
  // select makes a group current, and the finds after it look for names inside that group.
  ASSERT_EQ(s.select(u"modelInfo"), 0);
  ASSERT_EQ(s.find(u"actLead", &v), 0);
  EXPECT_EQ(v->type, kItemInt);
  EXPECT_EQ(v->integer, 3);
  ASSERT_EQ(s.find(u"timeValues", &v), 0);
  // Type and count are asserted before the elements are indexed, so a wrong read stops the test
  // here and not in an access past the end.
  ASSERT_EQ(v->type, kItemRealArray);
  ASSERT_EQ(v->count, 3);
  EXPECT_EQ(v->reals[0], 0.1);  // written with 17 digits: the double comes back exactly
  EXPECT_EQ(v->reals[1], -2.5e-300);
  // The equals sign is part of the item's name, so the lookup has to include it.
  ASSERT_EQ(s.find(u"INTERVAL=", &v), 0);
  EXPECT_EQ(v->text, u"MONTH");
  // An unknown name gives its own status, and the walk stays usable: the next select succeeds.
  EXPECT_EQ(s.find(u"nothing", &v), kItemStoreNotFound);

  // Selecting by a single name leaves modelInfo for postAdjust with no step back to the root in
  // between.
  ASSERT_EQ(s.select(u"postAdjust"), 0);
  ASSERT_EQ(s.find(u"postOp", &v), 0);
  ASSERT_EQ(v->type, kItemIntArray);
  EXPECT_EQ(v->integers, (std::vector<int64_t>{1, 4, 6}));

  ASSERT_EQ(s.select(u"SCORE_1"), 0);
  ASSERT_EQ(s.find(u"XML", &v), 0);
  EXPECT_EQ(v->type, kItemXml);
  // The nested XML comes back as one text, with its tags and quotes as they were given in
  // d.groups, not as further items.
  EXPECT_EQ(v->text, u"<ESMScore lead=\"1\"/>");
  ASSERT_EQ(s.find(u"XDESCR", &v), 0);
  ASSERT_EQ(v->type, kItemCharArray);
  // A char array keeps its elements as character codes in integers, which is why element 2 is
  // compared with the character '9' given in d.groups.
  ASSERT_EQ(v->count, 18);
  EXPECT_EQ(v->integers[2], '9');

  // next walks the children of the selected group in document order.
  ASSERT_EQ(s.select(u"controlVars"), 0);
  const std::u16string* name = nullptr;
  ASSERT_EQ(s.next(&name, &v), 0);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, u"Price");
  EXPECT_EQ(v->reals, (std::vector<double>{1, 2, 3}));
  ASSERT_EQ(s.next(&name, &v), 0);
  // The end of the walk is no error: next still returns 0 and signals it with a null name, so a
  // loop must test the name and not the status.
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(s.select(u"absent"), kItemStoreNotFound);
}

TEST_F(ItemStoreTest, MatricesSparseArraysAndTexts) {
  // Hand-written XML for forms the reader must tolerate: spaces around numbers, a type in either
  // case, and an int array inside a matrix that otherwise holds reals.
  ASSERT_EQ(open(document(
                "<Item name=\"a\"><Item name=\"b\"><REAL-NUMBER> 2.5</REAL-NUMBER></Item></Item>\n"
                "<Item name=\"sym\"><Matrix nbRows=\"3\" nbCols=\"3\" kind=\"symmetric\">"
                "<Array n=\"1\" type=\"real\">1</Array><Array n=\"2\" type=\"REAL\"> 2  3 </Array>"
                "<Array n=\"3\" type=\"int\">4 5 6</Array></Matrix></Item>\n"
                "<Item name=\"cells\"><Matrix nbRows=\"3\" nbCols=\"3\" kind=\"sparse\">"
                "<MatCell row=\"0\" col=\"1\">2.0</MatCell><MatCell row=\"2\" col=\"2\">5</MatCell>"
                "</Matrix></Item>\n"
                "<Item name=\"sparse\"><SparseArray n=\"2\" type=\"real\"><Indices>3 9</Indices>"
                "<REAL-Entries>0.5 -1</REAL-Entries></SparseArray></Item>\n"
                "<Item name=\"names\"><Array n=\"2\" type=\"string\">\"ab\" cd</Array></Item>\n"
                "<Item name=\"quoted\"><String>  \"x y\"</String></Item>\n"
                "<Item name=\"pct\"><PERCENTAGE-NUMBER>55</PERCENTAGE-NUMBER></Item>\n")),
            0);
  ItemStore& s = *store_;
  const StoredItem* v = nullptr;
  const std::u16string_view path[] = {u"a", u"b"};
  // Takes the first 1 name of path, so group a is current and b is found as its child.
  ASSERT_EQ(s.select(0, 1, path), 0);
  ASSERT_EQ(s.find(u"b", &v), 0);
  EXPECT_EQ(v->real, 2.5);
  // With a first argument of 0 the path is resolved from the root again: a, b is found although a
  // is already selected.
  ASSERT_EQ(s.select(0, 2, path), 0);  // b has no children: next yields b itself once
  const std::u16string* name = nullptr;
  ASSERT_EQ(s.next(&name, &v), 0);
  EXPECT_EQ(*name, u"b");
  ASSERT_EQ(s.next(&name, &v), 0);
  EXPECT_EQ(name, nullptr);
  // With a first argument of 1 the move is relative: -2 climbs the two levels from b over a to the
  // root, and no names are needed. Without it the finds below would look under b.
  ASSERT_EQ(s.select(1, -2, nullptr), 0);  // back to the root

  ASSERT_EQ(s.find(u"sym", &v), 0);
  EXPECT_EQ(v->type, kItemSymmetricMatrix);
  // Order 3 gives a triangle of 3 * 4 / 2 = 6 values. The arrays of 1, 2 and 3 elements are its
  // rows, stored one after the other.
  EXPECT_EQ(v->capacity, 6);
  EXPECT_EQ(v->reals, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(s.find(u"cells", &v), 0);
  ASSERT_EQ(v->count, 2);
  // Rows count from 0, so row 2 is the last one of three.
  EXPECT_EQ(v->cells[1].row, 2);
  EXPECT_EQ(v->cells[1].value, 5.0);
  ASSERT_EQ(s.find(u"sparse", &v), 0);
  ASSERT_EQ(v->count, 2);
  // n counts the stored entries and does not bound their indices: index 9 is valid with n of 2 and
  // is kept as written.
  EXPECT_EQ(v->entries[1].index, 9);
  EXPECT_EQ(v->entries[1].real, -1.0);
  ASSERT_EQ(s.find(u"names", &v), 0);
  EXPECT_EQ(v->strings, (std::vector<std::u16string>{u"ab", u"cd"}));
  ASSERT_EQ(s.find(u"quoted", &v), 0);
  // Spaces before the opening quote are dropped, the one between the quotes is kept.
  EXPECT_EQ(v->text, u"x y");
  ASSERT_EQ(s.find(u"pct", &v), 0);
  // The percentage is kept as written, 55 and not 0.55.
  EXPECT_EQ(v->real, 55.0);
}

// Names of items and string elements may hold 32 units: a name of exactly 32 is read and
// found, one of 33 refuses the document. A quoted string element is 32 units between its
// quotes (34 with them); the header's names keep their first 32 units.
TEST_F(ItemStoreTest, NamesOfTheLongestAllowedLength) {
  const std::string longest(32, 'n'), over(33, 'n');
  const std::string word(32, 'w'), longWord(33, 'w');
  struct Case {
    const char* what;
    std::string body;
    int32_t status;
  };
  const Case cases[] = {
      {"an item name of 32", "<Item name=\"" + longest + "\"><INT-NUMBER>7</INT-NUMBER></Item>", 0},
      {"an item name of 33", "<Item name=\"" + over + "\"><INT-NUMBER>7</INT-NUMBER></Item>",
       kItemStoreStructure},
      {"a group name of 32 above an item",
       "<Item name=\"" + longest + "\"><Item name=\"x\"><INT-NUMBER>7</INT-NUMBER></Item></Item>",
       0},
      {"a string element of 32",
       "<Item name=\"s\"><Array n=\"2\" type=\"string\">" + word + " a</Array></Item>", 0},
      {"a quoted string element of 32",
       "<Item name=\"s\"><Array n=\"2\" type=\"string\">\"" + word + "\" a</Array></Item>", 0},
      {"a quoted string element of 33",
       "<Item name=\"s\"><Array n=\"1\" type=\"string\">\"" + longWord + "\"</Array></Item>",
       kItemStoreStructure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(open(document(c.body)), c.status);
    if (c.status != 0) {
      // The case before may have left an open store, so this also shows that a refused open clears
      // store_.
      EXPECT_EQ(store_, nullptr);
      continue;
    }
    ASSERT_NE(store_, nullptr);
    const StoredItem* v = nullptr;
    // The body's text decides which check applies: a string array, an item x below a long group,
    // or else a long item name. A new accepted case must fit one of these branches.
    if (c.body.find("type=\"string\"") != std::string::npos) {
      ASSERT_EQ(store_->find(u"s", &v), 0);
      ASSERT_EQ(v->type, kItemStringArray);
      ASSERT_EQ(v->count, 2);
      // The quoted and the bare word give the same 32 units, since the quotes are not part of the
      // element.
      EXPECT_EQ(v->strings[0], std::u16string(32, u'w'));
      EXPECT_EQ(v->strings[1], u"a");
    } else if (c.body.find("name=\"x\"") != std::string::npos) {
      ASSERT_EQ(store_->select(std::u16string(32, u'n')), 0);
      ASSERT_EQ(store_->find(u"x", &v), 0);
      EXPECT_EQ(v->integer, 7);
    } else {
      ASSERT_EQ(store_->find(std::u16string(32, u'n'), &v), 0);
      EXPECT_EQ(v->integer, 7);
    }
  }
  // The header's names: 32 units kept of 33.
  ItemStoreHeader header;
  // A header name of 33 units is shortened and the document still opens, unlike an item name of
  // that length. The source has exactly 32 and comes back whole.
  ASSERT_EQ(
      open("<XMLIS version=\"1.0\" content=\"" + over + "\" source=\"" + longest +
               "\" semantic=\"\">\n<Item name=\"x\"><INT-NUMBER>1</INT-NUMBER></Item></XMLIS>\n",
           &header),
      0);
  EXPECT_EQ(header.content, std::u16string(32, u'n'));
  EXPECT_EQ(header.source, std::u16string(32, u'n'));
}

TEST_F(ItemStoreTest, RefusesMalformedAndOversizedDocuments) {
  struct Case {
    const char* what;
    std::string body;
    int32_t status;
  };
  // Each body breaks one rule, and the status tells which sort. Four tokens under n of 3 are an
  // overflow, while a diagonal matrix of three given an array of n 4 is a structure error. The
  // order 4294967297 is 2^32 + 1, which would pass as 1 if cut to 32 bits; 2147483648 is one more
  // than a signed 32-bit integer holds.
  const Case cases[] = {
      {"a fourth token in an array of three",
       "<Item name=\"x\"><Array n=\"3\" type=\"real\">1 2 3 4</Array></Item>", kItemStoreOverflow},
      {"an array size beyond the cap",
       "<Item name=\"x\"><Array n=\"99999999999\" type=\"real\">1</Array></Item>",
       kItemStoreStructure},
      {"a negative array size", "<Item name=\"x\"><Array n=\"-1\" type=\"real\"/></Item>",
       kItemStoreStructure},
      // k (k + 1) / 2 of 65536 overflows 32 bits; the order alone is refused above the cap.
      {"a symmetric matrix whose triangle overflows",
       "<Item name=\"x\"><Matrix nbRows=\"65536\" nbCols=\"1\" kind=\"symmetric\"/></Item>",
       kItemStoreStructure},
      {"a matrix order beyond 32 bits",
       "<Item name=\"x\"><Matrix nbRows=\"4294967297\" nbCols=\"1\" kind=\"diagonal\"/></Item>",
       kItemStoreStructure},
      {"a matrix cell outside its matrix",
       "<Item name=\"x\"><Matrix nbRows=\"2\" nbCols=\"2\" kind=\"sparse\">"
       "<MatCell row=\"2\" col=\"0\">1</MatCell></Matrix></Item>",
       kItemStoreStructure},
      {"a fourth value in a diagonal matrix of three",
       "<Item name=\"x\"><Matrix nbRows=\"3\" nbCols=\"2\" kind=\"diagonal\">"
       "<Array n=\"4\" type=\"real\">1 2 3 4</Array></Matrix></Item>",
       kItemStoreStructure},
      {"a cell in a diagonal matrix",
       "<Item name=\"x\"><Matrix nbRows=\"2\" nbCols=\"2\" kind=\"diagonal\">"
       "<MatCell row=\"0\" col=\"0\">1</MatCell></Matrix></Item>",
       kItemStoreStructure},
      {"an unknown matrix kind", "<Item name=\"x\"><Matrix nbRows=\"2\" kind=\"band\"/></Item>",
       kItemStoreStructure},
      {"an Item with a second attribute",
       "<Item name=\"x\" id=\"1\"><INT-NUMBER>1</INT-NUMBER></Item>", kItemStoreStructure},
      {"a name over 32 characters",
       "<Item name=\"abcdefghijklmnopqrstuvwxyz0123456\"><INT-NUMBER>1</INT-NUMBER></Item>",
       kItemStoreStructure},
      {"a number that is no number", "<Item name=\"x\"><INT-NUMBER>1x</INT-NUMBER></Item>",
       kItemStoreNumber},
      {"an integer beyond 32 bits", "<Item name=\"x\"><INT-NUMBER>2147483648</INT-NUMBER></Item>",
       kItemStoreNumber},
      {"a probability of 1.5", "<Item name=\"x\"><PROB-NUMBER>1.5</PROB-NUMBER></Item>",
       kItemStoreRange},
      {"two values at one path",
       "<Item name=\"x\"><INT-NUMBER>1</INT-NUMBER></Item><Item "
       "name=\"x\"><INT-NUMBER>2</INT-NUMBER></Item>",
       kItemStoreInvalid},
      {"an unclosed quote", "<Item name=\"x\"><String> \"abc</String></Item>", kItemStoreStructure},
      {"a string element over 32 characters",
       "<Item name=\"x\"><Array n=\"1\" "
       "type=\"string\">abcdefghijklmnopqrstuvwxyz0123456</Array></Item>",
       kItemStoreStructure},
      {"a char value beyond 255",
       "<Item name=\"x\"><Array n=\"1\" type=\"char\">256</Array></Item>", kItemStoreStructure},
      {"an array without a type", "<Item name=\"x\"><Array n=\"1\">1</Array></Item>",
       kItemStoreStructure},
      {"a truncated document", "<Item name=\"x\"><INT-NUMBER>1</INT-NUM", kItemStoreStructure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The truncated case is picked by its label, so the two strings must stay equal. Through
    // document() it would gain a closing root tag and no longer end in the middle of a tag.
    const std::string text = std::string(c.what) == "a truncated document"
                                 ? "<XMLIS content=\"C\">" + c.body
                                 : document(c.body);
    EXPECT_EQ(open(text), c.status);
    // A refusal must not hand out a partly read store, even when the fault comes after items that
    // were read well, as with the second value at one path.
    EXPECT_EQ(store_, nullptr);
  }
  // No text at all.
  EXPECT_EQ(ItemStore::open(&support_, u"", store_), kItemStoreInvalid);
}

}  // namespace
