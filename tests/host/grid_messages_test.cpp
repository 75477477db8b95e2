// The grid's messages: the object store's message and the work and answer messages around it
// come back whole, and a message that is short (cut at any byte), of another magic or version,
// whose lengths do not add up, or that carries bytes past its last object is refused without
// touching the store.
#include "host/grid/grid_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "host/tasks/object_store.h"
#include "host/tasks/node_messages.h"

namespace {

std::string text(const void* bytes, int64_t length) {
  return std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
}

// Two objects of one name and one of another, one of them empty.
void fill(host::ObjectStore& store) {
  ASSERT_EQ(store.put("PELT_BOOTVAR", "first", 5), 0);
  ASSERT_EQ(store.put("PELT_DATA", "", 0), 0);
  ASSERT_EQ(store.put("PELT_BOOTVAR", "second!", 7), 0);
}

TEST(ObjectStoreTest, ObjectsAreFoundByNameAndPositionAndSurviveTheirMessage) {
  host::ObjectStore store;
  fill(store);
  const std::vector<uint8_t> message = store.serialize();
  host::ObjectStore copy;
  ASSERT_EQ(copy.parse(message.data(), static_cast<int64_t>(message.size())), 0);
  TaskRunnerStore* table = copy.table();
  int64_t length = -1;
  const void* bytes = table->get(table, "PELT_BOOTVAR", 1, &length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(text(bytes, length), "second!");
  bytes = table->get(table, "PELT_DATA", 0, &length);
  EXPECT_NE(bytes, nullptr);  // present, though empty
  EXPECT_EQ(length, 0);
  EXPECT_EQ(table->get(table, "PELT_BOOTVAR", 2, &length), nullptr);
  EXPECT_EQ(table->get(table, "PELT_SPEC", 0, &length), nullptr);
  // A name longer than a message may carry is refused at once.
  EXPECT_NE(store.put(std::string(65, 'x').c_str(), "x", 1), 0);
}

TEST(ObjectStoreTest, AMessageCutShortTamperedOrTooLongIsRefusedWhole) {
  host::ObjectStore store;
  fill(store);
  const std::vector<uint8_t> good = store.serialize();
  auto refused = [](std::vector<uint8_t> message) {
    host::ObjectStore into;
    const int32_t status = into.parse(message.data(), static_cast<int64_t>(message.size()));
    return status == host::kObjectStoreRefused && into.size() == 0;
  };
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
  struct Tamper {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Header: magic 0-3, version 4-7, count 8-11; first object: name length 16-19, length 20-27.
  const Tamper tampers[] = {{"magic", 0, 0x00},
                            {"version", 4, 2},
                            {"one object more", 8, 4},
                            {"name longer than the limit", 16, 65},
                            {"object past the end", 20, 200}};
  for (const Tamper& t : tampers) {
    std::vector<uint8_t> message = good;
    message[t.at] = t.value;
    EXPECT_TRUE(refused(message)) << t.what;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_TRUE(refused(longer)) << "a byte after the last object";
  EXPECT_EQ(store.parse(nullptr, 4), host::kObjectStoreRefused);
}

TEST(GridMessagesTest, WorkAndAnswerCarryTheirFieldsAndRefuseWhatDoesNotParse) {
  host::ObjectStore objects;
  fill(objects);
  host::grid::WorkMessage work;
  work.sequence = 7;
  work.node = 2;
  work.nodeCount = 4;
  work.threads = 3;
  work.extension = "vxpelt";
  const std::vector<uint8_t> message = host::grid::encodeWork(work, objects.serialize());
  host::grid::WorkMessage read;
  host::ObjectStore readObjects;
  ASSERT_EQ(host::grid::decodeWork(message.data(), static_cast<int64_t>(message.size()), read,
                                   readObjects),
            0);
  EXPECT_EQ(read.sequence, 7u);
  EXPECT_EQ(read.node, 2);
  EXPECT_EQ(read.nodeCount, 4);
  EXPECT_EQ(read.threads, 3);
  EXPECT_EQ(read.extension, "vxpelt");
  EXPECT_EQ(readObjects.size(), 3u);
  for (size_t cut = 0; cut < message.size(); ++cut) {
    host::grid::WorkMessage w;
    host::ObjectStore o;
    EXPECT_NE(host::grid::decodeWork(message.data(), static_cast<int64_t>(cut), w, o), 0) << cut;
  }
  // A node number outside the grid, and an answer read as work.
  host::grid::WorkMessage outside = work;
  outside.node = 4;
  const std::vector<uint8_t> wrongNode = host::grid::encodeWork(outside, {});
  host::ObjectStore o;
  EXPECT_NE(
      host::grid::decodeWork(wrongNode.data(), static_cast<int64_t>(wrongNode.size()), read, o), 0);
  host::grid::AnswerMessage answer{9, -1007};
  const std::vector<uint8_t> answered = host::grid::encodeAnswer(answer, objects.serialize());
  EXPECT_NE(host::grid::decodeWork(answered.data(), static_cast<int64_t>(answered.size()), read, o),
            0);
  host::grid::AnswerMessage back;
  host::ObjectStore answerObjects;
  ASSERT_EQ(host::grid::decodeAnswer(answered.data(), static_cast<int64_t>(answered.size()), back,
                                     answerObjects),
            0);
  EXPECT_EQ(back.sequence, 9u);
  EXPECT_EQ(back.status, -1007);
  EXPECT_EQ(answerObjects.size(), 3u);
}

// A node's messages come back with their levels and texts (any UTF-16 unit, an empty text
// included); a list cut at any byte, of another version, claiming more text than it holds or
// with bytes after its last message is refused without adding anything.
TEST(NodeMessagesTest, MessagesTravelWholeAndAListThatDoesNotParseIsRefused) {
  const std::vector<host::NodeMessage> sent = {
      {4, u"The extension vxpelt could not be loaded on this grid node."},
      {3, u"\u00c9t\u00e9 \u2014 \U0001F600"},
      {1, u""}};
  const std::vector<uint8_t> bytes = host::encodeNodeMessages(sent);
  std::vector<host::NodeMessage> read;
  ASSERT_EQ(host::decodeNodeMessages(bytes.data(), static_cast<int64_t>(bytes.size()), read), 0);
  ASSERT_EQ(read.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(read[i].level, sent[i].level) << i;
    EXPECT_TRUE(read[i].text == sent[i].text) << i;
  }
  auto refused = [](const std::vector<uint8_t>& list) {
    std::vector<host::NodeMessage> into;
    return host::decodeNodeMessages(list.data(), static_cast<int64_t>(list.size()), into) ==
               host::kObjectStoreRefused &&
           into.empty();
  };
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_TRUE(refused(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))) << cut;
  // Header: magic 0-3, version 4-7, count 8-11; first message: level 12-15, length 16-19.
  std::vector<uint8_t> tampered = bytes;
  tampered[4] = 2;
  EXPECT_TRUE(refused(tampered)) << "version";
  tampered = bytes;
  tampered[18] = 0x40;  // far more text than the list holds
  EXPECT_TRUE(refused(tampered)) << "length";
  tampered = bytes;
  tampered.push_back(0);
  EXPECT_TRUE(refused(tampered)) << "a byte after the last message";
}

// The master prints each message at its own level, followed by the node it came from.
TEST(NodeMessagesTest, TheMasterPrintsEachMessageAtItsLevelUnderTheNodesNumber) {
  HostMessageSink* journal = host::createJournal("node messages", false);
  ASSERT_NE(journal, nullptr);
  host::printNodeMessages(journal, 3, {{4, u"The node failed.\n"}, {1, u"Chunk 2 done"}});
  const std::vector<host::JournalMessage>* kept = host::journalMessages(journal);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ(host::toUtf8((*kept)[0].text), "The node failed. [Node 3]");
  EXPECT_EQ((*kept)[0].level, 4);
  EXPECT_EQ(host::toUtf8((*kept)[1].text), "Chunk 2 done [Node 3]");
  EXPECT_EQ((*kept)[1].level, 1);
  // What a journal kept is taken out once.
  EXPECT_EQ(host::takeJournalMessages(journal).size(), 2u);
  EXPECT_TRUE(host::takeJournalMessages(journal).empty());
  journal->release(journal);
}

}  // namespace
