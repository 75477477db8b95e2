// Level and combination workers: the record layouts the reading thread writes, what a worker
// does with one buffer, and the merge of the workers' containers after the last buffer.
#include "procs/limdep/levelization/threaded_collect.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "procs/limdep/levelization/levelize_threads.h"

namespace limdep {

namespace {

// What sizes the buffers for the context's data and workers, records of at most `recordBytes`.
LevelBufferSizing bufferSizing(const LevelizeContext& context, int32_t workers,
                               int64_t recordBytes) {
  const LevelizeDataSource& source = context.source;
  LevelBufferSizing sizing;
  sizing.budgetWord = context.settings.workAreaWord;
  sizing.recordBytes = recordBytes;
  sizing.workers = workers;
  sizing.observations = source.count != nullptr ? source.count(source.context) : 0;
  return sizing;
}

template <class T>
void put(std::vector<char>* bytes, const T& value) {
  const size_t at = bytes->size();
  bytes->resize(at + sizeof(T));
  std::memcpy(bytes->data() + at, &value, sizeof(T));
}

template <class T>
T take(const char*& at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  at += sizeof(T);
  return value;
}

// ---- Levels -------------------------------------------------------------------------------
//
// Record of one used observation: its number (int64), its FREQ weight (int64), then per CLASS
// variable one byte (1: the value adds to a level) followed, when 1, by the raw value: the
// double, or the text's length (int32) and bytes.

// The longest such record (a text as long as its variable's storage).
int64_t levelRecordBytes(const DesignRowSpec& design) {
  int64_t bytes = 2 * sizeof(int64_t);
  for (const DesignVariable& variable : design.classTable)
    bytes += 1 + (variable.type == 1 ? int64_t{sizeof(double)}
                                     : int64_t{sizeof(int32_t)} + std::max(variable.length, 0));
  return bytes;
}

// What a worker knows of one formatted value.
struct WorkerLevel {
  int64_t frequency = 0;
  int64_t firstObservation = 0;
  // The kept raw value (the smallest; a missing value counts smallest and the latest missing
  // value seen is kept) and the observation it came from.
  double number = 0;
  std::string characters;
  int64_t rawObservation = 0;
};

using LevelMap = std::unordered_map<std::string, WorkerLevel>;

struct WorkerLevels {
  std::vector<LevelMap> levels;  // per CLASS variable, keyed by the level-width text
  // Per CLASS variable the formatted text of every distinct raw value seen: a value seen again
  // is not formatted again, and the map later gives each raw value its level index.
  std::vector<std::unordered_map<std::string, std::string>> rawFormatted;
  std::string formatted;
  std::string scratch;
};

struct LevelJob {
  const LevelizeContext* context = nullptr;
};

// Keeps the smaller raw value of a numeric level (`newer` read after `kept`'s observation when
// both come from one worker).
void keepNumber(WorkerLevel* kept, double number, int64_t observation) {
  const bool newMissing = effLevelizeIsMissing(number);
  const bool keptMissing = effLevelizeIsMissing(kept->number);
  const bool replace = newMissing ? (!keptMissing || observation > kept->rawObservation)
                                  : (!keptMissing && number < kept->number);
  if (!replace) return;
  kept->number = number;
  kept->rawObservation = observation;
}

void keepCharacters(WorkerLevel* kept, std::string_view characters, int64_t observation) {
  if (characters >= std::string_view(kept->characters)) return;
  kept->characters.assign(characters);
  kept->rawObservation = observation;
}

int32_t serveLevels(LevelWorker* worker) {
  const LevelizeContext& context = *static_cast<LevelJob*>(worker->job)->context;
  auto& state = *static_cast<WorkerLevels*>(worker->state);
  const std::vector<DesignVariable>& classes = context.design->classTable;
  const char* at = worker->buffer.bytes.data();
  for (int64_t r = 0; r < worker->buffer.recordCount; ++r) {
    const auto observation = take<int64_t>(at);
    const auto weight = take<int64_t>(at);
    for (size_t i = 0; i < classes.size(); ++i) {
      if (take<uint8_t>(at) == 0) continue;
      const DesignVariable& variable = classes[i];
      double number = 0;
      std::string_view text;
      if (variable.type == 1) {
        number = take<double>(at);
      } else {
        const auto length = static_cast<size_t>(take<int32_t>(at));
        text = std::string_view(at, length);
        at += length;
      }
      state.formatted.resize(static_cast<size_t>(variable.levelWidth));
      auto& known = state.rawFormatted[i];
      std::string key = effRawLevelKey(number, text.data(), static_cast<int64_t>(text.size()),
                                       variable.type == 1);
      if (const auto at = known.find(key); at != known.end()) {
        state.formatted = at->second;
      } else {
        // A value the format cannot write ends the worker (its text would otherwise be the
        // previous value's); the one-thread collection then decides the level.
        if (effFormatClassValue(context, variable, number, text.data(),
                                static_cast<int32_t>(text.size()), &state.scratch,
                                state.formatted.data()) < 0)
          return kLevelWorkerUnformattable;
        known.emplace(std::move(key), state.formatted);
      }
      auto [entry, added] = state.levels[i].try_emplace(state.formatted);
      WorkerLevel& level = entry->second;
      if (added) {
        level.frequency = weight;
        level.firstObservation = observation;
        level.number = number;
        level.characters.assign(text);
        level.rawObservation = observation;
        continue;
      }
      level.frequency += weight;
      if (variable.type == 1)
        keepNumber(&level, number, observation);
      else
        keepCharacters(&level, text, observation);
    }
  }
  return 0;
}

void writeLevelRecord(const LevelPass& pass, int64_t observation, std::vector<char>* bytes) {
  const std::vector<DesignVariable>& classes = pass.context->design->classTable;
  put(bytes, observation);
  put(bytes, static_cast<int64_t>(pass.weightValue));
  for (size_t i = 0; i < classes.size(); ++i) {
    const bool takes = effClassValueTakesLevel(pass, i);
    put(bytes, static_cast<uint8_t>(takes ? 1 : 0));
    if (!takes) continue;
    if (classes[i].type == 1) {
      put(bytes, pass.numericValues[i]);
    } else {
      const std::string& text = pass.charValues[i];
      put(bytes, static_cast<int32_t>(text.size()));
      bytes->insert(bytes->end(), text.begin(), text.end());
    }
  }
}

// The workers' levels of variable i, merged, into the pass's level tree in the order of first
// appearance, as the one-thread collection would have made them.
void mergeLevels(LevelPass* pass, size_t i, const std::vector<std::unique_ptr<WorkerLevels>>& all) {
  LevelizeContext& context = *pass->context;
  const DesignVariable& variable = context.design->classTable[i];
  LevelMap merged;
  for (const std::unique_ptr<WorkerLevels>& worker : all)
    for (const auto& [text, level] : worker->levels[i]) {
      auto [entry, added] = merged.try_emplace(text, level);
      if (added) continue;
      WorkerLevel& kept = entry->second;
      kept.frequency += level.frequency;
      kept.firstObservation = std::min(kept.firstObservation, level.firstObservation);
      if (variable.type == 1)
        keepNumber(&kept, level.number, level.rawObservation);
      else
        keepCharacters(&kept, level.characters, level.rawObservation);
    }
  std::vector<std::pair<const std::string*, const WorkerLevel*>> order;
  order.reserve(merged.size());
  for (const auto& [text, level] : merged) order.emplace_back(&text, &level);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.second->firstObservation < b.second->firstObservation;
  });
  for (const auto& [text, level] : order) {
    auto storage = std::make_unique<char[]>(static_cast<size_t>(pass->nodeSize));
    std::memset(storage.get(), 0, static_cast<size_t>(pass->nodeSize));
    auto* node = reinterpret_cast<ClassLevelNode*>(storage.get());
    pass->nodes.push_back(std::move(storage));
    std::memcpy(node->formattedValue, text->data(), static_cast<size_t>(variable.levelWidth));
    auto* held = reinterpret_cast<ClassLevelNode*>(ztrebld(&pass->levelTrees[i], &node->head,
                                                           variable.levelWidth, pass->keyOffset,
                                                           nullptr, &context.tree));
    if (held != node) continue;
    if (variable.type == 1) {
      node->rawValue.number = level->number;
    } else {
      auto copy = std::make_unique<char[]>(level->characters.size() + 1);
      std::memcpy(copy.get(), level->characters.data(), level->characters.size());
      node->rawValue.characters = copy.get();
      node->rawLength = static_cast<int32_t>(level->characters.size());
      pass->rawCopies.push_back(std::move(copy));
    }
    node->frequency = level->frequency;
    node->firstAppearance = pass->levelCounts[i]++;
  }
}

// ---- Combinations -------------------------------------------------------------------------
//
// Record of one used observation: the level index (int32) of every CLASS variable.

struct CombinationJob {
  const DesignRowSpec* design = nullptr;
  size_t classes = 0;
};

struct WorkerCombinations {
  std::vector<std::unordered_set<std::string>> tuples;  // per effect: int32 levels as bytes
  std::vector<int32_t> key;
};

int32_t serveCombinations(LevelWorker* worker) {
  const auto& job = *static_cast<CombinationJob*>(worker->job);
  auto& state = *static_cast<WorkerCombinations*>(worker->state);
  const std::vector<DesignEffect>& effects = job.design->effects;
  const auto* records = reinterpret_cast<const int32_t*>(worker->buffer.bytes.data());
  for (int64_t r = 0; r < worker->buffer.recordCount; ++r) {
    const int32_t* levels = records + static_cast<size_t>(r) * job.classes;
    for (size_t e = 0; e < effects.size(); ++e) {
      const DesignEffect& effect = effects[e];
      if (effect.combined.empty()) continue;
      state.key.clear();
      for (int32_t index : effect.nested) state.key.push_back(levels[index]);
      for (int32_t index : effect.crossed) state.key.push_back(levels[index]);
      if (std::any_of(state.key.begin(), state.key.end(), [](int32_t level) { return level < 0; }))
        continue;
      state.tuples[e].emplace(reinterpret_cast<const char*>(state.key.data()),
                              state.key.size() * sizeof(int32_t));
    }
  }
  return 0;
}

std::vector<void*> statesOf(const auto& owned) {
  std::vector<void*> states;
  for (const auto& state : owned) states.push_back(state.get());
  return states;
}

}  // namespace

int32_t effCollectLevelsThreaded(LevelPass* pass, int32_t workers) {
  LevelizeContext* context = pass->context;
  const size_t classes = context->design->classTable.size();
  std::vector<std::unique_ptr<WorkerLevels>> states;
  for (int32_t w = 0; w < workers; ++w) {
    states.push_back(std::make_unique<WorkerLevels>());
    states.back()->levels.resize(classes);
    states.back()->rawFormatted.resize(classes);
  }
  LevelJob job{context};
  LevelThreadSet set;
  set.report = LevelThreadReport{&context->messages, &context->design->status};
  if (effStartLevelThreads(&set, context->settings.host, workers, serveLevels, &job,
                           statesOf(states)) == 0)
    return 0;
  const LevelizeDataSource& source = context->source;
  const int64_t capacity =
      effLevelRecordsPerBuffer(bufferSizing(*context, workers, levelRecordBytes(*context->design)));
  pass->direct = 1;
  source.rewind(source.context);
  int64_t observation = 0;
  for (bool more = true; more;) {
    LevelWorker* worker = effIdleLevelWorker(&set);
    if (worker == nullptr) break;
    LevelBuffer& buffer = worker->buffer;
    buffer.bytes.clear();
    buffer.recordCount = 0;
    while (buffer.recordCount < capacity) {
      if (effJobNextObservation(pass) == 0) {
        more = false;
        break;
      }
      const int64_t number = observation++;
      if (effReadObservation(pass) < 0) continue;
      writeLevelRecord(*pass, number, &buffer.bytes);
      ++buffer.recordCount;
    }
    effHandLevelBuffer(worker);
  }
  const bool done = set.failed == 0 && effWaitLevelWorkers(&set) != 0;
  effReleaseLevelThreads(&set);  // joins every worker: their containers are ours again
  if (!done) return 0;
  for (size_t i = 0; i < classes; ++i) mergeLevels(pass, i, states);
  // The raw values every worker saw, with their formatted texts, for the level indices the
  // level lists give them.
  pass->rawFormatted.assign(classes, {});
  for (const std::unique_ptr<WorkerLevels>& worker : states)
    for (size_t i = 0; i < classes; ++i) pass->rawFormatted[i].merge(worker->rawFormatted[i]);
  return 1;
}

int32_t effCollectCombinationsThreaded(LevelizeContext* context, int32_t workers,
                                       std::vector<std::set<std::vector<int32_t>>>* seen) {
  const DesignRowSpec& design = *context->design;
  const size_t effects = design.effects.size();
  CombinationJob job{&design, design.classTable.size()};
  if (context->rows.levelIndex.size() < job.classes) return 0;
  std::vector<std::unique_ptr<WorkerCombinations>> states;
  for (int32_t w = 0; w < workers; ++w) {
    states.push_back(std::make_unique<WorkerCombinations>());
    states.back()->tuples.resize(effects);
  }
  LevelThreadSet set;
  set.report = LevelThreadReport{&context->messages, &context->design->status};
  if (effStartLevelThreads(&set, context->settings.host, workers, serveCombinations, &job,
                           statesOf(states)) == 0)
    return 0;
  std::vector<double> responses(context->responseVariables.size());
  double weight = 0;
  double frequency = 0;
  const bool keepMissing = (design.designOptions & kDesignKeepMissing) != 0;
  const LevelizeDataSource& source = context->source;
  source.rewind(source.context);
  const size_t recordBytes = job.classes * sizeof(int32_t);
  // As many records as the level collection's buffers hold, within the combinations' budget.
  const int64_t levelRecords =
      effLevelRecordsPerBuffer(bufferSizing(*context, workers, levelRecordBytes(design)));
  const int64_t capacity = effCombinationRecordsPerBuffer(
      bufferSizing(*context, workers,
                   static_cast<int64_t>((std::max<size_t>(recordBytes, 1) + 7) / 8 * 8)),
      levelRecords);
  for (bool more = true; more;) {
    LevelWorker* worker = effIdleLevelWorker(&set);
    if (worker == nullptr) break;
    LevelBuffer& buffer = worker->buffer;
    buffer.bytes.clear();
    buffer.recordCount = 0;
    while (buffer.recordCount < capacity) {
      if (source.next(source.context) == 0) {
        more = false;
        break;
      }
      const int32_t status = zcywf(context, responses.data(), &weight, &frequency);
      if (!keepMissing && (status & ~(kObsClassNotLevel | kObsAllMembersMissing)) != 0) continue;
      const auto* levels = reinterpret_cast<const char*>(context->rows.levelIndex.data());
      buffer.bytes.insert(buffer.bytes.end(), levels, levels + recordBytes);
      ++buffer.recordCount;
    }
    effHandLevelBuffer(worker);
  }
  const bool done = set.failed == 0 && effWaitLevelWorkers(&set) != 0;
  effReleaseLevelThreads(&set);
  if (!done) return 0;
  seen->assign(effects, {});
  std::vector<int32_t> tuple;
  for (const std::unique_ptr<WorkerCombinations>& worker : states)
    for (size_t e = 0; e < effects; ++e)
      for (const std::string& bytes : worker->tuples[e]) {
        tuple.resize(bytes.size() / sizeof(int32_t));
        std::memcpy(tuple.data(), bytes.data(), bytes.size());
        (*seen)[e].insert(tuple);
      }
  return 1;
}

}  // namespace limdep
