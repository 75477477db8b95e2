// The pool of work objects: unnamed host memory pools that family tasks borrow and return.
// Up to `capacity` returned objects stay idle for the next borrower; the rest are released.
#include <algorithm>

#include "diagnose/session_state.h"
#include "tidemark/host/creation_records.h"

HostPool* dgPoolGet(DiagObjectPool* pool) {
  if (pool == nullptr || pool->host == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(pool->mutex);
  if (!pool->idle.empty()) {
    HostPool* object = pool->idle.front();
    pool->idle.erase(pool->idle.begin());
    for (DiagObjectPool::Node& node : pool->nodes)
      if (node.object == object) ++node.useCount;
    return object;
  }
  const HostPoolAttributes record = hostPoolAttributes();
  HostPool* object = pool->host->createPool(pool->host, &record, nullptr, nullptr);
  if (object == nullptr) return nullptr;
  try {
    pool->nodes.push_back({object, 1});
  } catch (...) {
    object->release(object);
    return nullptr;
  }
  return object;
}

int32_t dgPoolPut(DiagObjectPool* pool, HostPool* object) {
  if (pool == nullptr || object == nullptr) return 0;
  std::lock_guard<std::mutex> guard(pool->mutex);
  auto node = std::find_if(pool->nodes.begin(), pool->nodes.end(),
                           [object](const DiagObjectPool::Node& n) { return n.object == object; });
  if (node == pool->nodes.end()) return -2;
  if (static_cast<int32_t>(pool->idle.size()) < pool->capacity) {
    object->empty(object);  // the next borrower starts with an empty pool
    node->useCount = 0;
    try {
      pool->idle.push_back(object);
      return 0;
    } catch (...) {
    }
  }
  pool->nodes.erase(node);
  object->release(object);
  return 0;
}

void dgObjectPoolReset(DiagObjectPool* pool) {
  if (pool == nullptr) return;
  std::lock_guard<std::mutex> guard(pool->mutex);
  for (DiagObjectPool::Node& node : pool->nodes) node.object->release(node.object);
  pool->nodes.clear();
  pool->idle.clear();
}
