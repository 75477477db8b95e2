// The shared procedure frame: image information, descriptor, kept host and the step log.
#include "procs/common/procedure_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "runtime/host_binding.h"
#include "tidemark/host/output_abi.h"
#include "tidemark/host/version_stamp_abi.h"

namespace procs {
namespace {

// The host object and start data kept by mcn_main: the module's only mutable globals.
ProcHost* gHost = nullptr;
void* gStartData = nullptr;

ImageInfoBlock gImage{};
ProcedureDescriptor gDescriptor{};
// The module's version stamp (the words vxvercn1 copies out), which the image information
// points to, and the texts of the image information's further stamp fields.
const void* gStamp[kVersionStampWords] = {};
std::string gHotfixField, gImageField, gPlatformField, gBuildTimeField;

const char* platformText() {
#if defined(__x86_64__)
  return "Linux X64";
#elif defined(__aarch64__)
  return "Linux ARM64";
#else
  return "Linux";
#endif
}

// The stamp fields of the image information: the build identifier, the build path and the
// field after it; the build time; then the hot-fix number, the image description, the
// platform and the build date and time.
void fillStampFields(const ProcedureIdentity& identity) {
  rtWriteVersionStamp(gStamp, identity.name,
                      identity.imageText != nullptr ? identity.imageText : "IMAGE=");
  gImage.versionStamp = gStamp;
  gImage.stampFields[0] = gStamp[kStampProductRelease];
  gImage.stampFields[1] = gStamp[kStampBuildPath];
  gImage.stampFields[2] = gStamp[kStampHotfix];
  gImage.buildTime = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(gStamp[kStampBuildTime]));
  std::string image = identity.imageText != nullptr ? identity.imageText : "";
  if (image.rfind("IMAGE=", 0) == 0) image.erase(0, 6);
  image.erase(0, image.find_first_not_of(' ') == std::string::npos ? image.size()
                                                                   : image.find_first_not_of(' '));
  gHotfixField = "QOR_VERSION_HOTFIX_NUMBER=0";
  gImageField = "VERCON_IMAGE_DESCRIPTION=" + image;
  gPlatformField = platformText();
  gBuildTimeField = static_cast<const char*>(gStamp[kStampBuildDateText]);
  gImage.moreStampFields[0] = gHotfixField.c_str();
  gImage.moreStampFields[1] = gImageField.c_str();
  gImage.moreStampFields[2] = gPlatformField.c_str();
  gImage.moreStampFields[3] = gBuildTimeField.c_str();
}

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
  gDescriptor.hooks[1] = procHookForward;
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
  fillStampFields(identity);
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

int64_t procHookForward(void* a, void* b, void* c, void* d) {
  HostVector* vector = gHost != nullptr ? gHost->hostVector : nullptr;
  if (vector == nullptr || vector->groupCount <= kSvcGroupDescriptor ||
      vector->groups[kSvcGroupDescriptor] == nullptr ||
      vector->groups[kSvcGroupDescriptor][kSvcSlotDescriptorForward] == nullptr)
    return 0;
  if (vector->used != nullptr) vector->used[kSvcGroupDescriptor] = 1;
  auto forward = reinterpret_cast<ProcHookRoutine>(
      vector->groups[kSvcGroupDescriptor][kSvcSlotDescriptorForward]);
  return forward(a, b, c, d);
}

int32_t ucpSetOutputVariableAttrs(ProcHost* host, ProcOutputDataSet* out, const int32_t* variables,
                                  int32_t count, const ProcVariableAttrs* attrs) {
  if (host == nullptr || host->defineVariables == nullptr) return kProcStatusOutputFailed;
  return host->defineVariables(out, variables, count, attrs);
}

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
