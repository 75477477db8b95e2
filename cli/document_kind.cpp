// Document kinds for the command: the spec library's detection over the host's parser.
#include "cli/document_kind.h"

#include "runtime/host_binding.h"
#include "spec/spec_records.h"

namespace cli {

DocumentKinds::DocumentKinds(HostServices* services) {
  rtBindHost(services);
  ready_ = specInitXml(&support_, nullptr) == 0;
}

DocumentKinds::~DocumentKinds() {
  if (ready_) specReleaseXml(&support_);
}

int32_t DocumentKinds::of(std::string_view text) const {
  if (!ready_ || text.empty()) return kSpecKindUnknown;
  return specDetectDocument(&support_, kEncodingUtf8, text.data(),
                            static_cast<int64_t>(text.size()));
}

}  // namespace cli
