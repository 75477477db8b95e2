// The names under which the host's sibling services load, and one typed loader for them and for
// the system's own modules: a caller names the service once and never counts its length by hand
// (host word 9 takes the name as UTF-16 units and their count).
#pragma once

#include <cstdint>
#include <string_view>

#include "tidemark/host/abi.h"

inline constexpr std::u16string_view kHostContainerService = u"vxquill";
inline constexpr std::u16string_view kHostThreadPoolService = u"vxgossam";
inline constexpr std::u16string_view kHostTimerService = u"vxhalyard";
inline constexpr std::u16string_view kHostOptimizerService = u"vxpirt";
inline constexpr std::u16string_view kHostDoltanService = u"vxdoltan";
inline constexpr std::u16string_view kHostUtilityService = u"vxtallow";
inline constexpr std::u16string_view kHostFileService = u"vxbrant";
inline constexpr std::u16string_view kHostItemStoreService = u"vxmarrow";
inline constexpr std::u16string_view kHostMessageService = u"vxelder2";
inline constexpr std::u16string_view kHostXmlParserService = u"vxsprig";
inline constexpr std::u16string_view kHostTaskRunnerService = u"vxabbot";

// Loads the service or module `name` through the host's word 9 and hands it back as `Service`;
// null when there is no host, the host has no loader, or the name does not load.
template <class Service>
Service* hostLoadService(HostServices* host, std::u16string_view name, HostMessageSink* sink) {
  if (host == nullptr || host->loadExtension == nullptr) return nullptr;
  return static_cast<Service*>(
      host->loadExtension(host, name.data(), static_cast<int64_t>(name.size()), sink));
}
