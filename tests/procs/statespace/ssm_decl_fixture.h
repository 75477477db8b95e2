// What the hand-built models of the state space tests share: the declaration records as the
// statement handlers and the layout leave them, their hand-over to a context, the symbol lists
// the records point into, and dense views of the packed and sparse system matrices with an
// element-by-element comparison.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "statespace/sparse_rows.h"

namespace ssm_test {

using Dense = std::vector<std::vector<double>>;

struct DeclRecords {
  std::vector<ssm::SspStateDecl> states;
  std::vector<ssm::SspTrendDecl> trends;
  std::vector<ssm::SspCompDecl> comps;
  std::vector<ssm::SspIrregDecl> irregs;
  std::vector<ssm::SspModelDecl> models;
  // The items of the symbol lists handed out below; a deque, so earlier lists stay in place.
  std::deque<std::vector<HostProgramSymbol*>> listStorage;

  // Points the context at the records; a kind without records gets a null array.
  void bindDecls(ssm::SspContext& c) {
    c.decls.stateDeclCount = static_cast<int32_t>(states.size());
    c.decls.stateDecls = states.empty() ? nullptr : states.data();
    c.decls.trendDeclCount = static_cast<int32_t>(trends.size());
    c.decls.trendDecls = trends.empty() ? nullptr : trends.data();
    c.decls.compDeclCount = static_cast<int32_t>(comps.size());
    c.decls.compDecls = comps.empty() ? nullptr : comps.data();
    c.decls.irregDeclCount = static_cast<int32_t>(irregs.size());
    c.decls.irregDecls = irregs.empty() ? nullptr : irregs.data();
    c.decls.modelCount = static_cast<int32_t>(models.size());
    c.decls.modelDecls = models.empty() ? nullptr : models.data();
  }

  // Gives the context the lists of the records' names, in record order, as the front end does.
  void bindNames(ssm::SspContext& c) {
    c.decls.stateNames = namesOf(states);
    c.decls.trendNames = namesOf(trends);
    c.decls.compNames = namesOf(comps);
    c.decls.irregNames = namesOf(irregs);
  }

  // A symbol list over `symbols` (full: its capacity is its count) that lives as the records do.
  ssm::SspSymbolList holdList(std::vector<HostProgramSymbol*> symbols) {
    ssm::SspSymbolList l = store(std::move(symbols));
    l.capacity = l.count;
    return l;
  }

 private:
  ssm::SspSymbolList store(std::vector<HostProgramSymbol*> symbols) {
    listStorage.push_back(std::move(symbols));
    ssm::SspSymbolList l{};
    l.count = static_cast<int32_t>(listStorage.back().size());
    l.items = listStorage.back().data();
    return l;
  }
  template <class Decl>
  ssm::SspSymbolList namesOf(const std::vector<Decl>& decls) {
    std::vector<HostProgramSymbol*> names;
    for (const Decl& d : decls) names.push_back(d.name);
    return store(std::move(names));
  }
};

// A sparse matrix as a dense one of its own shape; entries of one row in one column add up.
inline Dense denseOfSparse(const SparseRows& s) {
  Dense out(static_cast<size_t>(s.rows), std::vector<double>(static_cast<size_t>(s.columns)));
  for (int32_t i = 0; i < s.rows; ++i)
    for (int32_t e = 0; e < s.rowTable[i].count; ++e)
      out[i][s.rowTable[i].first[e].column] += s.rowTable[i].first[e].value;
  return out;
}

// A packed lower triangle of order n as the full symmetric matrix.
inline Dense denseOfPacked(const double* p, int32_t n) {
  Dense out(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      out[i][j] = p[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i];
  return out;
}

// Element-by-element comparison with a tolerance, after the shapes agree.
inline void expectDenseNear(const Dense& actual, const Dense& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size()) << "row " << i;
    for (size_t j = 0; j < expected[i].size(); ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "(" << i << ", " << j << ")";
  }
}

}  // namespace ssm_test
