// Names the engines give their outputs: the names of trend curves and of transforms, the
// domain test of a transform, and the parameter-name rows of the estimate tables with their
// name buffers in the object's text form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/model_object.h"
#include "framework/object_text.h"
#include "framework/operation_records_abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Names the first curve bit set, in the order 0x100, 0x1, 0x400, 0x4, 0x2, 0x8, 0x10, 0x20,
// 0x40, 0x80, 0x200, into out (its 32 units blank-filled first, length 0 when unnamed). Gives 1
// when named, else 0.
int32_t moTrendCurveName(uint32_t curveBits, MoCountedName* out);

// "NONE", "LOG", "SQRT", "LOGIT" or "BOXCOX" for the codes 0 to 4 (blank-filled), an empty
// name of 32 zero units for any other. Gives the name's length.
int32_t moTransformName(int32_t code, MoCountedName* out);

// 1 when the values (missing ones ignored) suit the transform, else 0: LOG and LOGIT (1 and 3)
// need every value at least 0.00010264848819015071, SQRT and BOXCOX (2 and 4) every value at
// least 0. Other codes, a null array or a count below 1 give 1.
int32_t moCheckTransformDomain(const double* values, int64_t count, int32_t code);

// `rows` estimate-table rows from the object's data pool, each initialised (moInitNameRow),
// with their name buffers after the rows in the same block. Null for a count below 1 or
// without memory.
MoNameRow* moAllocNameTable(ModelObject* object, int32_t rows);

// Blank-fills the row's eight names (32 units, or 32 bytes for 8-bit objects), sets their
// lengths and its three numbers to 0 and its four values to the ordinary missing value.
void moInitNameRow(ModelObject* object, MoNameRow* row);

}  // extern "C"
