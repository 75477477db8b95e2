// The hardware method RDRAND: every word comes from the processor's RDRAND instruction. It has
// no state, no seeds and no streams; a processor without the instruction (or an instruction
// that keeps failing) gives zero words, which the redrawing forms bound.
#include "random/generator_kit.h"

namespace {

using namespace rngkit;

uint32_t hardware32(void*) { return rngCpuHasRdrand() != 0 ? rngRdrand32() : 0; }
uint64_t hardware64(void*) { return rngCpuHasRdrand() != 0 ? rngRdrand64() : 0; }

constexpr char kRdrand[] = "RDRAND";

}  // namespace

void rngRegisterRdrand(RngMethodTable* t, uint64_t) {
  beginRegistration(t, {kRdrand, "Intel RDRAND", 0x3801, 0, 0, 0, 0});
  t->stateSize = stateSize<kRdrand, 0>;
  t->setState = [](void*, const void*, int32_t, uint32_t) -> int32_t { return 0; };
  fillForms32<hardware32>(t);
  fillForms64<hardware64>(t);
  t->next32 = hardware32;
}
