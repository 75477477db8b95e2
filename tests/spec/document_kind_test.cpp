// Tests of document kind detection: every root element that names a kind, the item store's
// XMLIS wrapper by its content attribute, wrappers that are looked through, and texts that
// give no kind.
#include <gtest/gtest.h>

#include <string>

#include "spec/spec_records.h"
#include "spec_fixture.h"

namespace {

using spec_test::kUtf16;

class DocumentKindTest : public spec_test::SpecReaderTest {
 protected:
  int32_t detect(std::string_view utf8) {
    const Document doc = document(utf8);
    return specDetectDocument(&support_, kUtf16, doc.text.data(), doc.bytes());
  }
};

struct KindCase {
  const char* text;
  int32_t kind;
};

TEST_F(DocumentKindTest, RootElementsNameTheirKinds) {
  const KindCase cases[] = {
      {"<ModelSelection/>", 1}, {"<ARIMAXSpec/>", 2}, {"<UCMSpec/>", 3},
      {"<ESMSpec/>", 4},        {"<IDMSpec/>", 5},    {"<EXTSpec/>", 6},
      {"<ARIMAXScore/>", 7},    {"<UCMScore/>", 8},   {"<ESMScore/>", 9},
      {"<IDMScore/>", 10},      {"<EXTScore/>", 11},  {"<ModelCombination/>", 20},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect(c.text), c.kind);
  }
}

TEST_F(DocumentKindTest, ItemStoreWrapperIsClassifiedByItsContent) {
  const KindCase cases[] = {
      {"<XMLIS content=\"ARIMAXScore\"/>", 21},
      {"<XMLIS semantic=\"score\" content=\"UCMScore\"/>", 22},
      {"<XMLIS content=\"ESMScore\" semantic=\"x\"/>", 23},
      {"<XMLIS content=\"IDMScore\"/>", 24},
      {"<XMLIS content=\"EXTScore\"/>", 25},
      {"<XMLIS content=\"CSLScore\"/>", 26},
      {"<XMLIS content=\"MRLDiagSpec\"/>", 27},
      {"<XMLIS content=\"ZOLMScore\"/>", 28},
      // Keyword equality: trailing blanks match, case does not.
      {"<XMLIS content=\"ESMScore  \"/>", 23},
      {"<XMLIS content=\"esmscore\"/>", 0},
      {"<XMLIS content=\"\"/>", 0},
      {"<XMLIS content=\"ESMSpec\"/>", 0},  // a root name is not a content
      // The scan ends at the wrapper, whatever it holds.
      {"<XMLIS semantic=\"score\"><ESMSpec/></XMLIS>", 0},
      {"<XMLIS content=\"Unknown\"><ESMSpec/></XMLIS>", 0},
      {"<XMLIS content=\"UCMScore\"><ESMSpec/></XMLIS>", 22},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect(c.text), c.kind);
  }
}

TEST_F(DocumentKindTest, FirstRecognisedElementDecides) {
  const KindCase cases[] = {
      {"<Wrapper><Inner/><ESMSpec/></Wrapper>", 4},
      {"<Wrapper><UCMSpec/><ESMSpec/></Wrapper>", 3},
      {"<Wrapper><ARIMAXSpec/><XMLIS content=\"UCMScore\"/></Wrapper>", 2},
      {"<Wrapper><XMLIS content=\"IDMScore\"/><ESMSpec/></Wrapper>", 24},
      // Stopping at the first recognised element: what follows is never read.
      {"<ESMSpec><unclosed></ESMSpec>", 4},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect(c.text), c.kind);
  }
}

TEST_F(DocumentKindTest, TextsWithoutAKindGiveUnknown) {
  const KindCase cases[] = {
      {"<esmspec/>", 0},                            // names are case-sensitive
      {"<ESMSpecX/>", 0},                           // and exact
      {"<Wrapper><Other/></Wrapper>", 0},           // nothing recognised
      {"", 0},                                      // empty
      {"ESMSpec", 0},                               // not XML
      {"<Wrapper><a></b><ESMSpec/></Wrapper>", 0},  // broken before the recognised element
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect(c.text), c.kind);
  }
  const Document doc = document("<ESMSpec/>");
  EXPECT_EQ(specDetectDocument(nullptr, kUtf16, doc.text.data(), doc.bytes()), 0);
  const XmlSupport none{};  // no parser service
  EXPECT_EQ(specDetectDocument(&none, kUtf16, doc.text.data(), doc.bytes()), 0);
  EXPECT_EQ(specDetectDocument(&support_, kUtf16, nullptr, 10), 0);
}

}  // namespace
