// The step's process record and the message-text cache.
#include "procs/common/proc_runtime.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "procs/common/procedure_frame.h"

namespace procs {
namespace {

constexpr char kMissingText[] = "????";
constexpr int64_t kOptionRoom = 32768;

// Copies `length` bytes of text into a field: positive width w blank-padded to w bytes,
// negative width -w NUL-terminated (the text already cut to fit).
void copyField(const char* text, int64_t length, char* out, int32_t width) {
  std::memcpy(out, text, static_cast<size_t>(length));
  if (width > 0) {
    std::memset(out + length, ' ', static_cast<size_t>(width - length));
  } else {
    out[length] = '\0';
  }
}

}  // namespace

// The budget is charged only once the block exists, so a failed request costs nothing. Each text
// has its own heap block; growth of the vector moves only the owning pointers, and earlier results
// keep their addresses.
char* MessageArena::allocate(int64_t bytes) {
  if (bytes <= 0 || used_ + bytes > budget_) return nullptr;
  auto block = std::unique_ptr<char[]>(new (std::nothrow) char[static_cast<size_t>(bytes)]);
  if (block == nullptr) return nullptr;
  used_ += bytes;
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

void MessageArena::empty() {
  blocks_.clear();
  used_ = 0;
}

void ucpStartup(ProcRuntime& runtime, ProcHost* host, ProcMessageLookup messages) {
  // Assigning a fresh record also destroys an arena left from an earlier step, and its texts with
  // it.
  runtime = ProcRuntime{};
  runtime.host = host;
  runtime.messages = messages;
  if (host == nullptr || host->getOption == nullptr) return;
  std::vector<char> buffer(kOptionRoom);
  const char* value = host->getOption(host, "DEBUG", buffer.data(), kOptionRoom);
  if (value == nullptr) return;
  std::string text(value);
  if (text.find_first_not_of(' ') == std::string::npos) return;
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  runtime.syn = text.find("SYN") != std::string::npos;
  runtime.sem = text.find("SEM") != std::string::npos;
}

void* zmsgsav(ProcRuntime& runtime, int32_t group, int64_t number, char* buffer, int32_t width) {
  if (group == -1) {
    const int64_t size = number == -1 ? kDefaultMessageArena : number;
    if (size <= 0) return nullptr;
    // Replacing the arena frees every text the previous one held.
    runtime.arena = std::make_unique<MessageArena>(size);
    return runtime.arena.get();
  }
  if (group == 0) {
    if (runtime.arena != nullptr) runtime.arena->empty();
    return nullptr;
  }
  if (group == -2) {
    runtime.arena.reset();
    return nullptr;
  }
  const auto id = static_cast<int32_t>(number);
  const char* text = runtime.messages != nullptr ? runtime.messages(group, id) : nullptr;
  if (text == nullptr) text = kMissingText;
  const auto length = static_cast<int64_t>(std::strlen(text));
  // Width 0 becomes an exact fit: a 5-character text gives -6, hence room for 5 characters plus
  // the NUL.
  if (width == 0) width = -static_cast<int32_t>(std::min<int64_t>(length + 1, INT32_MAX));
  // Width 10 leaves room for 10 characters, width -10 for 9, since the NUL takes one byte.
  const int64_t room = width > 0 ? width : -static_cast<int64_t>(width) - 1;
  int64_t copied = length;
  if (length > room) {
    procWarning(runtime.host, "error in message file: group=" + std::to_string(group) +
                                  " message=" + std::to_string(id) + " length=" +
                                  std::to_string(length) + "; error detected by zmsgsav.");
    procNote(runtime.host,
             "message length exceeds maximum allowed length of " + std::to_string(room) + ".");
    copied = room;
  }
  if (buffer != nullptr) {
    copyField(text, copied, buffer, width);
    return buffer;
  }
  // Created on first need, so caching also works without a group -1 call or after group -2.
  if (runtime.arena == nullptr)
    runtime.arena = std::make_unique<MessageArena>(kDefaultMessageArena);
  const int64_t bytes = width > 0 ? width : -static_cast<int64_t>(width);
  char* copy = runtime.arena->allocate(bytes);
  if (copy == nullptr) {
    procError(runtime.host, "Out of memory in zmsgsav for group=" + std::to_string(group) +
                                " message=" + std::to_string(id) + " msglen=" +
                                std::to_string(length) + " len=" + std::to_string(width) + ".");
    return const_cast<char*>(kMissingText);
  }
  copyField(text, copied, copy, width);
  return copy;
}

}  // namespace procs
