// The symbol table of a compiled program: one record per name (matched without regard to
// case, spelled as first written), array descriptors, hidden slots for the compiler's own
// temporaries, and the graph of which symbols each assigned symbol is computed from.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tidemark/host/program_compiler_abi.h"

namespace host {

struct SymbolEntry {
  HostProgramSymbol record{};
  std::string name;     // as first written
  double ownValue = 0;  // the value's home until a list moves it into an array
  HostArrayValue arrayValue{};
  std::vector<HostProgramSymbol*> elementRecords;
  int32_t line = 0;  // first appearance
  int32_t column = 0;
  bool hidden = false;        // a temporary of the compiler: no name, never listed
  bool declared = false;      // named in a keyword statement or defined by the procedure: the
                              // procedure gives it its value
  std::vector<int32_t> uses;  // slots read by the expressions assigned to it (and the
                              // conditions and loop bounds those assignments sit under)
};

class SymbolTable {
 public:
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }
  SymbolEntry& at(int32_t slot) { return entries_[static_cast<size_t>(slot)]; }
  const SymbolEntry& at(int32_t slot) const { return entries_[static_cast<size_t>(slot)]; }

  // The slot of a name, or -1.
  int32_t find(std::string_view name) const;
  // The slot of a name, made as a numeric plain variable (value missing) when new.
  int32_t intern(std::string_view name, int32_t line, int32_t column);
  // Records an appearance of a name's slot: an earlier place than the one known (the keyword
  // statements are read before the program) makes this spelling and place the first.
  void noteAppearance(int32_t slot, std::string_view spelling, int32_t line, int32_t column);
  // A hidden slot for the compiler's own use.
  int32_t temporary();
  // Turns a plain slot into an array of the given element slots.
  void makeArray(int32_t slot, const std::vector<int32_t>& dimensions,
                 const std::vector<int32_t>& elements);
  // The slot of a record of this table, or -1 for any other pointer.
  int32_t slotOf(const void* record) const;

  void addUses(int32_t slot, const std::vector<int32_t>& read);
  // Every slot `slot` is computed from, directly or through assigned symbols in between, in
  // order of first reach (hidden slots are passed through but not listed).
  const std::vector<int32_t>& reach(int32_t slot);
  // Per slot: whether it is one of the sources or is computed from one (all slots at once).
  std::vector<bool> computedFrom(const std::vector<bool>& sources) const;

  // Links the visible symbols in order of first appearance and numbers them from 1; symbols
  // made later are appended at the end.
  void relink();
  HostProgramSymbol* first() const { return first_; }

 private:
  void append(int32_t slot);
  std::deque<SymbolEntry> entries_;  // stable addresses: records are handed out
  std::unordered_map<std::string, int32_t> byUpper_;
  std::unordered_map<const void*, int32_t> byRecord_;
  std::vector<std::vector<int32_t>> reach_;  // cached, cleared when uses change
  std::vector<bool> reachReady_;
  HostProgramSymbol* first_ = nullptr;
  HostProgramSymbol* last_ = nullptr;
  bool linked_ = false;  // relink has run: new symbols go to the end of the order
  uint32_t nextIdentifier_ = 1;
};

std::string upperName(std::string_view name);

}  // namespace host
