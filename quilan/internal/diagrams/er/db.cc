/*
 * Fills the ER model that is later laid out and drawn. Entities come into being on first mention,
 * whether by themselves, through attributes or as the end of a relationship, while classes and
 * styles reach only entities and subgraphs that already exist. Call order therefore matters: a
 * subgraph must be added before a relationship can end at it, and nested subgraphs before the ones
 * around them.
 */
#include <string>

#include "base/utf8.h"
#include "quilan/internal/diagrams/er/types.h"
#include "quilan/internal/js/number.h"

namespace quilan::diagrams::er {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0) out += ' ';
    out += parts[i];
  }
  return out;
}

}  // namespace

ErEntity& ErDb::addEntity(const std::string& name, const std::string& alias) {
  if (ErEntity* e = entities.Get(name)) {
    // The first non-empty alias stays; later ones are ignored.
    if (e->alias.empty() && !alias.empty()) e->alias = alias;
    return *e;
  }
  ErEntity e;
  // The number is the count of entities before this one is stored, so CUSTOMER mentioned first
  // becomes entity-CUSTOMER-0.
  e.id = "entity-" + name + "-" + std::to_string(entities.Len());
  e.label = name;
  e.alias = alias;
  entities.Set(name, std::move(e));
  return *entities.Get(name);
}

void ErDb::addAttributes(const std::string& name, const std::vector<ErAttribute>& attributes) {
  ErEntity& e = addEntity(name, "");
  // Each batch is appended back to front: passing x, y and then z stores y, x, z.
  for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) e.attributes.push_back(*it);
}

void ErDb::addRelationship(const std::string& entA, const std::string& roleA, const std::string& entB,
                           const RelSpec& spec) {
  auto end = [&](const std::string& name) {
    // A known subgraph keeps its own id; other names become entities.
    if (subgraphLookup.count(name)) return name;
    return addEntity(name, "").id;
  };
  ErRelationship r;
  // The A end is resolved first, which fixes the numbering: new names A and B get entity-A-0 and
  // entity-B-1.
  r.entityA = end(entA);
  r.entityB = end(entB);
  r.roleA = roleA;
  r.relSpec = spec;
  relationships.push_back(std::move(r));
}

void ErDb::addClass(const std::vector<std::string>& ids, const std::vector<std::string>& styles) {
  for (const auto& id : ids) {
    ErClassDef* c = classes.Get(id);
    if (!c) {
      ErClassDef fresh;
      fresh.id = id;
      classes.Set(id, std::move(fresh));
      c = classes.Get(id);
    }
    for (const auto& s : styles) {
      // A style mentioning color is kept twice: unchanged in styles, and in textStyles with its
      // first "fill" turned into "bgFill".
      if (s.find("color") != std::string::npos) {
        std::string t = s;
        if (auto f = t.find("fill"); f != std::string::npos) t.replace(f, 4, "bgFill");
        c->textStyles.push_back(std::move(t));
      }
      c->styles.push_back(s);
    }
  }
}

void ErDb::setClass(const std::vector<std::string>& ids, const std::vector<std::string>& classNames) {
  for (const auto& id : ids) {
    // The leading space separates these names from those already in the string; an empty list adds
    // nothing.
    if (ErEntity* e = entities.Get(id); e && !classNames.empty()) e->cssClasses += " " + joined(classNames);
    if (auto it = subgraphLookup.find(id); it != subgraphLookup.end()) {
      for (const auto& c : classNames) it->second->classes.push_back(c);
    }
  }
}

void ErDb::addCssStyles(const std::vector<std::string>& ids, const std::vector<std::string>& styles) {
  for (const auto& id : ids) {
    if (ErEntity* e = entities.Get(id)) e->cssStyles.insert(e->cssStyles.end(), styles.begin(), styles.end());
    if (auto it = subgraphLookup.find(id); it != subgraphLookup.end()) {
      auto& s = it->second->cssStyles;
      s.insert(s.end(), styles.begin(), styles.end());
    }
  }
}

std::string ErDb::addSubGraph(std::string_view idText, const std::vector<DocItem>& list, std::string_view titleText) {
  auto sg = std::make_shared<ErSubgraph>();
  sg->id = std::string(js::Trim(idText));
  std::unordered_map<std::string, bool> seen;
  for (const auto& item : list) {
    if (item.dir) {
      sg->dir = item.value;
      continue;
    }
    std::string t(js::Trim(item.value));
    if (t.empty() || seen.count(t)) continue;
    seen[t] = true;
    // A member belongs to the first subgraph that claims it. If an inner one took B, an outer one
    // listing A and B holds only A.
    if (!claimed.count(item.value)) sg->nodes.push_back(item.value);
  }
  for (const auto& m : sg->nodes) claimed[m] = true;
  sg->title = std::string(js::Trim(titleText));
  // The list and the lookup share one object, so classes and styles set through the lookup appear
  // here too. A repeated id redirects the lookup to the newer subgraph.
  subgraphs.push_back(sg);
  subgraphLookup[sg->id] = sg;
  return sg->id;
}

void ErDb::setAccTitle(std::string_view text) { accTitle = std::string(js::TrimStart(text)); }

void ErDb::setAccDescription(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i++];
    out += c;
    if (c != '\n') continue;
    // Drops all whitespace after a newline, blank lines included, so "a\n\n  b" becomes "a\nb".
    // Decoding whole runes catches multi-byte spaces; an invalid byte ends the skip and is copied
    // as it is.
    while (i < text.size()) {
      auto d = base::utf8::Decode(text.substr(i));
      if (!d.valid || d.rune == 0xFFFD || !js::IsSpace(d.rune)) break;
      i += d.size;
    }
  }
  accDescr = std::move(out);
}

}  // namespace quilan::diagrams::er
