// TOML into the manifest record: keys the format does not know are ignored, a value of the
// wrong type is an error naming the key and its line.

#include <toml++/toml.h>

#include "base/format.h"
#include "internal/config/layered.h"
#include "internal/harness/decode.h"

namespace kelvo::harness {
namespace {

// Each phrase carries its own article because it lands after "found" in an error message, as in
// "want a string, found an integer".
std::string_view typeName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    default: return "nothing";
  }
}

// Copies values from a parsed document into a manifest record and remembers the first type
// mismatch. A missing key leaves its field as the record initialised it, so defaults survive.
// Reading goes on after most mismatches, so the fields mean something only while err is unset;
// decodeManifest drops the record otherwise.
class reader {
 public:
  std::optional<base::Error> err;

  bool ok() const { return !err; }

  void wrong(const toml::node& n, const std::string& key, std::string_view want) {
    if (err) return;
    err = base::Errorf("toml: line %d, column %d: %s: want %s, found %s", int64_t(n.source().begin.line),
                       int64_t(n.source().begin.column), key, want, typeName(n));
  }

  // An empty path stands for the top level, so the key appears without a leading dot: "" and "id"
  // give "id", while "detect" and "comm" give "detect.comm".
  static std::string join(std::string_view path, std::string_view key) {
    return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
  }

  // A string, integer or boolean value.
  template <class T>
  void scalar(const toml::table& t, std::string_view path, std::string_view key, T& out, std::string_view want) {
    const toml::node* n = t.get(key);
    if (!n) return;
    // The match is exact, with no conversion: 3.0 for an integer key is an error, not 3. T is
    // deduced from the output field, so that field must have one of toml++'s own value types,
    // which is why integers here are int64_t rather than int.
    if (auto* v = n->as<T>()) {
      out = v->get();
    } else {
      wrong(*n, join(path, key), want);
    }
  }
  void text(const toml::table& t, std::string_view path, std::string_view key, std::string& out) {
    scalar(t, path, key, out, "a string");
  }
  void integer(const toml::table& t, std::string_view path, std::string_view key, int64_t& out) {
    scalar(t, path, key, out, "an integer");
  }
  void boolean(const toml::table& t, std::string_view path, std::string_view key, bool& out) {
    scalar(t, path, key, out, "a boolean");
  }

  // Keeps three outcomes apart: an absent key leaves the optional empty, while true and false are
  // both stored. A plain boolean field could not tell an absent key from a written false.
  void optBoolean(const toml::table& t, std::string_view path, std::string_view key,
                  std::optional<bool>& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    bool b = false;
    boolean(t, path, key, b);
    // ok() covers the whole reader, so an error from any earlier key also leaves the optional
    // unset.
    if (ok()) out = b;
  }

  void texts(const toml::table& t, std::string_view path, std::string_view key,
             std::vector<std::string>& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    const toml::array* a = n->as_array();
    if (!a) return wrong(*n, join(path, key), "an array of strings");
    // A present key replaces the list, so an empty array yields an empty list. A bad element ends
    // the loop with the strings before it already stored.
    out.clear();
    for (const toml::node& e : *a) {
      if (auto* s = e.as_string()) {
        out.push_back(s->get());
      } else {
        // The element is passed rather than the array, so the reported line is that of the
        // offending entry, even in an array spread over several lines.
        return wrong(e, join(path, key), "an array of strings");
      }
    }
  }

  // Null means either an absent table or one of the wrong type. Callers skip the section in both
  // cases, and only err tells the two apart.
  const toml::table* table(const toml::table& t, std::string_view path, std::string_view key) {
    const toml::node* n = t.get(key);
    if (!n) return nullptr;
    if (auto* tt = n->as_table()) return tt;
    wrong(*n, join(path, key), "a table");
    return nullptr;
  }

  // Fills one record per table in the array and hands the callback a path with a zero-based index,
  // so the second screen rule is reported under "screen.rule[1]". Looping stops once an error is
  // held.
  template <class T, class Fn>
  void tables(const toml::table& t, std::string_view path, std::string_view key, std::vector<T>& out,
              Fn each) {
    const toml::node* n = t.get(key);
    if (!n) return;
    const toml::array* a = n->as_array();
    if (!a) return wrong(*n, join(path, key), "an array of tables");
    out.clear();
    for (size_t i = 0; i < a->size() && ok(); ++i) {
      const toml::table* e = (*a)[i].as_table();
      if (!e) return wrong((*a)[i], join(path, key), "an array of tables");
      // The record is added first and filled in place. The callback must not grow this same
      // vector, since that could move the element it is writing to; nested gates append to vectors
      // inside the element instead.
      out.emplace_back();
      each(*e, base::Sprintf("%s[%d]", join(path, key), int64_t(i)), out.back());
    }
  }

  // Calls itself through tables for nested gates, and the path grows with each level, as in
  // "screen.rule[0].any_of[2].all". Gate limits are not applied here; the recursion is bounded by
  // the nesting check decodeManifest makes before parsing.
  void gate(const toml::table& t, const std::string& path, Gate& g) {
    texts(t, path, "all", g.All);
    texts(t, path, "any", g.Any);
    texts(t, path, "not", g.Not);
    texts(t, path, "regex", g.Regex);
    texts(t, path, "not_regex", g.NotRegex);
    auto nested = [this](const toml::table& e, const std::string& p, Gate& out) { gate(e, p, out); };
    tables(t, path, "all_of", g.AllOf, nested);
    tables(t, path, "any_of", g.AnyOf, nested);
    tables(t, path, "none_of", g.NoneOf, nested);
  }

  // The optional is engaged by the table's presence, not its contents: an empty table gives an
  // Answer with no keys and no option, while an absent one leaves nullopt.
  void answer(const toml::table& t, std::string_view path, std::string_view key,
              std::optional<Answer>& out) {
    const toml::table* a = table(t, path, key);
    if (!a) return;
    Answer v;
    std::string p = join(path, key);
    texts(*a, p, "keys", v.Keys);
    text(*a, p, "option", v.Option);
    out = std::move(v);
  }

  void rule(const toml::table& t, const std::string& path, ScreenRule& r) {
    text(t, path, "state", r.State);
    integer(t, path, "priority", r.Priority);
    text(t, path, "message", r.Message);
    text(t, path, "kind", r.Kind);
    // Gate keys sit directly in the rule's table beside state and priority, so the same table and
    // path are passed on.
    gate(t, path, r.Gate);
    text(t, path, "region", r.Region);
    if (const toml::table* a = table(t, path, "answers")) {
      std::string p = join(path, "answers");
      answer(*a, p, "approve", r.Answers.Approve);
      answer(*a, p, "approve_always", r.Answers.ApproveAlways);
      answer(*a, p, "deny", r.Answers.Deny);
      text(*a, p, "choose", r.Answers.Choose);
      boolean(*a, p, "text", r.Answers.Text);
    }
    text(t, path, "show", r.Show);
    text(t, path, "tool_field", r.ToolField);
    texts(t, path, "what_fields", r.WhatFields);
    texts(t, path, "hint_fields", r.HintFields);
  }

  // Shared by the screen, title and notify sections, which all accept the full set of rule keys at
  // this stage.
  void rules(const toml::table& t, std::string_view path, std::vector<ScreenRule>& out) {
    tables(t, path, "rule", out,
           [this](const toml::table& e, const std::string& p, ScreenRule& r) { rule(e, p, r); });
  }

  // Section paths are spelled out by hand and must match the table being read, because they appear
  // only in error messages and nothing else would reveal a mismatch.
  void manifest(const toml::table& t, Manifest& m) {
    integer(t, "", "schema_version", m.SchemaVersion);
    text(t, "", "id", m.ID);
    text(t, "", "display_name", m.DisplayName);
    integer(t, "", "priority", m.Priority);
    boolean(t, "", "shared_server", m.SharedServer);
    if (const toml::table* d = table(t, "", "detect")) {
      texts(*d, "detect", "comm", m.Detect.Comm);
      texts(*d, "detect", "argv0", m.Detect.Argv0);
      texts(*d, "detect", "argv_path", m.Detect.ArgvPath);
      texts(*d, "detect", "exe_glob", m.Detect.ExeGlob);
      if (const toml::table* r = table(*d, "detect", "require")) {
        texts(*r, "detect.require", "exe_base", m.Detect.Require.ExeBase);
        texts(*r, "detect.require", "exe_glob", m.Detect.Require.ExeGlob);
      }
    }
    if (const toml::table* s = table(t, "", "screen")) {
      boolean(*s, "screen", "enabled", m.Screen.Enabled);
      boolean(*s, "screen", "fold_case", m.Screen.FoldCase);
      integer(*s, "screen", "lines", m.Screen.Lines);
      rules(*s, "screen", m.Screen.Rule);
    }
    // Both sections have the same type, so one loop serves them. The pairs hold pointers so that
    // writes reach m rather than a copy. A lines key is not read here, unlike in the screen
    // section.
    for (auto [key, section] : {std::pair{"title", &m.Title}, std::pair{"notify", &m.Notify}}) {
      if (const toml::table* s = table(t, "", key)) {
        boolean(*s, key, "enabled", section->Enabled);
        boolean(*s, key, "fold_case", section->FoldCase);
        rules(*s, key, section->Rule);
      }
    }
    if (const toml::table* tr = table(t, "", "transcript")) {
      text(*tr, "transcript", "reader", m.Transcript.Reader);
      text(*tr, "transcript", "dir", m.Transcript.Dir);
      text(*tr, "transcript", "glob", m.Transcript.Glob);
      texts(*tr, "transcript", "exclude", m.Transcript.Exclude);
      text(*tr, "transcript", "session_file", m.Transcript.SessionFile);
      boolean(*tr, "transcript", "by_session", m.Transcript.BySession);
      texts(*tr, "transcript", "verify", m.Transcript.Verify);
    }
    if (const toml::table* in = table(t, "", "input")) {
      text(*in, "input", "submit", m.Input.Submit);
      optBoolean(*in, "input", "bracketed_paste", m.Input.BracketedPaste);
      boolean(*in, "input", "focus_before_submit", m.Input.FocusBeforeSubmit);
      text(*in, "input", "images", m.Input.Images);
      text(*in, "input", "images_source", m.Input.ImagesSource);
      text(*in, "input", "source", m.Input.Source);
    }
    if (const toml::table* r = table(t, "", "resume")) {
      texts(*r, "resume", "argv", m.Resume.Argv);
      text(*r, "resume", "source", m.Resume.Source);
      texts(*r, "resume", "keep_flags", m.Resume.KeepFlags);
      texts(*r, "resume", "keep_options", m.Resume.KeepOptions);
      texts(*r, "resume", "keep_risky", m.Resume.KeepRisky);
      text(*r, "resume", "keep_source", m.Resume.KeepSource);
    }
    if (const toml::table* b = table(t, "", "prompt_box")) {
      text(*b, "prompt_box", "region", m.Box.Region);
      texts(*b, "prompt_box", "empty", m.Box.Empty);
      text(*b, "prompt_box", "source", m.Box.Source);
    }
  }
};

}  // namespace

// Errors surface in a fixed order: excessive nesting, then TOML syntax, then the first value of a
// wrong type. None of them names the file; parseManifest adds that prefix.
base::Result<Manifest> decodeManifest(std::string_view data) {
  // toml++ reads nested tables and arrays recursively: deeper text is refused before it
  // sees it, as the configuration's reader does.
  if (auto deep = config::checkNesting(data, config::kMaxConfigNesting)) return base::Err(*deep);
  toml::table doc;
  try {
    // toml++ reports bad syntax by throwing, and the catch turns that into an error result so
    // callers need only check the return value.
    doc = toml::parse(data);
  } catch (const toml::parse_error& e) {
    return base::Err(base::Errorf("toml: line %d, column %d: %s", int64_t(e.source().begin.line),
                                  int64_t(e.source().begin.column), std::string(e.description())));
  }
  Manifest m;
  reader r;
  r.manifest(doc, m);
  if (r.err) return base::Err(*r.err);
  return m;
}

}  // namespace kelvo::harness
