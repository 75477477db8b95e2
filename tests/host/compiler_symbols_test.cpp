// Symbol queries of the host compiler: what each symbol is computed from (through assigned
// symbols in between, conditions and array subscripts), the same-expression test, the marks
// of symbols that vary with the observation after the data set is bound, and symbol lists
// whose values move into the procedure's array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace {

using compiler_test::CompiledStep;

const char* kProgram =
    "parms p;\n"
    "a = x + 1; b = a * p; c = 5;\n"
    "if d > 0 then e = 1;\n"
    "array arr[2] r1 r2;\n"
    "f = arr[k]; g = arr[1];\n"
    "h = label;";
const char* kData = "x,d,label\n1,2,one\n3,4,two\n";

std::vector<std::string> uses(CompiledStep& step, const char* name) {
  std::vector<std::string> names;
  HostProgram* table = step.compiler.symbolTable;
  HostProgramSymbol* symbol = step.symbol(name);
  for (HostProgramSymbol* used = step.ops->nextRef(table, symbol, nullptr); used != nullptr;
       used = step.ops->nextRef(table, symbol, used))
    names.emplace_back(used->name, used->length);
  EXPECT_EQ(step.ops->hasRefs(table, symbol), names.empty() ? 0 : 1) << name;
  return names;
}

TEST(CompilerSymbolsTest, WhatEachSymbolIsComputedFrom) {
  CompiledStep step(kProgram, kData);
  ASSERT_TRUE(step.compiled()) << step.log();
  using Names = std::vector<std::string>;
  EXPECT_EQ(uses(step, "b"), (Names{"a", "p", "x"}));  // through a
  EXPECT_EQ(uses(step, "a"), (Names{"x"}));
  EXPECT_EQ(uses(step, "c"), Names{});
  EXPECT_EQ(uses(step, "p"), Names{});
  EXPECT_EQ(uses(step, "e"), (Names{"d"}));  // under its condition
  EXPECT_EQ(uses(step, "f"), (Names{"k", "arr", "r1", "r2"}));
  EXPECT_EQ(uses(step, "g"), (Names{"r1"}));  // a constant subscript names its element

  HostProgram* table = step.compiler.symbolTable;
  auto same = [&](const char* a, const char* b) {
    return step.ops->sameExpr(table, step.symbol(a)->expression, step.symbol(b)->expression);
  };
  EXPECT_EQ(same("b", "p"), 1);
  EXPECT_EQ(same("p", "b"), 1);
  EXPECT_EQ(same("p", "p"), 1);
  EXPECT_EQ(same("c", "p"), 0);
  EXPECT_EQ(same("x", "p"), 0);
  EXPECT_EQ(step.ops->sameExpr(table, step.symbol("p"), step.symbol("b")), 1);  // symbols too
}

TEST(CompilerSymbolsTest, BindingTheDataSetMarksWhatVariesWithTheObservation) {
  CompiledStep step(kProgram, kData);
  ASSERT_TRUE(step.compiled()) << step.log();
  EXPECT_EQ(step.symbol("x")->dataVariable, 1);
  EXPECT_EQ(step.symbol("d")->dataVariable, 2);
  EXPECT_EQ(step.symbol("label")->dataVariable, 3);
  EXPECT_EQ(step.symbol("label")->type, 'c');
  EXPECT_EQ(step.symbol("a")->dataVariable, 0);
  for (const char* name : {"x", "d", "a", "b", "e"})
    EXPECT_EQ(step.symbol(name)->attribute25 & 0x10, 0x10) << name;
  for (const char* name : {"c", "p", "f", "g", "k"})
    EXPECT_EQ(step.symbol(name)->attribute25 & 0x10, 0) << name;
}

TEST(CompilerSymbolsTest, ListedValuesLiveInTheProceduresArray) {
  CompiledStep step(kProgram, kData);
  ASSERT_TRUE(step.compiled());
  step.value("x") = 7;
  HostSymbolList list{};
  EXPECT_EQ(step.ops->listAddSymbol(&list, step.symbol("x"), &step.compiler), 0);
  EXPECT_EQ(step.ops->listAddVar(&list, step.symbol("d"), &step.compiler), 0);
  HostProgramSymbol* elements[] = {step.symbol("r1"), step.symbol("r2")};
  EXPECT_EQ(step.ops->listAddArray(&list, 2, elements, &step.compiler), 0);
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.items[2], step.symbol("r1"));
  double values[4] = {};
  ASSERT_EQ(step.ops->listToArray(&list, values, &step.compiler), 0);
  EXPECT_EQ(values[0], 7);  // the value moved with the symbol
  EXPECT_EQ(step.symbol("x")->value, &values[0]);

  // The procedure writes an observation into the array; the run reads it.
  values[0] = 10;
  values[1] = 1;
  values[2] = 100;
  values[3] = 200;
  step.value("k") = 2;
  step.value("p") = 3;
  ASSERT_EQ(step.run().status, 0);
  EXPECT_EQ(step.value("b"), 33);
  EXPECT_EQ(step.value("e"), 1);
  EXPECT_EQ(step.value("f"), 200);
  EXPECT_EQ(step.value("g"), 100);

  step.ops->freeList(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
  // A failed addition sets the compiler's error word.
  EXPECT_NE(step.ops->listAddVar(&list, nullptr, &step.compiler), 0);
  EXPECT_NE(step.compiler.errorWord, 0);
  step.ops->freeList(&list);
}

// A caller restarts a list by setting its count to 0: the next additions are the whole list.
TEST(CompilerSymbolsTest, ALoweredCountRestartsTheList) {
  CompiledStep step(kProgram, kData);
  ASSERT_TRUE(step.compiled());
  HostSymbolList list{};
  ASSERT_EQ(step.ops->listAddVar(&list, step.symbol("x"), &step.compiler), 0);
  ASSERT_EQ(step.ops->listAddVar(&list, step.symbol("d"), &step.compiler), 0);
  list.count = 0;
  ASSERT_EQ(step.ops->listAddVar(&list, step.symbol("d"), &step.compiler), 0);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.items[0], step.symbol("d"));
  list.count = 1;  // keeping the count keeps the items
  ASSERT_EQ(step.ops->listAddVar(&list, step.symbol("x"), &step.compiler), 0);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.items[0], step.symbol("d"));
  EXPECT_EQ(list.items[1], step.symbol("x"));
  step.ops->freeList(&list);
}

}  // namespace

namespace {

// A large array read with a variable subscript: every element is a use of the result; the
// queries stay linear in the program's size (this runs in well under a second).
TEST(CompilerSymbolsTest, LargeArraysStayCheap) {
  CompiledStep step("array big[300, 600]; big[1, 3] = x; y = big[1, k]; z = big[1, 2];", "x\n1\n");
  ASSERT_TRUE(step.compiled()) << step.log();
  EXPECT_EQ(step.symbol("y")->attribute25 & 0x10, 0x10);  // through big3, from x (180000 elements)
  EXPECT_EQ(step.symbol("z")->attribute25 & 0x10, 0);
  HostProgram* table = step.compiler.symbolTable;
  EXPECT_EQ(step.ops->sameExpr(table, step.symbol("y"), step.symbol("x")), 1);
  step.value("x") = 4;
  step.value("k") = 3;
  step.run();
  EXPECT_EQ(step.value("y"), 4);
}

}  // namespace
