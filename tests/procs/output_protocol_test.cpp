// The output-object protocol between a procedure and the host output system: dispatch through
// class records and their parents, the tolerated status, the thunks' used flags, and tables and
// plot data objects written with the table protocol into the host's listing tables and graphs.
#include "procs/common/output_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/output/output_system.h"
#include "procs/common/procedure_frame.h"
#include "runtime/missing.h"

namespace {

using procs::OutputFactoidWriter;
using procs::OutputRecords;
using procs::OutputTableWriter;

// ---- Dispatch over hand-made class records ------------------------------------------------------

int32_t answerWithArgument(void*, void* data, int64_t argument, int64_t count, OutputAttrRecord*) {
  // The result encodes what the dispatcher passed on: argument 7 with count 2 gives 702, and a
  // non-null data pointer adds 1000. A wrong descriptor, count or data pointer therefore shows up
  // in the number itself.
  return static_cast<int32_t>(argument * 100 + count) + (data != nullptr ? 1000 : 0);
}

TEST(OutputProtocolTest, DispatchWalksBucketsAndParents) {
  // The parent handles 147 (argument 7) and, in the same bucket of mask 15, 3 (argument 2).
  const OutputHandlerDescriptor create{answerWithArgument, 7}, three{answerWithArgument, 2};
  // Just the address matters: it travels as the data pointer of the entry for 147, so that answer
  // gains 1000 while the answer for 3, whose entry has null data, does not.
  int marker = 0;
  const OutputBucketEntry threeEntry{nullptr, nullptr, &three, 3};
  // This entry heads the chain and links to the one for 3, so finding 3 means stepping past an
  // entry whose operation number differs.
  const OutputBucketEntry createEntry{&threeEntry, &marker, &create, 147};
  const OutputBucketEntry* parentBuckets[16] = {};
  parentBuckets[147 & 15] = &createEntry;  // 147 & 15 == 3 == 3 & 15
  // The parent also answers attribute queries: the query kind plus 10 times the count.
  const OutputAttrQuery query = [](void*, int32_t kind, int64_t count, OutputAttrRecord*) {
    // A count of 1 with the read kind must give 12 below, which holds when kOutputQueryRead is 2.
    return static_cast<int32_t>(kind + 10 * count);
  };
  // The mask is the bucket count less one, so operation & 15 stays inside the 16 slots.
  const OutputClassRecord parent{nullptr, nullptr, parentBuckets, 15, query};
  const OutputBucketEntry* childBuckets[16] = {};
  // The child has empty buckets and no query function, so every answer it gives below has to come
  // from the parent.
  const OutputClassRecord child{nullptr, &parent, childBuckets, 15, nullptr};
  OutputObject object{&child};
  OutputAttrRecord records[2] = {};
  // 7 * 100 + 2 records, plus 1000 for the data pointer, is 1702.
  EXPECT_EQ(ucpDispatchObjectOp(&object, nullptr, 147, 2, records), 1702);
  EXPECT_EQ(ucpDispatchObjectOp(&object, nullptr, 3, 1, records), 201);
  // 19 & 15 is 3 as well, so the lookup reaches the filled bucket and must still refuse: entries
  // match on the whole operation number, not on the bucket.
  EXPECT_EQ(ucpDispatchObjectOp(&object, nullptr, 19, 0, records), kOutputNoSuchOperation);
  // Here the class record is passed explicitly instead of null. 428 & 15 is 12, a slot that is
  // empty in child and parent alike, so the walk runs off the end of the parents.
  EXPECT_EQ(ucpDispatchObjectOp(&object, &child, 428, 0, records), kOutputNoSuchOperation);
  EXPECT_EQ(static_cast<uint32_t>(kOutputNoSuchOperation), 0x80008001u);
  EXPECT_EQ(ucpQueryObjectAttributes(&object, kOutputQueryRead, 1, records), 12);
  // With neither a query function nor a parent to ask, an attribute query ends in the same status
  // as an unknown operation.
  const OutputClassRecord lone{nullptr, nullptr, childBuckets, 15, nullptr};
  OutputObject orphan{&lone};
  EXPECT_EQ(ucpQueryObjectAttributes(&orphan, kOutputQueryRead, 1, records),
            kOutputNoSuchOperation);
}

TEST(OutputProtocolTest, OnlyTheToleratedStatusLetsAWriterGoOn) {
  EXPECT_NO_THROW(ucpCheckOutputStatus(0));
  EXPECT_NO_THROW(ucpCheckOutputStatus(5));
  EXPECT_NO_THROW(ucpCheckOutputStatus(kOutputTolerated));
  // The neighbour kOutputTolerated + 1 must throw too, so the tolerance covers one exact value and
  // not a range of negative statuses.
  for (int32_t status : {-1, kOutputNoSuchOperation, kOutputTolerated + 1}) {
    try {
      ucpCheckOutputStatus(status);
      // Reached when the check returns without throwing. An exception of another type is not
      // caught here and fails the test by leaving its body.
      ADD_FAILURE() << status;
    } catch (const procs::ProcStepEnd& end) {
      // The step ends with 120 whichever of the three statuses caused it; the output status itself
      // is not handed on as the step's status.
      EXPECT_EQ(end.status, 120);
    }
  }
}

// ---- Through the host output system ------------------------------------------------------------

class OutputSystemTest : public ::testing::Test {
 protected:
  // The order matters: the output system is built first, its scope is opened, its host vector is
  // kept for the procedure side, and then the root object is obtained, from which the manager is
  // created.
  void SetUp() override {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    sinks.figure = [this](const std::string& title, std::string svg) {
      figures.push_back({title, std::move(svg)});
    };
    sinks.log = [this](int32_t, const std::string& text) { notes.push_back(text); };
    // The member is looked up at each call, so a test can set headingSink after SetUp has already
    // moved the sinks into the system. While it is empty, headings are dropped.
    sinks.heading = [this](int32_t, const std::string& text) {
      if (headingSink) headingSink(text);
    };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    procs::procKeepHostVector(system->hostVector());
    ASSERT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    // The records carry arguments in both directions: kKeyNewObject goes in as a null handle, the
    // create operation fills it, and handleOf reads it back after the dispatch.
    OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 727);
    ASSERT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    manager = r.handleOf(kKeyNewObject);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use manager
    // without checking it.
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The manager is released while the system and its scope still exist; both are destroyed
    // later, with the fixture's members. The kept vector is cleared because it belongs to that
    // system.
    ucpReleaseObject(manager);
    procs::procKeepHostVector(nullptr);
  }

  // Members are destroyed in reverse order of declaration. The containers the sinks write to come
  // before system and so outlive it, and scope comes after system and so closes before the system
  // it points to is gone.
  std::vector<host::ReportTable> tables;
  std::function<void(const std::string&)> headingSink;
  std::vector<std::pair<std::string, std::string>> figures;
  std::vector<std::string> notes;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* root = nullptr;
  void* manager = nullptr;
};

// The template store answers whether it holds a store (0 only for QORHELP.TMPLNUV, in any
// case), binds only that one and only for reading, and stays when a caller releases it.
TEST_F(OutputSystemTest, TheTemplateStoreHoldsOnlyTheHostTemplates) {
  void* store = hostTemplateStoreService(0);
  ASSERT_NE(store, nullptr);
  // A second request gives the same pointer, so callers share one store object instead of getting
  // one each.
  EXPECT_EQ(hostTemplateStoreService(0), store);
  const struct {
    const char* library;
    const char* member;
    int32_t answer;
  } stores[] = {{"QORHELP", "TMPLNUV", 0},
                {"qorhelp", "tmplnuv", 0},
                {"QORHELP", "TMPL", 1},
                {"WORK", "TMPLNUV", 1}};
  for (const auto& k : stores) {
    OutputRecords query;
    query.counted(kKeyStoreLibrary, k.library).counted(kKeyStoreMember, k.member);
    // The answer is preset to -1, which is neither expected value, so an untouched record cannot
    // pass for the answer 0.
    query.integer(kKeyStoreAnswer, -1);
    EXPECT_EQ(
        ucpDispatchObjectOp(store, nullptr, kOpTemplateStoreQuery, query.size(), query.data()), 0);
    // The answer is written into the third record, after library and member. The dispatch status
    // is 0 even when the answer is 1: it tells that the query was handled, not what was found.
    EXPECT_EQ(static_cast<int32_t>(query.data()[2].value.integer), k.answer) << k.member;
  }
  // Returns the dispatch status, so a refused bind can be compared directly; library, level and
  // role stay the same and just the member and the writable flag vary.
  const auto bind = [&](const char* member, bool writable) {
    OutputRecords r;
    r.integer(kKeyTemplateLevel, 1).answer(kKeyTemplateWritable, writable);
    r.integer(kKeyTemplateRole, 5096).counted(kKeyStoreLibrary, "QORHELP");
    r.counted(kKeyStoreMember, member);
    return ucpDispatchObjectOp(store, nullptr, kOpTemplateStoreBind, r.size(), r.data());
  };
  EXPECT_EQ(bind("OTHER", false), kOutputNoSuchOperation);
  EXPECT_EQ(bind("TMPLNUV", true), kOutputNoSuchOperation);
  // Both refused binds must leave the system unbound; the check comes before the accepted one,
  // which would hide a flag set too early.
  EXPECT_FALSE(system->templatesBound());
  EXPECT_EQ(bind("TMPLNUV", false), 0);
  EXPECT_TRUE(system->templatesBound());
  ucpReleaseObject(store);
  EXPECT_EQ(hostTemplateStoreService(0), store);
}

// A manager answers its attribute 1334 (whether the step's graphs are drawn) through its class's
// attribute query; another attribute or kind is not answered.
TEST_F(OutputSystemTest, TheManagerAnswersWhetherGraphsAreDrawn) {
  for (const bool graphs : {false, true}) {
    host::OutputSinks sinks;
    sinks.graphs = graphs;
    host::OutputSystem other(std::move(sinks));
    // This local scope hides the fixture's member of the same name and makes the second system
    // current for one pass of the loop.
    const host::OutputSystem::Scope scope(&other);
    // The kept vector has to follow the system in use. It is set back after the loop, since the
    // vector of a system local to the loop is gone by then.
    procs::procKeepHostVector(other.hostVector());
    void* otherRoot = nullptr;
    ASSERT_EQ(hostOutputInit(&otherRoot, other.stepContext()), 0);
    OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager");
    r.handle(kKeyNewObject, nullptr).integer(kKeyMessageGroup, 938);
    ASSERT_EQ(ucpDispatchObjectOp(otherRoot, nullptr, kOpCreate, r.size(), r.data()), 0);
    void* otherManager = r.handleOf(kKeyNewObject);
    OutputRecords flag;
    // The record starts with the opposite of the expected answer, so the test passes only if the
    // query really writes it.
    flag.answer(kKeyManagerGraphs, !graphs);
    EXPECT_EQ(ucpQueryObjectAttributes(otherManager, kOutputQueryRead, 1, flag.data()), 0);
    // The yes or no sits in the upper 32 bits of the integer, hence the shift: a value of 1 there
    // reads as 1 << 32 in the whole field.
    EXPECT_EQ(flag.data()[0].value.integer >> 32, graphs ? 1 : 0);
    OutputRecords unknown;
    unknown.answer(kKeyOpeningShow, false);
    EXPECT_EQ(ucpQueryObjectAttributes(otherManager, kOutputQueryRead, 1, unknown.data()),
              kOutputNoSuchOperation);
    // The attribute is the one answered above, but the kind is 1 instead of kOutputQueryRead, so
    // the refusal is due to the kind alone.
    EXPECT_EQ(ucpQueryObjectAttributes(otherManager, 1, 1, flag.data()), kOutputNoSuchOperation);
    // Tables answer no attribute at all.
    EXPECT_EQ(ucpQueryObjectAttributes(otherRoot, kOutputQueryRead, 1, flag.data()),
              kOutputNoSuchOperation);
    // The release has to come before the end of the loop body, where the system that made this
    // manager is destroyed.
    ucpReleaseObject(otherManager);
  }
  procs::procKeepHostVector(system->hostVector());
}

TEST_F(OutputSystemTest, ThunksMarkTheirGroupsUsed) {
  const HostVector* v = system->hostVector();
  // SetUp has already called hostOutputInit, so this group is marked before the test does
  // anything. The text and step groups must still be 0 until their first thunk is called.
  EXPECT_EQ(v->used[kSvcGroupOutputInit], 1);
  EXPECT_EQ(v->used[kSvcGroupOutputText], 0);
  EXPECT_EQ(v->used[kSvcGroupSteps], 0);
  // An explicit length of 2 takes the first two characters of "abc"; the other calls pass -1 to
  // take the whole string.
  EXPECT_EQ(host::outputText(hostOutputName("abc", 2)), "ab");
  EXPECT_EQ(v->used[kSvcGroupOutputText], 1);
  char buffer[64];
  const int32_t n = hostCopyMessageText(buffer, sizeof buffer, 727, 6101, "flow");
  // The string is built from the returned length, so the check covers that length as well as the
  // text with "flow" put in.
  EXPECT_EQ(std::string(buffer, n), "Forecasts for flow");
  EXPECT_EQ(v->used[kSvcGroupSteps], 1);
  // A number the catalogue lacks still gives a text.
  EXPECT_EQ(host::outputText(hostOutputCatalogText(727, 1)), "Message 727/1");
}

TEST_F(OutputSystemTest, TableProtocolGivesAListingTable) {
  {
    OutputTableWriter t(manager, "Demo", hostOutputCatalogText(727, 5101), 2);
    // A text column gives back an index for setText, while the numeric columns give back pointers
    // to their cells. The caller stores values through those pointers and then calls row() to add
    // them as a row.
    const int32_t name = t.textColumn("Component", hostOutputCatalogText(727, 5111), 8);
    int32_t* count = t.integerColumn("N", hostOutputName("N", -1), kColCount, 4);
    double* value = t.doubleColumn("Estimate", hostOutputCatalogText(727, 5120), 10, 3);
    double* best = t.doubleColumn("Best", hostOutputName("Best", -1), 10, kDecimalsBest);
    double* p = t.formatColumn("Probt", hostOutputCatalogText(727, 5123), "PVALUE6.");
    double* when = t.formatColumn("Time", hostOutputName("date", -1), "MONYY7.", 7);
    OutputRecords dynamics;
    // The title shown is this dynamic text, not the catalogue label the writer was created with.
    dynamics.dynamicText("Label", hostOutputName("Shown Label", -1));
    // The columns are all defined before publish and the rows follow it; finish() then delivers
    // the table to the sink.
    t.publish("nuv.UCM.ParameterEstimates", dynamics);
    t.setText(name, "Level");
    *count = 12;
    *value = 1469.1234;
    *best = 0.000123456789;
    *p = 0.00001;
    *when = -3652 + 365;  // 1 January 1951, days since 1960
    t.row();
    t.setText(name, "Irregular long name");  // cut to the cell's 8 bytes
    *count = -3;
    *value = kRtMissing;
    *best = 15099;
    *p = 0.25;
    *when = kRtMissing;
    // The same cells are reused for this row, so the first row must have been taken over by its
    // own row() call; otherwise "Level" and 12 would be lost.
    t.row();
    t.finish();
  }
  ASSERT_EQ(tables.size(), 1u);
  const host::ReportTable& t = tables[0];
  EXPECT_EQ(t.title, "Shown Label");
  EXPECT_EQ(t.headers, (std::vector<std::string>{"Component", "N", "Estimate", "Best",
                                                 "Approx Pr > |t|", "date"}));
  // The date column counts as numeric although it prints as JAN1951: the flag follows the kind of
  // value, not the look of the text.
  EXPECT_EQ(t.numeric, (std::vector<bool>{false, true, true, true, true, true}));
  ASSERT_EQ(t.rows.size(), 2u);
  // Three decimals cut 1469.1234 to 1469.123, the best form fits 0.000123456789 into 10 characters
  // as 0.00012346, and 0.00001 lies below the smallest value PVALUE6. prints.
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"Level", "12", "1469.123", "0.00012346", "<.0001",
                                                 "JAN1951"}));
  // A missing value prints as a single dot under a plain numeric column and under the date format
  // alike.
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"Irregula", "-3", ".", "15099", "0.2500", "."}));
}

// A column's template rides on its definition: the host keeps it beside the column's name, the
// HTML report names it on the header and heads each row with a "rowname" cell, and the listing
// is the same as without templates.
TEST_F(OutputSystemTest, ColumnsKeepTheirTemplates) {
  // Writes the same table with or without templates, so any difference between the two results
  // comes from the templates alone.
  const auto write = [&](bool templates) {
    const auto role = [templates](const char* t) { return templates ? t : nullptr; };
    OutputTableWriter t(manager, "Roles", hostOutputName("Roles", -1));
    // A null header makes the column's name its heading, as the expected "Chain", "N", "Probt" and
    // "Plain" show; P50 has a text of its own and is headed "50%".
    const int32_t name = t.textColumn("Chain", nullptr, 6, role("rowname"));
    int32_t* n = t.integerColumn("N", nullptr, kColInteger, -1, role("GenericRowVariable"));
    double* q = t.doubleColumn("P50", hostOutputName("50%", -1), -1, -1, -1, role("Quantile"));
    double* p = t.formatColumn("Probt", nullptr, "PVALUE6.", -1, role("Lag"));
    double* plain = t.doubleColumn("Plain", nullptr, 8, 2);
    t.publish("nuv.demo", OutputRecords());
    t.setText(name, "a<b");
    *n = 3;
    *q = 0.5;
    *p = 0.25;
    *plain = 1;
    t.row();
    t.finish();
  };
  write(true);
  write(false);
  ASSERT_EQ(tables.size(), 2u);
  // The list keeps one place per column, with an empty string for the column without a template,
  // so its indexes match the headers.
  EXPECT_EQ(tables[0].columnTemplates,
            (std::vector<std::string>{"rowname", "GenericRowVariable", "Quantile", "Lag", ""}));
  EXPECT_EQ(tables[1].columnTemplates, std::vector<std::string>(5, ""));
  std::ostringstream with, without;
  host::writeListingTable(tables[0], with);
  host::writeListingTable(tables[1], without);
  EXPECT_EQ(with.str(), without.str());
  host::Report report;
  report.add(tables[0]);
  std::ostringstream html;
  report.writeHtml(html);
  // The last header has no data-template attribute at all, rather than an empty one.
  EXPECT_NE(html.str().find("<tr><th data-template=\"rowname\">Chain</th>"
                            "<th data-template=\"GenericRowVariable\">N</th>"
                            "<th data-template=\"Quantile\">50%</th>"
                            "<th data-template=\"Lag\">Probt</th><th>Plain</th></tr>"),
            std::string::npos)
      << html.str();
  // The row's first cell is a th because its column has the "rowname" template, and its text is
  // escaped, so a<b appears as a&lt;b.
  EXPECT_NE(html.str().find("<tr><th scope=\"row\">a&lt;b</th><td class=\"n\">3</td>"),
            std::string::npos)
      << html.str();
}

// A table published as a data set (inside the manager's "DS" bracket) goes to the data set sink,
// not the listing, and the caller's reference leads to it; once the bracket is closed tables
// are listed again. The bracket takes no other text.
TEST_F(OutputSystemTest, DataSetPublicationsStayOutOfTheListing) {
  std::vector<host::ReportTable> dataSets;
  {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    sinks.dataSet = [&dataSets](host::ReportTable t) { dataSets.push_back(std::move(t)); };
    // The fixture's system is swapped for one with a data set sink. The manager goes first and the
    // scope is closed before the assignment destroys the old system; then the steps of SetUp are
    // repeated for the new one.
    ucpReleaseObject(manager);
    scope.reset();
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    procs::procKeepHostVector(system->hostVector());
    ASSERT_EQ(hostOutputInit(&root, system->stepContext()), 0);
    OutputRecords r;
    r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "manager").handle(kKeyNewObject, nullptr);
    ASSERT_EQ(ucpDispatchObjectOp(root, nullptr, kOpCreate, r.size(), r.data()), 0);
    // Stored in the fixture's member so that the writers below use it and TearDown releases it.
    manager = r.handleOf(kKeyNewObject);
  }
  void* reference = nullptr;
  {
    OutputTableWriter t(manager, "Sample", hostOutputName("Sample", -1));
    double* x = t.doubleColumn("x", nullptr, -1, -1, -1, "GenericVariable");
    t.publishDataSet("nuv.drav.BayesianSample", &reference, false);
    // The reference is already filled once the table is published, before any row is written.
    EXPECT_NE(reference, nullptr);
    *x = 2;
    t.row();
    t.finish();
  }
  ASSERT_EQ(dataSets.size(), 1u);
  EXPECT_EQ(dataSets[0].name, "Sample");
  EXPECT_EQ(dataSets[0].rows, (std::vector<std::vector<std::string>>{{"2"}}));
  EXPECT_TRUE(tables.empty());
  // A data set publication does not count as a table either, so numbering or checks based on
  // tableCount() see listed tables only.
  EXPECT_EQ(system->tableCount(), 0);
  {
    // The same manager is used again, which shows that the earlier publication closed its bracket
    // by itself.
    OutputTableWriter t(manager, "Shown", hostOutputName("Shown", -1));
    t.doubleColumn("y", nullptr, -1, -1);
    t.publish("nuv.demo", OutputRecords());
    t.finish();
  }
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].name, "Shown");
  OutputRecords other;
  other.counted(kKeyPublished, "XX");
  EXPECT_EQ(ucpDispatchObjectOp(manager, nullptr, kOpDataSetBracket, other.size(), other.data()),
            kOutputNoSuchOperation);
}

// A factoid's lines, one label and value each, fill its columns row by row; an odd last line
// leaves its row's second pair blank.
// A group's heading is printed with the group's first content, so a group closed empty prints
// none; nested groups print their headings outermost first, once.
TEST_F(OutputSystemTest, AGroupIsHeadedOnlyWhenItGetsContent) {
  std::vector<std::string> listing;  // headings and table titles in order
  headingSink = [&](const std::string& text) { listing.push_back("# " + text); };
  // Opens a group through the manager and returns its handle. Releasing the handle closes the
  // group, so the order of the releases below sets the nesting.
  const auto group = [&](const char* name) {
    OutputRecords r;
    r.handle(kKeyNewObject, nullptr).text(kKeyName, hostOutputName(name, -1));
    r.text(kKeyLabel, hostOutputName(name, -1));
    EXPECT_EQ(ucpDispatchObjectOp(manager, nullptr, kOpGroup, r.size(), r.data()), 0);
    return r.handleOf(kKeyNewObject);
  };
  // The title is noted after finish(), when the table has reached the sink. A heading printed for
  // that table is therefore already in the list, ahead of the title.
  const auto table = [&](const char* name) {
    OutputTableWriter w(manager, name, hostOutputName(name, -1));
    *w.integerColumn("N", nullptr) = 1;
    w.publish("T", OutputRecords());
    w.row();
    w.finish();
    listing.push_back(tables.back().title);
  };
  ucpReleaseObject(group("Empty"));
  void* outer = group("Outer");
  void* inner = group("Inner");
  table("First");
  // Both groups got their headings with the first table, so this one adds nothing but its title.
  table("Second");
  ucpReleaseObject(inner);
  // The enclosing group has content by now, but that does not make an empty group inside it print
  // a heading.
  ucpReleaseObject(group("Empty too"));
  ucpReleaseObject(outer);
  void* last = group("Last");
  table("Third");
  ucpReleaseObject(last);
  EXPECT_EQ(listing,
            (std::vector<std::string>{"# Outer", "# Inner", "First", "Second", "# Last", "Third"}));
}

// A graph goes to the report only: the headings it prints go there, and wait for the listing's
// first content (a table of the outer group here), so that no heading stands alone in the
// listing over graphs it does not show.
TEST(OutputSystemHeadings, AGraphsHeadingsGoToTheReportAndWaitForTheListing) {
  std::vector<std::string> listing, report;
  host::OutputSinks sinks;
  // The sink receives one call per heading with a flag for each destination, so listing and report
  // can get the same heading at different times.
  sinks.groupHeading = [&](int32_t, const std::string& text, bool toListing, bool toReport) {
    if (toListing) listing.push_back(text);
    if (toReport) report.push_back(text);
  };
  host::OutputSystem system(std::move(sinks));
  // The groups are known by address: the three variables serve as distinct keys and their values
  // are not used.
  const int outer = 0, plots = 0, empty = 0;
  system.openGroupHeading(&outer, "Model Plots");
  system.openGroupHeading(&plots, "Predicted Value Plots");
  system.printWaitingHeadings(true);  // a graph
  system.printWaitingHeadings(true);  // another: nothing more
  // Closing the group drops its heading from those still waiting for the listing, which is why
  // "Predicted Value Plots" is absent from the listing at the end.
  system.closeGroupHeading(&plots);
  EXPECT_EQ(report, (std::vector<std::string>{"Model Plots", "Predicted Value Plots"}));
  EXPECT_TRUE(listing.empty());
  system.openGroupHeading(&empty, "Empty");
  system.closeGroupHeading(&empty);
  // Without the argument the waiting headings go to the listing. "Model Plots" was already in the
  // report, so the report stays at two entries.
  system.printWaitingHeadings();  // a table of the outer group
  system.printWaitingHeadings();
  EXPECT_EQ(listing, (std::vector<std::string>{"Model Plots"}));
  EXPECT_EQ(report.size(), 2u);
}

TEST_F(OutputSystemTest, FactoidLinesFillTheirColumns) {
  // The count is in pairs of label and value: 2 gives a table of four columns, 1 a table of two.
  for (const int32_t columns : {1, 2}) {
    tables.clear();
    OutputFactoidWriter w(manager, "nuv.fit", "Fit", nullptr, hostOutputName("Fit", -1), columns);
    w.numberLine(hostOutputName("SSE", -1), 2.5, 10, 2);
    w.integerLine(hostOutputName("DFE", -1), 7, 10);
    w.textLine(hostOutputName("Name", -1), "y", 10);
    // The third line fills just half of the second row when there are two pairs, so finish() has
    // to complete and write that row.
    w.finish();
    ASSERT_EQ(tables.size(), 1u) << columns;
    const host::ReportTable& t = tables[0];
    const std::vector<std::string> sse{"SSE", "2.5"}, dfe{"DFE", "7"}, name{"Name", "y"};
    if (columns == 1) {
      EXPECT_EQ(t.headers.size(), 2u);
      EXPECT_EQ(t.rows, (std::vector<std::vector<std::string>>{sse, dfe, name}));
    } else {
      EXPECT_EQ(t.headers, std::vector<std::string>(4, ""));
      ASSERT_EQ(t.rows.size(), 2u);
      EXPECT_EQ(t.rows[0], (std::vector<std::string>{"SSE", "2.5", "DFE", "7"}));
      EXPECT_EQ(t.rows[1], (std::vector<std::string>{"Name", "y", "", ""}));
    }
  }
}

// No row() call is made between publish and finish, so the table must be delivered on the strength
// of its definition alone.
TEST_F(OutputSystemTest, TableWithoutRowsIsStillShown) {
  OutputTableWriter t(manager, "Empty", hostOutputName("Nothing here", -1));
  t.doubleColumn("X", nullptr, 8, 2);
  t.publish("nuv.UCM.Empty", OutputRecords());
  t.finish();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].title, "Nothing here");
  EXPECT_EQ(tables[0].headers, std::vector<std::string>{"X"});
  EXPECT_TRUE(tables[0].rows.empty());
}

TEST_F(OutputSystemTest, GraphDrawsThePublishedPlotData) {
  // Publishing fills the first slot with the plot data object and leaves the second null. The
  // array is then passed to procCreateGraph as the graph's data.
  void* items[2] = {nullptr, nullptr};
  {
    OutputTableWriter t(manager, "ModelPlots", nullptr);
    int32_t* time = t.integerColumn("Time", nullptr, kColCount);
    double* predict = t.doubleColumn("Predict", nullptr, 11, 2);
    double* lower = t.doubleColumn("Lower", nullptr, 11, 2);
    double* upper = t.doubleColumn("Upper", nullptr, 11, 2);
    double* actual = t.doubleColumn("Actual", nullptr, 11, 2);
    OutputRecords dynamics;
    // These dynamics belong to the plot data rather than to the graph, yet the variable's name
    // must turn up in the drawing, with its special characters escaped.
    dynamics.dynamicInteger("IntegerTime", 1)
        .dynamicText("DEPVARNAME", hostOutputName("flow & <y>", -1));
    t.publish("NUV.UCM.ForecastsP", dynamics, false, true, items);
    // Five points are written, with the third actual value missing, so the drawing has to cope
    // with a gap in one series while the prediction and limits go on.
    for (int i = 0; i < 5; ++i) {
      *time = i + 1;
      *predict = 10 + i;
      *lower = 9 + i;
      *upper = 11 + i;
      *actual = i == 2 ? kRtMissing : 10.5 + i;
      t.row();
    }
    t.finish();
  }
  EXPECT_TRUE(tables.empty());  // plot data objects are not listed
  ASSERT_NE(items[0], nullptr);
  EXPECT_EQ(items[1], nullptr);
  OutputRecords dynamics;
  // The figure takes its title from this dynamic and not from the "Model Plot" label passed to
  // procCreateGraph.
  dynamics.dynamicText("title", hostOutputName("Model for flow", -1));
  procs::procCreateGraph(manager, "ModelPlot", hostOutputName("Model Plot", -1),
                         hostOutputName("d", -1), "nuv.UCM.Graphics.ModelPlot", dynamics, items);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].first, "Model for flow");
  EXPECT_NE(figures[0].second.find("<svg"), std::string::npos);
  EXPECT_NE(figures[0].second.find("flow &amp; &lt;y&gt;"), std::string::npos);
  EXPECT_NE(figures[0].second.find("<polygon"), std::string::npos);  // the limits band
  // A template the host lacks draws nothing and says so; the step goes on.
  procs::procCreateGraph(manager, "Odd", hostOutputName("Odd", -1), hostOutputName("d", -1),
                         "nuv.UCM.Graphics.NoSuchPlot", OutputRecords(), items);
  // The count is unchanged from the first graph, and the last note has to name the template that
  // was not found.
  EXPECT_EQ(figures.size(), 1u);
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes.back().find("NoSuchPlot"), std::string::npos);
}

}  // namespace
