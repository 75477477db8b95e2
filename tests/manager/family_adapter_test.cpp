// Tests of the family rules of the manager's candidate fits beyond the common path: a UCM
// prepare that the engine keeps refusing with -15 is tried once more and then fails the model,
// instead of being retried without end. The UCM engine is replaced by a host sibling that counts
// its prepares.
#include <gtest/gtest.h>

#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "framework/output_names.h"
#include "manager/output_rows.h"
#include "manager_run_fixture.h"

namespace {

// ---- A fake UCM engine whose prepare refuses the first `refusals` calls with -15 ----

struct PrepareCount {
  int32_t refusals = 0;
  int32_t prepares = 0;
  int32_t fits = 0;
};
PrepareCount* gCount = nullptr;  // the running test's counters

int32_t fakeOk(ModelObject*) { return 0; }
int32_t fakeSet(ModelObject*, int32_t, const void*) { return 0; }
int32_t fakeGet(ModelObject*, int32_t, void*) { return -3; }
int32_t fakeAdd(ModelObject*, int32_t, const void*, int32_t, MoVariable** out) {
  *out = nullptr;
  return 0;
}
int32_t fakeData(ModelObject*, MoVariable*, MoDataWindow*, int32_t) { return 0; }
int32_t fakePrepare(ModelObject*, int32_t) {
  return gCount->prepares++ < gCount->refusals ? -15 : 0;
}
int32_t fakeFit(ModelObject*) {
  ++gCount->fits;
  return 0;
}
int32_t fakeWindow(ModelObject*, int32_t, MoSeriesWindow*) { return 0; }
int32_t fakeEstimates(ModelObject*, MoEstimateTable* out) {
  *out = MoEstimateTable{};
  return 0;
}
int32_t fakeStatistics(ModelObject*, int32_t, int32_t, FitStatistics*) { return -3; }
int32_t fakeDestroy(void* object, int64_t, int64_t, int64_t) {
  delete static_cast<ModelObject*>(object);
  return 0;
}
ModelOperationTable fakeTable() {
  ModelOperationTable t{};
  t.reset = fakeOk;
  t.setOption = fakeSet;
  t.getOption = fakeGet;
  t.addVariable = fakeAdd;
  t.setVariableData = fakeData;
  t.prepare = fakePrepare;
  t.fit = fakeFit;
  t.forecast = fakeOk;
  t.getSeriesWindow = fakeWindow;
  t.getEstimates = fakeEstimates;
  t.getFitStatistics = fakeStatistics;
  return t;
}
ModelOperationTable gTable = fakeTable();
ModelObject* fakeCreate(ExtensionHeader*, const void*, const CreateSettings*) {
  auto* object = new ModelObject{};
  object->magic = kExtensionMagic;
  object->destroy = fakeDestroy;
  object->operations = &gTable;
  return object;
}
struct FakeEngine {
  ExtensionHeader header{};
  EngineInterfaceBlock block{};
};
int32_t fakeEngineDestroy(ExtensionHeader* header) {
  delete reinterpret_cast<FakeEngine*>(header);
  return 0;
}
void* refusingUcmEngine(HostServices*, HostMessageSink*) {
  auto* engine = new FakeEngine{};
  engine->header.magic = kExtensionMagic;
  engine->header.name = "vxhollin";
  engine->header.destroy = fakeEngineDestroy;
  engine->header.interfaceBlock = &engine->block;
  engine->block.createFromSpec = fakeCreate;
  return &engine->header;
}

constexpr char kUcm[] = R"(<UCMSpec version="1" label="LL"><Dependent symbol="sales"/>
    <Irregular/><Level/></UCMSpec>)";

class FamilyAdapterTest : public manager_test::ManagerRunTest {
 protected:
  void SetUp() override {
    ManagerRunTest::SetUp();
    documents_["LL"] = {'H', host::toUtf16(kUcm)};
    host_->registerSibling("vxhollin", refusingUcmEngine);
  }
};

TEST_F(FamilyAdapterTest, AUcmPrepareRefusedWithMinusFifteenIsTriedOnceMore) {
  struct Case {
    int32_t refusals;
    int32_t prepares;  // in the selection pass
    int32_t fits;
  };
  for (const Case& c : {Case{1, 2, 1}, Case{5, 2, 0}}) {
    PrepareCount count{c.refusals};
    gCount = &count;
    // The model alone with the simple smoother: the selection pass is the only one that fits
    // the UCM model (it is not chosen: the fake gives no forecasts).
    runList(R"(<ModelSelection><ModelSpec file="ll"/><ModelSpec file="simple"/>
               <Holdout absolute="4"/></ModelSelection>)",
            series(30));
    EXPECT_EQ(count.prepares, c.prepares) << c.refusals;
    EXPECT_EQ(count.fits, c.fits) << c.refusals;
    session_->close(session_, 0, 0, 0);
    session_ = nullptr;
    node_->destroy(node_);
    node_ = nullptr;
  }
  gCount = nullptr;
}

}  // namespace
