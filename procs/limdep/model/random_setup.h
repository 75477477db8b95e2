// The random-parameter set-up of a RANDOM statement: the extension that evaluates the random
// parameters is loaded and instantiated, then the method (quadrature, simulation or Halton
// draws) with its draws, seed and primes, the random effects with their label, and the SUBJECT
// variable are read and checked against the model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/model/model_records.h"
#include "procs/limdep/model/model_setup.h"

namespace limdep {

struct ProcedureContext;

// The random-parameter extension: load gives the extension (null when it cannot be loaded),
// create an instance of it (null on failure), release frees both (the instance may be null).
struct RandomExtension {
  void* context = nullptr;
  void* (*load)(void* context) = nullptr;
  void* (*create)(void* context, void* extension) = nullptr;
  void (*release)(void* context, void* extension, void* instance) = nullptr;
};

enum RandomMethod : int32_t { kRandomSimulation = 1, kRandomHermite = 2, kRandomHalton = 3 };

struct RandomParameterState {
  bool active = false;
  int32_t method = kRandomHalton;
  int32_t draws = 0;
  int32_t quadraturePoints = 0;
  int32_t start = 11;
  double seed = -1;
  std::vector<double> primes;
  bool noCorrelation = false;
  bool intercept = false;
  std::vector<NameEntry*> effects;
  std::string label;  // "Intercept" and the effects' names, blank-separated
  std::string subjectName;
  NameEntry* subject = nullptr;
  // The SUBJECT variable as the data set describes it (the defaults when it is not known).
  ModelVariableAttributes subjectAttributes;
  const RandomExtension* extension = nullptr;
  void* loaded = nullptr;
  void* instance = nullptr;
  int32_t effectCount() const { return static_cast<int32_t>(effects.size()) + (intercept ? 1 : 0); }
};

// Loads the extension and sets up the RANDOM statement. 0 (also when the statement has no
// SUBJECT and the model runs without random parameters), or 1 after a message. A missing
// extension or instance ends the step with 1012. `variables` (may be null) describes the
// SUBJECT variable.
int32_t ldvSetUpRandom(ProcedureContext& context, const RandomExtension* extension,
                       ModelSetup& setup, RandomParameterState& state,
                       const ModelVariableSource* variables = nullptr);

// Reads and checks the RANDOM statement once the extension is loaded. 0 or 1.
int32_t ldvSetUpRandomParameters(ProcedureContext& context, ModelSetup& setup,
                                 RandomParameterState& state,
                                 const ModelVariableSource* variables = nullptr);

// Releases the extension and its instance and clears the state.
void ldvReleaseRandomParameters(ProcedureContext& context, RandomParameterState& state);

}  // namespace limdep
