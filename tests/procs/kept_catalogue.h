// The host's message catalogue for tests that call the procedure's code outside a step: the
// procedure reads its texts through the host's service vector, which a step keeps for its whole
// run; this keeps a host output system's vector for the life of a fixture and then restores the
// vector kept before it.
#pragma once

#include "host/output/output_system.h"
#include "procs/common/output_protocol.h"

namespace testing_output {

class KeptCatalogue {
 public:
  KeptCatalogue() : previous_(procs::procKeptHostVector()) {
    procs::procKeepHostVector(system_.hostVector());
  }
  ~KeptCatalogue() { procs::procKeepHostVector(previous_); }
  KeptCatalogue(const KeptCatalogue&) = delete;
  KeptCatalogue& operator=(const KeptCatalogue&) = delete;

 private:
  host::OutputSystem system_{host::OutputSinks{}};
  HostVector* previous_;
};

}  // namespace testing_output
