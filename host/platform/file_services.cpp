// The utility service `vxtallow` (temporary file names) and the input/output service `vxbrant`
// (files by name) behind the C tables of file_abi.h, on POSIX files. Temporary files are made
// with mkstemp (mode 0600) and, opened as temporary, lose their name at once, so that nothing
// is left behind whatever becomes of the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "tidemark/host/file_abi.h"

namespace host {
namespace {

// A UTF-16 name as a file-system path; false for an empty name or one holding a zero unit.
bool pathOf(const char16_t* name, int64_t length, std::string& path) {
  if (name == nullptr || length <= 0) return false;
  const std::u16string_view wide(name, static_cast<size_t>(length));
  // The path is later passed as a C string, which would end at the zero and name a different file.
  if (wide.find(u'\0') != std::u16string_view::npos) return false;
  path = toUtf8(wide);
  return true;
}

// --- File handles --------------------------------------------------------------------------

struct FileObject {
  FileHandle table;  // first: the table pointer is the handle
  // Stays -1 until serviceOpen has succeeded; from then on the object owns the descriptor and
  // fileClose ends both.
  int fd = -1;
};

// The cast holds only because table is the first member, and only for handles that serviceOpen
// made.
FileObject* fileOf(FileHandle* file) { return reinterpret_cast<FileObject*>(file); }

void setStatus(int32_t* status, int32_t value) {
  if (status != nullptr) *status = value;
}

// The object is deleted even when close reports an error, so the handle is gone after any call and
// must not be used or closed again.
int32_t fileClose(FileHandle* file) {
  if (file == nullptr) return asStatus(kHostStatusInvalid);
  FileObject* object = fileOf(file);
  const int result = ::close(object->fd);
  delete object;
  return result == 0 ? 0 : asStatus(kFileStatusFailed);
}

// Here *bytes is the wanted count on entry and the count read on return. With 60 bytes left, a
// request for 100 gives 60 and the end-of-file status. A request that ends exactly at the last
// byte gives 0, and only the next one reports the end.
int32_t fileRead(FileHandle* file, void** buffer, int64_t* bytes, int64_t, int64_t,
                 int32_t* status) {
  setStatus(status, 0);
  if (file == nullptr || buffer == nullptr || bytes == nullptr || *bytes < 0 ||
      (*buffer == nullptr && *bytes > 0))
    return asStatus(kHostStatusInvalid);
  auto* target = static_cast<unsigned char*>(*buffer);
  const int64_t wanted = *bytes;
  int64_t done = 0;
  // One read may deliver less than asked without being at the end, so the loop goes on until the
  // count is met or read gives 0.
  while (done < wanted) {
    const ssize_t got = ::read(fileOf(file)->fd, target + done, static_cast<size_t>(wanted - done));
    if (got < 0) {
      // InterruptScope installs its handler without SA_RESTART, so Ctrl-C can break off a waiting
      // read. Nothing was transferred then, and the read is simply repeated.
      if (errno == EINTR) continue;
      setStatus(status, errno);
      *bytes = done;
      return asStatus(kFileStatusFailed);
    }
    if (got == 0) break;
    done += got;
  }
  *bytes = done;
  return done == wanted ? 0 : asStatus(kFileStatusEndOfFile);
}

// Succeeds only when all bytes are written. After a failure part of the data may be in the file
// already, and the caller is not told how much.
int32_t fileWrite(FileHandle* file, const void* buffer, int64_t bytes, int64_t, int64_t,
                  int32_t* status) {
  setStatus(status, 0);
  if (file == nullptr || bytes < 0 || (buffer == nullptr && bytes > 0))
    return asStatus(kHostStatusInvalid);
  const auto* source = static_cast<const unsigned char*>(buffer);
  int64_t done = 0;
  while (done < bytes) {
    const ssize_t put = ::write(fileOf(file)->fd, source + done, static_cast<size_t>(bytes - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {  // a write that makes no progress is a failure, never a retry
      // A write that returns 0 sets no errno, so EIO stands in for it.
      setStatus(status, put < 0 ? errno : EIO);
      return asStatus(kFileStatusFailed);
    }
    done += put;
  }
  return 0;
}

int32_t seekTo(FileHandle* file, int64_t offset, int whence) {
  if (file == nullptr) return asStatus(kHostStatusInvalid);
  // Only an offset from the start must not be negative; from the end, a negative offset steps back
  // into the file.
  if (whence == SEEK_SET && offset < 0) return asStatus(kHostStatusInvalid);
  return ::lseek(fileOf(file)->fd, static_cast<off_t>(offset), whence) < 0
             ? asStatus(kFileStatusFailed)
             : 0;
}

// Positions count from 1, so position 1 is offset 0.
int32_t filePosition(FileHandle* file, const int64_t* position, int64_t, int64_t) {
  if (position == nullptr || *position < 1) return asStatus(kHostStatusInvalid);
  return seekTo(file, *position - 1, SEEK_SET);
}

// Gives an offset counted from 0. At offset 10 it gives 10, which fileSeek takes as it is with
// origin 0, while filePosition needs 11 for the same place.
int32_t fileTell(FileHandle* file, int64_t* position) {
  if (file == nullptr || position == nullptr) return asStatus(kHostStatusInvalid);
  const off_t at = ::lseek(fileOf(file)->fd, 0, SEEK_CUR);
  if (at < 0) return asStatus(kFileStatusFailed);
  *position = static_cast<int64_t>(at);
  return 0;
}

// Origins 0 and 1 both count from the start and 2 from the end; none counts from the current
// position.
int32_t fileSeek(FileHandle* file, int64_t offset, int32_t origin) {
  switch (origin) {
    case 0:
    case 1:
      return seekTo(file, offset, SEEK_SET);
    case 2:
      return seekTo(file, offset, SEEK_END);
    default:
      return asStatus(kHostStatusInvalid);
  }
}

// Cuts the file at the current position, so the caller seeks to the wanted length first. The
// position itself does not move.
int32_t fileTruncate(FileHandle* file) {
  int64_t at = 0;
  if (const int32_t status = fileTell(file, &at); status != 0) return status;
  return ::ftruncate(fileOf(file)->fd, static_cast<off_t>(at)) == 0 ? 0
                                                                    : asStatus(kFileStatusFailed);
}

// --- `vxbrant` -----------------------------------------------------------------------------

struct FileServiceObject {
  FileService table;  // first: the table pointer is the service
};

FileHandle* serviceOpen(FileService*, const char16_t* name, int64_t length,
                        const FileOpenSettings* settings, int64_t, int64_t, const char*,
                        int32_t* status, void*) {
  setStatus(status, 0);
  std::string path;
  if (!pathOf(name, length, path)) {
    setStatus(status, asStatus(kHostStatusInvalid));
    return nullptr;
  }
  // Without settings the file is opened for reading, is not created and is not temporary. An
  // access of 0 also means reading.
  const int32_t access = settings != nullptr ? settings->access : kFileAccessRead;
  // O_CLOEXEC keeps the descriptor from passing to programs the process starts with exec.
  int flags = O_CLOEXEC;
  switch (access) {
    case 0:
    case kFileAccessRead:
      flags |= O_RDONLY;
      break;
    case kFileAccessWrite:
      flags |= O_WRONLY;
      break;
    case kFileAccessReadWrite:
      flags |= O_RDWR;
      break;
    default:
      setStatus(status, asStatus(kHostStatusInvalid));
      return nullptr;
  }
  const bool temporary = settings != nullptr && settings->temporary == 1;
  // Neither O_EXCL nor O_TRUNC is set, so a file that exists is opened with its contents kept.
  if (settings != nullptr && settings->create == 1) flags |= O_CREAT;
  // The open fails if the last part of the path is a symbolic link.
  if (temporary) flags |= O_NOFOLLOW;
  // Allocated before the open, so that running out of memory can neither create a file nor leave a
  // descriptor open.
  auto* object = new (std::nothrow) FileObject{};
  if (object == nullptr) {
    setStatus(status, asStatus(kHostStatusNoMemory));
    return nullptr;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    delete object;
    setStatus(status, asStatus(kFileStatusFailed));
    return nullptr;
  }
  // A temporary file must be a regular file of ours; its name goes at once.
  if (temporary) {
    struct stat info {};
    // fstat looks at the descriptor, so the checks concern the very file that was opened. unlink
    // comes last in the chain: a file that fails a check keeps its name. Once the name is gone,
    // the data lasts until the descriptor is closed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::unlink(path.c_str()) != 0) {
      ::close(fd);
      delete object;
      setStatus(status, asStatus(kFileStatusFailed));
      return nullptr;
    }
  }
  object->fd = fd;
  FileHandle& t = object->table;
  t.close = fileClose;
  t.read = fileRead;
  t.write = fileWrite;
  t.position = filePosition;
  t.tell = fileTell;
  t.seek = fileSeek;
  t.truncate = fileTruncate;
  return &object->table;
}

int32_t serviceRemove(FileService*, const char16_t* name, int64_t length, int64_t, int64_t) {
  std::string path;
  if (!pathOf(name, length, path)) return asStatus(kHostStatusInvalid);
  // Handles already open on the file go on working, as POSIX keeps the data until the last one
  // closes. A file opened as temporary has lost its name, so removing it by that name fails.
  return ::unlink(path.c_str()) == 0 ? 0 : asStatus(kFileStatusFailed);
}

// Open file handles hold no pointer to the service, so they stay usable after its release and
// still need their own close.
void fileServiceRelease(FileService* service) {
  delete reinterpret_cast<FileServiceObject*>(service);
}

void* createFileService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) FileServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  FileService& t = service->table;
  fillSiblingHeader(t, "vxbrant", fileServiceRelease);
  t.open = serviceOpen;
  t.remove = serviceRemove;
  return &service->table;
}

// --- `vxtallow` ----------------------------------------------------------------------------

struct UtilityServiceObject {
  UtilityService table;  // first: the table pointer is the service
  // Kept for the TEMP_DIR lookup at each request for a name, so the host must outlive the service.
  HostServices* host = nullptr;
};

// The folder for temporary files: the host setting TEMP_DIR, else $TMPDIR, else /tmp.
std::string temporaryFolder(HostServices* host) {
  if (host != nullptr) {
    if (const auto folder = hostImplOf(host)->textSetting(u"TEMP_DIR"); folder && !folder->empty())
      return toUtf8(*folder);
  }
  // An empty TMPDIR counts as unset; taken as it is, it would put the files in the root folder.
  if (const char* folder = std::getenv("TMPDIR"); folder != nullptr && *folder != '\0')
    return folder;
  return "/tmp";
}

// On entry *length is the buffer's capacity in UTF-16 units, on success the length of the name
// without its closing zero. On failure it is left as it was.
int32_t utilityTemporaryFileName(UtilityService* service, int64_t, int64_t, int64_t,
                                 char16_t* buffer, int64_t* length, int64_t) {
  if (service == nullptr || buffer == nullptr || length == nullptr || *length < 1)
    return asStatus(kHostStatusInvalid);
  std::string pattern = temporaryFolder(reinterpret_cast<UtilityServiceObject*>(service)->host);
  if (pattern.find('\0') != std::string::npos) return asStatus(kFileStatusFailed);
  if (pattern.empty() || pattern.back() != '/') pattern.push_back('/');
  // mkostemp needs six X at the very end and replaces them; the folder /tmp gives
  // /tmp/tidemark-XXXXXX.
  pattern += "tidemark-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // This creates the file as well as choosing its name, which keeps the name taken until the
  // caller opens it. The descriptor is not needed for that and is closed.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return asStatus(kFileStatusFailed);
  ::close(fd);
  const std::u16string wide = toUtf16(name.data());
  // Equality is too small as well, since the closing zero needs a unit: a name of 20 units needs a
  // capacity of 21. The new file is removed because the caller never learns its name.
  if (static_cast<int64_t>(wide.size()) >= *length) {
    ::unlink(name.data());
    return asStatus(kHostStatusBufferTooSmall);
  }
  std::memcpy(buffer, wide.data(), wide.size() * sizeof(char16_t));
  buffer[wide.size()] = u'\0';
  *length = static_cast<int64_t>(wide.size());
  return 0;
}

void utilityServiceRelease(UtilityService* service) {
  delete reinterpret_cast<UtilityServiceObject*>(service);
}

void* createUtilityService(HostServices* host, HostMessageSink* sink) {
  auto* service = new (std::nothrow) UtilityServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  service->host = host;
  UtilityService& t = service->table;
  fillSiblingHeader(t, "vxtallow", utilityServiceRelease);
  t.temporaryFileName = utilityTemporaryFileName;
  return &service->table;
}

}  // namespace

// Only the factories are handed over here. Each call of one makes a new service object, which its
// own release function deletes.
void registerFileServices(HostImpl& host) {
  host.registerSibling("vxtallow", createUtilityService);
  host.registerSibling("vxbrant", createFileService);
}

}  // namespace host
