// How the stored-model and scoring paths hand the step's compiled program to the program
// executor: the host compiler writes it into one stream of an in-memory item of the item store
// `vxmarrow`, the executor loads it from there, and the item is closed at once.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "tidemark/host/program_item_abi.h"
#include "tidemark/host/vxmarrow_abi.h"

struct HostServices;
struct HostCompiler;
struct HostVector;

namespace ssm {

// The access table over one open stream of an item (the `item` argument is the stream): its
// size is what remains to be read, reads take exactly the bytes asked, writes append.
const ProgramItemAccess* sspProgramStreamAccess();

// Has the host's program-saving service (`vector`) write the compiler's program into the item
// `itemName` ("SSMCMPFile" on the stored-model path, "SSMCMPInfo" on the scoring path) and
// loads it into the run's program object. 0, or kSspRunSetupFailed when the item store, the
// item, a stream, the save or the load fails.
int32_t sspHandProgramOver(SspRunModel& run, HostServices* services, HostVector* vector,
                           HostCompiler* compiler, const char16_t* itemName);

}  // namespace ssm
