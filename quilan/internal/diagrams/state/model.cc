/*
 * Turns the parsed statement tree into the data the drawing needs. setRootDoc drives it: translate
 * first rewrites the tree in place, giving each "[*]" a real id and grouping concurrent regions,
 * then extract reads the top level into States, Classes and Links and finally builds the graph.
 * Records are held by shared pointers, so a change made through named is seen in States too. The
 * parser also calls some setters and getDividerId before the tree is handed over.
 */
#include "quilan/internal/diagrams/state/model.h"

#include <utility>

#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"

namespace quilan::diagrams::state {

namespace {

// Line breaks belong to the class as well, so a run of blank lines goes in one match: "one\n\n
// two" becomes "one\ntwo". A break followed directly by text does not match and stays.
const lazyre::Regexp reAccDescr(
    "\n[\\t\\n\\v\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+");

// Gives at least one piece, an empty one for empty input, and keeps empty pieces between
// separators. The views point into s, so the text behind it must outlive them.
std::vector<std::string_view> splitAt(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t p = 0;
  for (;;) {
    size_t q = s.find(sep, p);
    out.push_back(s.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
    if (q == std::string_view::npos) return out;
    p = q + 1;
  }
}

// A node still to be visited by translate, with the id of the body it stands in. The flag says
// which name a "[*]" gets: the start of that body or its end.
struct pendingItem {
  std::string parentId;
  Entry node;
  bool first = true;
};

}  // namespace

// Takes off one colon at most, and only when it is the very first character: ": done " gives
// "done", ":: x" gives ": x".
std::string trimColon(std::string_view text) {
  if (text.starts_with(':')) text.remove_prefix(1);
  return std::string(js::Trim(text));
}

std::string collapseBreaks(std::string_view text) { return reAccDescr.ReplaceAllLiteralString(text, "\n"); }

// Looks at top-level statements only, where the last direction wins. One inside a composite state
// does not count.
std::string StateDb::Direction() const {
  std::string dir = "TB";
  for (const Entry& e : RootDoc) {
    if (const auto* d = std::get_if<std::shared_ptr<DirectionStmt>>(&e)) dir = (*d)->Value;
  }
  return dir;
}

void StateDb::setRootDoc(Document doc) {
  RootDoc = std::move(doc);
  // Must run before extract, which would otherwise record states under the id "[*]".
  translate();
  extract(RootDoc);
}

// Works through a stack instead of recursion, so deep nesting does not use up the call stack.
// Nodes are shared, so new ids appear wherever the same statement is held.
void StateDb::translate() {
  std::vector<pendingItem> work;
  auto body = [&](const std::string& id, Document& doc) {
    std::vector<Entry> regions, gathered;
    bool closed = false;
    for (Entry& e : doc) {
      const auto* st = std::get_if<std::shared_ptr<StateStmt>>(&e);
      // A divider that has a body is a finished region, and only one without a body acts as a
      // separator.
      if (st && (*st)->Type == "divider" && !(*st)->Doc) {
        // The region takes over the divider's id and receives the entries before it: in a, divider
        // 1, b, region 1 holds a, and b goes to the trailing region below.
        auto region = std::make_shared<StateStmt>(**st);
        region->Doc = std::make_shared<Document>(std::move(gathered));
        gathered.clear();
        regions.emplace_back(std::move(region));
        closed = true;
        continue;
      }
      gathered.push_back(std::move(e));
    }
    if (closed) {
      // Entries after the last divider need a region of their own with a fresh id. With nothing
      // after it, no empty region is made and no number is used.
      if (!gathered.empty()) {
        auto region = std::make_shared<StateStmt>();
        region->ID = getDividerId();
        region->Type = "divider";
        region->Doc = std::make_shared<Document>(std::move(gathered));
        regions.emplace_back(std::move(region));
      }
      doc = std::move(regions);
    } else {
      doc = std::move(gathered);
    }
    // Pushed in reverse so that entries are popped in document order. A body's entries go on top
    // of the stack, so they are handled before the next sibling.
    for (auto it = doc.rbegin(); it != doc.rend(); ++it) work.push_back({id, *it, true});
  };
  body("root", RootDoc);
  while (!work.empty()) {
    pendingItem item = std::move(work.back());
    work.pop_back();
    if (const auto* sp = std::get_if<std::shared_ptr<StateStmt>>(&item.node)) {
      StateStmt& s = **sp;
      if (s.ID == "[*]") {
        // In the body of X, the source of an arrow becomes "X_start" and its target "X_end". All
        // starts of one body therefore share one id.
        s.ID = item.parentId + (item.first ? "_start" : "_end");
        s.Start = item.first;
      } else {
        s.ID = std::string(js::Trim(s.ID));
      }
      if (s.Doc) body(s.ID, *s.Doc);
    } else if (const auto* rp = std::get_if<std::shared_ptr<RelationStmt>>(&item.node)) {
      // The flag records the side, so "A --> [*]" at the top level ends in "root_end". State2 goes
      // in first because State1 is to be popped first.
      work.push_back({item.parentId, (*rp)->State2, false});
      work.push_back({item.parentId, (*rp)->State1, true});
    }
  }
}

void StateDb::extract(const Document& doc) {
  // Both maps are rebuilt from the given document. Nested bodies are not entered here.
  States.clear();
  Classes.clear();
  for (const Entry& e : doc) {
    if (const auto* st = std::get_if<std::shared_ptr<StateStmt>>(&e)) {
      addState(js::Trim((*st)->ID), {});
    } else if (const auto* rel = std::get_if<std::shared_ptr<RelationStmt>>(&e)) {
      addRelation(*(*rel)->State1, *(*rel)->State2);
    } else if (const auto* style = std::get_if<std::shared_ptr<StyleStmt>>(&e)) {
      std::vector<std::string> pieces;
      for (std::string_view piece : splitAt((*style)->StyleClass, ',')) {
        std::string p;
        for (char c : piece) {
          if (c != ';') p += c;
        }
        pieces.emplace_back(js::Trim(p));
      }
      // Assignment replaces the styles of an earlier style statement, while repeated class
      // definitions add up.
      for (const auto& rec : named(js::Trim((*style)->ID))) rec->Styles = pieces;
    } else if (const auto* apply = std::get_if<std::shared_ptr<ApplyClassStmt>>(&e)) {
      setCssClass(js::Trim((*apply)->ID), js::Trim((*apply)->StyleClass));
    } else if (const auto* def = std::get_if<std::shared_ptr<ClassDefStmt>>(&e)) {
      addStyleClass(js::Trim((*def)->ID), (*def)->Classes);
    } else if (const auto* click = std::get_if<std::shared_ptr<ClickStmt>>(&e)) {
      addLink((*click)->ID->ID, (*click)->URL, (*click)->Tooltip);
    }
  }
  // Comes last so that a class defined after its first use is already known.
  Graph = buildStateGraph(doc, States, Classes);
}

void StateDb::addState(std::string_view rawId, const std::vector<std::string>& classes) {
  std::string id(js::Trim(rawId));
  if (!States.contains(id)) {
    auto rec = std::make_shared<StateStmt>();
    rec->ID = id;
    States.emplace(id, std::move(rec));
  }
  // This return also ends the mutual call with named, which passes an empty list.
  if (classes.empty()) return;
  for (const auto& rec : named(id)) {
    for (const auto& c : classes) rec->Classes.emplace_back(js::Trim(c));
  }
}

void StateDb::addRelation(const StateStmt& first, const StateStmt& second) {
  addState(first.ID, first.Classes);
  addState(second.ID, second.Classes);
}

void StateDb::addStyleClass(std::string_view name, std::string_view declarations) {
  auto it = Classes.find(name);
  if (it == Classes.end()) it = Classes.emplace(std::string(name), StateClassDef{std::string(name), {}}).first;
  // Splitting an empty text would give one empty piece and store it as a style. The class itself
  // is registered by now.
  if (declarations.empty()) return;
  for (std::string_view piece : splitAt(declarations, ',')) {
    std::string p(piece);
    // Removes the first semicolon of the piece, so "fill:#0f0;" is stored as "fill:#0f0".
    if (size_t semi = p.find(';'); semi != std::string::npos) p.erase(semi, 1);
    it->second.Styles.emplace_back(js::Trim(p));
  }
}

// Returns the records for a comma-separated list and creates those that do not exist yet, so a
// class can be given to a state before the state appears.
std::vector<std::shared_ptr<StateStmt>> StateDb::named(std::string_view ids) {
  std::vector<std::shared_ptr<StateStmt>> out;
  for (std::string_view piece : splitAt(ids, ',')) {
    auto it = States.find(piece);
    if (it == States.end()) {
      addState(piece, {});
      // addState stores the trimmed id, so this second lookup always succeeds. For "A, B" the
      // piece " B" is not found as written but is found as "B".
      it = States.find(js::Trim(piece));
    }
    out.push_back(it->second);
  }
  return out;
}

std::string StateDb::getDividerId() { return "divider-id-" + std::to_string(++dividerCount); }

void StateDb::setCssClass(std::string_view ids, std::string_view className) {
  for (const auto& rec : named(ids)) rec->Classes.emplace_back(className);
}

// A later link for the same id replaces the earlier one.
void StateDb::addLink(std::string_view id, std::string url, std::string tooltip) {
  Links[std::string(id)] = StateLink{std::move(url), std::move(tooltip)};
}

void StateDb::setAccTitle(std::string_view text) { AccTitle = std::string(js::TrimStart(text)); }

void StateDb::setAccDescription(std::string_view text) { AccDescr = collapseBreaks(text); }

}  // namespace quilan::diagrams::state
