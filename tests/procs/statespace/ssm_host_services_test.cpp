// The host services of the stored-model, scoring, store and log paths through their thunks, on
// the host vector of a real procedure step: module name and step finish, number printing and the
// log flush, IO objects and their query, the default library, the program holder, program
// saving into an item of the item store, and the collection of the parameter list.
#include "procs/statespace/frame/host_service_calls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/platform/host.h"
#include "host/procedure/stored_model_services.h"
#include "procs/statespace/stored/program_item.h"
#include "procs/statespace/stored/run_pools.h"
#include "ssm_run_fixture.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace {

// Cast once to the int32_t that the thunks return, so the comparisons below are between like
// types.
constexpr auto kBad = static_cast<int32_t>(kHostServiceBadArgument);

HostVector* vectorOf(compiler_test::CompiledStep& step) { return step.compiler.host->hostVector; }

TEST(SsmHostServices, ModuleNameAndStepFinishAreRememberedOnce) {
  compiler_test::CompiledStep step("y = 1;");
  HostVector* v = vectorOf(step);
  host::ProcedureServices* services = host::ProcedureServices::current();
  ASSERT_NE(services, nullptr);
  // Cleared first, so that the 1 after the call shows that the call itself marked the group as
  // used.
  v->used[kSvcGroupMessages] = 0;
  EXPECT_EQ(ssm::hostNameModule(v, 458900, "QORCMPA ", 1), 0);
  EXPECT_EQ(v->used[kSvcGroupMessages], 1);
  ASSERT_NE(services->moduleName(458900), nullptr);
  // The name goes in as an eight-character field padded with a blank and is kept without the
  // padding.
  EXPECT_EQ(*services->moduleName(458900), "QORCMPA");
  // A name of blanks alone is refused, and so is a last argument of 0 with a good name.
  EXPECT_EQ(ssm::hostNameModule(v, 458900, "        ", 1), kBad);
  EXPECT_EQ(ssm::hostNameModule(v, 458900, "QORCMPA ", 0), kBad);

  EXPECT_FALSE(services->runOver());
  // Neither refused call may end the run: the valid call below still has to return 0, and a run
  // that is already over would give kBad.
  EXPECT_EQ(ssm::hostStepFinish(v, step.compiler.host, 2), kBad);
  EXPECT_EQ(ssm::hostStepFinish(v, nullptr, kHostStepRunOver), kBad);
  EXPECT_EQ(ssm::hostStepFinish(v, step.compiler.host, kHostStepRunOver), 0);
  EXPECT_TRUE(services->runOver());
  // The run is over once.
  EXPECT_EQ(ssm::hostStepFinish(v, step.compiler.host, kHostStepRunOver), kBad);
  // The message services of the group are still offered beside the new slots.
  EXPECT_NE(v->groups[kSvcGroupMessages][kSvcSlotGetMessage], nullptr);
  EXPECT_NE(v->groups[kSvcGroupSteps][kSvcSlotIssueMessage], nullptr);
}

TEST(SsmHostServices, NumbersBuildOneLogLineUntilTheLogIsFlushed) {
  compiler_test::CompiledStep step("y = 1;");
  HostVector* v = vectorOf(step);
  // Each number is set right in its field: 7 in width 3 gives two blanks and the digit, -12 in
  // width 10 gives seven blanks and three characters. The two fields join without a separator in
  // the line expected below.
  EXPECT_EQ(ssm::hostPrintNumber(v, nullptr, 7, 3, kHostNumberWhole, 0), 0);
  EXPECT_EQ(ssm::hostPrintNumber(v, nullptr, -12, 10, kHostNumberWhole, 0), 0);
  EXPECT_EQ(step.log().find("  7"), std::string::npos);  // not yet a line
  EXPECT_EQ(ssm::hostLogIo(v), 0);
  EXPECT_NE(step.log().find("NOTE:   7       -12\n"), std::string::npos) << step.log();
  // A flush without a pending line writes nothing.
  const std::string before = step.log();
  EXPECT_EQ(ssm::hostLogIo(v), 0);
  EXPECT_EQ(step.log(), before);
  // A number wider than its field keeps its digits; bad widths, codes and objects are refused.
  EXPECT_EQ(ssm::hostPrintNumber(v, nullptr, 12345, 3, kHostNumberWhole, 0), 0);
  EXPECT_EQ(ssm::hostPrintNumber(v, nullptr, 1, 0, kHostNumberWhole, 0), kBad);
  // A format code the service does not know is refused in the same way as a width of 0.
  EXPECT_EQ(ssm::hostPrintNumber(v, nullptr, 1, 3, 98, 0), kBad);
  int object = 0;
  EXPECT_EQ(ssm::hostPrintNumber(v, &object, 1, 3, kHostNumberWhole, 0), kBad);
  ssm::hostLogIo(v);
  // The line holds 12345 alone, so the three refused calls added nothing to the pending text.
  EXPECT_NE(step.log().find("NOTE: 12345\n"), std::string::npos) << step.log();
}

TEST(SsmHostServices, IoObjectsWriteLinesAndAnswerTheirKind) {
  compiler_test::CompiledStep step("y = 1;");
  HostVector* v = vectorOf(step);
  // An unknown kind gives no object, and there is no status to read in its place.
  EXPECT_EQ(ssm::hostCreateIo(v, 16), nullptr);
  HostIoObject* plain = ssm::hostCreateIo(v, kHostIoPlainLines);
  HostIoObject* directive = ssm::hostCreateIo(v, kHostIoDirectiveLines);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(directive, nullptr);
  // Question 0 asks for the kind the object was created with. Another question, or a null object,
  // is answered as not handled.
  EXPECT_EQ(ssm::sspHostObjectQuery(plain, 0), kHostIoPlainLines);
  EXPECT_EQ(ssm::sspHostObjectQuery(directive, 0), kHostIoDirectiveLines);
  EXPECT_EQ(ssm::sspHostObjectQuery(plain, 5), static_cast<int64_t>(kHostServiceNotHandled));
  EXPECT_EQ(ssm::sspHostObjectQuery(nullptr, 0), static_cast<int64_t>(kHostServiceNotHandled));

  // The same text goes to both objects. The plain one writes it whole; the directive one drops the
  // leading blanks and the "%-3z" and leaves "Iteration 1".
  const std::u16string text = u"  %-3zIteration 1";
  EXPECT_EQ(plain->writeLine(plain, text.data(), static_cast<int32_t>(text.size()), 0), 0);
  // The last argument picks the prefix of the line: 0 gives NOTE, 1 WARNING and 2 ERROR. Any level
  // used below outside these, such as 7, is refused.
  EXPECT_EQ(directive->writeLine(directive, text.data(), static_cast<int32_t>(text.size()), 1), 0);
  // "%3q" is no directive: the line stays whole.
  const std::u16string other = u"%3qkept";
  EXPECT_EQ(directive->writeLine(directive, other.data(), static_cast<int32_t>(other.size()), 2),
            0);
  // Behind a directive the text is escaped for the printer: "%%" shows as "%".
  const std::u16string escaped = u"%-3z50%% done";
  EXPECT_EQ(
      directive->writeLine(directive, escaped.data(), static_cast<int32_t>(escaped.size()), 0), 0);
  EXPECT_EQ(plain->writeLine(plain, nullptr, 3, 0), kBad);
  EXPECT_EQ(plain->writeLine(plain, text.data(), 2, 7), kBad);
  const std::string log = step.log();
  EXPECT_NE(log.find("NOTE:   %-3zIteration 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("WARNING: Iteration 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: %3qkept\n"), std::string::npos) << log;
  EXPECT_NE(log.find("NOTE: 50% done\n"), std::string::npos) << log;
  // The caller owns what hostCreateIo returned and gives it back through the object's own release.
  EXPECT_EQ(plain->release(plain), 0);
  EXPECT_EQ(directive->release(directive), 0);
}

TEST(SsmHostServices, DefaultLibraryAndProgramHolder) {
  compiler_test::CompiledStep step("y = 1;");
  HostVector* v = vectorOf(step);
  // Filled with x and without a terminator: the comparison then proves that all eight bytes are
  // written, with blanks after the name, and it has to pass the length itself.
  char library[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(ssm::hostDefaultLibrary(v, nullptr, library, 14, 15), 0);
  EXPECT_EQ(std::string(library, 8), "WORK    ");
  EXPECT_EQ(ssm::hostDefaultLibrary(v, nullptr, nullptr, 14, 15), kBad);

  HostProgramHolder holder;
  // Filled with nonzero bytes, so the zero state, size and null program below can come from the
  // call alone.
  std::memset(&holder, 0xAB, sizeof holder);
  EXPECT_EQ(ssm::hostCmpInitHolder(v, &holder), 0);
  EXPECT_EQ(holder.tag, kHostProgramHolderTag);
  EXPECT_EQ(holder.state, 0);
  EXPECT_EQ(holder.program, nullptr);
  EXPECT_EQ(holder.size, 0);
  EXPECT_EQ(ssm::hostCmpInitHolder(v, nullptr), kBad);
}

TEST(SsmHostServices, AHostWithoutTheGroupsIsToldApart) {
  // A vector with no groups gives the missing status and not kBad, so a caller can tell an absent
  // service from a wrong argument. A null vector is treated alike.
  HostVector none{};
  EXPECT_EQ(ssm::hostLogIo(&none), static_cast<int32_t>(kHostServiceMissing));
  EXPECT_EQ(ssm::hostLogIo(nullptr), static_cast<int32_t>(kHostServiceMissing));
  EXPECT_EQ(ssm::hostCreateIo(&none, kHostIoPlainLines), nullptr);
}

TEST(SsmHostServices, ParameterListKeepsOnlyTheCompilersSymbols) {
  compiler_test::CompiledStep step("parms a b; y = a * x + b;");
  ASSERT_TRUE(step.compiled()) << step.log();
  // Built after the first step so that its services are the current ones; the first step stays
  // alive because its symbol is used below.
  compiler_test::CompiledStep other("parms c; y = c;");
  HostVector* v = vectorOf(other);  // the current step's services
  HostProgramSymbol* foreign = step.symbol("a");
  // Symbols of the second compiler at places 0 and 2, with one from the first compiler between
  // them.
  HostProgramSymbol* items[3] = {other.symbol("c"), foreign, other.symbol("y")};
  HostSymbolList list{3, 3, items, nullptr};
  int32_t count = 3;
  // The count goes in as the number of items to look at and comes back as the number kept: 3
  // becomes 2, since "a" belongs to the other compiler.
  ASSERT_EQ(ssm::hostCmpListCollect(v, &list, &count, &other.compiler), 0);
  EXPECT_EQ(count, 2);
  // The kept list is looked up by compiler and holds the same symbol pointers in their former
  // order, with the gap closed.
  const auto* kept = host::ProcedureServices::current()->collectedParameters(&other.compiler);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0], items[0]);
  EXPECT_EQ((*kept)[1], items[2]);
  EXPECT_EQ(list.count, 3);  // the procedure's list stays as it was
  // One more than the three items of the list, which would read past the array; a negative count
  // is refused too.
  count = 4;
  EXPECT_EQ(ssm::hostCmpListCollect(v, &list, &count, &other.compiler), kBad);
  count = -1;
  EXPECT_EQ(ssm::hostCmpListCollect(v, &list, &count, &other.compiler), kBad);
}

TEST(SsmHostServices, ProgramIsSavedIntoAnEntryOfTheItemStore) {
  host::HostOptions options;
  options.moduleDir = TM_MODULE_DIR;
  options.readEnvironment = false;
  // This host supplies the item store and later the executor, while the save itself goes through
  // the step's own vector.
  auto host = host::Host::create(options);
  compiler_test::CompiledStep step("parms a; y = a * x + 1;");
  ASSERT_TRUE(step.compiled()) << step.log();
  auto* store = hostLoadService<ItemStoreService>(host->services(), kHostItemStoreService, nullptr);
  ASSERT_NE(store, nullptr);
  int32_t status = 0;
  const std::u16string itemName = u"SSMCMPFile", streamName = u"program";
  ItemStoreItem* item =
      store->createItem(store, nullptr, itemName.data(), static_cast<int64_t>(itemName.size()),
                        kItemCreateMode, &status);
  ASSERT_NE(item, nullptr);
  ItemStoreStream* out =
      store->openStream(store, item, streamName.data(), static_cast<int64_t>(streamName.size()),
                        kStreamWrite, &status);
  ASSERT_NE(out, nullptr);
  HostVector* v = vectorOf(step);
  // The refused call must leave the stream empty, or the length compared below would be too large.
  EXPECT_EQ(ssm::hostCmpSaveProgram(v, &step.compiler, 1, store, out, 1), kBad);
  EXPECT_EQ(ssm::hostCmpSaveProgram(v, &step.compiler, 0, store, out, 1), 0);
  // The entry holds the bytes the compiler writes for the program.
  ssm_run_test::MemoryItem direct;
  // A second save of the same program, straight into memory, gives the length to expect; the sizes
  // are compared here, and loading the entry checks the content.
  ASSERT_EQ(step.ops->saveProgram(&step.compiler, &ssm_run_test::kMemoryAccess, &direct), 0);
  EXPECT_EQ(out->remaining(out), static_cast<int64_t>(direct.bytes.size()));
  // The write stream is closed before the same stream name is opened for reading.
  out->close(out);
  // And the executor loads it.
  ItemStoreStream* in =
      store->openStream(store, item, streamName.data(), static_cast<int64_t>(streamName.size()),
                        kStreamRead, &status);
  ASSERT_NE(in, nullptr);
  ssm::SspRunModel run{};
  // The executor has to be loaded before the program, which it takes from the stream.
  ASSERT_EQ(ssm::sspLoadProgramExecutor(run, host->services()), 0);
  ASSERT_EQ(ssm::sspLoadProgram(run, ssm::sspProgramStreamAccess(), in), 0);
  // Finding the parameter by name shows that the symbols came through the save and the load.
  EXPECT_NE(run.program->ops->findSymbol(run.program, "a", 1, 0), nullptr);
  // Taken down from the inside out: the stream before its item, then the pools of the run, and the
  // store last.
  in->close(in);
  item->close(item);
  ssm::sspReleaseRunPools(run);
  if (store->release != nullptr) store->release(store);
}

}  // namespace
