// Copying CreateSettings into a model object, with the default text encoding.
#include "framework/create_settings.h"

extern "C" void moCopyCreateSettings(CreateSettings* destination, const CreateSettings* source,
                                     int32_t defaultEncoding) {
  if (destination == nullptr) return;
  *destination = source != nullptr ? *source : CreateSettings{};
  if (destination->encoding == 0) destination->encoding = defaultEncoding;
}

extern "C" int32_t moDefaultEncoding() { return kMoDefaultEncoding; }
