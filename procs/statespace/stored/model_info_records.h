// The statement records of the stored model record, each walked in both directions by one
// routine (see model_info_codec.h). A record's array is allocated by the caller (zeroed);
// each routine fills one record in place when reading.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/model_info_codec.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

int32_t sspCodeStateItem(SspInfoCodec& io, SspElement& element);
int32_t sspCodeCompItem(SspInfoCodec& io, SspCompItem& comp);
int32_t sspCodeTrendItem(SspInfoCodec& io, SspTrend& trend);
int32_t sspCodeIrregItem(SspInfoCodec& io, SspIrregular& irreg);
int32_t sspCodeDeplagItem(SspInfoCodec& io, SspDeplagItem& deplag);
// The lag table of `model` (its DEPLAG records already read): its own arrays, and on reading
// the cells that share the records' lag lists and coefficients linked again.
int32_t sspCodeDeplagTable(SspInfoCodec& io, SspModelPart& model);
int32_t sspCodeEvalItem(SspInfoCodec& io, SspEvalItem& eval);
// A response without its links to the component records (sspLinkResponse rebuilds them).
int32_t sspCodeResponse(SspInfoCodec& io, SspResponse& response);

}  // namespace ssm
