// The score element texts that are written as plain XML (ESMScore and its IDMScore and EXTScore
// twins holding stored forecasts, ARIMAXScore holding the recursion state of an ARIMA(X)
// model) and the 18-character model code that goes with every score. The texts are UTF-16 in a
// text buffer over the caller's pool (freed with the pool's word 4); the document assembly
// (score_document.h) embeds them as CDATA in the score groups of the score document.
#pragma once

#include <cstdint>
#include <string_view>

#include "engines/arima/score_state.h"
#include "framework/model_code.h"
#include "manager/xmlis_text.h"
#include "tidemark/host/abi.h"

// Element types of mgrWriteEsmScore.
enum : int32_t { kScoreElementEsm = 0, kScoreElementIdm = 1, kScoreElementExt = 2 };
// Statuses of the writers beside the buffer's -2 and -11.
enum : int32_t { kScoreBadElement = -999, kScoreBadMethod = -2 };

// Post adjustments applied by the evaluator after forecasting: one operation code (1 ADD,
// 2 SUBTRACT, 3 MULTIPLY, 4 DIVIDE, 5 MIN, 6 MAX, else NONE) and one value per position.
struct MgrPostAdjustments {
  const double* values = nullptr;
  const int32_t* operations = nullptr;
  int32_t count = 0;
};

// Stored forecasts: `count` positions from the first forecast position; any array may be null.
struct MgrStoredForecasts {
  int32_t elementType = kScoreElementEsm;
  int32_t count = 0;
  const double* predicted = nullptr;
  const double* standardErrors = nullptr;
  const double* lower = nullptr;
  const double* upper = nullptr;
  MgrPostAdjustments post;
};

// What an ARIMAXScore element holds beside the engine's score state.
struct MgrArimaxScoreInput {
  const ArimaScoreState* state = nullptr;
  // Future input values: inputSeries[i] indexed by time, read at first .. first + lead - 1
  // for the inputs whose flag is nonzero (null flags: none).
  const double* const* inputSeries = nullptr;
  const int32_t* inputFlags = nullptr;
  int64_t first = 0;
  int64_t lead = 0;
  // The symbols: element 0 the dependent series, element i the i-th input (inputCount + 1).
  const std::u16string_view* symbols = nullptr;
  MgrPostAdjustments post;
};

// Writes the stored-forecast element. 0 with the text; -999 for an element type other than 0,
// 1 or 2; the buffer's -2 or -11. On failure *text is null and *length 0.
int32_t mgrWriteEsmScore(HostPool* pool, const MgrStoredForecasts& in, char16_t** text,
                         int64_t* length);

// Writes the ARIMAXScore element. 0 with the text; -2 for a method other than 0, 1 or 2 (or a
// null state); the buffer's status. On failure *text is null and *length 0.
int32_t mgrWriteArimaxScore(HostPool* pool, const MgrArimaxScoreInput& in, char16_t** text,
                            int64_t* length);

// Model type characters of position 2 of a model code.
enum : int32_t {
  kScoreCodeArima = 7,
  kScoreCodeEsm = 9,
  kScoreCodeIdm = 10,
  kScoreCodeUcm = 22,
  kScoreCodeCombination = 26,
  kScoreCodeDocument = 28,
};

// The code every family (and the whole document) attaches to its score: a 1, the type, kind 3
// and the three flags 2.
void mgrFamilyModelCode(int32_t type, char code[18]);

// Puts a double with 17 significant digits ("%.17g"), so that it reads back to the same bits;
// a missing value is written as ".".
int32_t mgrPutScoreNumber(XmlisText& out, double value);
