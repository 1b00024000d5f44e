/*
 * Builds the model of a flowchart from a series of calls that add vertices, links, classes, styles
 * and subgraphs. AddLink expands groups into single edges and indexes them by id, so that
 * AddVertex, SetClass and the linkStyle methods can reach them later. Order matters: classes and
 * style positions only find what is already stored, and the default curve is copied into an edge
 * when it is created. Input that is rejected goes through fail with the code syntax, semantic or
 * limit. The free functions decode link text and supply the shape name tables.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "quilan/internal/diagrams/flowchart/types.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/util/urls.h"
#include "quilan/internal/util/yaml.h"

namespace quilan::diagrams::flowchart {

namespace {

// Shape groups: the first name is canonical, every name of the group maps to it.
constexpr std::string_view SHAPES[][6] = {
    {"rect", "proc", "process", "rectangle", "squareRect"},
    {"rounded", "event", "roundedRect"},
    {"stadium", "terminal", "pill"},
    {"fr-rect", "subprocess", "subproc", "framed-rectangle", "subroutine"},
    {"cyl", "db", "database", "cylinder"},
    {"datastore", "data-store"},
    {"folder", "directory"},
    {"bucket"},
    {"console"},
    {"browser"},
    {"person"},
    {"circle", "circ"},
    {"bang"},
    {"cloud"},
    {"diam", "decision", "diamond", "question"},
    {"hex", "hexagon", "prepare"},
    {"lean-r", "lean-right", "in-out", "lean_right"},
    {"lean-l", "lean-left", "out-in", "lean_left"},
    {"trap-b", "priority", "trapezoid-bottom", "trapezoid"},
    {"trap-t", "manual", "trapezoid-top", "inv-trapezoid", "inv_trapezoid"},
    {"dbl-circ", "double-circle", "doublecircle"},
    {"text"},
    {"notch-rect", "card", "notched-rectangle"},
    {"lin-rect", "lined-rectangle", "lined-process", "lin-proc", "shaded-process"},
    {"sm-circ", "start", "small-circle", "stateStart"},
    {"fr-circ", "stop", "framed-circle", "stateEnd"},
    {"fork", "join", "forkJoin"},
    {"hourglass", "collate"},
    {"brace", "comment", "brace-l"},
    {"brace-r"},
    {"braces"},
    {"bolt", "com-link", "lightning-bolt"},
    {"doc", "document"},
    {"delay", "half-rounded-rectangle"},
    {"h-cyl", "das", "horizontal-cylinder"},
    {"lin-cyl", "disk", "lined-cylinder"},
    {"curv-trap", "curved-trapezoid", "display"},
    {"div-rect", "div-proc", "divided-rectangle", "divided-process"},
    {"tri", "extract", "triangle"},
    {"win-pane", "internal-storage", "window-pane"},
    {"f-circ", "junction", "filled-circle"},
    {"notch-pent", "loop-limit", "notched-pentagon"},
    {"flip-tri", "manual-file", "flipped-triangle"},
    {"sl-rect", "manual-input", "sloped-rectangle"},
    {"docs", "documents", "st-doc", "stacked-document"},
    {"st-rect", "procs", "processes", "stacked-rectangle"},
    {"bow-rect", "stored-data", "bow-tie-rectangle"},
    {"cross-circ", "summary", "crossed-circle"},
    {"tag-doc", "tagged-document"},
    {"tag-rect", "tagged-rectangle", "tag-proc", "tagged-process"},
    {"flag", "paper-tape"},
    {"odd", "rect_left_inv_arrow"},
    {"lin-doc", "lined-document"},
};
// Rows with fewer than six names are padded with empty views, which canonical() skips. The assert
// stops the build when a row is added or lost, so the count has to change together with the table.
static_assert(std::size(SHAPES) == 53);

// Each of these maps to itself in canonical(), so the lookup accepts them although they belong to
// no group.
constexpr std::string_view INTERNAL[] = {
    "state",          "choice",           "note",              "composite",         "rectWithTitle",
    "labelRect",      "block_arrow",      "collapsedGroup",    "iconSquare",        "iconCircle",
    "icon",           "iconRounded",      "imageSquare",       "anchor",            "kanbanItem",
    "mindmapCircle",  "defaultMindmapNode", "classBox",        "erBox",             "requirementBox",
    "usecaseActor",   "usecaseActorHollow", "usecaseActorAwesome", "usecaseActorIcon", "usecaseBusiness",
    "usecaseEllipse", "usecaseJsonTable",
};
static_assert(std::size(INTERNAL) == 27);

// A line feed and the spaces after it.
const lazyre::Regexp reDescrIndent(
    "\\n[\\t\\n\\v\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+");

// Callers rely on this not returning: edgeAt has no return statement after its call, and AddVertex
// reads the parse result right after the failure branch.
[[noreturn]] void fail(std::string message, const char* code) {
  types::Throw(std::move(message), code, {"flowchart", "", 0, 0, ""});
}

// Cuts at commas without trimming or dropping anything: "a,,b" gives "a", "" and "b", and an empty
// input gives one empty id.
std::vector<std::string> splitIds(const std::string& ids) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t c = ids.find(',', from);
    out.push_back(ids.substr(from, c == std::string::npos ? std::string::npos : c - from));
    if (c == std::string::npos) return out;
    from = c + 1;
  }
}

// Trimmed; a text in double quotes loses them, a lone double quote becomes empty.
std::string stripQuotes(std::string_view s) {
  // Trimming comes first so that blanks outside the quotes do not hide them; blanks inside the
  // quotes are kept.
  s = js::Trim(s);
  if (s == "\"") return "";
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

bool knownLabelType(std::string_view t) { return t == "markdown" || t == "string" || t == "text"; }

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, which bytes of UTF-8 text become where char is
  // signed, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Moves on past the inserted text, so a replacement that contains the pattern is not replaced
// again. The pattern must not be empty, because an empty one matches at each position and the loop
// would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

}  // namespace

// Built on the first call and shared by reference afterwards. emplace keeps the first entry of a
// name, so a name repeated in a later group would stay with the earlier one.
const std::unordered_map<std::string, std::string>& canonical() {
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> t;
    for (const auto& group : SHAPES) {
      for (std::string_view name : group) {
        if (!name.empty()) t.emplace(std::string(name), std::string(group[0]));
      }
    }
    for (std::string_view name : INTERNAL) t.emplace(std::string(name), std::string(name));
    return t;
  }();
  return table;
}

const std::unordered_map<std::string, std::string>& SYNTAX() {
  static const std::unordered_map<std::string, std::string> table = {
      {"square", "rect"}, {"round", "rounded"}, {"ellipse", "ellipse"}, {"hexagon", "hex"}, {"diamond", "diam"}};
  return table;
}

// Follows JavaScript's Number() coercion. Null and an empty list give 0, and a list of one goes
// through its string form, so [7] becomes "7" and then 7. Longer lists and maps end in NaN.
double toNumber(const js::Value& v) {
  if (std::holds_alternative<std::nullptr_t>(v.v)) return 0;
  if (const bool* b = std::get_if<bool>(&v.v)) return *b ? 1 : 0;
  if (const double* d = std::get_if<double>(&v.v)) return *d;
  if (const int64_t* i = std::get_if<int64_t>(&v.v)) return static_cast<double>(*i);
  if (const std::string* s = std::get_if<std::string>(&v.v)) return js::Number(*s);
  if (const js::Value::List* l = std::get_if<js::Value::List>(&v.v)) {
    if (l->empty()) return 0;
    if (l->size() == 1) return js::Number(js::String((*l)[0]));
  }
  return NAN;
}

// Creates the vertex on the first use of an id and merges into it later: label, type and direction
// overwrite, styles and classes are appended. Before that, the id is tried as a subgraph, which
// counts only when metadata was given, and then as an edge; a match returns early, so no node of
// that name is created. Metadata is applied last, so its shape and label win over the arguments of
// the same call.
void FlowDb::AddVertex(const std::string& id, const std::optional<FlowText>& label,
                       const std::optional<std::string>& type, const std::vector<std::string>& style, bool hasStyle,
                       const std::vector<std::string>& classes, const std::optional<std::string>& dir,
                       const std::optional<std::map<std::string, std::string>>& props,
                       const std::optional<std::string>& metadata) {
  if (js::Trim(id).empty()) return;
  std::optional<js::Value::Map> meta;
  if (metadata) {
    // Metadata on a single line is wrapped in braces and read as a flow mapping, so "w: 40, h: 20"
    // yields two keys. Text that contains a line feed is read as block YAML.
    std::string doc = metadata->find('\n') != std::string::npos ? *metadata + "\n" : "{\n" + *metadata + "\n}";
    auto parsed = util::ParseYaml(doc);
    if (!parsed) fail("Metadata of \"" + id + "\" is not valid YAML. " + parsed.error().Message(), "syntax");
    // A document that parses to something other than a map is ignored, and the call goes on as if
    // no metadata had been given.
    if (auto* m = std::get_if<js::Value::Map>(&parsed->v)) meta = std::move(*m);
  }
  if (auto sg = subgraphLookup.find(id); sg != subgraphLookup.end() && meta) {
    // Merges into a copy and then swaps the pointer, so a holder of the earlier map does not see
    // it change. New values replace old ones under the same key.
    auto merged = std::make_shared<js::Value::Map>(sg->second->Metadata ? *sg->second->Metadata : js::Value::Map{});
    for (auto& [k, v] : *meta) (*merged)[k] = v;
    sg->second->Metadata = std::move(merged);
    return;
  }
  if (auto e = edgeById.find(id); e != edgeById.end()) {
    if (!meta) return;
    FlowEdge& edge = *e->second;
    if (auto a = meta->find("animate"); a != meta->end()) {
      // Only a YAML boolean can switch this on; a value that arrives as a string or number gives
      // false.
      const bool* b = std::get_if<bool>(&a->second.v);
      edge.Animate = b ? *b : false;
    }
    if (auto a = meta->find("animation"); a != meta->end()) edge.Animation = js::String(a->second);
    if (auto c = meta->find("curve"); c != meta->end()) {
      // A null curve clears the interpolation; converting it like other values would store the
      // word "null".
      edge.Interpolate = std::holds_alternative<std::nullptr_t>(c->second.v) ? "" : js::String(c->second);
    }
    return;
  }
  std::shared_ptr<FlowNode>* slot = Nodes.Get(id);
  if (!slot) {
    // A label or a type marks the call as a definition, so only a style that comes without either
    // of them causes a warning.
    if (!label && !type && hasStyle && options.Warn) {
      options.Warn("Style applied to unknown node \"" + id +
                   "\". This may indicate a typo. The node will be created automatically.");
    }
    auto node = std::make_shared<FlowNode>();
    node->ID = id;
    Nodes.Set(id, node);
    slot = Nodes.Get(id);
  }
  FlowNode& v = **slot;
  if (label) {
    v.LabelType = label->Type;
    v.Text = std::make_shared<const std::string>(stripQuotes(label->Text));
  } else if (!v.Text) {
    // The id serves as text only while none was ever set, so a later bare mention of the vertex
    // keeps its earlier label.
    v.Text = std::make_shared<const std::string>(id);
  }
  if (type) v.Type = *type;
  if (hasStyle) v.Styles.insert(v.Styles.end(), style.begin(), style.end());
  v.Classes.insert(v.Classes.end(), classes.begin(), classes.end());
  if (dir) v.Dir = *dir;
  if (v.Props && props) {
    for (const auto& [k, val] : *props) (*v.Props)[k] = val;
  } else if (!v.Props) {
    v.Props = props;
  }
  if (!meta) return;
  bool blank = true;
  if (auto l = meta->find("label"); l != meta->end()) {
    if (const auto* s = std::get_if<std::string>(&l->second.v)) blank = js::Trim(*s).empty();
  }
  // Gives the value only when it is present and truthy in the JavaScript sense, so "w: 0" or an
  // empty shape leaves the field as it was.
  auto truthy = [&](const char* key) -> const js::Value* {
    auto it = meta->find(key);
    return it != meta->end() && js::Truthy(it->second) ? &it->second : nullptr;
  };
  if (const js::Value* s = truthy("shape")) {
    std::string name = js::String(*s);
    // Has to run before the table lookup, because canonical() also knows names such as roundedRect
    // and lean_right, which would pass there.
    if (name != lower(name) || name.find('_') != std::string::npos) {
      fail("No such shape: " + name + ". Shape names should be lowercase.", "semantic");
    }
    if (!canonical().contains(name)) fail("No such shape: " + name + ".", "semantic");
    // The name is stored as written, not in canonical form: in-out stays in-out, and a reader that
    // needs lean-r has to look it up in canonical().
    v.Type = name;
  }
  if (const js::Value* l = truthy("label")) {
    v.Text = std::make_shared<const std::string>(js::String(*l));
    std::string lt;
    if (auto t = meta->find("labelType");
        t != meta->end() && !std::holds_alternative<std::nullptr_t>(t->second.v)) {
      lt = js::String(t->second);
    }
    // A missing, null or unknown labelType becomes markdown, even if the vertex had another label
    // type before.
    v.LabelType = knownLabelType(lt) ? lt : "markdown";
  }
  // An icon or image takes the place of the default text: if that text is still the bare id and no
  // label was given, it is emptied. Any other text stays.
  auto blankText = [&] {
    if (blank && v.Text && *v.Text == id) v.Text = std::make_shared<const std::string>("");
  };
  if (const js::Value* i = truthy("icon")) {
    v.Icon = js::String(*i);
    blankText();
  }
  if (const js::Value* f = truthy("form")) v.Form = js::String(*f);
  if (const js::Value* p = truthy("pos")) v.Pos = js::String(*p);
  if (const js::Value* i = truthy("img")) {
    v.Img = js::String(*i);
    blankText();
  }
  if (const js::Value* c = truthy("constraint")) v.Constraint = js::String(*c);
  if (const js::Value* w = truthy("w")) v.AssetWidth = toNumber(*w);
  if (const js::Value* h = truthy("h")) v.AssetHeight = toNumber(*h);
}

// Stores one edge and keeps three indexes in step: Edges by position, pairCount by endpoints and
// edgeById by id. The limit is checked before any of them is touched, so a call that fails leaves
// the model as it was.
void FlowDb::AddSingleLink(const std::string& start, const std::string& end, const std::optional<LinkInfo>& link,
                           const std::string& id) {
  auto edge = std::make_shared<FlowEdge>();
  edge->Start = start;
  edge->End = end;
  // Copied now, so a later change of the default curve reaches only the edges added after it.
  edge->Interpolate = DefaultInterpolate;
  if (link && link->Text) {
    edge->Text = stripQuotes(link->Text->Text);
    edge->LabelType = knownLabelType(link->Text->Type) ? link->Text->Type : "markdown";
  }
  if (link) {
    edge->parts = std::make_shared<linkParts>();
    edge->parts->typ = link->Type;
    edge->parts->stroke = link->Stroke;
    // Lengths above 10 are cut to 10, so 12 is stored as 10.
    if (link->Length) edge->parts->length = std::min(*link->Length, 10);
  }
  // The null byte separates pairs that would otherwise join to the same text, such as "ab" with
  // "c" and "a" with "bc".
  std::string key = start + '\0' + end;
  int c = 0;
  if (auto it = pairCount.find(key); it != pairCount.end()) c = it->second;
  if (id.empty() || edgeById.contains(id)) {
    // The number skips 1: for counts 0, 1 and 2 the suffixes are 0, 2 and 3. Edges with an id of
    // their own are counted as well, so an unnamed edge that follows a named one between the same
    // ends gets 2.
    edge->ID = "L_" + start + "_" + end + "_" + std::to_string(c == 0 ? 0 : c + 1);
  } else {
    edge->ID = id;
    edge->IsUserDefinedId = true;
  }
  if (options.MaxEdges > 0 && static_cast<int64_t>(Edges.size()) >= options.MaxEdges) {
    fail("Edge limit exceeded. The limit is " + std::to_string(options.MaxEdges) + ".", "limit");
  }
  Edges.push_back(edge);
  pairCount[key] = c + 1;
  // Keeps the first edge under an id, so a later edge with the same generated id does not redirect
  // lookups.
  edgeById.try_emplace(edge->ID, edge);
}

// Joins every start to every end. A given id can name just one edge, so it goes to the last start
// and the first end: with A, B and C, D the order is A-C, A-D, B-C, B-D, and B-C receives it.
void FlowDb::AddLink(const std::vector<std::string>& starts, const std::vector<std::string>& ends,
                     const std::optional<LinkInfo>& link) {
  std::string user;
  if (link && link->ID) {
    user = *link->ID;
    // Removes the first @ only, so "e1@" is stored as "e1", the form in which later statements
    // must refer to it.
    if (size_t at = user.find('@'); at != std::string::npos) user.erase(at, 1);
  }
  for (size_t s = 0; s < starts.size(); s++) {
    for (size_t e = 0; e < ends.size(); e++) {
      // The edge limit is checked per edge, so a product of long groups stops early.
      AddSingleLink(starts[s], ends[e], link, s + 1 == starts.size() && e == 0 ? user : "");
    }
  }
}

// Replaces the style at each listed position instead of merging. If a numbered position is listed
// and no declaration starts with fill, fill:none is added, and a default entry in the same call
// receives it too. Positions before an invalid one have already been changed when edgeAt fails.
void FlowDb::UpdateLink(const std::vector<std::string>& positions, const std::vector<std::string>& style) {
  std::vector<std::string> final = style;
  if (!style.empty()) {
    auto first = std::find_if(positions.begin(), positions.end(), [](const std::string& p) { return p != "default"; });
    if (first != positions.end() &&
        std::none_of(style.begin(), style.end(), [](const std::string& d) { return d.starts_with("fill"); })) {
      final.push_back("fill:none");
    }
  }
  for (const std::string& p : positions) {
    if (p == "default") {
      DefaultEdgeStyle = final;
      HasDefaultEdgeStyle = true;
    } else {
      edgeAt(p).Style = final;
    }
  }
}

void FlowDb::UpdateLinkInterpolate(const std::vector<std::string>& positions, const std::string& interpolate) {
  for (const std::string& p : positions) {
    if (p == "default") {
      DefaultInterpolate = interpolate;
    } else {
      edgeAt(p).Interpolate = interpolate;
    }
  }
}

// Finds an edge by its position in creation order. The text is converted as a JavaScript number,
// so " 1 " is accepted, while 1.5, -1 and words are rejected.
FlowEdge& FlowDb::edgeAt(const std::string& position) {
  double n = js::Number(position);
  // All of these tests must precede the cast, since converting NaN, a negative or an oversized
  // double to size_t is undefined.
  if (!std::isnan(n) && n >= 0 && n == std::floor(n) && n < static_cast<double>(Edges.size())) {
    return *Edges[static_cast<size_t>(n)];
  }
  // The size is made signed before 1 is taken off, so an empty edge list reports -1 instead of a
  // huge unsigned number.
  fail("The index " + position + " for linkStyle is out of bounds. Valid indices for linkStyle are between 0 and " +
           std::to_string(static_cast<int64_t>(Edges.size()) - 1) +
           ". (Help: Ensure that the index is within the range of existing edges.)",
       "semantic");
}

// Creates the classes that do not exist yet; for one that does, the declarations are appended to
// the earlier ones.
void FlowDb::AddClass(const std::string& ids, const std::vector<std::string>& styles) {
  std::string joined;
  for (size_t i = 0; i < styles.size(); i++) joined += (i ? "," : "") + styles[i];
  // Escaped commas hide behind a marker while plain commas become semicolons, and are then
  // restored. From "color:red,x:1\,2" comes "color:red;x:1,2", which splits into two declarations.
  // Converting the plain commas first would cut the escaped value in half.
  replaceAll(joined, "\\,", "§§§");
  replaceAll(joined, ",", ";");
  replaceAll(joined, "§§§", ",");
  std::vector<std::string> decls;
  for (size_t from = 0;;) {
    size_t c = joined.find(';', from);
    decls.push_back(joined.substr(from, c == std::string::npos ? std::string::npos : c - from));
    if (c == std::string::npos) break;
    from = c + 1;
  }
  for (const std::string& id : splitIds(ids)) {
    std::shared_ptr<FlowClassDef>* slot = Classes.Get(id);
    if (!slot) {
      auto def = std::make_shared<FlowClassDef>();
      def->ID = id;
      Classes.Set(id, def);
      slot = Classes.Get(id);
    }
    for (const std::string& d : decls) {
      // A declaration that mentions color is kept twice, once for text and once in Styles. Only
      // the text copy has its first "fill" turned into "bgFill".
      if (d.find("color") != std::string::npos) {
        std::string t = d;
        if (size_t f = t.find("fill"); f != std::string::npos) t.replace(f, 4, "bgFill");
        (*slot)->TextStyles.push_back(std::move(t));
      }
      (*slot)->Styles.push_back(d);
    }
  }
}

// Looks in all three stores, since one id may name a node, an edge and a subgraph at once. Unknown
// ids are skipped silently, so the target must exist before this call. Repeating a call adds the
// class name again.
void FlowDb::SetClass(const std::string& ids, const std::string& className) {
  for (const std::string& id : splitIds(ids)) {
    if (auto* n = Nodes.Get(id)) (*n)->Classes.push_back(className);
    if (auto e = edgeById.find(id); e != edgeById.end()) e->second->Classes.push_back(className);
    if (auto s = subgraphLookup.find(id); s != subgraphLookup.end()) s->second->Classes.push_back(className);
  }
}

// Stored by id without checking that anything bears it, so a tooltip may come before its node. A
// missing tooltip leaves the earlier one in place.
void FlowDb::SetTooltip(const std::string& ids, const std::optional<std::string>& tooltip) {
  if (!tooltip) return;
  for (const std::string& id : splitIds(ids)) Tooltips[id] = *tooltip;
}

// Link and target are set on nodes only, but the closing SetClass call also marks edges and
// subgraphs of the same id as clickable. A blank link clears the one stored before.
void FlowDb::SetLink(const std::string& ids, const std::string& link, const std::optional<std::string>& target) {
  std::string_view url = js::Trim(link);
  for (const std::string& id : splitIds(ids)) {
    auto* n = Nodes.Get(id);
    if (!n) continue;
    (*n)->Link = url.empty() ? std::nullopt : std::optional<std::string>(util::SafeUrl(url));
    (*n)->LinkTarget = target;
  }
  SetClass(ids, "clickable");
}

void FlowDb::SetClickEvent(const std::string& ids) { SetClass(ids, "clickable"); }

void FlowDb::SetDirection(std::string_view text) {
  std::string d(js::Trim(text));
  // The tests run in sequence on the value just replaced, which works because RL, BT and LR
  // contain none of the characters looked for after them. Text that matches nothing, such as BR,
  // is stored unchanged.
  if (d.find('<') != std::string::npos) d = "RL";
  if (d.find('^') != std::string::npos) d = "BT";
  if (d.find('>') != std::string::npos) d = "LR";
  if (d.find('v') != std::string::npos) d = "TB";
  if (d == "TD") d = "TB";
  Direction = d;
}

void FlowDb::SetAccTitle(std::string_view text) { AccTitle = std::string(js::TrimStart(text)); }

// Matches a line feed only together with the whitespace after it, so indentation and blank lines
// vanish: "a\n   b\n\n c" becomes "a\nb\nc". Blanks before the first line feed stay.
void FlowDb::SetAccDescription(std::string_view text) { AccDescr = reDescrIndent.ReplaceAllLiteralString(text, "\n"); }

// Collects the distinct members, settles id and direction, then adds a record or extends the one
// already known under that id. When extending, only members are taken over; the first title, label
// type and direction stay.
std::string FlowDb::AddSubGraph(const std::shared_ptr<FlowText>& idText, const std::vector<DocItem>& list,
                                const std::shared_ptr<FlowText>& titleText) {
  std::optional<std::string> id;
  if (idText) id = std::string(js::Trim(idText->Text));
  std::string title = titleText ? titleText->Text : "";
  // The same pointer in both arguments means that one text serves as id and title. With a space in
  // it, as in "My title", it is kept as the title only and an id is generated below.
  if (idText && idText == titleText && title.find(' ') != std::string::npos) id.reset();
  std::vector<std::string> collected;
  std::set<std::string> seen;
  std::string dir;
  bool haveDir = false;
  auto add = [&](const std::string& s) {
    if (seen.insert(s).second) collected.push_back(s);
  };
  for (const DocItem& item : list) {
    if (item.IsDir) {
      dir = item.Value;
      haveDir = true;
    } else if (item.IsList) {
      for (const std::string& s : item.List) {
        if (!js::Trim(s).empty()) add(s);
      }
    } else if (!js::Trim(item.Str).empty()) {
      add(item.Str);
    }
  }
  // A direction in the body wins, then the diagram's own, then the one from the options. The
  // diagram's direction is read now, so a later SetDirection does not change this subgraph.
  if (!haveDir && options.InheritDir) {
    if (Direction) {
      dir = *Direction;
    } else if (!options.Direction.empty()) {
      dir = options.Direction;
    }
  }
  if (!id) id = "subGraph" + std::to_string(subCount);
  // Counts every call, named or not, so a generated number gives the position among all calls:
  // after two named subgraphs the next unnamed one is subGraph2.
  subCount++;
  auto sg = std::make_shared<FlowSubgraph>();
  sg->ID = *id;
  sg->Title = std::string(js::Trim(title));
  sg->LabelType = titleText && knownLabelType(titleText->Type) ? titleText->Type : "markdown";
  sg->Dir = dir;
  for (const std::string& s : collected) {
    // A member belongs to the first subgraph that lists it, and later ones leave it out. Skipping
    // the own id keeps a subgraph from containing itself.
    if (s != *id && !members.contains(s)) sg->Nodes.push_back(s);
  }
  for (const std::string& s : sg->Nodes) members.insert(s);
  if (auto old = subgraphLookup.find(*id); old != subgraphLookup.end()) {
    old->second->Nodes.insert(old->second->Nodes.end(), sg->Nodes.begin(), sg->Nodes.end());
    return *id;
  }
  Subgraphs.push_back(sg);
  subgraphLookup[*id] = sg;
  return *id;
}

// Returns null for an unknown id. Otherwise the caller shares the stored record, and changes to it
// show in the model.
std::shared_ptr<FlowSubgraph> FlowDb::Subgraph(const std::string& id) const {
  auto it = subgraphLookup.find(id);
  return it == subgraphLookup.end() ? nullptr : it->second;
}

// Reads the opening half of a link, such as "<--": the first character gives the type, and a dot
// or an equals sign anywhere gives the stroke. Length stays unset because DestructLink takes it
// from the closing half.
linkParts destructStartLink(std::string_view text) {
  text = js::Trim(text);
  linkParts out{"arrow_open", "normal", std::nullopt};
  if (!text.empty() && (text[0] == '<' || text[0] == 'o' || text[0] == 'x')) {
    out.typ = text[0] == '<' ? "arrow_point" : text[0] == 'o' ? "arrow_circle" : "arrow_cross";
    text.remove_prefix(1);
  }
  if (text.find('.') != std::string_view::npos) {
    out.stroke = "dotted";
  } else if (text.find('=') != std::string_view::npos) {
    out.stroke = "thick";
  }
  return out;
}

// Separates the last character, which decides the head, from the line before it, which gives
// stroke and length. For "<-->" the line also loses its leading "<" and is "--", so the length is
// 2 - 1 = 1. For "-..->" the two dots set the length to 2.
linkParts destructEndLink(std::string_view text) {
  text = js::Trim(text);
  // Must come first, since the lines below take the last character and subtract 1 from the size.
  if (text.empty()) return {"arrow_open", "normal", -1};
  std::string_view line = text.substr(0, text.size() - 1);
  char last = text.back();
  linkParts out{"arrow_open", "normal", std::nullopt};
  auto typed = [&](char head, const char* single, const char* twin) {
    // The size test keeps a lone "o" or "x" from being read as a head at both ends.
    if (text.front() == head && text.size() > 1) {
      out.typ = twin;
      line.remove_prefix(1);
    } else {
      out.typ = single;
    }
  };
  if (last == '>') {
    typed('<', "arrow_point", "double_arrow_point");
  } else if (last == 'o') {
    typed('o', "arrow_circle", "double_arrow_circle");
  } else if (last == 'x') {
    typed('x', "arrow_cross", "double_arrow_cross");
  }
  int length = static_cast<int>(js::Len(line)) - 1;
  if (!line.empty() && line[0] == '=') out.stroke = "thick";
  if (!line.empty() && line[0] == '~') out.stroke = "invisible";
  int dots = static_cast<int>(std::count(line.begin(), line.end(), '.'));
  if (dots > 0) {
    out.stroke = "dotted";
    length = dots;
  }
  out.length = length;
  return out;
}

// Joins the halves of a link that has text in the middle. The strokes must match; an open start
// takes over the type of the end, and equal heads give the double type, so "<--" with "-->" is
// double_arrow_point. Other pairs, such as "x--" with "-->", come back as INVALID rather than as
// an error.
linkParts FlowDb::DestructLink(std::string_view end, std::optional<std::string_view> start) const {
  linkParts info = destructEndLink(end);
  if (start && !start->empty()) {
    linkParts s = destructStartLink(*start);
    if (s.stroke != info.stroke) return {"INVALID", "INVALID", std::nullopt};
    if (s.typ == "arrow_open") {
      s.typ = info.typ;
    } else if (s.typ == info.typ) {
      s.typ = "double_" + info.typ;
    } else {
      return {"INVALID", "INVALID", std::nullopt};
    }
    return {s.typ, s.stroke, info.length};
  }
  return info;
}

}  // namespace quilan::diagrams::flowchart
