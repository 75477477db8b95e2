// The observation records of the levelization. The pass, the level collection and the
// observation evaluation read a whole observation at once into one of two record layouts and
// copy out the parts they need with one call whose letters name the outputs:
//   layout F (formatted): continuous values, responses, each CLASS variable's formatted value
//     (its level width), the weight, the frequency, each CLASS variable's raw value;
//   layout R (raw): the same without the formatted values.
// Every number takes 8 bytes; the weight and frequency slots are there without those variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace limdep {

struct LevelizeContext;

// One layout: field offsets into `record`, and the variables bound to them (data-set numbers;
// 0 or less: the slot is kept but not read).
struct ObservationLayout {
  uint8_t built = 0;
  uint8_t formatted = 0;
  int64_t size = 0;
  std::vector<int64_t> continuousAt;
  std::vector<int64_t> responseAt;
  std::vector<int64_t> formattedAt;  // layout F only
  int64_t weightAt = 0;
  int64_t frequencyAt = 0;
  std::vector<int64_t> rawAt;  // numeric CLASS variables: 8 bytes; character ones: unused
  // The scratch of one fetch: the numbers it reads (their variables, offsets and values).
  std::vector<int32_t> numberVariables;
  std::vector<int64_t> numberAt;
  std::vector<double> numbers;
  std::vector<char> record;
  // A character CLASS variable's raw value is as long as the data set has it: it lives beside
  // the record, one text per CLASS variable (empty for numeric ones).
  std::vector<std::string> rawTexts;
};

struct ObservationRecords {
  ObservationLayout formatted;
  ObservationLayout raw;
  const void* design = nullptr;  // the design the layouts were built for
};

// A raw character value as the "b" letter gives it: the text and its length, valid until the
// next observation is fetched.
struct ObservationText {
  const char* text = nullptr;
  int64_t length = 0;
};

// The outputs of effUnpackObservation, one per letter; an output a letter names must be given.
//   z continuous values, y responses, c formatted CLASS texts (level width each; selects layout
//   F), w the weight (only with a weight variable), f the frequency (only with a frequency
//   variable), u the numeric CLASS variables' raw values in CLASS order, b the character CLASS
//   variables' raw values in CLASS order.
struct ObservationOutputs {
  double* z = nullptr;
  double* y = nullptr;
  char* const* c = nullptr;
  double* w = nullptr;
  double* f = nullptr;
  double* u = nullptr;
  ObservationText* b = nullptr;
};

// Builds layout F (formatted 1) and layout R when they are not built for the context's design.
void effBuildObservationLayouts(LevelizeContext* context, int32_t formatted);

// Reads the current observation of the context's source into the layout the letters need and
// copies its parts into the outputs the letters name (other letters are ignored). Gives 1.
int32_t effUnpackObservation(LevelizeContext* context, const char* letters,
                             const ObservationOutputs& outputs);

// Forgets the layouts (a new design, or a rebuilt one).
void effResetObservationLayouts(LevelizeContext* context);

}  // namespace limdep
