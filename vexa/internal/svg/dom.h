#pragma once

// The document tree of an SVG file: element names without namespaces, attributes by local
// name, the text of style elements and, after the cascade, each element's declarations in
// the order they apply. Reading is bounded by nesting depth and element count.

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vexa::svg {

// Deeper elements are left out with their subtrees.
inline constexpr int kMaxDepth = 256;
// More kept elements than this is an error.
inline constexpr size_t kMaxElements = 262144;

struct decl {
  std::string name;
  std::string value;
  bool operator==(const decl&) const = default;
};

struct elem {
  std::string name;
  using attr_t = std::pair<std::string, std::string>;
  std::vector<attr_t> attrs;
  std::vector<elem*> kids;
  elem* parent = nullptr;
  std::string text;  // character data of a style element
  std::vector<decl> props;

  // The attribute's value, or nullptr.
  const std::string* attr(std::string_view n) const {
    for (const auto& [k, v] : attrs) {
      if (k == n) return &v;
    }
    return nullptr;
  }
  std::string_view attrOr(std::string_view n, std::string_view def = {}) const {
    const std::string* v = attr(n);
    return v ? std::string_view(*v) : def;
  }
};

// Owns every element of one document; elements are stored in document order.
struct dom {
  std::deque<elem> elems;
  elem* root = nullptr;
};

base::Result<std::unique_ptr<dom>> parseXML(std::string_view data);
// Checks the root and runs the cascade.
base::Result<std::unique_ptr<dom>> finishDOM(std::unique_ptr<dom> d);
// Latin-1 and Windows-1252 labels are decoded byte by byte into UTF-8; other labels leave
// the bytes as they are.
base::Result<std::string> charsetReader(std::string_view label, std::string_view rest);

// Calls fn on e and then on its descendants, parents before children.
template <class Fn>
void walk(elem* e, Fn&& fn) {
  std::vector<std::pair<elem*, size_t>> stack;
  fn(e);
  stack.emplace_back(e, 0);
  while (!stack.empty()) {
    auto& [p, i] = stack.back();
    if (i == p->kids.size()) {
      stack.pop_back();
      continue;
    }
    elem* k = p->kids[i++];
    fn(k);
    stack.emplace_back(k, 0);
  }
}

}  // namespace vexa::svg
