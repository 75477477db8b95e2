// The parameter data set of the ESTIMATE statement.
#include "procs/ucm/output_parm_dataset.h"

#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_grammar.h"

namespace ucm {

// Adds the two numeric columns behind the BY columns and hands the opened data set to the row
// writer, one BY group at a time. A null data set, from a missing name or a failed creation, is
// accepted by the writer, which then returns 0 without writing.
ProcOutputDataSet* ucpOpenParmDataSet(UcpContext& context, std::vector<ProcColumnDef> by) {
  if (context.outparm == nullptr) return nullptr;
  by.push_back({"Parameter", kProcVarNumeric});
  by.push_back({"NPARM", kProcVarNumeric});
  ProcOutputDataSet* out = nullptr;
  if (context.host->createOutput(context.host, context.outparm, by.data(),
                                 static_cast<int32_t>(by.size()), 0, &out) != 0)
    return nullptr;
  return out;
}

int32_t ucpWriteParmRows(UcpContext& context, ProcOutputDataSet* out,
                         const std::vector<double>& byNumbers,
                         const std::vector<std::string>& byTexts, const UcpGroupResults* results) {
  if (out == nullptr || results == nullptr || results->estimated == 0) return 0;
  int32_t status = 0;
  for (int32_t k = 0; k < results->estimateCount; ++k) {
    std::vector<double> numbers = byNumbers;
    numbers.push_back(results->estimates[k].estimate);
    numbers.push_back(results->estimateCount);
    // Numbers and texts run parallel over the columns, so the two numeric columns need empty text
    // cells to keep both arrays the same length. The BY vectors must each cover the BY columns for
    // the same reason.
    std::vector<const char*> texts;
    for (const std::string& text : byTexts) texts.push_back(text.c_str());
    texts.push_back("");
    texts.push_back("");
    status = context.host->putRow(out, numbers.data(), texts.data());
    if (status != 0)
      procs::procWarning(context.host, "a row of the OUTPARM= data set could not be written");
  }
  return status;
}

}  // namespace ucm
