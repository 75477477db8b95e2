// The kind of an XML document read from a file, as the spec library detects it (its root element
// or an item store's content), so that the command names documents exactly as the spec service
// and the engines do.
#pragma once

#include <cstdint>
#include <string_view>

#include "tidemark/host/abi.h"

namespace cli {

class DocumentKinds {
 public:
  // Binds the runtime to the host, whose parser and language service the detection uses.
  explicit DocumentKinds(HostServices* services);

  // The kind of a UTF-8 text (a SpecKind); 0 when it is not XML or names no known kind.
  int32_t of(std::string_view text) const;
};

}  // namespace cli
