// The shared procedure frame: image information, descriptor, kept host and the step log.
#include "procs/common/procedure_frame.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace procs {
namespace {

// The host object and start data kept by mcn_main: the module's only mutable globals.
ProcHost* gHost = nullptr;
void* gStartData = nullptr;

ImageInfoBlock gImage{};
ProcedureDescriptor gDescriptor{};

// Build date "Mon dd yyyy" from the compiler's __DATE__, which has that form already.
void fillImage(const ProcedureIdentity& identity) {
  std::memset(&gDescriptor, 0, sizeof gDescriptor);
  gDescriptor.allOnes = 0xFFFF;
  gDescriptor.words[0] = 1024;
  gDescriptor.words[1] = 1024;
  std::memset(gDescriptor.name, ' ', sizeof gDescriptor.name);
  std::memcpy(gDescriptor.name, identity.name,
              std::min(std::strlen(identity.name), sizeof gDescriptor.name));
  gDescriptor.main = identity.main;
  gDescriptor.moduleWord = identity.moduleWord;
  gDescriptor.hooks[0] = procHookAnswerOne;
  gDescriptor.hooks[1] = procHookAnswerOne;
  gDescriptor.hooks[2] = procHookAnswerOne;
  gDescriptor.hookCount = 3;

  std::memset(&gImage, 0, sizeof gImage);
  std::memcpy(gImage.tag, "QOR_Image_Information=", 22);
  gImage.marker = kImageInfoMarker;
  gImage.eight = 8;
  std::memcpy(gImage.release, "1.0", 3);
  std::memcpy(gImage.build, "tidemark", 8);
  std::memcpy(gImage.buildDate, __DATE__, std::strlen(__DATE__));
  gImage.descriptorField = &gImage.descriptor;
  std::memcpy(gImage.level, "001", 3);
  gImage.descriptor = &gDescriptor;
}

void logLine(ProcHost* host, int32_t level, const std::string& text, int32_t line, int32_t column) {
  if (host != nullptr && host->log != nullptr) host->log(host, level, line, column, text.c_str());
}

}  // namespace

const ImageInfoBlock* procModuleMain(ProcHost* host, void* startData,
                                     const ProcedureIdentity& identity) {
  gHost = host;
  gStartData = startData;
  if (gImage.marker != kImageInfoMarker) fillImage(identity);
  return &gImage;
}

ProcHost* procKeptHost() { return gHost; }
void* procKeptStartData() { return gStartData; }

int64_t procHookAnswerOne(void*, void*, void*, void*) { return 1; }

void procNote(ProcHost* host, const std::string& text, int32_t line, int32_t column) {
  logLine(host, kProcNote, text, line, column);
}
void procWarning(ProcHost* host, const std::string& text, int32_t line, int32_t column) {
  logLine(host, kProcWarning, text, line, column);
}
void procError(ProcHost* host, const std::string& text, int32_t line, int32_t column) {
  logLine(host, kProcError, text, line, column);
}

double procScaleByPowerOfTwo(double x, int32_t n) { return std::ldexp(x, n); }

double procSplitMantissa(double x, int32_t* exponent) {
  int e = 0;
  const double m = std::frexp(x, &e);
  if (exponent != nullptr) *exponent = std::isfinite(x) ? e : 0;
  return m;
}

}  // namespace procs
