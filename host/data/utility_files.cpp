// Utility files on stdio streams in a private folder (mode 0700) made by mkdtemp.
#include "host/data/utility_files.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "tidemark/host/procedure_abi.h"

namespace host {

// Puts a table of function pointers over a stdio stream. UtilityFolder::open creates the file,
// fills the table and hands out its address, and the static functions cast that address back to
// the File. The folder lists its open files: release closes, deletes and unlists one, while the
// destructor does away with those that are left and then the folder. Reads, writes and seeks share
// the stream's one position, and a table pointer is dead once its file is released or its folder
// is destroyed.
struct UtilityFolder::File {
  HostUtilityFile table;  // first: the table pointer is the file
  UtilityFolder* owner = nullptr;
  std::filesystem::path path;
  std::FILE* stream = nullptr;

  // The cast works only while `table` is the first member.
  static File* of(HostUtilityFile* table) { return reinterpret_cast<File*>(table); }

  // The stream is closed before its file is removed. The error_code overload keeps a failed
  // removal from throwing.
  void close() {
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }

  static void release(HostUtilityFile* table) {
    File* file = of(table);
    file->close();
    // Unlisting comes before the delete, or the folder's destructor would later visit a dead
    // pointer.
    if (file->owner != nullptr) file->owner->forget(file);
    delete file;
  }

  static int32_t write(HostUtilityFile* table, const void* data, int64_t width, int64_t count) {
    File* file = of(table);
    if (file->stream == nullptr || width < 0 || count < 0 || (data == nullptr && width * count > 0))
      return kProcStatusUtilityFailed;
    const auto bytes = static_cast<size_t>(width * count);
    if (bytes == 0) return 0;
    std::fseek(file->stream, 0, SEEK_CUR);  // a write after a read needs it too
    return std::fwrite(data, 1, bytes, file->stream) == bytes ? 0 : kProcStatusUtilityFailed;
  }

  static int64_t read(HostUtilityFile* table, void* buffer, int64_t bytes) {
    File* file = of(table);
    if (file->stream == nullptr || bytes < 0 || (buffer == nullptr && bytes > 0)) return -1;
    // A read after a write needs a positioning call between them (C stdio rule).
    std::fseek(file->stream, 0, SEEK_CUR);
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(bytes), file->stream);
    // A short count without a stream error is the end of the file and is returned as it is, so 0
    // means nothing is left and -1 means failure.
    if (got < static_cast<size_t>(bytes) && std::ferror(file->stream)) return -1;
    return static_cast<int64_t>(got);
  }

  static int32_t seek(HostUtilityFile* table, int64_t position) {
    File* file = of(table);
    if (file->stream == nullptr || position < 0) return kProcStatusUtilityFailed;
    return fseeko(file->stream, static_cast<off_t>(position), SEEK_SET) == 0
               ? 0
               : kProcStatusUtilityFailed;
  }

  static int64_t readAt(HostUtilityFile* table, int64_t offset, void* buffer, int64_t bytes) {
    // This moves the shared position: a plain read afterwards continues behind the bytes read
    // here.
    if (seek(table, offset) != 0) return -1;
    return read(table, buffer, bytes);
  }

  static int64_t size(HostUtilityFile* table) {
    File* file = of(table);
    // Written bytes may still sit in the stream's buffer, and file_size sees only what has reached
    // the file.
    if (file->stream == nullptr || std::fflush(file->stream) != 0) return -1;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file->path, ec);
    return ec ? -1 : static_cast<int64_t>(bytes);
  }

  static int64_t position(HostUtilityFile* table) {
    File* file = of(table);
    return file->stream == nullptr ? -1 : static_cast<int64_t>(ftello(file->stream));
  }
};

UtilityFolder::~UtilityFolder() {
  for (File* file : files_) {
    // The files are closed and deleted directly because release would call forget, which erases
    // from the list this loop is walking.
    file->close();
    file->owner = nullptr;
    delete file;
  }
  files_.clear();
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

HostUtilityFile* UtilityFolder::open(std::string& error) {
  std::error_code ec;
  if (folder_.empty()) {
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "tidemark-utility-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "a folder for utility files cannot be made in " + base.string();
      return nullptr;
    }
    // The folder is recorded only after mkdtemp has succeeded, so after a failure the next open
    // tries again.
    folder_ = pattern;
  }
  auto* file = new (std::nothrow) File;
  if (file == nullptr) {
    error = "no memory is left for a utility file";
    return nullptr;
  }
  file->owner = this;
  // The counter never goes down, so the name of a released file is not used again.
  file->path = folder_ / ("file" + std::to_string(++made_) + ".bin");
  // The "x" makes fopen fail on an existing file where plain "w" would empty it.
  file->stream = std::fopen(file->path.c_str(), "w+bx");
  if (file->stream == nullptr) {
    error = "the utility file " + file->path.string() + " cannot be made";
    delete file;
    return nullptr;
  }
  file->table.release = File::release;
  file->table.write = File::write;
  file->table.read = File::read;
  file->table.seek = File::seek;
  file->table.readAt = File::readAt;
  file->table.size = File::size;
  file->table.position = File::position;
  files_.push_back(file);
  return &file->table;
}

int64_t UtilityFolder::openCount() const { return static_cast<int64_t>(files_.size()); }

void UtilityFolder::forget(File* file) {
  files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
}

}  // namespace host
