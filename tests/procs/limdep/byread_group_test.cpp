// A BY group read through the host's data set: the observations the read leaves out are listed
// by number, and the group's observation evaluation, run again over the data set, leaves out the
// same ones and gives the stored rows of the others.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../host/host_fixture.h"
#include "../kept_catalogue.h"
#include "host/platform/host_impl.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_text.h"
#include "procs/common/procedure_frame.h"
#include "procs/limdep/groups/observation_walk.h"
#include "procs/limdep/estimation/model_preparation.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/groups/group_pools.h"
#include "procs/limdep/frame/step_pool.h"
#include "procs/limdep/levelization/step_design.h"
#include "procs/limdep/groups/group_read.h"
#include "procs/limdep/frame/statement_records.h"
#include "procs/limdep/statements/statement_reader.h"
#include "support/tracking_pool.h"

namespace {

class LdvGroupReadTest : public HostTest {
 protected:
  testing_output::KeptCatalogue catalogue_;
  host::Libraries libraries_;
  std::ostringstream log_;
};

TEST_F(LdvGroupReadTest, LeftOutObservationsAreListedAndEvaluatedAlike) {
  // y censored below at 0. Observation 3 has no y, 5 no x, 7 a weight of 0 and 8 a missing
  // weight; the others take part: the read keeps 1 2 4 6 9 10 11, and 11's y of -1 is set to
  // its limit 0 (one message, from the read only).
  std::ofstream(libraries_.workFolder() / "d.csv", std::ios::binary) << "y,x,w\n"
                                                                        "1.5,1,1\n"
                                                                        "0,2,2\n"
                                                                        ",3,1\n"
                                                                        "2.5,4,1\n"
                                                                        "1,,1\n"
                                                                        "0,6,1\n"
                                                                        "3,7,0\n"
                                                                        "2,8,\n"
                                                                        "4,9,1\n"
                                                                        "0.5,10,1\n"
                                                                        "-1,11,1\n";
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram(
      "proc drav data=d; weight w; model y = x / censored(lb=0); run;", tokens, errors));
  host::ProcedureStep step(
      host::StepEnvironment{host::hostImplOf(services_), &libraries_, nullptr, nullptr, &log_, {}},
      host::splitProgram(tokens).at(0).tokens);
  ProcHost* proc = step.table();
  limdep::LdvPool pool;
  limdep::ProcedureContext context;
  context.host = proc;
  context.stepPool = &pool;
  ProcStatement* first = nullptr;
  ASSERT_EQ(proc->parseStatements(proc, &limdep::ldvGrammar(), &first), 0);
  try {
    limdep::ldvProcessStatements(context, first);
    ASSERT_EQ(proc->openDataSet(proc, context.dataSetName, &context.dataSet), 0);
    context.readDataSet = context.dataSet;
    limdep::StepDesign design;
    const limdep::ModelDesignSource source = limdep::ldvStepDesignSource(&design);
    limdep::ModelPreparation model;
    ASSERT_EQ(
        limdep::ldvPrepareModel(context, limdep::ldvDataSetVariables(context), &source, model), 0)
        << log_.str();
    context.unitValue = 1.0;
    limdep::GroupReading reading;
    ASSERT_EQ(limdep::ldvReadByGroup(context, design, model.setup, {0, 11, false},
                                     model.setup.parameters.count, reading),
              0)
        << log_.str();
    EXPECT_EQ(reading.read, 11);
    EXPECT_EQ(reading.kept(), 7);
    EXPECT_EQ(reading.droppedObservations, (std::vector<int64_t>{3, 5, 7, 8}));
    // The group's buffer holds exactly the kept rows, though room for all 11 was taken.
    EXPECT_EQ(reading.rows.size(), 7 * static_cast<size_t>(reading.layout.rowSize / 8));
    EXPECT_EQ(reading.rows.capacity(), reading.rows.size());

    // The evaluation run again over the data set (without messages) agrees with the read.
    limdep::GroupObservationEvaluator again(context, design, model.setup, reading.layout, false);
    const limdep::ObservationEvaluator evaluator = again.evaluator();
    limdep::DataSetObservationCursor cursor;
    cursor.dataSetPass = true;
    const limdep::LevelizeDataSource& data = design.levelize.source;
    limdep::ldvFirstDataSetObservation(reading, data, cursor);
    const auto rowDoubles = static_cast<size_t>(reading.layout.rowSize / 8);
    std::vector<double> row(rowDoubles);
    std::vector<int32_t> excluded;
    int64_t kept = 0;
    while (limdep::ldvNextDataSetObservation(reading, data, &evaluator, cursor) != 0) {
      excluded.push_back(cursor.observationExcluded);
      if (cursor.observationExcluded != 0) continue;
      // A kept observation evaluated again gives its stored row.
      EXPECT_EQ(again.evaluate(row.data()), 0u) << cursor.read;
      const double* stored = reading.rows.data() + static_cast<size_t>(kept++) * rowDoubles;
      EXPECT_EQ(std::vector<double>(stored, stored + rowDoubles), row) << cursor.read;
      EXPECT_EQ(cursor.current.designRow, stored);
    }
    EXPECT_EQ(excluded, (std::vector<int32_t>{0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(kept, 7);
    // The last stored row holds y = 0 with the lower-limit code -2.
    const double* last = reading.rows.data() + 6 * rowDoubles;
    EXPECT_EQ(last[reading.layout.valuesOffset / 8], 0.0);
    int32_t code = 0;
    std::memcpy(&code, reinterpret_cast<const char*>(last) + reading.layout.levelsOffset, 4);
    EXPECT_EQ(code, -2);
    const std::string logged = log_.str();
    size_t messages = 0;
    // The one value below the limit is counted once, by the group's read, not again when the
    // data set is walked.
    const std::string counted =
        "Values of y below its lower limit 0, taken as censored at that "
        "limit: 1.";
    for (size_t at = logged.find(counted); at != std::string::npos;
         at = logged.find(counted, at + 1))
      ++messages;
    EXPECT_EQ(messages, 1u) << logged;
  } catch (const procs::ProcStepEnd& end) {
    FAIL() << "the step ended with " << end.status << "\n" << log_.str();
  }
}

// The pools a group's memory comes from, as the host makes and releases them: every pool the
// step asks for is listed, and its release is counted before the host's own release runs.
struct PoolLedger {
  struct Entry {
    HostPool* pool;
    std::string name;
    bool released;
  };
  std::vector<Entry> entries;
  void (*hostRelease)(HostPool*) = nullptr;
};
PoolLedger* gLedger = nullptr;  // the ledger the wrapped services write to

HostPool* countedCreatePool(HostServices* services, const void* record, void* zero,
                            const char* name) {
  HostServices* real = *reinterpret_cast<HostServices**>(services + 1);
  HostPool* pool = real->createPool(real, record, zero, name);
  if (pool == nullptr) return pool;
  gLedger->hostRelease = pool->release;
  pool->release = [](HostPool* released) {
    for (PoolLedger::Entry& entry : gLedger->entries)
      if (entry.pool == released && !entry.released) entry.released = true;
    gLedger->hostRelease(released);
  };
  gLedger->entries.push_back({pool, name != nullptr ? name : "", false});
  return pool;
}

// Extensions are loaded by the real table: the host knows its own table, not the copy.
void* forwardedLoadExtension(HostServices* services, const char16_t* name, int64_t length,
                             HostMessageSink* sink) {
  HostServices* real = *reinterpret_cast<HostServices**>(services + 1);
  return real->loadExtension(real, name, length, sink);
}

TEST_F(LdvGroupReadTest, EachGroupHasItsOwnPoolsReleasedAtItsEnd) {
  // Two BY groups with different levels of c: a b in the first, b c d in the second.
  std::ofstream(libraries_.workFolder() / "g.csv", std::ios::binary) << "g,c,y,x\n"
                                                                        "1,a,1.5,1\n"
                                                                        "1,b,0.5,2\n"
                                                                        "1,a,2.5,3\n"
                                                                        "1,b,1.0,4\n"
                                                                        "2,b,3.0,1\n"
                                                                        "2,c,2.0,2\n"
                                                                        "2,d,0.5,3\n"
                                                                        "2,c,1.5,4\n"
                                                                        "2,d,2.5,5\n";
  std::vector<host::Token> tokens;
  std::vector<host::ProgramMessage> errors;
  ASSERT_TRUE(host::tokenizeProgram(
      "proc drav data=g; by g; class c; model y = x c / censored(lb=0); run;", tokens, errors));
  host::ProcedureStep step(
      host::StepEnvironment{host::hostImplOf(services_), &libraries_, nullptr, nullptr, &log_, {}},
      host::splitProgram(tokens).at(0).tokens);
  ProcHost* proc = step.table();
  // The step's services with the pool service counted; the real table follows the copy.
  struct {
    HostServices table;
    HostServices* real;
  } counted{*proc->services, proc->services};
  counted.table.createPool = countedCreatePool;
  counted.table.loadExtension = forwardedLoadExtension;
  PoolLedger ledger;
  gLedger = &ledger;
  proc->services = &counted.table;
  limdep::LdvPool pool;
  limdep::ProcedureContext context;
  context.host = proc;
  context.stepPool = &pool;
  ProcStatement* first = nullptr;
  ASSERT_EQ(proc->parseStatements(proc, &limdep::ldvGrammar(), &first), 0);
  try {
    limdep::ldvProcessStatements(context, first);
    ASSERT_EQ(proc->openDataSet(proc, context.dataSetName, &context.dataSet), 0);
    context.readDataSet = context.dataSet;
    limdep::StepDesign design;
    const limdep::ModelDesignSource source = limdep::ldvStepDesignSource(&design);
    limdep::ModelPreparation model;
    ASSERT_EQ(
        limdep::ldvPrepareModel(context, limdep::ldvDataSetVariables(context), &source, model), 0)
        << log_.str();
    context.unitValue = 1.0;
    const size_t stepPools = ledger.entries.size();
    const std::vector<std::pair<limdep::GroupRows, std::vector<std::string>>> groups = {
        {{0, 4, true}, {"a", "b"}}, {{4, 5, true}, {"b", "c", "d"}}};
    for (size_t g = 0; g < groups.size(); ++g) {
      {
        const limdep::LdvGroupPools pools(context);
        const limdep::GroupLevelScope levels(design);
        limdep::GroupRows group = groups[g].first;
        group.rowPool = pools.named();
        group.designPool = pools.anonymous();
        limdep::GroupReading reading;
        // (No parameter count to reach: these groups are smaller than the model.)
        ASSERT_EQ(limdep::ldvReadByGroup(context, design, model.setup, group, 0, reading), 0)
            << log_.str();
        EXPECT_EQ(reading.kept(), group.count);
        // The rows live in the named pool, the group's levels are its own.
        EXPECT_EQ(reading.rows.get_allocator().pool, pools.named());
        EXPECT_EQ(design.levelize.design, &design.groupDesign);
        EXPECT_EQ(design.levelize.pool, pools.anonymous());
        const DesignVariable& c = design.groupDesign.classTable.at(0);
        std::vector<std::string> texts;
        for (int32_t k = 0; k < c.levels.levelCount; ++k)
          texts.emplace_back(c.levels.levelTexts[k], strnlen(c.levels.levelTexts[k], 1));
        EXPECT_EQ(texts, groups[g].second);
      }
      // Two pools per group, "VXBYPOOL" and an anonymous one, both released at its end; the
      // step's levelization is back on the step's pool and design.
      ASSERT_EQ(ledger.entries.size(), stepPools + 2 * (g + 1));
      const PoolLedger::Entry& named = ledger.entries[stepPools + 2 * g];
      const PoolLedger::Entry& anonymous = ledger.entries[stepPools + 2 * g + 1];
      EXPECT_EQ(named.name, "VXBYPOOL");
      EXPECT_EQ(anonymous.name, "");
      EXPECT_TRUE(named.released);
      EXPECT_TRUE(anonymous.released);
      EXPECT_EQ(design.levelize.pool, design.pool);
      EXPECT_EQ(design.levelize.design, &design.design);
    }
    for (size_t i = 0; i < stepPools; ++i) EXPECT_FALSE(ledger.entries[i].released);
    // A named pool without room for the rows: message 2006 with the bytes wanted (4 rows), and
    // the group ends; the step goes on.
    test_support::TrackingPool full(nullptr, 0);
    limdep::GroupRows group = groups[0].first;
    group.rowPool = full.pool();
    limdep::GroupReading reading;
    const std::string before = log_.str();
    EXPECT_EQ(limdep::ldvReadByGroup(context, design, model.setup, group, 0, reading), 1);
    const std::string said = log_.str().substr(before.size());
    EXPECT_NE(said.find("Out of memory: " + std::to_string(4 * reading.layout.rowSize) + " bytes"),
              std::string::npos)
        << said;
    EXPECT_TRUE(reading.rows.empty());
  } catch (const procs::ProcStepEnd& end) {
    FAIL() << "the step ended with " << end.status << "\n" << log_.str();
  }
  proc->services = counted.real;
  gLedger = nullptr;
}

}  // namespace
