// ARMA trend elements built by hand for the element tests: the orders and flags the TREND
// handler would set, the work areas laid out from a step pool, a transition with its transposed
// copy, and dense views of the packed and sparse matrices.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/model/arma_trend.h"
#include "ssm_decl_fixture.h"
#include "statespace/sparse_rows.h"

namespace ssm_arma_test {

using ssm_test::Dense;

struct Orders {
  int32_t p = 0, q = 0, sp = 0, sq = 0, s = 1, d = 0, sd = 0;
  bool apart = false;  // differencing carried in states of its own
};

// One element with its records from the pool. Coefficients are in part order (AR, seasonal AR,
// MA, seasonal MA), each as the factor 1 - sum c B^lag takes them; estimated parts are
// numbered from component parameter 0.
struct Element {
  HostPool* pool = host::createPool("arma");
  ssm::SspStepAlloc arena{pool};
  ssm::SspTrendArmaTerm term{};

  Element(const Orders& o, std::vector<double> ar, std::vector<double> sar, std::vector<double> ma,
          std::vector<double> sma, bool estimated, int32_t position) {
    term.p = o.p;
    term.q = o.q;
    term.sp = o.sp;
    term.sq = o.sq;
    term.seasonLength = o.s;
    term.d = o.d;
    term.sd = o.sd;
    term.differencedNotDiffuse = o.apart ? 1 : 0;
    term.arPolynomialCount = o.p + o.sp < 1 ? 0 : (o.p > 0 && o.sp > 0 ? 2 : 1);
    term.maPolynomialCount = o.q + o.sq < 1 ? 0 : (o.q > 0 && o.sq > 0 ? 2 : 1);
    const uint8_t flag = estimated ? 1 : 0;
    term.arEstimated = o.p > 0 ? flag : 0;
    term.sarEstimated = o.sp > 0 ? flag : 0;
    term.maEstimated = o.q > 0 ? flag : 0;
    term.smaEstimated = o.sq > 0 ? flag : 0;
    term.position = position;
    ssm::sspBlockLagSpan(term);
    ssm::sspArmaWorkSize(term, arena);
    ssm::sspNumberArmaParts(term, 0);
    const auto fill = [](ssm::SspLagPolynomial* factor, const std::vector<double>& values) {
      if (factor != nullptr) std::copy(values.begin(), values.end(), factor->coefficients);
    };
    fill(o.p > 0 ? &term.arPolynomials[0] : nullptr, ar);
    fill(o.sp > 0 ? &term.arPolynomials[o.p > 0 ? 1 : 0] : nullptr, sar);
    fill(o.q > 0 ? &term.maPolynomials[0] : nullptr, ma);
    fill(o.sq > 0 ? &term.maPolynomials[o.q > 0 ? 1 : 0] : nullptr, sma);
  }
  ~Element() { pool->release(pool); }
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Coefficient k in part order (the order of the element's columns).
  double& coefficient(int32_t k) {
    for (int32_t i = 0; i < term.arPolynomialCount; ++i) {
      if (k < term.arPolynomials[i].lagCount) return term.arPolynomials[i].coefficients[k];
      k -= term.arPolynomials[i].lagCount;
    }
    for (int32_t i = 0; i < term.maPolynomialCount; ++i) {
      if (k < term.maPolynomials[i].lagCount) return term.maPolynomials[i].coefficients[k];
      k -= term.maPolynomials[i].lagCount;
    }
    ADD_FAILURE() << "no coefficient " << k;
    return term.p > 0 ? term.arPolynomials[0].coefficients[0] : term.maPolynomials[0].coefficients[0];
  }
};

// A transition of order n with room for `capacity` entries.
struct Transition {
  std::vector<SparseRowSlot> rowTable;
  std::vector<SparseEntry> entries;
  SparseRows rows{};
  SparseRows* transposed = nullptr;
  HostPool* pool = host::createPool("transposed");

  Transition(int32_t n, int32_t capacity)
      : rowTable(static_cast<size_t>(n)), entries(static_cast<size_t>(capacity)) {
    rows.rows = rows.columns = n;
    rows.entryCount = capacity;
    rows.rowTable = rowTable.data();
    rows.entries = entries.data();
  }
  ~Transition() { pool->release(pool); }
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;
  // The transposed copy, once the pattern is written (its entry count the used entries).
  void transpose(int32_t used) {
    rows.entryCount = used;
    ASSERT_EQ(ssnNewSparseRows(pool, &transposed, &rows), 0);
  }
};

inline Dense dense(const SparseRows& m) { return ssm_test::denseOfSparse(m); }

inline Dense dense(const std::vector<double>& packed, int32_t n) {
  return ssm_test::denseOfPacked(packed.data(), n);
}

inline std::vector<double> packedZeros(int32_t n) {
  return std::vector<double>(static_cast<size_t>(n * (n + 1) / 2), 0.0);
}

inline void expectNear(const Dense& actual, const Dense& expected, double tolerance,
                       const char* what) {
  SCOPED_TRACE(what);
  ssm_test::expectDenseNear(actual, expected, tolerance);
}

}  // namespace ssm_arma_test
