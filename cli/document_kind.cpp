// Document kinds for the command: the spec library's detection over the host's parser.
#include "cli/document_kind.h"

#include "runtime/host_binding.h"
#include "spec/document_kind_abi.h"

namespace cli {

DocumentKinds::DocumentKinds(HostServices* services) { rtBindHost(services); }

int32_t DocumentKinds::of(std::string_view text) const {
  if (text.empty()) return kSpecKindUnknown;
  return specDetectDocumentText(kEncodingUtf8, text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace cli
