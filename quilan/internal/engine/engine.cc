/*
 * Turns diagram source into a drawing in two stages. Prepare strips and rewrites the source into
 * plain diagram text, gathering configuration and title on the way, and Render picks the kind from
 * the header word and runs its Parse and Render. Each pass that changes text lengths appends its
 * edits to a shared StepsOrigin, so an offset in the prepared text can be traced back to the
 * source. Errors found here are placed by line and column of the source, not of the prepared text.
 */
#include "quilan/internal/engine/engine.h"

#include <memory>
#include <set>
#include <vector>

#include "base/textutil.h"
#include "base/utf8.h"
#include "quilan/internal/diagrams/common/tokens.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/util/yaml.h"

namespace quilan::engine {

// Leading white space may span lines, so blank lines above a comment go with it. The character
// after the percent signs may not be a brace, which leaves an unclosed directive in the text.
const lazyre::Regexp reComment(
    "(?m)^[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]*"
    "%%[^{\\n][^\\n]*\\n?");
const lazyre::Regexp reHTMLTag("<(\\w+)([^>]*)>");
const lazyre::Regexp reAttr("=\"([^\"]*)\"");
const lazyre::Regexp reCRLF("\\r\\n?");
const lazyre::Regexp reEntity("#\\w+;");
const lazyre::Regexp reIntEnt("^\\+?\\d+$");

namespace {

// The transparent comparator lets unsafeKey look up a string_view without building a string.
const std::set<std::string, std::less<>> unsafeKeys = {"__proto__", "constructor", "prototype"};

// A colour in a style statement keeps its "#...;" from being read as an entity code: the
// statement's last semicolon goes.
const lazyre::Regexp reStyleColour("style.*:\\S*#.*;");
const lazyre::Regexp reClassDefColour("classDef.*:\\S*#.*;");

// Maps offsets of the prepared text back to the source as written, step by step.
class StepsOrigin : public types::Origin {
 public:
  // Find returns a view into this string, so the view is valid only while this object lives.
  std::string written;
  // One list per pass, in the order applied. The offsets of a list refer to the text as it stood
  // just before that pass.
  std::vector<std::vector<types::Edit>> steps;

  std::pair<std::string_view, size_t> Find(size_t offset) const override {
    return {written, types::InputOffset(steps, offset)};
  }
  // Usable while Prepare is still adding steps: the offset then belongs to the text as of the last
  // step recorded.
  size_t Back(size_t offset) const { return types::InputOffset(steps, offset); }
};

// The offset must count bytes of written; an offset into prepared text has to go through the
// origin first.
base::Error located(std::string message, types::OrvyErrorCode code, std::string type, std::string_view written,
                    size_t offset) {
  types::Location l = types::Locate(written, offset);
  return base::Error::Make<types::OrvyError>(
      types::NewOrvyError(std::move(message), std::move(code), {std::move(type), "", l.Line, l.Column, l.Snippet}));
}

// Drops the refused keys at every level.
void clean(types::ConfigMap& m) {
  for (auto it = m.begin(); it != m.end();) {
    if (unsafeKeys.contains(it->first)) {
      it = m.erase(it);
      continue;
    }
    if (auto* sub = std::get_if<js::Value::Map>(&it->second.v)) clean(*sub);
    ++it;
  }
}

// Values from the later source win, and maps present on both sides merge key by key: {a: {x: 1, y:
// 2}} with {a: {y: 3}} gives {a: {x: 1, y: 3}}. If either side is not a map, the new value
// replaces the old one whole.
void merge(types::ConfigMap& into, const types::ConfigMap& from) {
  for (const auto& [k, v] : from) {
    if (unsafeKeys.contains(k)) continue;
    auto* src = std::get_if<js::Value::Map>(&v.v);
    auto it = into.find(k);
    if (src && it != into.end()) {
      if (auto* dst = std::get_if<js::Value::Map>(&it->second.v)) {
        merge(*dst, *src);
        continue;
      }
    }
    // A map taken whole skips the recursion above, so its nested keys have to be cleaned here.
    js::Value copy = v;
    if (auto* m = std::get_if<js::Value::Map>(&copy.v)) clean(*m);
    into[k] = std::move(copy);
  }
}

// Applies edits (sorted, not overlapping, each replaced by nothing) to text.
std::string removeAll(std::string_view text, const std::vector<types::Edit>& edits) {
  // Edits 1-3 and 4-5 on "abcdef" leave "adf". Order matters because e.From - p is unsigned and
  // would wrap if an edit began before the previous one ended.
  std::string out;
  out.reserve(text.size());
  size_t p = 0;
  for (const auto& e : edits) {
    out += text.substr(p, e.From - p);
    p = e.To;
  }
  out += text.substr(p);
  return out;
}

// Reads from the first byte only, so text with leading white space gives an empty word; Prepare
// trims it beforehand.
std::string headerWord(std::string_view text) {
  size_t n = 0;
  while (n < text.size()) {
    char c = text[n];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) break;
    ++n;
  }
  return std::string(text.substr(0, n));
}


// Only the sequence and er headers ignore case: "SequenceDiagram" is accepted, "Gantt" is not.
const char* kindOf(const std::string& word) {
  if (word == "graph" || word == "flowchart" || word == "flowchart-elk" || word == "swimlane-beta") return "flowchart";
  if (base::text::ToLowerASCII(word) == "sequencediagram") return "sequence";
  if (word == "stateDiagram" || word == "stateDiagram-v2") return "state";
  if (word == "classDiagram" || word == "classDiagram-v2") return "class";
  if (base::text::ToLowerASCII(word) == "erdiagram") return "er";
  for (const char* k : {"pie", "mindmap", "gantt"}) {
    if (word == k) return k;
  }
  return nullptr;
}

}  // namespace

bool unsafeKey(std::string_view key) { return unsafeKeys.contains(key); }

// Null covers both an unknown word and a known kind that the table does not hold.
const types::Diagram* Detect(const Table& table, std::string_view text) {
  const char* kind = kindOf(headerWord(text));
  if (!kind) return nullptr;
  auto it = table.find(kind);
  return it == table.end() ? nullptr : it->second;
}

base::Result<Prelude> Prepare(std::string_view source, const types::RenderOptions& options) {
  auto origin = std::make_shared<StepsOrigin>();
  // Invalid UTF-8 becomes U+FFFD first, so every document written from it is well-formed.
  origin->written = base::utf8::Valid(source) ? std::string(source) : base::utf8::Sanitize(source);
  const std::string& written = origin->written;
  Prelude out;
  // The caller's configuration goes in first, so front matter overrides it and directives override
  // both.
  if (options.Config) merge(out.Config, *options.Config);

  // Recorded even when it is empty, because the front matter error below reads steps[0].
  origin->steps.push_back(types::Replacements(written, reCRLF, 1));
  std::string text = reCRLF.ReplaceAllLiteralString(written, "\n");
  // Attribute values inside HTML tags take single quotes (the same length).
  text = reHTMLTag.Re().ReplaceAllSubmatchFunc(text, [](const std::vector<base::Regex::Group>& g) {
    return "<" + std::string(g[1].text) + reAttr.ReplaceAllString(g[2].text, "='$1'") + ">";
  });

  // Front matter: title and config.
  int end = diagrams::common::YAML->Match(text, 0);
  if (end > 0) {
    size_t openEnd = text.find('\n') + 1;
    size_t close = text.rfind("\n---", size_t(end));
    std::string_view body;
    // The body keeps its last newline. When the closing dashes directly follow the opening line,
    // close + 1 equals openEnd and the body stays empty.
    if (close != std::string::npos && close + 1 > openEnd) body = std::string_view(text).substr(openEnd, close + 1 - openEnd);
    auto parsed = util::ParseYaml(body);
    if (!parsed) {
      // Only the line-end step has changed offsets so far, since the quote swap keeps lengths, so
      // undoing steps[0] is enough.
      size_t at = types::stepInput(origin->steps[0], openEnd);
      return base::Err(located("Front matter is not valid YAML: " + parsed.error().Message(), "syntax", "", written, at));
    }
    if (auto* m = std::get_if<js::Value::Map>(&parsed->v)) {
      // A title that is falsy in JavaScript terms, such as an empty string or 0, leaves Title
      // unset.
      if (auto t = m->find("title"); t != m->end() && js::Truthy(t->second)) out.Title = js::String(t->second);
      if (auto c = m->find("config"); c != m->end()) {
        if (auto* cm = std::get_if<js::Value::Map>(&c->second.v)) merge(out.Config, *cm);
      }
    }
    origin->steps.push_back({{0, size_t(end), 0, ""}});
    text = text.substr(size_t(end));
  }

  // Directives: %%{init: {...}}%% adds to the configuration.
  std::vector<types::Edit> directives;
  for (size_t p = text.find("%%{"); p != std::string::npos; p = text.find("%%{", p + 1)) {
    // An opener inside a directive already read is skipped, which keeps the edits from
    // overlapping. The text itself stays unchanged until the loop ends, so all offsets agree.
    if (!directives.empty() && p < directives.back().To) continue;
    // Without a closing "}%%" after this opener there is none after a later one either.
    int end = diagrams::common::DIRECTIVE->Match(text, int(p));
    if (end < 0) break;
    size_t close = text.rfind("}%%", size_t(end));
    // The outer braces belong to the markers and are put back: %%{init: {a: 1}}%% is parsed as
    // {init: {a: 1}}.
    auto parsed = util::ParseYaml("{" + text.substr(p + 3, close - p - 3) + "}");
    if (!parsed) {
      size_t at = origin->Back(p);
      return base::Err(located("Directive is not valid YAML: " + parsed.error().Message(), "syntax", "", written, at));
    }
    if (auto* m = std::get_if<js::Value::Map>(&parsed->v)) {
      // Both keys are read, so "initialize" wins where they disagree. A directive with neither is
      // still removed.
      for (const char* key : {"init", "initialize"}) {
        auto it = m->find(key);
        if (it == m->end()) continue;
        if (auto* cm = std::get_if<js::Value::Map>(&it->second.v)) merge(out.Config, *cm);
      }
    }
    directives.push_back({p, close + 3, 0, ""});
  }
  if (!directives.empty()) {
    text = removeAll(text, directives);
    origin->steps.push_back(std::move(directives));
  }

  std::vector<types::Edit> comments;
  for (const auto& m : reComment.FindAllStringSubmatchIndex(text, -1)) comments.push_back({size_t(m[0]), size_t(m[1]), 0, ""});
  if (!comments.empty()) {
    text = removeAll(text, comments);
    origin->steps.push_back(std::move(comments));
  }
  // The header word must start at offset 0, both for headerWord and for the position Render
  // reports.
  size_t lead = text.size() - js::TrimStart(text).size();
  if (lead > 0) {
    origin->steps.push_back({{0, lead, 0, ""}});
    text.erase(0, lead);
  }
  // Entity codes ("#amp;", "#9829;") become the placeholders label text decodes.
  for (const lazyre::Regexp* re : {&reStyleColour, &reClassDefColour}) {
    std::vector<types::Edit> cut;
    // The match ends just past the last semicolon of the line, so the cut is its final byte:
    // "style a fill:#fff;" loses the semicolon, and "#fff" no longer matches reEntity.
    for (const auto& m : re->FindAllStringSubmatchIndex(text, -1)) cut.push_back({size_t(m[1]) - 1, size_t(m[1]), 0, ""});
    if (cut.empty()) continue;
    text = removeAll(text, cut);
    origin->steps.push_back(std::move(cut));
  }
  std::vector<types::Edit> entities;
  std::string encoded;
  size_t copied = 0;
  for (const auto& m : reEntity.FindAllStringSubmatchIndex(text, -1)) {
    size_t from = size_t(m[0]), to = size_t(m[1]);
    std::string_view inner = std::string_view(text).substr(from + 1, to - from - 2);
    // A numeric code gets two degree signs and a named one gets one, which keeps them apart.
    // "#amp;" grows from 5 bytes to 12 in UTF-8, so the edit records the new length.
    std::string out = (reIntEnt.Match(inner) ? "\uFB02\u00B0\u00B0" : "\uFB02\u00B0") + std::string(inner) + "\u00B6\u00DF";
    encoded.append(text, copied, from - copied);
    encoded += out;
    copied = to;
    entities.push_back({from, to, out.size(), out});
  }
  if (!entities.empty()) {
    encoded.append(text, copied, std::string::npos);
    text = std::move(encoded);
    origin->steps.push_back(std::move(entities));
  }
  out.Text = std::move(text);
  out.Origin = origin;
  return out;
}

base::Result<types::Rendered> Render(const Table& table, std::string_view source, const types::RenderOptions& options) {
  // Zero or a negative Limit means the default. A source of exactly limit bytes passes.
  size_t limit = options.Limit > 0 ? size_t(options.Limit) : kDefaultLimit;
  if (source.size() > limit) {
    return base::Err(base::Error::Make<types::OrvyError>(types::NewOrvyError(
        "Diagram source is larger than the limit of " + std::to_string(limit) + " bytes.", "limit", {})));
  }
  auto prelude = Prepare(source, options);
  if (!prelude) return base::Err(prelude.error());
  // Offset 0 of the prepared text maps to where the diagram starts in the source, so a header
  // error points past any front matter. The view stays valid because prelude holds the origin.
  auto [written, at] = prelude->Origin->Find(0);
  std::string word = headerWord(prelude->Text);
  const types::Diagram* d = Detect(table, prelude->Text);
  if (!d) {
    std::string msg = word.empty() ? "No diagram found: the source names no diagram type."
                                   : "No diagram type is called \"" + word + "\".";
    return base::Err(located(std::move(msg), "syntax", "", written, at));
  }
  // This local lives through both calls below, and being declared after prelude it is destroyed
  // before the text and origin it was given.
  types::OriginRegistration registration(prelude->Text, prelude->Origin);
  types::ParseLimits limits{options.MaxEdges};
  auto model = types::Guard([&] { return d->Parse(prelude->Text, prelude->Config, prelude->Title, 0, limits); });
  if (!model) return base::Err(model.error());
  auto rendered = types::Guard([&] { return d->Render(*model, prelude->Config, options); });
  if (!rendered) return base::Err(rendered.error());
  size_t outLimit = options.OutputLimit > 0 ? size_t(options.OutputLimit) : kDefaultOutputLimit;
  if (rendered->SVG.size() > outLimit) {
    return base::Err(base::Error::Make<types::OrvyError>(types::NewOrvyError(
        "The drawing is larger than the limit of " + std::to_string(outLimit) + " bytes.", "limit", {d->Type, "", 0, 0, ""})));
  }
  return rendered;
}

}  // namespace quilan::engine
