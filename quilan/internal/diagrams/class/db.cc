/*
 * Fills a ClassDb, the model of a class diagram, from the pieces a parser reads: classes,
 * relations, members, notes, styles, links and namespaces. Classes are keyed by the bare name that
 * splitName cuts from a generic id, so raw ids go through it or lookupId before a lookup.
 * Relations and members create the classes they name, while links, tooltips and css classes skip
 * ids that are not there yet, so the order of calls matters. withCssClass remembers which nodes
 * carry a css class, which lets a style definition that comes later still reach them.
 */
#include <string>

#include "base/textutil.h"
#include "quilan/internal/diagrams/class/types.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/text/entities.h"
#include "quilan/internal/util/urls.h"

namespace quilan::diagrams::classdia {

using base::text::Split;

// Cuts a generic id at its first two tildes: "Shape~T~" gives {"Shape", "T"}, and an unclosed
// "Shape~T" gives the same. Text after the second tilde is dropped. An id without a tilde, or
// starting with one, is the name as a whole with an empty type.
std::pair<std::string, std::string> splitName(std::string_view id) {
  size_t t = id.find('~');
  if (t == std::string_view::npos || t == 0) return {std::string(id), ""};
  size_t u = id.find('~', t + 1);
  std::string_view typ = u == std::string_view::npos ? id.substr(t + 1) : id.substr(t + 1, u - t - 1);
  return {std::string(id.substr(0, t)), std::string(typ)};
}

// Gives the key for a lookup. An id that starts with a digit gets a prefix first, so "7up" is
// looked up as "classId-7up".
std::string lookupId(std::string_view id) {
  if (!id.empty() && id[0] >= '0' && id[0] <= '9') return splitName("classId-" + std::string(id)).first;
  return splitName(id).first;
}

void ClassDb::addClass(std::string_view id) {
  auto [name, typ] = splitName(id);
  // The first mention wins: a later "A~T~" leaves the type of an existing A as it was.
  if (Classes.Has(name)) return;
  auto c = std::make_shared<ClassNode>();
  c->ID = name;
  c->Type = typ;
  c->Label = name;
  Classes.Set(name, c);
  // Each new class joins "default", so defineClass can give that style to all classes made so far.
  withCssClass["default"].add(c);
}

std::shared_ptr<ClassNode> ClassDb::ensure(std::string_view id) {
  addClass(id);
  // Get cannot come back empty here, since addClass has just stored or found this same key.
  return *Classes.Get(splitName(id).first);
}

std::string ClassDb::addInterface(const std::string& label, const std::string& classId) {
  // The number is the count before the push, so ids run interface0, interface1 and so on in step
  // with the list index.
  std::string id = "interface" + std::to_string(Interfaces.size());
  Interfaces.push_back({id, label, classId});
  return id;
}

// With a lollipop at one end and nothing at the other, the lollipop end is no class: its text
// becomes the label of a new interface, and the relation then points to that interface's id. In
// the other cases both ends are classes.
void ClassDb::addRelation(ClassRelation r) {
  if (r.Relation.Type1 == kLollipop && r.Relation.Type2 == kNone) {
    addClass(r.ID2);
    r.ID1 = addInterface(r.ID1, r.ID2);
  } else if (r.Relation.Type2 == kLollipop && r.Relation.Type1 == kNone) {
    addClass(r.ID1);
    r.ID2 = addInterface(r.ID2, r.ID1);
  } else {
    addClass(r.ID1);
    addClass(r.ID2);
  }
  // The ids must lose their generic part to match the keys in Classes. Interface ids hold no tilde
  // and pass unchanged.
  r.ID1 = splitName(r.ID1).first;
  r.ID2 = splitName(r.ID2).first;
  r.RelationTitle1 = std::string(js::Trim(r.RelationTitle1));
  r.RelationTitle2 = std::string(js::Trim(r.RelationTitle2));
  Relations.push_back(std::move(r));
}

void ClassDb::addMember(std::string_view className, std::string_view member) {
  auto node = ensure(className);
  std::string_view m = js::Trim(member);
  if (m.size() >= 2 && m.starts_with("<<") && m.ends_with(">>")) {
    // "<<>>" is four bytes; "<<>" would overlap and is no annotation.
    node->Annotations.emplace_back(m.size() >= 4 ? m.substr(2, m.size() - 4) : std::string_view());
  } else if (size_t close = m.find(')'); close != std::string_view::npos && close > 0) {
    // NewClassMember has the last word: what it does not report as a method goes to Members, even
    // with a parenthesis in the text.
    auto cm = NewClassMember(m, "method");
    (cm->MemberType == "method" ? node->Methods : node->Members).push_back(cm);
  } else if (!m.empty()) {
    node->Members.push_back(NewClassMember(m, "attribute"));
  }
}

std::string ClassDb::addNote(const std::string& text, const std::optional<std::string>& className) {
  int index = Notes.Len();
  auto note = std::make_shared<ClassNote>();
  note->ID = "note" + std::to_string(index);
  note->Class = className;
  note->Text = text;
  note->Index = index;
  Notes.Set(note->ID, note);
  return note->ID;
}

std::string ClassDb::cleanupLabel(std::string_view label) {
  if (label.starts_with(":")) label.remove_prefix(1);
  return std::string(js::Trim(label));
}

void ClassDb::setCssClass(std::string_view ids, std::string_view className) {
  for (std::string_view piece : Split(ids, ',')) {
    auto* c = Classes.Get(lookupId(piece));
    if (!c) continue;
    (*c)->CssClasses += " " + std::string(className);
    // "a b" files the node under both a and b, so that a later defineClass finds it by either
    // name.
    for (std::string_view word : Split(className, ' ')) withCssClass[std::string(word)].add(*c);
  }
}

// A repeated definition adds to the styles already stored. Nodes recorded under the name before
// this call also get the styles, split at commas.
void ClassDb::defineClass(const std::vector<std::string>& ids, const std::vector<std::string>& styles) {
  for (const std::string& id : ids) {
    auto* found = StyleClasses.Get(id);
    if (!found) {
      auto sc = std::make_shared<StyleClass>();
      sc->ID = id;
      StyleClasses.Set(id, sc);
      found = StyleClasses.Get(id);
    }
    StyleClass& sc = **found;
    for (const std::string& s : styles) {
      if (s.find("color") != std::string::npos) {
        std::string t = s;
        // Only this text copy is renamed, and only at the first "fill"; Styles below gets the
        // entry unchanged.
        if (size_t f = t.find("fill"); f != std::string::npos) t.replace(f, 4, "bgFill");
        sc.TextStyles.push_back(std::move(t));
      }
      sc.Styles.push_back(s);
    }
    auto set = withCssClass.find(id);
    if (set == withCssClass.end()) continue;
    for (const auto& c : set->second.list) {
      for (const std::string& s : styles) {
        for (std::string_view piece : Split(s, ',')) c->Styles.emplace_back(piece);
      }
    }
  }
}

void ClassDb::setTooltip(std::string_view ids, const std::string& tooltip) {
  for (std::string_view piece : Split(ids, ',')) {
    if (auto* c = Classes.Get(splitName(piece).first)) (*c)->Tooltip = tooltip;
  }
}

void ClassDb::setLink(std::string_view ids, std::string_view link, const std::optional<std::string>& target) {
  // Entities are decoded first, so that trimming and SanitizeUrl work on the characters they stand
  // for.
  std::string url(js::Trim(text::DecodeEntities(link)));
  for (std::string_view piece : Split(ids, ',')) {
    auto* c = Classes.Get(lookupId(piece));
    if (!c) continue;
    (*c)->Link.clear();
    // An empty url leaves the link empty, yet the target and the "clickable" class are still set.
    if (!url.empty()) (*c)->Link = util::SanitizeUrl(url);
    (*c)->LinkTarget = target ? *target : "_blank";
  }
  setCssClass(ids, "clickable");
}

void ClassDb::setClickEvent(std::string_view ids) {
  for (std::string_view piece : Split(ids, ',')) {
    if (auto* c = Classes.Get(splitName(piece).first)) (*c)->HaveCallback = true;
  }
  setCssClass(ids, "clickable");
}

// Opens a namespace inside the one on top of the stack and returns its full dotted name. With an
// empty stack, "A.B.C" creates A, A.B and A.B.C, of which only the last is explicit. Naming A
// later finds it, marks it explicit and replaces its label only if one is given.
std::string ClassDb::addNamespace(const std::string& id, const std::string& label) {
  std::string parent = namespaceStack.empty() ? "" : namespaceStack.back();
  std::string qualified = parent.empty() ? id : parent + "." + id;
  namespaceStack.push_back(qualified);
  if (auto* ns = Namespaces.Get(qualified)) {
    (*ns)->Explicit = true;
    if (!label.empty()) (*ns)->Label = label;
    return qualified;
  }
  // Starts behind the parent's own name and dot: for "Staff.Keepers" under "Staff" that is 6, so
  // the first segment read is "Keepers".
  size_t from = parent.empty() ? 0 : parent.size() + 1;
  std::string previous = parent;
  while (true) {
    size_t k = qualified.find('.', from);
    bool last = k == std::string::npos;
    if (last) k = qualified.size();
    std::string current = qualified.substr(0, k);
    std::string segment = qualified.substr(from, k - from);
    if (!Namespaces.Has(current)) {
      auto ns = std::make_shared<NamespaceNode>();
      ns->ID = current;
      ns->Label = last && !label.empty() ? label : segment;
      if (!previous.empty()) ns->Parent = std::make_shared<const std::string>(previous);
      ns->Explicit = last;
      Namespaces.Set(current, ns);
    }
    // Runs for existing nodes too, so a missing tie between parent and child is filled in without
    // replacing one that is there.
    auto node = *Namespaces.Get(current);
    if (!previous.empty()) {
      if (auto* up = Namespaces.Get(previous)) {
        if (!(*up)->Children.Has(current)) (*up)->Children.Set(current, node);
        if (!node->Parent) node->Parent = std::make_shared<const std::string>(previous);
      }
    }
    if (last) break;
    previous = current;
    from = k + 1;
  }
  return qualified;
}

void ClassDb::addClassesToNamespace(const std::string& id, const std::vector<std::string>& classNames,
                                    const std::vector<std::string>& noteNames) {
  auto* ns = Namespaces.Get(id);
  if (!ns) return;
  // One parent string is shared by all classes and notes placed by this call.
  auto parent = std::make_shared<const std::string>(id);
  for (const std::string& name : classNames) {
    auto* c = Classes.Get(splitName(name).first);
    if (!c) continue;
    (*c)->Parent = parent;
    (*ns)->Classes.Set((*c)->ID, *c);
  }
  for (const std::string& name : noteNames) {
    auto* note = Notes.Get(name);
    if (!note) continue;
    (*note)->Parent = parent;
    (*ns)->Notes.Set((*note)->ID, *note);
  }
}

void ClassDb::setCssStyle(const std::string& id, const std::vector<std::string>& styles) {
  auto* c = Classes.Get(id);
  if (!c) return;
  for (const std::string& s : styles) {
    for (std::string_view piece : Split(s, ',')) (*c)->Styles.emplace_back(piece);
  }
}

}  // namespace quilan::diagrams::classdia
