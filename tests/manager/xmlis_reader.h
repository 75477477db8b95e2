// A reader of XMLIS documents for the tests, on expat: the document as a tree of elements
// (tag, attributes, character data with CDATA sections joined), and the item store's view of
// it: an <Item name="..."> path leads to a group or to a leaf holding one value element.
#pragma once

#include <expat.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/host.h"

namespace xmlis_test {

struct Element {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<std::unique_ptr<Element>> children;
  Element* parent = nullptr;

  // The child <Item> named `name`, or null.
  const Element* item(std::string_view name) const {
    for (const auto& c : children)
      if (c->tag == "Item" && c->attributes.count("name") && c->attributes.at("name") == name)
        return c.get();
    return nullptr;
  }
  // The item at the path of names separated by '/', or null.
  const Element* at(std::string_view path) const {
    const Element* e = this;
    while (e != nullptr && !path.empty()) {
      const size_t slash = path.find('/');
      e = e->item(path.substr(0, slash));
      path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return e;
  }
  // The value element of a leaf item (its only child), or null.
  const Element* value() const { return children.size() == 1 ? children[0].get() : nullptr; }
  // Names of the child items, in document order.
  std::vector<std::string> itemNames() const {
    std::vector<std::string> names;
    for (const auto& c : children)
      if (c->tag == "Item") names.push_back(c->attributes.at("name"));
    return names;
  }
  std::vector<const Element*> all(std::string_view tag) const {
    std::vector<const Element*> out;
    for (const auto& c : children)
      if (c->tag == tag) out.push_back(c.get());
    return out;
  }
};

// Parses the text; null when it is not well-formed XML.
inline std::unique_ptr<Element> parse(const std::string& utf8) {
  struct State {
    std::unique_ptr<Element> root;
    Element* at = nullptr;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* user, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<State*>(user);
        auto e = std::make_unique<Element>();
        e->tag = name;
        for (int i = 0; attributes[i] != nullptr; i += 2)
          e->attributes[attributes[i]] = attributes[i + 1];
        e->parent = s->at;
        Element* raw = e.get();
        if (s->at == nullptr)
          s->root = std::move(e);
        else
          s->at->children.push_back(std::move(e));
        s->at = raw;
      },
      [](void* user, const XML_Char*) {
        auto* s = static_cast<State*>(user);
        s->at = s->at->parent;
      });
  XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int n) {
    auto* s = static_cast<State*>(user);
    if (s->at != nullptr) s->at->text.append(text, static_cast<size_t>(n));
  });
  const bool ok = XML_Parse(parser, utf8.data(), static_cast<int>(utf8.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok ? std::move(state.root) : nullptr;
}

inline std::unique_ptr<Element> parse(std::u16string_view utf16) {
  return parse(host::toUtf8(utf16));
}

}  // namespace xmlis_test
