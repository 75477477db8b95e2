// Host journals beyond keeping messages: a line face that receives every line in its class
// (classes 2 to 4 shown with their word), the buffer-journal attribute and the formatting
// context a journal answers to its query, and appending one journal to another line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform/host.h"
#include "host_fixture.h"
#include "runtime/messages.h"
#include "tidemark/host/creation_records.h"

namespace {

// Sends messages to host journals and checks where the lines end up: at a face, in their class, or
// in the list a journal keeps, which is read through journalMessages. RecordingFace turns the
// callbacks into counts and SeenLine values, whose equality lets a whole run be compared at once.
// The JournalFaces fixture fills the creation record that joins a face, an attribute and a context
// to a journal. The tests declare a face before its journal and release the journal first, so the
// face is still there while it can be called.
struct SeenLine {
  int32_t lineClass;
  std::u16string text;
  bool operator==(const SeenLine&) const = default;
};

// A face that records what it is handed; `owner` is reached from the face's address.
struct RecordingFace {
  // Has to stay the first member: the callbacks get the address of the face and cast it to
  // RecordingFace, which is right only while both start at the same address.
  HostJournalLineFace face{};
  std::vector<SeenLine> lines;
  int begins = 0, ends = 0;
  RecordingFace() {
    face.tag = kSinkListenerMagic;
    face.name = "recording face";
    // The lambdas capture nothing, so that they convert to plain function pointers. That is why
    // they reach the counters and lines through the pointer they are passed.
    face.begin = [](HostJournalLineFace* f) {
      ++reinterpret_cast<RecordingFace*>(f)->begins;
      return int32_t{0};
    };
    face.end = [](HostJournalLineFace* f) {
      ++reinterpret_cast<RecordingFace*>(f)->ends;
      return int32_t{0};
    };
    face.line = [](HostJournalLineFace* f, const char16_t* text, int32_t length, int32_t c) {
      // Copies the text by its length, so the record needs no terminator and does not depend on
      // the buffer after the call.
      reinterpret_cast<RecordingFace*>(f)->lines.push_back(
          {c, std::u16string(text, static_cast<size_t>(length))});
      return int32_t{0};
    };
  }
};

class JournalFaces : public HostTest {
 protected:
  HostMessageSink* create(HostJournalLineFace* face, uint32_t attribute = kHostJournalAttribute,
                          int64_t context = 0) {
    // Starts from the default record and changes three fields, so the rest of it stays as
    // hostJournalAttributes sets it.
    HostJournalAttributes record = hostJournalAttributes();
    record.face = face;
    record.attribute = attribute;
    record.formatContext = context;
    return services_->createJournal(services_, &record, nullptr, "faces test");
  }
};

TEST_F(JournalFaces, FaceReceivesEachLineInItsClassAndNothingIsKept) {
  RecordingFace face;
  HostMessageSink* journal = create(&face.face);
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(rtPrintMessage(journal, kJournalLinePlain, u"plain %d", 0, 1), 0);
  // The doubled percent sign prints as one, and the face gets "%-3znote". The result is not taken
  // as a format a second time.
  EXPECT_EQ(rtPrintMessage(journal, kJournalLineDirective, u"%%-3z%s", 0, u"note"), 0);
  EXPECT_EQ(rtPrintMessage(journal, kJournalLineNote, u"first\nsecond\n", 0), 0);
  EXPECT_EQ(rtPrintMessage(journal, kJournalLineWarning, u"careful", 0), 0);
  EXPECT_EQ(rtPrintMessage(journal, kJournalLineError, u"broken", 0), 0);
  const std::vector<SeenLine> expected = {{0, u"plain 1"},          {1, u"%-3znote"},
                                          {2, u"NOTE: first"},      {2, u"NOTE: second"},
                                          {3, u"WARNING: careful"}, {4, u"ERROR: broken"}};
  EXPECT_EQ(face.lines, expected);
  // Begin and end come once per message, not per line: five calls gave six lines, because the note
  // was split at its newline. Its closing newline adds no empty line.
  EXPECT_EQ(face.begins, 5);
  EXPECT_EQ(face.ends, 5);
  EXPECT_EQ(journal->hasMessages(journal), 0);
  journal->release(journal);
}

TEST_F(JournalFaces, AFaceWithoutTheTagOrALineOperationIsRefused) {
  RecordingFace face;
  // The constructor sets up a valid face, so each half of this test spoils one thing and the
  // refusal can be put down to it.
  face.face.tag = 0;
  EXPECT_EQ(create(&face.face), nullptr);
  RecordingFace noLine;
  noLine.face.line = nullptr;
  EXPECT_EQ(create(&noLine.face), nullptr);
}

TEST_F(JournalFaces, QueryGivesTheFormattingContextAndTheAttribute) {
  HostMessageSink* plain = create(nullptr);
  HostMessageSink* buffer = create(nullptr, kHostBufferJournalAttribute, 77);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(plain->query(plain, 0), 0);
  EXPECT_EQ(plain->query(plain, 1), kHostJournalAttribute);
  EXPECT_EQ(buffer->query(buffer, 0), 77);
  EXPECT_EQ(buffer->query(buffer, 1), kHostBufferJournalAttribute);
  // Selector 0 answers the context and 1 the attribute. For 2 the error status comes back as the
  // result itself.
  EXPECT_EQ(buffer->query(buffer, 2), static_cast<int64_t>(kHostStatusInvalid));
  // A zero record (as many callers pass) and no record make an ordinary journal.
  const uint8_t zero[80] = {};
  HostMessageSink* fromZero = services_->createJournal(services_, zero, nullptr, "zero");
  HostMessageSink* fromNull = services_->createJournal(services_, nullptr, nullptr, "null");
  // The attribute of 0 in the record is not handed back as it is: the journal answers with the
  // ordinary one.
  EXPECT_EQ(fromZero->query(fromZero, 1), kHostJournalAttribute);
  EXPECT_EQ(fromNull->query(fromNull, 1), kHostJournalAttribute);
  for (HostMessageSink* j : {plain, buffer, fromZero, fromNull}) j->release(j);
}

TEST_F(JournalFaces, AppendCopiesLineByLineInClassAndKeepsTheSource) {
  HostMessageSink* source = create(nullptr);
  EXPECT_EQ(rtPrintMessage(source, kJournalLineDirective, u"a\nb", 0), 0);
  EXPECT_EQ(rtReportStatus(source, kJournalLineWarning, static_cast<int32_t>(kHostStatusInvalid)),
            0);
  RecordingFace face;
  HostMessageSink* target = create(&face.face);
  EXPECT_EQ(target->appendJournal(target, source), 0);
  ASSERT_EQ(face.lines.size(), 3u);
  EXPECT_EQ(face.lines[0], (SeenLine{1, u"a"}));
  EXPECT_EQ(face.lines[1], (SeenLine{1, u"b"}));
  EXPECT_EQ(face.lines[2].lineClass, 3);
  // With a start position of 0, rfind gives 0 only when the text begins with the prefix. The
  // wording after it is not pinned here.
  EXPECT_EQ(face.lines[2].text.rfind(u"WARNING: ", 0), 0u);
  EXPECT_EQ(source->hasMessages(source), 1);

  // Into a keeping journal: one message per line, with the class and the status kept.
  HostMessageSink* kept = create(nullptr);
  EXPECT_EQ(kept->appendJournal(kept, source), 0);
  const auto* messages = host::journalMessages(kept);
  ASSERT_NE(messages, nullptr);
  ASSERT_EQ(messages->size(), 3u);
  EXPECT_EQ((*messages)[1].text, u"b");
  EXPECT_EQ((*messages)[1].level, 1);
  EXPECT_EQ((*messages)[2].level, 3);
  EXPECT_EQ(static_cast<uint32_t>((*messages)[2].status), kHostStatusInvalid);
  // A journal appended to itself doubles once.
  EXPECT_EQ(kept->appendJournal(kept, kept), 0);
  // The self-append goes from 3 to 6, so it copies the lines that were there at the start and not
  // those it adds on the way.
  EXPECT_EQ(messages->size(), 6u);

  // A zeroed sink that createJournal did not make is refused with the same status as null.
  HostMessageSink foreign{};
  EXPECT_EQ(kept->appendJournal(kept, &foreign), static_cast<int32_t>(kHostStatusInvalid));
  EXPECT_EQ(kept->appendJournal(kept, nullptr), static_cast<int32_t>(kHostStatusInvalid));
  for (HostMessageSink* j : {source, target, kept}) j->release(j);
}

}  // namespace
