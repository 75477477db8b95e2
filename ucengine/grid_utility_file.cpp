/*
 * Carries bytes through a named file: uvcOpenUtilityFile creates the record and opens the stream,
 * uvcWriteUtilityFile fills it, uvcReadUtilityFile closes it and loads it whole, and
 * uvcCloseUtilityFile gives back what is left. The record keeps the name and the file service
 * between these steps, so the read can reopen the file by name after the first handle is gone.
 * Records and buffers come from the context's pool and are not freed here, but the service
 * reference must be released, so a close has to follow a read.
 */
#include "ucengine/grid_utility_file.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "runtime/host_binding.h"
#include "runtime/pool_array.h"
#include "tidemark/host/service_loading.h"

namespace {

// Prints a plain text through the context's sink, or the host's log without one.
void printText(UvcNodeRecord* context, int64_t level, const char16_t* text, ...) {
  // The variadic tail exists only to obtain the va_list that print requires; the callers pass no
  // further arguments.
  HostMessageSink* sink = uvcRecordSink(context);
  if (sink == nullptr || sink->print == nullptr) return;
  va_list args;
  va_start(args, text);
  sink->print(sink, level, text, 0, args);
  va_end(args);
}

FileHandle* openNamed(UvcUtilityFile& file, bool write, int32_t* status) {
  FileOpenSettings settings{};
  // Only the write mode may create the file, so reading a name that does not exist fails instead
  // of leaving an empty file behind.
  settings.access = write ? kFileAccessReadWrite : kFileAccessRead;
  settings.create = write ? 1 : 0;
  return file.files->open(file.files, file.name, file.nameLength, &settings, 0, 0, "UTILITY",
                          status, nullptr);
}

// A fresh utility file's name into the record; false when the utility service gives none.
bool utilityName(UvcUtilityFile& file) {
  HostServices* host = rtHost();
  auto* utility = host != nullptr
                      ? hostLoadService<UtilityService>(host, kHostUtilityService, nullptr)
                      : nullptr;
  if (utility == nullptr) return false;
  // Goes in as the capacity and comes back as the name's length. The service is released before
  // the result is judged, so both outcomes give it back.
  int64_t length = kUvcUtilityNameCapacity;
  const int32_t status = utility->temporaryFileName(utility, 0, 0, -1, file.name, &length, 0);
  utility->release(utility);
  if (status != 0 || length <= 0 || length >= kUvcUtilityNameCapacity) return false;
  file.nameLength = length;
  return true;
}

}  // namespace

int32_t uvcOpenUtilityFile(UvcNodeRecord* context, const char16_t* path, int64_t length,
                           int32_t mode, UvcUtilityFile** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  HostServices* host = rtHost();
  HostPool* pool = context != nullptr ? context->pool : nullptr;
  auto* file = rtPoolArray<UvcUtilityFile>(pool, 1);
  if (file == nullptr || host == nullptr) return kUvcUtilityNoMemory;
  if (path != nullptr) {
    // The limit matches the one for generated names: 511 units are accepted, 512 are refused. The
    // refusal carries the same status as a lack of memory.
    if (length <= 0 || length >= kUvcUtilityNameCapacity) return kUvcUtilityNoMemory;
    std::memcpy(file->name, path, sizeof(char16_t) * static_cast<size_t>(length));
    file->nameLength = length;
  } else if (!utilityName(*file)) {
    printText(context, 4, u"Cannot get utility file path");
    return kUvcUtilityNoPath;
  }
  file->files = hostLoadService<FileService>(host, kHostFileService, nullptr);
  if (file->files == nullptr) return kUvcUtilityNoMemory;
  int32_t status = 0;
  file->handle = openNamed(*file, mode == kUvcUtilityWriteMode, &status);
  if (file->handle == nullptr) {
    // The caller gets no record on this path and so could not close it; the service has to be
    // released here.
    file->files->release(file->files);
    file->files = nullptr;
    return kUvcUtilityNoMemory;
  }
  *out = file;
  return 0;
}

int32_t uvcWriteUtilityFile(UvcUtilityFile* file, const void* bytes, int64_t length) {
  // A record that has already been read back has no handle, so writing to it again ends here.
  if (file == nullptr || file->handle == nullptr || length < 0) return kUvcUtilityNoMemory;
  if (length == 0) return 0;
  int32_t error = 0;
  return file->handle->write(file->handle, bytes, length, 0, 0, &error);
}

int32_t uvcReadUtilityFile(UvcNodeRecord* context, UvcUtilityFile* file, uint8_t** buffer,
                           int64_t* length, int32_t remove) {
  if (file == nullptr || buffer == nullptr || length == nullptr) return 0;
  *buffer = nullptr;
  *length = 0;
  // After uvcCloseUtilityFile the service pointer is null, and the file can no longer be reopened
  // through this record.
  if (file->files == nullptr) return kUvcUtilityOpenFailed;
  if (file->handle != nullptr) file->handle->close(file->handle);
  file->handle = nullptr;
  int32_t status = 0;
  FileHandle* in = openNamed(*file, false, &status);
  if (in == nullptr) {
    printText(context, 4, u"vxbrantOpen error");
    return kUvcUtilityOpenFailed;
  }
  int64_t size = 0;
  // The size is found by seeking to the end and asking for the position; the second seek below
  // returns to the start before reading.
  status = in->seek(in, 0, 2);
  if (status == 0) status = in->tell(in, &size);
  // The length raised to the next multiple of 8, and 8 bytes more, all zero.
  uint8_t* bytes = nullptr;
  // Examples: 13 bytes take 16 + 8 = 24, 16 bytes also take 24, and an empty file takes 8. The
  // upper bound keeps the rounding and the extra 8 from overflowing; a size outside the range
  // leaves `bytes` null and ends as kUvcUtilityNoMemory.
  if (status == 0 && size >= 0 && size <= INT64_MAX - 16)
    bytes =
        rtPoolArray<uint8_t>(context != nullptr ? context->pool : nullptr, (size + 7) / 8 * 8 + 8);
  if (status == 0 && bytes == nullptr) status = kUvcUtilityNoMemory;
  if (status == 0) status = in->seek(in, 0, 0);
  // An empty file skips the read and succeeds with a non-null buffer and length 0.
  if (status == 0 && size > 0) {
    void* into = bytes;
    int64_t count = size;
    int32_t error = 0;
    status = in->read(in, &into, &count, 0, 0, &error);
    // A short read is a failure too, so the caller never receives a partly filled buffer.
    if (status != 0 || count != size) {
      printText(context, 4, u"vxbrantRead error");
      status = kUvcUtilityReadFailed;
    }
  } else if (status != 0 && status != kUvcUtilityNoMemory) {
    printText(context, 4, u"vxbrantRead error");
    status = kUvcUtilityReadFailed;
  }
  in->close(in);
  // Runs after the close and before the status check, so a file that opened but could not be read
  // is removed as well. The result of the removal is ignored.
  if (remove != 0) file->files->remove(file->files, file->name, file->nameLength, 0, 0);
  if (status != 0) return status;
  *buffer = bytes;
  *length = size;
  return 0;
}

// Each pointer is nulled once given back, which makes a second call on the same record harmless.
void uvcCloseUtilityFile(UvcUtilityFile* file) {
  if (file == nullptr) return;
  if (file->handle != nullptr) file->handle->close(file->handle);
  file->handle = nullptr;
  if (file->files != nullptr) file->files->release(file->files);
  file->files = nullptr;
}
