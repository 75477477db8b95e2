// Reading the parameter values of `tidemark forecast --inest FILE` and finding them for the
// model manager by series and model.
#include "cli/given_estimates.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "host/data/data_set.h"
#include "host/platform/host.h"
#include "runtime/missing.h"

namespace cli {

namespace {

// Makes the form used on both sides of the map: keys are built with it when the file is read and
// again on every lookup, so the two must not drift apart. Trailing blanks go first, so a
// blank-padded name matches the bare one, and a name of blanks only becomes the empty key.
std::u16string upper(std::u16string text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
  // Only a to z change; accented and other letters must match as written.
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

// Copies at most 32 units of the text into a counted name field.
void setName(std::u16string_view text, int16_t& length, char16_t* units) {
  // The length is stored beside the units and no terminator is written, so a name may fill all 32.
  const size_t n = std::min<size_t>(text.size(), 32);
  std::copy_n(text.begin(), n, units);
  length = static_cast<int16_t>(n);
}

}  // namespace

// Returns 0 with the entries found, 1 when there are none. The pointer handed out leads into the
// map's own vector, so the entries must not change while the caller still uses it.
int32_t GivenEstimates::find(void* context, const char16_t* series, int32_t seriesLength,
                             const char16_t*, int32_t, const char16_t* model, int32_t modelLength,
                             const MgrParameterEntry** found, int32_t* count) {
  auto* self = static_cast<GivenEstimates*>(context);
  const std::u16string m = upper(std::u16string(model, static_cast<size_t>(modelLength)));
  // The series' own rows are tried first, then those under the empty name. The two are not merged:
  // one row of its own hides all the shared rows for that model.
  for (const std::u16string& s :
       {upper(std::u16string(series, static_cast<size_t>(seriesLength))), std::u16string()}) {
    const auto it = self->entries.find({s, m});
    if (it == self->entries.end()) continue;
    *found = it->second.data();
    *count = static_cast<int32_t>(it->second.size());
    return 0;
  }
  return 1;
}

std::string readGivenEstimates(const std::string& file, GivenEstimates& out) {
  host::DataSet data;
  if (host::DataSetResult read = host::readDataSetFile(file, data); !read.ok) return read.message;
  const host::DataColumn* name = data.find("_NAME_");
  const host::DataColumn* model = data.find("_MODEL_");
  const host::DataColumn* component = data.find("Component");
  const host::DataColumn* parameter = data.find("Parameter");
  const host::DataColumn* factor = data.find("Factor");
  const host::DataColumn* lag = data.find("Lag");
  const host::DataColumn* shift = data.find("Shift");
  const host::DataColumn* estimate = data.find("Estimate");
  // An absent column passes both kind checks, since only _MODEL_ and Estimate are required.
  const auto isText = [](const host::DataColumn* c) {
    return c == nullptr || c->kind == host::ColumnKind::kCharacter;
  };
  const auto isNumber = [](const host::DataColumn* c) {
    return c == nullptr || c->kind != host::ColumnKind::kCharacter;
  };
  if (model == nullptr || estimate == nullptr)
    return fmt::format("the estimates data set {} needs the columns _MODEL_ and Estimate", file);
  if (!isText(name) || !isText(model) || !isText(component) || !isText(parameter) ||
      !isNumber(factor) || !isNumber(lag) || !isNumber(shift) || !isNumber(estimate))
    return fmt::format("a column of the estimates data set {} is of the wrong kind", file);
  const auto text = [](const host::DataColumn* c, size_t r) {
    return c == nullptr ? std::u16string() : host::toUtf16(c->texts[r]);
  };
  // An absent column or a missing cell counts as 0.
  const auto number = [](const host::DataColumn* c, size_t r) {
    return c == nullptr || rtIsMissing(c->values[r]) ? 0.0 : c->values[r];
  };
  for (size_t r = 0; r < static_cast<size_t>(data.rowCount); ++r) {
    if (rtIsMissing(estimate->values[r])) continue;  // nothing to give
    MgrParameterEntry e{};
    const std::u16string series = text(name, r);
    setName(series, e.variableLength, e.variable);
    setName(text(parameter, r), e.parameterLength, e.parameter);
    setName(text(component, r), e.componentLength, e.component);
    e.factor = number(factor, r);
    e.lag = number(lag, r);
    e.shift = number(shift, r);
    e.values[0] = estimate->values[r];
    // The key takes the whole series name although the entry's field stops at 32 units. Rows with
    // the same key keep the file's order, duplicates included.
    out.entries[{upper(series), upper(text(model, r))}].push_back(e);
  }
  return {};
}

}  // namespace cli
