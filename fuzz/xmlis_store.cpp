// The XMLIS item store built from the input, written, and read back with expat: every leaf
// written must come back under the same name with the same value, and a document the writer
// refuses must hold a character XML cannot carry. The input is a little program: each step's
// first byte picks an operation (descend into a group, climb, add a string, XML text, integer,
// real or string-array leaf), names and texts follow as a length byte and raw UTF-16 units.
// A first byte of 0xC0 or more (a length no earlier input gives) marks the extended program,
// whose steps may also move along a path of up to three names (creating it, or only finding
// it), climb up to three levels, and add a string leaf whose record the store makes
// (xisNewValue, kept as made) or whose text it refers to until it is written.
#include <expat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "manager/score_item_store.h"
#include "manager/writer_operations.h"
#include "tidemark/host/container_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

// Reads the input step by step.
struct Reader {
  const uint8_t* data;
  size_t size;
  bool more() const { return size > 0; }
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // A text of up to `limit` units: a length byte, then two bytes a unit.
  std::u16string text(size_t limit) {
    const size_t n = std::min<size_t>(byte(), limit);
    std::u16string out;
    for (size_t i = 0; i < n && size >= 2; ++i) {
      char16_t unit = 0;
      std::memcpy(&unit, data, 2);
      data += 2;
      size -= 2;
      out.push_back(unit);
    }
    return out;
  }
  template <typename T>
  T number() {
    T value{};
    const size_t n = std::min(size, sizeof(T));
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
};

// Whether XML can carry every character of the text (tab, line feed and carriage return among
// the controls; no U+FFFE, U+FFFF or unpaired surrogate).
bool carriable(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') return false;
    if (unit == 0xFFFE || unit == 0xFFFF) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

NamePathItem counted(std::u16string_view text) {
  NamePathItem name{};
  const size_t n = std::min<size_t>(text.size(), kRtNameUnits);
  name.length = static_cast<uint16_t>(n);
  std::copy_n(text.begin(), n, name.units);
  return name;
}

// One leaf: its name and its value as text, in the form the document's element content gives
// back. Paths are not compared: a cursor move may find a group by a folded name or a wildcard.
using Leaf = std::pair<std::string, std::string>;

std::string realText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// What expat gives back.
struct Parsed {
  std::vector<std::string> path;
  std::string text;  // character data of the current element
  std::string element;
  std::vector<Leaf> leaves;
  std::vector<std::string> arrayItems;
};

void startElement(void* user, const XML_Char* name, const XML_Char** attributes) {
  auto* parsed = static_cast<Parsed*>(user);
  parsed->text.clear();
  parsed->element = name;
  if (std::strcmp(name, "Item") == 0) {
    std::string itemName;
    for (int i = 0; attributes[i] != nullptr; i += 2)
      if (std::strcmp(attributes[i], "name") == 0) itemName = attributes[i + 1];
    parsed->path.push_back(itemName);
  }
}

void endElement(void* user, const XML_Char* name) {
  auto* parsed = static_cast<Parsed*>(user);
  const std::string element = name;
  const std::string path = parsed->path.empty() ? std::string() : parsed->path.back();
  if (element == "Item") {
    parsed->path.pop_back();
  } else if (element == "String" || element == "XML") {
    parsed->leaves.emplace_back(path, element + ":" + parsed->text);
  } else if (element == "INT-NUMBER") {
    parsed->leaves.emplace_back(
        path, "int:" + std::to_string(std::strtoll(parsed->text.c_str(), nullptr, 10)));
  } else if (element == "REAL-NUMBER") {
    parsed->leaves.emplace_back(path,
                                "real:" + realText(std::strtod(parsed->text.c_str(), nullptr)));
  } else if (element == "Array") {
    parsed->leaves.emplace_back(path, "array:" + parsed->text);
  }
  parsed->text.clear();
}

void characters(void* user, const XML_Char* text, int length) {
  static_cast<Parsed*>(user)->text.append(text, static_cast<size_t>(length));
}

struct Store {
  ContainerService* containers = nullptr;
  Store() {
    HostServices* services = fuzz::theHost().services();
    containers = hostLoadService<ContainerService>(services, kHostContainerService, nullptr);
    if (containers == nullptr) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store shared;
  const bool extended = size > 0 && data[0] >= 0xC0;
  if (extended) ++data, --size;
  Reader in{data, size};
  fuzz::CountingPool counting;
  XmlisSettings settings{};
  settings.containerService = shared.containers;
  settings.memoryService = counting.pool();
  const std::u16string content = in.text(40);
  const std::u16string source = in.text(40);
  const std::u16string semantic = in.text(40);
  settings.content = counted(content.empty() ? u"C" : content);
  settings.source = counted(source);
  settings.semantic = counted(semantic);
  // What the writer writes of the header's names: 32 units at most.
  bool writable = carriable(std::u16string_view(settings.content.units, settings.content.length)) &&
                  carriable(std::u16string_view(settings.source.units, settings.source.length)) &&
                  carriable(std::u16string_view(settings.semantic.units, settings.semantic.length));

  XmlisStore* store = nullptr;
  if (mgrCreateScoreItemStore(&settings, &store) != 0) {
    counting.finish("xmlis store");
    return 0;
  }
  std::vector<Leaf> expected;
  std::vector<std::u16string> texts;  // storage the added values refer to until written
  std::vector<std::vector<NamePathItem>> nameLists;
  std::deque<std::u16string> referred;  // texts the store refers to until it writes them
  for (int steps = 0; in.more() && steps < 64; ++steps) {
    const uint8_t op = in.byte() % (extended ? 11 : 7);
    if (op == 7) {  // a path of up to three names from the cursor, made or only found
      const uint8_t how = in.byte();
      std::vector<NamePathItem> path;
      for (int k = 0; k <= how % 3; ++k) {
        std::u16string name = in.text(40);
        path.push_back(counted(name.substr(0, name.find(u'\0'))));
      }
      const uint32_t flags = (how & 0x10) != 0 ? 1u | 2u : 1u;
      if (xisSetCursor(store, flags, static_cast<int32_t>(path.size()), path.data()) == 0)
        for (const NamePathItem& item : path)
          if (!carriable(std::u16string_view(item.units, item.length))) writable = false;
      continue;
    }
    if (op == 8) {  // up to three levels toward the root
      xisSetCursor(store, 1, -(1 + in.byte() % 3), nullptr);
      continue;
    }
    if (op == 9 || op == 10) {  // a string leaf made by the store, or referring to the text
      std::u16string name = in.text(40);
      name = name.substr(0, name.find(u'\0'));
      const std::u16string& text = referred.emplace_back(in.text(200));
      ItemValue value{};
      value.type = kItemString;
      value.count = static_cast<int32_t>(text.size());
      value.words[0] = reinterpret_cast<uintptr_t>(text.data());
      if (name.empty() || name.size() > kRtNameUnits) continue;
      int32_t added = -1;
      if (op == 9) {
        ItemValue* made = nullptr;
        // The made record's storage is the caller's to fill.
        if (xisNewValue(store, &value, &made) == 0 && made != nullptr) {
          if (!text.empty())
            std::memcpy(reinterpret_cast<char16_t*>(made->words[0]), text.data(),
                        text.size() * sizeof(char16_t));
          added = xisAddItem(store, kWriterAddKeepRecord, name.c_str(), made);
        }
      } else {
        added = xisAddItem(store, 0, name.c_str(), &value);
      }
      if (added != 0) continue;
      if (!carriable(name) || !carriable(text)) writable = false;
      expected.emplace_back(host::toUtf8(name), "String: \"" + host::toUtf8(text) + "\"");
      continue;
    }
    if (op == 0) {
      std::u16string name = in.text(40);
      name = name.substr(0, name.find(u'\0'));
      const NamePathItem item = counted(name);
      if (xisSetCursor(store, 1, 1, &item) == 0 &&
          !carriable(std::u16string_view(item.units, item.length)))
        writable = false;
      continue;
    }
    if (op == 1) {
      xisSetCursor(store, 1, -1, nullptr);
      continue;
    }
    std::u16string name = in.text(40);
    name = name.substr(0, name.find(u'\0'));
    ItemValue value{};
    std::string shown;
    bool valueCarriable = true;
    if (op == 2 || op == 3) {
      texts.push_back(in.text(200));
      const std::u16string& text = texts.back();
      value.type = op == 2 ? kItemString : kItemXml;
      value.count = static_cast<int32_t>(text.size());
      value.words[0] = reinterpret_cast<uintptr_t>(text.data());
      valueCarriable = carriable(text);
      shown = op == 2 ? "String: \"" + host::toUtf8(text) + "\"" : "XML:" + host::toUtf8(text);
    } else if (op == 4) {
      const int32_t number = in.number<int32_t>();
      value.type = kItemInt;
      value.count = 1;
      value.words[0] = static_cast<uint32_t>(number);
      shown = "int:" + std::to_string(number);
    } else if (op == 5) {
      const double number = in.number<double>();
      if (!std::isfinite(number)) continue;  // written as the formatter writes them: not compared
      value.type = kItemReal;
      value.count = 1;
      value.words[0] = std::bit_cast<uint64_t>(number);
      shown = "real:" + realText(number);
    } else {
      std::vector<NamePathItem> items;
      std::string written;
      const int count = in.byte() % 4;
      for (int i = 0; i < count; ++i) {
        const std::u16string element = in.text(40);
        items.push_back(counted(element));
        const std::u16string_view kept(items.back().units, items.back().length);
        valueCarriable = valueCarriable && carriable(kept);
        written += "\"" + host::toUtf8(kept) + "\" ";
      }
      nameLists.push_back(std::move(items));
      value.type = kItemStringArray;
      value.count = count;
      value.words[0] = reinterpret_cast<uintptr_t>(nameLists.back().data());
      shown = "array:" + written;
    }
    if (name.empty() || name.size() > kRtNameUnits) continue;
    if (xisAddItem(store, 1, name.c_str(), &value) != 0) continue;  // copied into the store
    if (!carriable(name) || !valueCarriable) writable = false;
    expected.emplace_back(host::toUtf8(name), shown);
  }

  char16_t* text = nullptr;
  int64_t length = 0;
  const int32_t status = xisSerialize(store, &text, &length);
  // A move may make levels below an item that holds a value; the store then refuses the
  // whole text with -1 (an item that would need to be a value and a group at once).
  if (status == kXmlisBadValue) {
    store->close(store);
    counting.finish("xmlis store");
    return 0;
  }
  if (writable != (status == 0)) {
    std::fprintf(stderr, "the writer gave %d for a document that %s be written\n", status,
                 writable ? "can" : "cannot");
    std::abort();
  }
  if (status == 0) {
    Parsed parsed;
    XML_Parser parser = XML_ParserCreate("UTF-16LE");
    XML_SetUserData(parser, &parsed);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetCharacterDataHandler(parser, characters);
    if (XML_Parse(parser, reinterpret_cast<const char*>(text), static_cast<int>(length * 2), 1) !=
        XML_STATUS_OK) {
      std::fprintf(stderr, "the written document is not well-formed: %s\n",
                   XML_ErrorString(XML_GetErrorCode(parser)));
      std::abort();
    }
    XML_ParserFree(parser);
    std::sort(expected.begin(), expected.end());
    std::sort(parsed.leaves.begin(), parsed.leaves.end());
    if (expected != parsed.leaves) {
      std::fprintf(stderr, "the document read back differs from what was written\n");
      for (const Leaf& leaf : expected)
        std::fprintf(stderr, "  wrote %s = %s\n", leaf.first.c_str(), leaf.second.c_str());
      for (const Leaf& leaf : parsed.leaves)
        std::fprintf(stderr, "  read  %s = %s\n", leaf.first.c_str(), leaf.second.c_str());
      std::abort();
    }
    counting.pool()->free(counting.pool(), text);
  }
  store->close(store);
  counting.finish("xmlis store");
  return 0;
}
