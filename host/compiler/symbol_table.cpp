// The program symbol table: names, array descriptors, first-appearance order and the
// assignment graph behind the dependence queries.
#include "host/compiler/symbol_table.h"

#include <algorithm>
#include <unordered_set>

#include "runtime/missing.h"

namespace host {

// Folds only the ASCII letters a to z, whatever the locale, and leaves other bytes as they are.
// Both find and intern build their keys here, so they agree on what counts as the same name.
std::string upperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

int32_t SymbolTable::find(std::string_view name) const {
  const auto found = byUpper_.find(upperName(name));
  return found == byUpper_.end() ? -1 : found->second;
}

int32_t SymbolTable::intern(std::string_view name, int32_t line, int32_t column) {
  const std::string upper = upperName(name);
  const auto found = byUpper_.find(upper);
  // A known name keeps its spelling and place: the line and column passed in are ignored here, and
  // noteAppearance is what can move them earlier.
  if (found != byUpper_.end()) return found->second;
  const int32_t slot = size();
  SymbolEntry& entry = entries_.emplace_back();
  entry.name = std::string(name);
  entry.line = line;
  entry.column = column;
  entry.ownValue = kRtMissing;
  HostProgramSymbol& r = entry.record;
  // The record borrows the buffer of entry.name, so whoever changes that string must set this
  // pointer and the length again, as noteAppearance does.
  r.name = entry.name.c_str();
  r.length = static_cast<uint16_t>(std::min<size_t>(entry.name.size(), 0xFFFF));
  r.type = 'n';
  r.value = &entry.ownValue;
  r.expression = &entry.record;
  byUpper_.emplace(upper, slot);
  byRecord_.emplace(&entry.record, slot);
  if (linked_) append(slot);  // after the first relink: at the end
  return slot;
}

void SymbolTable::noteAppearance(int32_t slot, std::string_view spelling, int32_t line,
                                 int32_t column) {
  SymbolEntry& entry = at(slot);
  // Only a strictly earlier place wins: with 5:10 known, 5:3 replaces it, while 5:10 or 6:1
  // changes nothing. The linked order is not touched, so a change made after relink shows there
  // only once relink runs again.
  if (line > entry.line || (line == entry.line && column >= entry.column)) return;
  entry.line = line;
  entry.column = column;
  entry.name = std::string(spelling);
  entry.record.name = entry.name.c_str();
  entry.record.length = static_cast<uint16_t>(std::min<size_t>(entry.name.size(), 0xFFFF));
}

// The slot enters neither map, so find and slotOf cannot return it.
int32_t SymbolTable::temporary() {
  const int32_t slot = size();
  SymbolEntry& entry = entries_.emplace_back();
  entry.hidden = true;
  entry.ownValue = kRtMissing;
  entry.record.type = 'n';
  entry.record.value = &entry.ownValue;
  entry.record.name = "";
  return slot;
}

void SymbolTable::makeArray(int32_t slot, const std::vector<int32_t>& dimensions,
                            const std::vector<int32_t>& elements) {
  SymbolEntry& entry = at(slot);
  entry.elementRecords.clear();
  for (int32_t element : elements) entry.elementRecords.push_back(&at(element).record);
  entry.arrayValue.count = static_cast<int32_t>(elements.size());
  // At most three dimensions are kept and unused ones are 0: dimensions {4, 5} give a count of 2
  // and 4, 5, 0.
  entry.arrayValue.dimensionCount = static_cast<int16_t>(std::min<size_t>(dimensions.size(), 3));
  for (size_t d = 0; d < 3; ++d)
    entry.arrayValue.dimensions[d] =
        d < dimensions.size() ? static_cast<int16_t>(dimensions[d]) : int16_t{0};
  // Taken after the last push_back, since growing the vector may move its buffer.
  entry.arrayValue.elements = entry.elementRecords.data();
  entry.record.kind = 'a';
  // From here the value pointer leads to the array descriptor, not to a double; kind 'a' tells the
  // two apart.
  entry.record.value = reinterpret_cast<double*>(&entry.arrayValue);
}

int32_t SymbolTable::slotOf(const void* record) const {
  if (record == nullptr) return -1;
  const auto found = byRecord_.find(record);
  return found == byRecord_.end() ? -1 : found->second;
}

void SymbolTable::addUses(int32_t slot, const std::vector<int32_t>& read) {
  std::vector<int32_t>& uses = at(slot).uses;
  std::unordered_set<int32_t> known(uses.begin(), uses.end());
  // Keeps the order of first use and drops repeats: uses {3} with read {5, 3, 5} become {3, 5}.
  for (int32_t r : read)
    if (known.insert(r).second) uses.push_back(r);
  // A new edge can lengthen the reach of other slots too, so the whole cache goes; the size
  // mismatch makes reach rebuild it.
  reachReady_.clear();
}

std::vector<bool> SymbolTable::computedFrom(const std::vector<bool>& sources) const {
  // Breadth-first from the sources along the reversed assignment graph.
  const size_t n = entries_.size();
  // Turns each edge round: with x = a and y = x, a leads to x and x to y, so source a marks all
  // three. Unlike in reach, hidden slots are marked too.
  std::vector<std::vector<int32_t>> users(n);
  for (size_t s = 0; s < n; ++s)
    for (int32_t u : entries_[s].uses)
      users[static_cast<size_t>(u)].push_back(static_cast<int32_t>(s));
  std::vector<bool> reached(n, false);
  std::vector<int32_t> queue;
  // A shorter sources vector is accepted; slots past its end are not sources.
  for (size_t s = 0; s < n && s < sources.size(); ++s)
    if (sources[s]) {
      reached[s] = true;
      queue.push_back(static_cast<int32_t>(s));
    }
  for (size_t k = 0; k < queue.size(); ++k)
    for (int32_t user : users[static_cast<size_t>(queue[k])])
      if (!reached[static_cast<size_t>(user)]) {
        reached[static_cast<size_t>(user)] = true;
        queue.push_back(user);
      }
  return reached;
}

const std::vector<int32_t>& SymbolTable::reach(int32_t slot) {
  // Sizes also differ once a slot has been added. The rebuild empties every list, so a reference
  // returned earlier must not be kept across addUses or new slots.
  if (reachReady_.size() != entries_.size()) {
    reachReady_.assign(entries_.size(), false);
    reach_.assign(entries_.size(), {});
  }
  const auto s = static_cast<size_t>(slot);
  if (reachReady_[s]) return reach_[s];
  // Breadth-first over the assignment graph; a symbol that uses itself (x = x + 1) does not
  // list itself unless it is reached again through another symbol.
  std::vector<bool> seen(entries_.size(), false);
  std::vector<int32_t> order, queue(at(slot).uses.begin(), at(slot).uses.end());
  seen[s] = true;
  for (int32_t q : queue) seen[static_cast<size_t>(q)] = true;
  for (size_t k = 0; k < queue.size(); ++k) {
    const int32_t next = queue[k];
    // If x uses temporary t and t uses a, the result for x holds a but not t.
    if (!at(next).hidden) order.push_back(next);
    for (int32_t u : at(next).uses)
      if (!seen[static_cast<size_t>(u)]) {
        seen[static_cast<size_t>(u)] = true;
        queue.push_back(u);
      }
  }
  reach_[s] = std::move(order);
  reachReady_[s] = true;
  return reach_[s];
}

void SymbolTable::append(int32_t slot) {
  SymbolEntry& entry = at(slot);
  if (entry.hidden) return;
  entry.record.identifier = nextIdentifier_++;
  // Clears the link left by an earlier relink, so the last record ends the list.
  entry.record.next = nullptr;
  if (last_ != nullptr) last_->next = &entry.record;
  if (first_ == nullptr) first_ = &entry.record;
  last_ = &entry.record;
}

void SymbolTable::relink() {
  std::vector<int32_t> order;
  for (int32_t s = 0; s < size(); ++s)
    if (!at(s).hidden) order.push_back(s);
  // Symbols with the same place stay in slot order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const SymbolEntry& x = at(a);
    const SymbolEntry& y = at(b);
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  // Starting afresh lets relink run repeatedly; identifiers may then change.
  first_ = last_ = nullptr;
  nextIdentifier_ = 1;
  linked_ = true;
  for (int32_t s : order) append(s);
}

}  // namespace host
