// The model object: creation with its defaults and failures, the default operations of its
// table, the locks its operations take, the guarded prepare and fit (a trap ends the operation
// with -16 and leaves the object usable), busy objects, result series and parameter
// specifications, and progress notifications.
#include "framework/model_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework_fixture.h"
#include "runtime/trap.h"
#include "runtime/trap_math.h"

namespace framework_test {
namespace {

// Each test starts with an extension built over the real host. A test that needs refusals or
// counts swaps it for one built over its own FaultHost. The models are made by the tests, since
// their settings differ.
class ModelObjectTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(createExtension(), 0);
  }
  // A model without a lock of its own whose lock is the test's recording lock.
  TestModel* modelWithRecordingLock(const CreateSettings* settings = nullptr) {
    // The settings must not ask for a lock: the next line overwrites the pointer, and a lock the
    // object had made for itself would no longer be reachable through it.
    TestModel* model = createModel(settings);
    if (model != nullptr) moState(&model->base)->lock = &lock_.table;
    return model;
  }
  // Owned by the fixture. Its release does nothing, so an object that lets go of it leaves the
  // recorded modes and counts readable.
  RecordingLock lock_;
};

TEST(CreateSettingsCopy, NullGivesZeroWithDefaultEncodingAndGivenEncodingIsKept) {
  CreateSettings copy{};
  // Set to a nonzero value so that the zero checked below must come from the copy clearing the
  // field.
  copy.wantLock = 9;
  moCopyCreateSettings(&copy, nullptr, moDefaultEncoding());
  EXPECT_EQ(copy.wantLock, 0u);
  EXPECT_EQ(copy.sink, nullptr);
  EXPECT_EQ(copy.encoding, 62);
  CreateSettings source{};
  source.encoding = 25;
  source.seasonLength = -4;
  // A nonzero encoding in the source wins over the default passed as the last argument: 25 stays
  // although 62 is offered. The negative season length also passes through, so the copy does no
  // range check.
  moCopyCreateSettings(&copy, &source, 62);
  EXPECT_EQ(copy.encoding, 25);
  EXPECT_EQ(copy.seasonLength, -4);
}

TEST_F(ModelObjectTest, NullSettingsGiveOwnJournalNoLockAndDefaultOperations) {
  FaultHost faults(services_);
  // The fixture's extension uses the real host. It is destroyed and its pointer cleared before
  // createExtension writes the new one into the same member.
  moExtDestroy(extension_);
  extension_ = nullptr;
  ASSERT_EQ(createExtension(faults.services()), 0);
  ModelObject* o = nullptr;
  ASSERT_EQ(moCreate(extension_, sizeof(ModelObject), nullptr, &o), 0);
  ModelPrivateState* state = moState(o);
  EXPECT_EQ(o->magic, 0x6F76656Eu);
  EXPECT_EQ(o->destroy, moDestroy);
  EXPECT_EQ(o->operations->state, state);
  // The operation table lies inside the object's own memory, 40 bytes from its start. A change to
  // the fields in front of it shows up here.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(o->operations), reinterpret_cast<uint8_t*>(o) + 40);
  EXPECT_EQ(state->extension, extension_);
  EXPECT_EQ(state->encoding, 62);
  EXPECT_EQ(state->settings.reportStatuses, 0u);
  EXPECT_EQ(state->lock, nullptr);
  ASSERT_NE(state->ownJournal, nullptr);
  // Without a caller's sink, both fields name the same journal. Only ownJournal tells whether the
  // object made it, and it stays null when the sink was given.
  EXPECT_EQ(state->sink, state->ownJournal);
  // The whole list is compared, so this also shows that one journal was requested, counting from
  // the creation of the extension.
  EXPECT_EQ(faults.journalNames, std::vector<std::string>{"QMOJnl"});
  EXPECT_NE(state->dataPool, nullptr);
  EXPECT_NE(state->trackerHandle, 0);
  EXPECT_EQ(state->busyCount.tag, 3157);
  EXPECT_EQ(state->symbolFreeze.tag, 3157);
  EXPECT_EQ(state->options.significance, 0.05);
  EXPECT_EQ(state->options.notifyProgress, 1);

  ModelOperationTable* t = o->operations;
  int64_t size = 0;
  // The size comes back through the pointer and the return value is only the status: 100 goes in,
  // 140 comes out.
  EXPECT_EQ(t->getRecordSize(o, 100, &size), 0);
  EXPECT_EQ(size, 140);
  EXPECT_EQ(t->reserved10(o), -3);
  // An operation without a default body answers -4 until an engine puts its own routine in the
  // slot, as createModel does for prepare and fit. These six share one signature and can be looped
  // over; those with more arguments follow singly.
  for (auto op :
       {t->reserved26, t->reserved27, t->reserved28, t->reserved29, t->fit, t->forecast}) {
    EXPECT_EQ(op(o), -4);
  }
  EXPECT_EQ(t->prepare(o, 1), -4);
  EXPECT_EQ(t->getEstimates(o, nullptr), -4);
  EXPECT_EQ(t->getFitStatistics(o, 1, 0, nullptr), -4);
  // This object came straight from moCreate and has no engine part, so moDestroy is called on it
  // directly. The tracker wrapper then counts its one unregistration.
  EXPECT_EQ(moDestroy(o), 0);
  EXPECT_EQ(faults.unregistered.load(), 1);
}

TEST_F(ModelObjectTest, CallersSinkIsUsedAndOutlivesTheObject) {
  FaultHost faults(services_);
  moExtDestroy(extension_);
  extension_ = nullptr;
  ASSERT_EQ(createExtension(faults.services()), 0);
  CreateSettings settings{};
  settings.sink = sink_;
  settings.wantLock = 1;
  settings.seasonLength = 17;
  TestModel* model = createModel(&settings);
  ASSERT_NE(model, nullptr);
  ModelPrivateState* state = moState(&model->base);
  EXPECT_EQ(state->sink, sink_);
  EXPECT_EQ(state->ownJournal, nullptr);
  EXPECT_TRUE(faults.journalNames.empty());
  ASSERT_NE(state->lock, nullptr);
  // The list also holds the record of any lock requested while the extension was created, so the
  // object's lock is the last entry.
  EXPECT_EQ(faults.lockRecords.back(), 1);  // an object lock
  EXPECT_EQ(state->options.seasonLength, 17);
  // The call goes through the object's destroy slot, which holds testModelDestroy. That ends the
  // std::function first and then hands over to moDestroy.
  EXPECT_EQ(model->base.destroy(model, 0, 0, 0), 0);
  // The caller's sink is still there to be used.
  EXPECT_EQ(rtPrintMessage(sink_, 2, u"still here", 0), 0);
  EXPECT_EQ(sinkMessages().back().text, u"still here");
}

// Each creation failure gives its status, reports it through the settings' sink and leaves
// no object registered.
TEST_F(ModelObjectTest, CreationFailuresAreReportedAndLeaveNothing) {
  // Each row switches on one fault and names the status moCreate must return for it.
  struct Case {
    const char* what;
    bool failData, failJournal, failLock, failRegister;
    int32_t status;
  };
  // A refused pool, journal or lock gives -1. In the last row the tracker returns handle 0 and
  // also sets its status to 0, so the expected code has to come from the framework; its top bit is
  // set, which makes it negative as an int32_t.
  const Case cases[] = {
      {"no data pool", true, false, false, false, -1},
      {"no journal", false, true, false, false, -1},
      {"no lock", false, false, true, false, -1},
      {"not registered", false, false, false, true, static_cast<int32_t>(0x803fc009u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new host table for each row starts with no faults chosen and all counters at zero.
    FaultHost faults(services_);
    ExtensionHeader* extension = nullptr;
    // The extension is created before any fault is switched on, so the refusals strike moCreate
    // and not this call.
    ASSERT_EQ(moExtCreate(faults.services(), nullptr, sizeof(TestEngineHeader), kVersion,
                          kModuleName, &extension),
              0);
    faults.failPoolNamed = c.failData ? "QMOData" : "-";
    faults.failJournal = c.failJournal;
    faults.failLock = c.failLock;
    faults.failRegister = c.failRegister;
    const uint8_t record[80] = {};
    HostMessageSink* sink = services_->createJournal(services_, record, nullptr, "case");
    CreateSettings settings{};
    settings.reportStatuses = 1;
    settings.wantLock = 1;
    // An object given a sink requests no journal of its own, so the journal fault can only strike
    // when the sink is null. That row therefore has no messages to check further down.
    settings.sink = c.failJournal ? nullptr : sink;
    // Starts as a non-null address that is never read through, so the null found afterwards must
    // have been written by moCreate.
    ModelObject* o = reinterpret_cast<ModelObject*>(&settings);  // cleared on failure
    EXPECT_EQ(moCreate(extension, sizeof(ModelObject), &settings, &o), c.status);
    EXPECT_EQ(o, nullptr);
    const auto& m = *host::journalMessages(sink);
    if (!c.failJournal) {
      // A reported failure leaves two messages, the trace line first and the status second. For
      // the unregistered object only the count and the trace line are checked.
      ASSERT_EQ(m.size(), 2u);
      EXPECT_NE(m[0].text.find(u"TRACE STATUS RETURN FROM: vxpinion"), std::u16string::npos);
      if (c.status == -1) {
        EXPECT_EQ(m[1].status, reported(0x833FD001u));
      }
    }
    // No failure may unregister anything, not even the last row, where registration was tried but
    // gave no handle.
    EXPECT_EQ(faults.unregistered.load(), 0);
    EXPECT_EQ(moExtDestroy(extension), 0);
    sink->release(sink);
  }
}

TEST_F(ModelObjectTest, BadCreationArgumentsGiveMinusThree) {
  ModelObject* o = nullptr;
  // Each call has one bad argument: a size 8 bytes below the base object, no extension, and no
  // place for the result.
  EXPECT_EQ(moCreate(extension_, sizeof(ModelObject) - 8, nullptr, &o), -3);
  EXPECT_EQ(moCreate(nullptr, sizeof(ModelObject), nullptr, &o), -3);
  EXPECT_EQ(moCreate(extension_, sizeof(ModelObject), nullptr, nullptr), -3);
  EXPECT_EQ(o, nullptr);
}

TEST_F(ModelObjectTest, PrepareRunsUnderTheExclusiveLockAndStoresTheRunMode) {
  TestModel* model = modelWithRecordingLock();
  ASSERT_NE(model, nullptr);
  bool heldDuringWork = false;
  model->work = [&] {
    heldDuringWork = lock_.held;
    return 3;  // an engine warning passes through
  };
  // testPrepare passes the address of its run mode to the guarded run, and the 2 given here is
  // found in the private state below. The positive 3 from the work comes back unchanged.
  EXPECT_EQ(model->base.operations->prepare(&model->base, 2), 3);
  EXPECT_TRUE(heldDuringWork);
  EXPECT_FALSE(lock_.held);
  // Mode 1 is the exclusive request, and the list shows it was made once.
  EXPECT_EQ(lock_.modes, std::vector<int32_t>{1});
  EXPECT_EQ(lock_.waits, std::vector<int32_t>{1});
  EXPECT_EQ(moState(&model->base)->runMode, 2);
  // Detaches the fixture's lock, so the object no longer points at something it does not own.
  moState(&model->base)->lock = nullptr;
}

// A trap inside the work ends the operation with -16, reported when the object reports; the
// lock is released, the frame popped, and the object takes its next operation as usual.
TEST_F(ModelObjectTest, TrapInsideTheWorkGivesMinusSixteenAndLeavesTheObjectUsable) {
  CreateSettings settings{};
  settings.reportStatuses = 1;
  settings.sink = sink_;
  TestModel* model = modelWithRecordingLock(&settings);
  ASSERT_NE(model, nullptr);
  bool afterTrap = false;
  model->work = [&] {
    // The largest double is about e to the power 709.78, so 800 overflows. The trap leaves the
    // lambda at this call, and the assignment below never runs.
    rtExp(800.0);  // overflows: raises the floating-overflow trap
    afterTrap = true;
    return 0;
  };
  EXPECT_EQ(model->base.operations->prepare(&model->base, 1), -16);
  EXPECT_FALSE(afterTrap);
  EXPECT_FALSE(lock_.held);
  // The trap path gives the lock back exactly once.
  EXPECT_EQ(lock_.unlocks, 1);
  ASSERT_EQ(sinkMessages().size(), 2u);
  EXPECT_EQ(sinkMessages()[1].status, reported(0x833FD01Fu));

  model->work = [] { return 0; };
  // The same object now runs a different guarded operation with harmless work. A lock or busy
  // state left over from the trap would show up here.
  EXPECT_EQ(model->base.operations->fit(&model->base), 0);
  EXPECT_EQ(lock_.unlocks, 2);
  // No frame of the operation is left behind: a guarded run of the test's own takes its trap.
  HostJumpBuffer jump{};
  // The result is true when a trap ended the run, and the jump buffer then holds its code.
  EXPECT_TRUE(rtRunGuarded(rtAbortHandler, jump, [] { rtExp(800.0); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  moState(&model->base)->lock = nullptr;
}

TEST_F(ModelObjectTest, GuardedOperationClearsPendingMessagesFirst) {
  TestModel* model = createModel(nullptr);  // own journal, not reporting
  ModelPrivateState* state = moState(&model->base);
  rtPrintMessage(state->ownJournal, 4, u"old", 0);
  state->messageCounter = 8;
  // Starts at a value the journal cannot give here, so the 0 checked later proves that the work
  // ran and found the journal already empty.
  size_t seen = 99;
  model->work = [&] {
    seen = host::journalMessages(state->ownJournal)->size();
    return 0;
  };
  EXPECT_EQ(model->base.operations->fit(&model->base), 0);
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(state->messageCounter, 0);
}

TEST_F(ModelObjectTest, OpenCursorMakesGuardedOperationsBusyWithoutTakingTheLock) {
  TestModel* model = modelWithRecordingLock();
  ModelObject* o = &model->base;
  MoResultCursor* cursor = nullptr;
  // The size may exceed the base cursor, leaving room for further fields behind it, here 16 bytes.
  // Opening raises the object's busy count by one.
  ASSERT_EQ(moOpenResultCursor(o, sizeof(MoResultCursor) + 16, &cursor), 0);
  EXPECT_EQ(moState(o)->busyCount.value, 1);
  cursor->position = 5;
  EXPECT_EQ(cursor->reset(cursor), 0);
  EXPECT_EQ(cursor->position, 0);
  // The busy check comes before the lock: both calls give -5 and the recording lock sees no
  // request.
  EXPECT_EQ(o->operations->prepare(o, 1), -5);
  EXPECT_EQ(o->operations->fit(o), -5);
  EXPECT_TRUE(lock_.modes.empty());
  // Releasing lowers the busy count again, and the cursor is not touched afterwards. The prepare
  // that follows succeeds with 0 because the model has no work set.
  EXPECT_EQ(cursor->release(cursor), 0);
  EXPECT_EQ(moState(o)->busyCount.value, 0);
  EXPECT_EQ(o->operations->prepare(o, 1), 0);
  moState(o)->lock = nullptr;
}

TEST_F(ModelObjectTest, RefusedLockGivesMinusTwoAndRunsNothing) {
  TestModel* model = modelWithRecordingLock();
  ModelObject* o = &model->base;
  lock_.refuse = true;
  bool ran = false;
  model->work = [&] {
    ran = true;
    return 0;
  };
  // Without results the window request would answer -4. Setting this leaves the refused lock as
  // the reason for its failure.
  moState(o)->resultsAvailable = 1;
  MoSeriesWindow window{0, 1, nullptr};
  ParameterSpec spec{};
  EXPECT_EQ(o->operations->prepare(o, 1), -2);
  EXPECT_EQ(o->operations->getSeriesWindow(o, 0, &window), -2);
  EXPECT_EQ(o->operations->addParameterSpec(o, &spec), -2);
  EXPECT_FALSE(ran);
  EXPECT_EQ(moState(o)->parameterSpecCount, 0);
  // A lock that was never obtained must not be unlocked, on any of the three paths.
  EXPECT_EQ(lock_.unlocks, 0);
  moState(o)->lock = nullptr;
}

// Series window and parameter list take the lock shared and exclusively; getting a series
// takes none.
TEST_F(ModelObjectTest, DefaultOperationsTakeTheLockInTheirModes) {
  TestModel* model = modelWithRecordingLock();
  ModelObject* o = &model->base;
  ModelPrivateState* state = moState(o);
  std::vector<double> values{1, 2, 3, 4, 5};
  state->series[0].values = values.data();
  state->options.dependentEnd = 5;
  state->resultsAvailable = 1;
  MoResultSeries* series = nullptr;
  ASSERT_EQ(o->operations->getSeries(o, 0, &series), 0);
  EXPECT_TRUE(lock_.modes.empty());
  MoSeriesWindow window{0, 1, nullptr};
  ASSERT_EQ(o->operations->getSeriesWindow(o, 0, &window), 0);
  ParameterSpec spec{};
  ASSERT_EQ(o->operations->addParameterSpec(o, &spec), 0);
  // Mode 0 is the shared request of the window read, and mode 1 the exclusive one of the call that
  // changes the parameter list. Each is paired with one unlock.
  EXPECT_EQ(lock_.modes, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(lock_.unlocks, 2);
  state->lock = nullptr;
}

TEST_F(ModelObjectTest, ResultSeriesNeedResultsAndAValidNumberAndWindowsAreCut) {
  TestModel* model = createModel(nullptr);
  ModelObject* o = &model->base;
  ModelPrivateState* state = moState(o);
  std::vector<double> values{10, 11, 12, 13, 14, 15, 16, 17};
  state->series[4].values = values.data();
  state->options.dependentEnd = 5;  // the window ends here, not at the storage's end
  MoResultSeries* series = nullptr;
  EXPECT_EQ(o->operations->getSeries(o, 4, &series), -4);
  MoSeriesWindow window{0, 1, nullptr};
  EXPECT_EQ(o->operations->getSeriesWindow(o, 4, &window), -4);
  state->resultsAvailable = 1;
  // With results present, the number itself is checked: 0 to 4 are valid, so 5 and -1 are refused.
  EXPECT_EQ(o->operations->getSeries(o, 5, &series), -3);
  EXPECT_EQ(o->operations->getSeries(o, -1, &series), -3);
  ASSERT_EQ(o->operations->getSeries(o, 4, &series), 0);
  // The caller receives a pointer to the series in the private state, not a copy.
  EXPECT_EQ(series, &state->series[4]);

  double target[8] = {};
  window = {3, 10, target};
  ASSERT_EQ(o->operations->getSeriesWindow(o, 4, &window), 0);
  EXPECT_EQ(window.count, 2);  // 3 + 10 runs past the end 5: cut to 5 - 3
  EXPECT_EQ(target[0], 13);
  EXPECT_EQ(target[1], 14);
  EXPECT_EQ(target[2], 0);
  // With no target given, nothing is copied: data is set to point into the series' own storage at
  // the start position, here the second value.
  window = {1, 2, nullptr};
  ASSERT_EQ(o->operations->getSeriesWindow(o, 4, &window), 0);
  EXPECT_EQ(window.data, values.data() + 1);
  EXPECT_EQ(window.count, 2);
  // A start equal to the end 5 is already out of range, while a count that runs too far is only
  // shortened. Negative starts and counts are refused.
  for (const MoSeriesWindow& bad : {MoSeriesWindow{5, 1, nullptr}, MoSeriesWindow{-1, 1, nullptr},
                                    MoSeriesWindow{0, -1, nullptr}}) {
    // The window is both input and output, so each bad case is copied into a variable the call may
    // write to.
    window = bad;
    EXPECT_EQ(o->operations->getSeriesWindow(o, 4, &window), -3) << bad.start << " " << bad.count;
  }
  EXPECT_EQ(o->operations->getSeriesWindow(o, 5, &window), -3);
  EXPECT_EQ(o->operations->getSeriesWindow(o, 0, nullptr), -3);
}

TEST_F(ModelObjectTest, ParameterSpecificationsAreCopiedInOrder) {
  TestModel* model = createModel(nullptr);
  ModelObject* o = &model->base;
  for (uint8_t i = 1; i <= 5; ++i) {
    // The specification goes out of scope after each round, so the list can only hold these values
    // if it copied them.
    ParameterSpec spec{};
    spec.variable.length = i;  // the record's first and last bytes travel with the copy
    spec.values[3] = 100 + i;
    ASSERT_EQ(o->operations->addParameterSpec(o, &spec), 0);
  }
  EXPECT_EQ(o->operations->addParameterSpec(o, nullptr), -3);
  ModelPrivateState* state = moState(o);
  EXPECT_EQ(state->parameterSpecCount, 5);
  uint8_t expected = 1;
  for (MoParameterSpecNode* n = state->parameterSpecs; n != nullptr; n = n->next, ++expected) {
    EXPECT_EQ(n->spec.variable.length, expected);
    EXPECT_EQ(n->spec.values[3], 100 + expected);
  }
  // The counter starts at 1 and rises with each node, so 6 means that the chain held exactly five
  // and then ended.
  EXPECT_EQ(expected, 6);
  EXPECT_EQ(state->parameterSpecsLast->spec.variable.length, 5);
}

TEST_F(ModelObjectTest, ProgressNotificationsFollowTheSwitchAndTheRoutine) {
  TestModel* model = createModel(nullptr);
  ModelObject* o = &model->base;
  ModelPrivateState* state = moState(o);
  EXPECT_EQ(moNotifyProgress(o, 3, 9), 0);  // on by default, no routine
  state->options.progressRoutine = [](ModelObject* object, int32_t event, int64_t argument,
                                      int32_t flag) -> int32_t {
    // Returns 77 only if the object, event and argument arrive unchanged and the flag is 1, which
    // the framework adds itself. A wrong argument would surface as -1.
    return object != nullptr && event == 3 && argument == 9 && flag == 1 ? 77 : -1;
  };
  EXPECT_EQ(moNotifyProgress(o, 3, 9), 77);
  state->options.notifyProgress = 0;
  // Switched off, the call answers 1 although the routine is still set. This differs both from the
  // routine's 77 and from the 0 given when there is no routine.
  EXPECT_EQ(moNotifyProgress(o, 3, 9), 1);
}

}  // namespace
}  // namespace framework_test
