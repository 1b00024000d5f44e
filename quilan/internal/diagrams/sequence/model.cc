/*
 * Builds the sequence diagram model by replaying parsed statements in source order. Each statement
 * is dispatched on its type name to a helper that updates actors, boxes, notes or the message
 * list, which also holds notes, activations, block marks and numbering changes so that their order
 * is kept. Statements depend on earlier ones through shared state: the open box, the last added
 * actor, the activation counts, and a creation or destruction still waiting for its message.
 * Broken rules end the replay by throwing, and what was applied before stays in the model.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/json.h"
#include "base/utf8.h"
#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/svg/patterns.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/util/yaml.h"

namespace quilan::diagrams::sequence {

namespace {

// The wrap patterns are case-sensitive and anchored, so "Wrap:t" stays ordinary text.
const lazyre::Regexp reWrap("^:?wrap:");
const lazyre::Regexp reNowrap("^:?nowrap:");
const lazyre::Regexp reWrapPrefix("^:?(?:no)?wrap:");
const lazyre::Regexp reLineIndent("\\n[" QUILAN_SVG_WS "]*");

// Values in participant metadata nested deeper than this are cut off.
constexpr int kMaxValueDepth = 64;

[[noreturn]] void failSeq(std::string message) { types::Throw(std::move(message), "semantic", {"sequence", "", 0, 0, ""}); }

// A JSON value as the model keeps it: numbers as doubles ("1e400" is infinity).
js::Value fromJson(const base::json::Value& v, int depth = 0) {
  // Deeper values than any menu needs are cut off rather than copied by deep recursion.
  if (depth > kMaxValueDepth) return {};
  using K = base::json::Value::Kind;
  switch (v.kind()) {
    case K::kNull:
      return {};
    case K::kBool:
      return {v.bool_value()};
    case K::kNumber:
      // The copy into a string gives strtod the terminated text it needs.
      return {std::strtod(std::string(v.number_text()).c_str(), nullptr)};
    case K::kString:
      return {v.string_value()};
    case K::kArray: {
      js::Value::List l;
      l.reserve(v.array().size());
      for (const auto& e : v.array()) l.push_back(fromJson(e, depth + 1));
      return {std::move(l)};
    }
    case K::kObject: {
      js::Value::Map m;
      // Assigning by key lets the last of several equal keys win.
      for (const auto& [k, e] : v.object()) m[k] = fromJson(e, depth + 1);
      return {std::move(m)};
    }
  }
  return {};
}

// The UTF-8 characters of s, each as its own text.
std::vector<std::string> characters(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    // The loop ends only if Decode reports a nonzero size for nonempty input, since that size is
    // the sole step forward.
    size_t len = base::utf8::Decode(s.substr(i)).size;
    out.emplace_back(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string boxName(const std::shared_ptr<SeqBox>& b) { return b && b->Name ? *b->Name : "undefined"; }

}  // namespace

SeqText extractWrap(std::string_view raw) {
  std::string_view t = js::Trim(raw);
  SeqText out;
  if (reWrap.MatchString(t)) {
    out.Wrap = true;
  } else if (reNowrap.MatchString(t)) {
    out.Wrap = false;
  }
  // This asks whether Wrap was set, not whether it is true, so "nowrap:" is stripped too. The
  // second trim drops blanks behind the prefix: "  :wrap: t " becomes ":wrap: t", then " t", then
  // "t".
  if (out.Wrap) t = js::Trim(t.substr(reWrapPrefix.FindString(t).size()));
  out.Text = std::string(t);
  return out;
}

const SeqActor* actorMap::Get(std::string_view id) const {
  auto it = m.find(std::string(id));
  return it == m.end() ? nullptr : &it->second;
}

SeqActor* actorMap::Get(std::string_view id) {
  auto it = m.find(std::string(id));
  return it == m.end() ? nullptr : &it->second;
}

// Replacing an actor swaps the whole record but keeps its place in keys, which lists ids in order
// of first insertion without duplicates.
void actorMap::Set(const std::string& id, SeqActor actor) {
  auto [it, fresh] = m.insert_or_assign(id, std::move(actor));
  if (fresh) keys.push_back(id);
}

void SeqDb::SetAccTitle(std::string_view t) { AccTitle = std::string(js::TrimStart(t)); }

// Removes the indentation of continuation lines while keeping one newline for each break.
void SeqDb::SetAccDescription(std::string_view t) { AccDescr = reLineIndent.ReplaceAllLiteralString(t, "\n"); }

void SeqDb::Apply(const std::vector<SeqStatement>& statements) {
  for (const auto& s : statements) applyOne(s);
}

void SeqDb::applyOne(const SeqStatement& s) {
  const std::string& t = s.Type;
  // An empty Draw becomes "no type given", which lets addActor tell a stated type from a missing
  // one.
  auto drawOf = [&]() -> std::optional<std::string> {
    if (s.Draw.empty()) return std::nullopt;
    return s.Draw;
  };
  if (t == "addParticipant") {
    addActor(s.Actor, s.Actor, s.Description, drawOf(), s.Config);
  } else if (t == "createParticipant") {
    // Destroying an actor never removes it from Actors, so an id cannot be created again later in
    // the diagram.
    if (Actors.Get(s.Actor)) {
      failSeq(
          "It is not possible to have actors with the same id, even if one is destroyed before the next is created. "
          "Use 'AS' aliases to simulate the behavior");
    }
    lastCreated = s.Actor;
    addActor(s.Actor, s.Actor, s.Description, drawOf(), s.Config);
    // Records the index the next entry in Messages will take: 1 if one message came before.
    CreatedActors[s.Actor] = static_cast<int>(Messages.size());
  } else if (t == "destroyParticipant") {
    lastDestroyed = s.Actor;
    DestroyedActors[s.Actor] = static_cast<int>(Messages.size());
  } else if (t == "addMessage") {
    // A created actor must be the receiver of the next message, while a destroyed one may be at
    // either end. One message settles at most one of the two, the creation first; clearing the
    // name ends the check.
    if (!lastCreated.empty()) {
      if (s.To != lastCreated) {
        failSeq("The created participant " + lastCreated +
                " does not have an associated creating message after its declaration. Please check the sequence "
                "diagram.");
      }
      lastCreated.clear();
    } else if (!lastDestroyed.empty()) {
      if (s.To != lastDestroyed && s.From != lastDestroyed) {
        failSeq("The destroyed participant " + lastDestroyed +
                " does not have an associated destroying message after its declaration. Please check the sequence "
                "diagram.");
      }
      lastDestroyed.clear();
    }
    addSignal(s.From, s.To, s.Msg, s.SignalType, s.Activate, s.CentralConnection);
  } else if (t == "activeStart" || t == "activeEnd" || t == "centralConnection" || t == "centralConnectionReverse") {
    addSignal(s.Actor, std::nullopt, std::nullopt, s.SignalType, false, 0);
  } else if (t == "addNote") {
    std::vector<std::string> actors = s.ActorPair.empty() ? std::vector<std::string>{s.Actor} : s.ActorPair;
    addNote(actors, s.Placement, s.Text.value_or(SeqText{}));
  } else if (t == "addLinks" || t == "addProperties") {
    addEntries(s.Actor, s.Text.value_or(SeqText{}), t == "addProperties");
  } else if (t == "addALink") {
    addALink(s.Actor, s.Text.value_or(SeqText{}));
  } else if (t == "addDetails") {
    if (SeqActor* a = Actors.Get(s.Actor)) a->Details = s.Text ? s.Text->Text : "";
  } else if (t == "sequenceIndex") {
    SeqMessage m;
    m.ID = std::to_string(Messages.size());
    m.Numbering = SeqNumbering{s.SequenceIndex, s.SequenceIndexStep, s.SequenceVisible};
    m.Type = s.SignalType;
    Messages.push_back(std::move(m));
  } else if (t == "boxStart") {
    addBox(s.BoxData.value_or(SeqBoxData{}));
  } else if (t == "boxEnd") {
    // Only the open-box pointer is dropped; Boxes and the actors still share ownership of the box.
    currentBox.reset();
  } else if (t.ends_with("Start") || t == "else" || t == "and" || t == "option") {
    // The suffix tests must stay behind the exact names, or "boxStart" and "activeStart" would be
    // taken for block marks. A type that matches no branch is ignored.
    addSignal(std::nullopt, std::nullopt, s.BlockText, s.SignalType, false, 0);
  } else if (t.ends_with("End")) {
    addSignal(std::nullopt, std::nullopt, std::nullopt, s.SignalType, false, 0);
  }
}

void SeqDb::addActor(const std::string& id, const std::string& name, std::optional<SeqText> description,
                     const std::optional<std::string>& typ, const std::optional<std::string>& metadata) {
  std::shared_ptr<SeqBox> assignedBox = currentBox;
  std::optional<js::Value::Map> meta;
  if (metadata) {
    // One-line metadata is wrapped in braces to parse as a flow mapping, so " type: database "
    // works without its own. Text with line breaks is parsed as block YAML.
    std::string doc = metadata->find('\n') != std::string::npos ? *metadata + "\n" : "{\n" + *metadata + "\n}";
    auto v = util::ParseYaml(doc);
    if (!v) {
      types::Throw("Config of participant \"" + id + "\" is not valid YAML. " + v.error().Message(), "syntax",
                   {"sequence", "", 0, 0, ""});
    }
    if (auto* m = std::get_if<js::Value::Map>(&v->v)) meta = std::move(*m);
  }
  std::optional<std::string> kind = typ;
  if (meta) {
    auto it = meta->find("type");
    // A type in the metadata overrides the statement's, unless it is null; other values become
    // text, so 5 gives "5".
    if (it != meta->end() && !std::holds_alternative<std::nullptr_t>(it->second.v)) kind = js::String(it->second);
    auto al = meta->find("alias");
    // The alias counts only if no "as" text differs from the name: with alias "Store" and "as
    // Shop", "Shop" stays.
    if (al != meta->end() && js::Truthy(al->second) && (!description || description->Text == name)) {
      SeqText d;
      d.Text = js::String(al->second);
      if (description) d.Wrap = description->Wrap;
      description = d;
    }
  }
  if (SeqActor* old = Actors.Get(id)) {
    if (currentBox && old->Box && currentBox != old->Box) {
      failSeq("A same participant should only be defined in one Box: " + old->Name + " can't be in '" +
              boxName(old->Box) + "' and in '" + boxName(currentBox) + "' at the same time.");
    }
    // An actor keeps its first box; one without a box joins the open one, even when the early
    // return below leaves the rest of the record untouched.
    assignedBox = old->Box ? old->Box : currentBox;
    old->Box = assignedBox;
    if (old->Name == name && !description) return;
  }
  // Without a kind, a given description gives way to the name.
  if (!description || !kind) description = SeqText{name, std::nullopt};
  SeqActor a;
  a.Box = assignedBox;
  a.Name = name;
  a.Description = description->Text;
  a.Wrap = description->Wrap ? *description->Wrap : autoWrap();
  a.PrevActor = prevActor;
  a.Type = kind ? *kind : "participant";
  Actors.Set(id, std::move(a));
  if (!prevActor.empty()) {
    if (SeqActor* p = Actors.Get(prevActor)) p->NextActor = id;
  }
  if (currentBox) currentBox->ActorKeys.push_back(id);
  prevActor = id;
}

void SeqDb::addSignal(const std::optional<std::string>& from, const std::optional<std::string>& to,
                      const std::optional<SeqText>& message, int typ, bool activate, int central) {
  // Type 18 lowers the sender's activation count and type 17 raises it. The check comes before the
  // message is appended, and a missing sender counts as 0, so the dereference below is reached
  // only with a sender present.
  if (typ == 18) {
    int count = from && !from->empty() ? active[*from] : 0;
    if (count <= 0) failSeq("Trying to inactivate an inactive participant (" + from.value_or("undefined") + ")");
    active[*from] = count - 1;
  } else if (typ == 17 && from && !from->empty()) {
    active[*from]++;
  }
  SeqMessage m;
  m.ID = std::to_string(Messages.size());
  m.From = from;
  m.To = to;
  m.Message = message ? message->Text : "";
  m.Wrap = message && message->Wrap ? *message->Wrap : autoWrap();
  m.Type = typ;
  m.Activate = activate;
  m.CentralConnection = central;
  Messages.push_back(std::move(m));
}

// The actor list must not be empty. The note is stored in Notes with its full list and in Messages
// as type 2, where a single actor fills both ends.
void SeqDb::addNote(const std::vector<std::string>& actors, int placement, const SeqText& message) {
  bool wrap = message.Wrap ? *message.Wrap : autoWrap();
  Notes.push_back({actors, placement, message.Text, wrap});
  SeqMessage m;
  m.ID = std::to_string(Messages.size());
  m.From = actors.front();
  m.To = actors.size() > 1 ? actors[1] : actors.front();
  m.Message = message.Text;
  m.Wrap = wrap;
  m.Type = 2;
  m.Placement = placement;
  Messages.push_back(std::move(m));
}

void SeqDb::addBox(const SeqBoxData& data) {
  auto b = std::make_shared<SeqBox>();
  b->Name = data.Text;
  b->Wrap = data.Wrap ? *data.Wrap : autoWrap();
  b->Fill = data.Color;
  // Must come before the move below, which leaves b empty.
  currentBox = b;
  Boxes.push_back(std::move(b));
}

// Unknown actors and text that is not JSON are skipped silently. Entries merge into the existing
// map by object key, array index or character index, so "ab" gives "0" and "1"; numbers, booleans
// and null add nothing.
void SeqDb::addEntries(const std::string& id, const SeqText& text, bool properties) {
  SeqActor* a = Actors.Get(id);
  if (!a) return;
  base::json::Value v;
  if (!base::json::Unmarshal(text.Text, v)) return;
  auto& into = properties ? a->Properties : a->Links;
  if (v.IsObject()) {
    for (const auto& [k, e] : v.object()) into[k] = fromJson(e);
  } else if (v.IsArray()) {
    for (size_t i = 0; i < v.array().size(); i++) into[std::to_string(i)] = fromJson(v.array()[i]);
  } else if (v.IsString()) {
    auto chars = characters(v.string_value());
    for (size_t i = 0; i < chars.size(); i++) into[std::to_string(i)] = js::Value{chars[i]};
  }
}

void SeqDb::addALink(const std::string& id, const SeqText& text) {
  SeqActor* a = Actors.Get(id);
  if (!a) return;
  auto chars = characters(text.Text);
  long n = static_cast<long>(chars.size());
  long sep = -1;
  for (long i = 0; i < n; i++) {
    if (chars[static_cast<size_t>(i)] == "@") {
      sep = i;
      break;
    }
  }
  // slice(0, sep - 1) with a negative end counted from the end.
  long end = sep - 1;
  // Positions count characters, not bytes. "Dashboard @ /dash" has sep 10 and end 9, giving
  // "Dashboard"; "Dashboard@x" has sep 9 and end 8, giving "Dashboar". Without an "@", "no at" has
  // end 5 - 2 = 3, so the label is "no" and the target the whole text.
  if (end < 0) end = std::max(0L, n + end);
  std::string label, target;
  for (long i = 0; i < end && i < n; i++) label += chars[static_cast<size_t>(i)];
  for (long i = sep + 1; i < n; i++) target += chars[static_cast<size_t>(i)];
  a->Links[std::string(js::Trim(label))] = js::Value{std::string(js::Trim(target))};
}

}  // namespace quilan::diagrams::sequence
