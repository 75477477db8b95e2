// The procedure's model as the predictive statistics see it: a draw loaded into the active
// parameter records (their values restored when the model goes), the BY group's observations
// walked through the likelihood context's source, and each observation's linear predictor,
// residual and simulated response from the predictions of the OUT= data set.
#pragma once

#include <vector>

#include "procs/limdep/bayes/predictive_statistics.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/output/observation_predictions.h"
#include "procs/limdep/model/model_records.h"

namespace limdep {

class LdvPredictiveModel final : public PredictiveModelSource {
 public:
  // `active`: the non-fixed parameter records in the order of the draws' columns.
  LdvPredictiveModel(LdvLikelihoodContext& likelihood, const ModelSetup& setup,
                     std::vector<ParameterRecord*> active);
  ~LdvPredictiveModel() override;
  LdvPredictiveModel(const LdvPredictiveModel&) = delete;
  LdvPredictiveModel& operator=(const LdvPredictiveModel&) = delete;

  int32_t equationCount() const override;
  bool discrete(int32_t equation) const override;
  int64_t observationCount() const override { return observations_; }
  std::vector<std::string> regressors(int32_t equation) const override;
  int32_t loadDraw(const double* values, int32_t count) override;
  void first() override;
  bool next() override;
  int32_t predict(int32_t equation, bool residual, bool simulate, RandomStream* random,
                  PredictiveValues& out) override;
  double observed(int32_t equation) const override;
  double regressorValue(int32_t equation, int32_t k) const override;
  bool frontierExhausted() const override { return frontierExhausted_; }

 private:
  LdvLikelihoodContext& likelihood_;
  const ModelSetup& setup_;
  std::vector<ParameterRecord*> active_;
  std::vector<double> saved_;
  std::vector<PredictionModel> models_;
  std::vector<std::vector<const ParameterRecord*>> plotted_;
  int64_t observations_ = 0;
  bool frontierExhausted_ = false;
};

}  // namespace limdep
