// A real engine with the calls of its model objects counted: objects made, resets, fits and the
// option-102 values 0 and the option-40 values 1 (the demand-record table wanted) handed over,
// with the dates of the data and the longest window. Registered as the engine's sibling, it builds
// the engine's extension and wraps its object factory; each object gets a copy of its operation
// table (the table holds the object's state) with the counted operations in place.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/create_settings.h"
#include "framework/engine_extension.h"
#include "framework/model_object.h"
#include "tidemark/host/abi.h"

namespace manager_test {

template <ExtensionHeader* (*MakeExtension)(HostServices*, HostMessageSink*)>
struct CountingEngine {
  struct Tables {
    ModelOperationTable counting, real;
  };
  static inline MoCreateFromSpecOp realCreate = nullptr;
  static inline std::map<ModelObject*, Tables> tables;
  static inline int created = 0, resets = 0, fits = 0, restarts = 0, tablesWanted = 0;
  // The dates of the data (option 43) handed over, and the longest window (option 48).
  static inline std::vector<const double*> dates;
  static inline int64_t longestWindow = 0;
  // The variables added, by name with their role flags.
  static inline std::vector<std::pair<std::u16string, int32_t>> variables;

  static void clear() {
    created = resets = fits = restarts = tablesWanted = 0;
    dates.clear();
    longestWindow = 0;
    variables.clear();
  }
  static int32_t addVariable(ModelObject* o, int32_t roleFlags, const void* name, int32_t length,
                             MoVariable** out) {
    variables.emplace_back(
        std::u16string(static_cast<const char16_t*>(name), static_cast<size_t>(length)), roleFlags);
    return real(o).addVariable(o, roleFlags, name, length, out);
  }
  static const ModelOperationTable& real(ModelObject* o) { return tables.at(o).real; }
  static int32_t reset(ModelObject* o) {
    ++resets;
    return real(o).reset(o);
  }
  static int32_t fit(ModelObject* o) {
    ++fits;
    return real(o).fit(o);
  }
  static int32_t setOption(ModelObject* o, int32_t code, const void* value) {
    if (code == 102 && *static_cast<const int32_t*>(value) == 0) ++restarts;
    if (code == 40 && *static_cast<const uint8_t*>(value) == 1) ++tablesWanted;
    if (code == 43) dates.push_back(static_cast<const double*>(value));
    if (code == 48) longestWindow = std::max(longestWindow, *static_cast<const int64_t*>(value));
    return real(o).setOption(o, code, value);
  }
  static ModelObject* create(ExtensionHeader* e, const void* spec, const CreateSettings* s) {
    ModelObject* o = realCreate(e, spec, s);
    if (o == nullptr) return nullptr;
    ++created;
    Tables& t = tables[o];
    t.real = *o->operations;
    t.counting = t.real;
    t.counting.reset = reset;
    t.counting.fit = fit;
    t.counting.setOption = setOption;
    t.counting.addVariable = addVariable;
    o->operations = &t.counting;
    return o;
  }
  static void* load(HostServices* host, HostMessageSink* sink) {
    clear();
    tables.clear();
    ExtensionHeader* header = MakeExtension(host, sink);
    if (header == nullptr) return nullptr;
    auto* block = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
    realCreate = block->createFromSpec;
    block->createFromSpec = create;
    return header;
  }
};

}  // namespace manager_test
