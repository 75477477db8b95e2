// The extension loader (host word 9): built-in siblings first, then lib<name>.so from the
// module folder through dlopen. A name is checked against [a-z0-9]{1,16} before any path is
// formed, so a name can never reach outside the module folder. vxextver binds the module to
// this host before its entry is called.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/platform/host_impl.h"
#include "tidemark/host/version_stamp_abi.h"

namespace host {
namespace {

// Finds a module by name and either starts it for use or reads its description. loadExtension and
// inspectModule share the name check, the opening of the library and the symbol lookup, but differ
// in what they leave behind: loadExtension keeps a successfully started library open, while
// inspectModule closes it again on its way out. In both, a library must be open before its symbols
// are looked up, and whatever points into it is usable only until dlclose.
constexpr size_t kMaxExtensionName = 16;

bool validExtensionName(std::string_view name) {
  if (name.empty() || name.size() > kMaxExtensionName) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The 8-bit form of a UTF-16 name; any unit outside ASCII makes it invalid.
bool narrowName(std::u16string_view wide, std::string& narrow) {
  narrow.clear();
  for (char16_t unit : wide) {
    // A zero unit would cut the name short wherever it is later used as a C string.
    if (unit == 0 || unit > 127) return false;
    narrow.push_back(static_cast<char>(unit));
  }
  return true;
}

// A null handle goes with a filled error text; otherwise the caller owns the handle and must
// dlclose it.
struct OpenedLibrary {
  void* handle = nullptr;
  std::string error;
};

OpenedLibrary openModuleLibrary(const std::filesystem::path& dir, const std::string& name) {
  OpenedLibrary opened;
  const std::filesystem::path file = dir / ("lib" + name + ".so");
  // With an error code the check does not throw on a file-system error; such a file counts as not
  // found.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    opened.error = "module " + name + " was not found (looked for " + file.string() + ")";
    return opened;
  }
  // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL keeps
  // the modules' exports apart, as they share names such as vxextver.
  opened.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (opened.handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    opened.error = "module " + name + " could not be opened: " + (why ? why : "unknown error");
  }
  return opened;
}

template <class Function>
Function exportOf(void* handle, const char* symbol) {
  // The result is null when the symbol is absent, so callers test it before calling.
  return reinterpret_cast<Function>(dlsym(handle, symbol));
}

}  // namespace

void* HostImpl::loadExtension(std::u16string_view wideName, HostMessageSink* sink) {
  std::string name;
  if (!narrowName(wideName, name) || !validExtensionName(name)) {
    // A rejected name can have any length; the message shows at most 64 units of it.
    const std::u16string shown(wideName.substr(0, 64));
    sinkPrint(sink, 4,
              u"The extension name \"%.*S\" is not valid: names are 1 to 16 lower-case letters "
              u"and digits.",
              static_cast<int>(shown.size()), shown.c_str());
    return nullptr;
  }
  SiblingFactory sibling = nullptr;
  {
    // The lock covers only the lookup, so the factory runs without holding up other users of
    // mutex_.
    std::lock_guard guard(mutex_);
    if (auto it = siblings_.find(name); it != siblings_.end()) sibling = it->second;
  }
  // A built-in service that fails to start ends the call; no library of the same name is tried
  // instead.
  if (sibling != nullptr) {
    void* service = sibling(&table_, sink);
    if (service == nullptr)
      sinkPrint(sink, 4, u"The host service %hs could not be started.", name.c_str());
    return service;
  }

  OpenedLibrary library = openModuleLibrary(moduleDir_, name);
  if (library.handle == nullptr) {
    sinkPrint(sink, 4, u"Unable to load extension %hs: %hs.", name.c_str(), library.error.c_str());
    return nullptr;
  }
  auto bind = exportOf<ModuleBindVersionExport>(library.handle, "vxextver");
  // The entry carries the module's own name: for "abc" the file is libabc.so and the symbol abc.
  auto entry = exportOf<ExtensionEntryExport>(library.handle, name.c_str());
  if (bind == nullptr || entry == nullptr) {
    sinkPrint(sink, 4, u"Unable to load extension %hs: the module is not an extension.",
              name.c_str());
    dlclose(library.handle);
    return nullptr;
  }
  uint64_t major = 0, minor = 0;
  void* header = nullptr;
  try {
    // The entry runs only after bind gave 0 and the major numbers agree; the minor number is not
    // compared.
    if (bind(&table_, &major, &minor) == 0 && major == kModuleInterfaceMajor)
      header = entry(&table_, sink);
  } catch (...) {
    header = nullptr;  // exports must not throw; a module that does is not loaded
  }
  if (header == nullptr) {
    sinkPrint(sink, 4, u"Unable to load extension %hs: its entry gave no extension.", name.c_str());
    dlclose(library.handle);
    return nullptr;
  }
  // The library stays open on success because the returned header depends on its code; the failing
  // paths above have closed it already.
  std::lock_guard guard(mutex_);
  loadedLibraries_.push_back(library.handle);
  return header;
}

bool inspectModule(Host& host, std::string_view name, ModuleInfo& info, std::string& error) {
  info = ModuleInfo{};
  info.name = std::string(name);
  if (!validExtensionName(info.name)) {
    error = "\"" + info.name + "\" is not a valid module name";
    return false;
  }
  OpenedLibrary library = openModuleLibrary(host.moduleDir(), info.name);
  if (library.handle == nullptr) {
    error = library.error;
    return false;
  }
  auto stamp = exportOf<ModuleVersionStampExport>(library.handle, "vxvercn1");
  if (stamp == nullptr) {
    error = "module " + info.name + " has no version stamp (vxvercn1)";
    dlclose(library.handle);
    return false;
  }
  // Zero filling makes words the module leaves unset read as null, which become empty texts below.
  alignas(8) unsigned char buffer[kVersionStampBytes] = {};
  stamp(buffer);
  const void* words[kVersionStampWords];
  std::memcpy(words, buffer, sizeof words);
  // The build time is a number in a pointer's place and must not be read as text. An empty entry
  // stands in for it, so that positions in stampTexts match the word numbers.
  for (int i = 0; i <= 16; ++i) {
    const char* text = i == kStampBuildTime ? nullptr : static_cast<const char*>(words[i]);
    info.stampTexts.emplace_back(text != nullptr ? text : "");
  }
  info.buildTime = static_cast<int64_t>(reinterpret_cast<uintptr_t>(words[kStampBuildTime]));

  auto bind = exportOf<ModuleBindVersionExport>(library.handle, "vxextver");
  // A module without vxextver is still valid: it is reported with its stamp only.
  if (bind != nullptr) {
    info.isExtension = true;
    if (exportOf<ModuleBindExport>(library.handle, "vxextent") == nullptr ||
        exportOf<ExtensionEntryExport>(library.handle, info.name.c_str()) == nullptr) {
      error = "extension " + info.name + " lacks vxextent or its entry " + info.name;
      dlclose(library.handle);
      return false;
    }
    bind(host.services(), &info.interfaceMajor, &info.interfaceMinor);
  }
  dlclose(library.handle);
  return true;
}

}  // namespace host
