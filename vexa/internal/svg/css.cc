/*
 * Turns style sheets and style attributes into a flat list of property declarations on every
 * element the walk reaches. The cascade first gathers rules from the style elements through
 * parseCSS, which uses parseSelector and parseDecls for the two halves of a rule, then indexes
 * them and walks the tree again to append matches to props. Collecting must finish before the
 * second walk, since a style element may come after the elements it styles. Malformed input is
 * skipped, not reported, and caps on rules, match tests and copied declarations bound the work.
 */
#include "vexa/internal/svg/css.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "base/textutil.h"
#include "vexa/internal/svg/geom.h"
#include "vexa/internal/svg/style.h"

namespace vexa::svg {

namespace {

// Expects s[open] to be '{', which brings the depth to 1. Nested pairs are counted, so "{a{b}c}"
// yields "a{b}c". An unclosed block runs to the end of s, and after then ends the caller's scan.
std::string_view findBlockEnd(std::string_view s, size_t open, size_t& after) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '{') {
      ++depth;
    } else if (s[i] == '}' && --depth == 0) {
      after = i + 1;
      return s.substr(open + 1, i - open - 1);
    }
  }
  after = s.size();
  return s.substr(open + 1);
}

// Compares whole tokens, so "red" is not found in "darkred".
bool hasToken(std::string_view list, std::string_view tok) {
  for (std::string_view t : base::text::Fields(list)) {
    if (t == tok) return true;
  }
  return false;
}

}  // namespace

std::string stripComments(std::string_view s) {
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t open = s.find("/*", i);
    if (open == std::string_view::npos) {
      out.append(s.substr(i));
      return out;
    }
    size_t close = s.find("*/", open + 2);
    out.append(s.substr(i, open - i));
    if (close == std::string_view::npos) return out;
    out.push_back(' ');
    i = close + 2;
  }
}

// Takes one compound selector such as "rect.a.b#c", whose weight is 1 + 100 + 100 + 10000 = 10201;
// "*" weighs 0. Where a '.' or '#' is due, any other byte rejects the whole selector.
std::pair<selector, bool> parseSelector(std::string_view s) {
  selector sel;
  if (s.empty()) return {sel, false};
  size_t i = 0;
  auto name = [&]() {
    size_t j = i;
    while (i < s.size() && isNameByte(s[i])) ++i;
    return s.substr(j, i - j);
  };
  if (s[0] == '*') {
    i = 1;
  } else if (isNameByte(s[0])) {
    sel.tag = std::string(name());
    sel.spec += 1;
  }
  while (i < s.size()) {
    char c = s[i++];
    if (c != '.' && c != '#') return {sel, false};
    std::string_view n = name();
    if (n.empty()) return {sel, false};
    if (c == '.') {
      sel.classes.emplace_back(n);
      sel.spec += 100;
    } else {
      sel.id = std::string(n);
      sel.spec += 10000;
    }
  }
  return {sel, true};
}

std::vector<decl> parseDecls(std::string_view s) {
  std::vector<decl> out;
  for (std::string_view piece : base::text::Split(s, ';')) {
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = base::text::ToLowerASCII(trim(piece.substr(0, colon)));
    std::string_view value = trim(piece.substr(colon + 1));
    std::string low = base::text::ToLowerASCII(value);
    // Searched in the lowercased copy but cut from the original, so the value keeps its case.
    if (size_t imp = low.find("!important"); imp != std::string::npos) value = trim(value.substr(0, imp));
    if (value.empty() || !isProperty(name)) continue;
    out.push_back({std::move(name), std::string(value)});
  }
  return out;
}

std::vector<rule> parseCSS(std::string_view s, size_t limit) {
  std::vector<rule> out;
  size_t i = 0;
  while (out.size() < limit) {
    while (i < s.size() && isSpaceByte(s[i])) ++i;
    if (i >= s.size()) break;
    std::string_view rest = s.substr(i);
    if (rest.starts_with("/*")) {
      size_t close = s.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      i = close + 2;
      continue;
    }
    if (rest.starts_with("<!--")) {
      i += 4;
      continue;
    }
    if (rest.starts_with("-->")) {
      i += 3;
      continue;
    }
    if (rest.starts_with('@')) {
      size_t semi = s.find(';', i), brace = s.find('{', i);
      if (semi == std::string_view::npos && brace == std::string_view::npos) break;
      // npos is the largest size_t, so this also holds when there is no brace. Otherwise the
      // at-rule's block is skipped whole, with the rules nested in it.
      if (semi < brace) {
        i = semi + 1;
      } else {
        size_t after;
        findBlockEnd(s, brace, after);
        i = after;
      }
      continue;
    }
    size_t brace = s.find('{', i);
    if (brace == std::string_view::npos) break;
    size_t after;
    std::string_view body = findBlockEnd(s, brace, after);
    // Shared by the selectors of the list: "a, b {...}" gives two rules pointing to one
    // declaration vector.
    auto decls = std::make_shared<const std::vector<decl>>(parseDecls(stripComments(body)));
    std::string sels = stripComments(s.substr(i, brace - i));
    // The last piece ends at sels.size(), which moves at one past it and stops the loop. A
    // selector that fails to parse is dropped while its neighbours keep the block.
    for (size_t at = 0; at <= sels.size() && out.size() < limit;) {
      size_t comma = std::min(sels.find(',', at), sels.size());
      auto [sel, ok] = parseSelector(trim(std::string_view(sels).substr(at, comma - at)));
      if (ok) out.push_back({std::move(sel), decls});
      at = comma + 1;
    }
    i = after;
  }
  return out;
}

// Parts the selector leaves empty match anything, so "*" matches every element.
bool match(const selector& sel, const elem& e) {
  if (!sel.tag.empty() && sel.tag != e.name) return false;
  if (!sel.id.empty() && sel.id != e.attrOr("id")) return false;
  if (!sel.classes.empty()) {
    std::string_view cls = e.attrOr("class");
    for (const std::string& c : sel.classes) {
      if (!hasToken(cls, c)) return false;
    }
  }
  return true;
}

void cascade(elem* root) {
  std::vector<rule> rules;
  walk(root, [&](elem* e) {
    if (e->name != "style" || rules.size() >= kMaxRules) return;
    const std::string* type = e->attr("type");
    if (type && !type->empty() && *type != "text/css") return;
    for (rule& r : parseCSS(e->text, kMaxRules - rules.size())) rules.push_back(std::move(r));
  });
  if (rules.size() > kMaxRules) rules.resize(kMaxRules);

  // The keys are views into the strings held by rules, so rules must not grow, shrink or be
  // reordered from here on. A rule goes into one bucket, by id, else first class, else tag; match
  // still checks the remaining parts.
  std::unordered_map<std::string_view, std::vector<uint32_t>> byID, byClass, byTag;
  std::vector<uint32_t> universal;
  for (uint32_t i = 0; i < rules.size(); ++i) {
    const selector& s = rules[i].sel;
    if (!s.id.empty()) {
      byID[s.id].push_back(i);
    } else if (!s.classes.empty()) {
      byClass[s.classes[0]].push_back(i);
    } else if (!s.tag.empty()) {
      byTag[s.tag].push_back(i);
    } else {
      universal.push_back(i);
    }
  }

  std::vector<uint32_t> hits;
  size_t tests = 0, copied = 0;
  auto test = [&](const elem& e, const std::vector<uint32_t>* list) {
    if (!list) return;
    for (uint32_t i : *list) {
      // The count runs over the whole document, not per element; once it is spent, no further rule
      // matches.
      if (++tests > kMaxMatchTests) return;
      if (match(rules[i].sel, e)) hits.push_back(i);
    }
  };
  auto find = [](auto& table, std::string_view k) -> const std::vector<uint32_t>* {
    auto it = table.find(k);
    return it == table.end() ? nullptr : &it->second;
  };
  walk(root, [&](elem* e) {
    // Presentation attributes go in first, rules next and the style attribute last, from weakest
    // to strongest.
    for (const auto& [name, value] : e->attrs) {
      if (isProperty(name)) e->props.push_back({name, std::string(trim(value))});
    }
    if (!rules.empty()) {
      hits.clear();
      test(*e, &universal);
      test(*e, find(byTag, e->name));
      if (const std::string* id = e->attr("id"); id && !id->empty()) test(*e, find(byID, *id));
      for (std::string_view c : base::text::Fields(e->attrOr("class"))) test(*e, find(byClass, c));
      // Equal weights fall back to the rule index, so later rules come later. This also puts
      // duplicates side by side for unique; class="a a" tests the same bucket twice.
      std::sort(hits.begin(), hits.end(), [&](uint32_t a, uint32_t b) {
        int sa = rules[a].sel.spec, sb = rules[b].sel.spec;
        return sa != sb ? sa < sb : a < b;
      });
      hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
      for (uint32_t i : hits) {
        // Rules are copied whole or not at all, and the first that does not fit ends the list for
        // this element.
        if (copied + rules[i].decls->size() > kMaxRuleDecls) break;
        copied += rules[i].decls->size();
        for (const decl& d : *rules[i].decls) e->props.push_back(d);
      }
    }
    if (const std::string* st = e->attr("style")) {
      for (decl& d : parseDecls(*st)) e->props.push_back(std::move(d));
    }
  });
}

}  // namespace vexa::svg
