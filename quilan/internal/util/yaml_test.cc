/*
 * Checks ParseYaml from three sides: exact results, exact error messages, and agreement with
 * libyaml. The first two go through parse, which turns either outcome into one string, so a case
 * is a document and the text it must give. The agreement test sends its documents as JSON to a
 * Python process and walks the returned tree beside the value read here. Scalars come back from
 * there as untyped text, so typed values are matched against that text or against its conversion.
 */
#include "quilan/internal/util/yaml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/process.h"
#include "base/testutil/need.h"

namespace quilan::util {
namespace {

using js::Value;

// A compact text of a value: maps in key order, numbers by ECMAScript, strings quoted.
std::string show(const Value& v) {
  if (std::holds_alternative<std::nullptr_t>(v.v)) return "null";
  if (auto* b = std::get_if<bool>(&v.v)) return *b ? "true" : "false";
  // Going through text lets infinities and NaN be compared too, although NaN never equals itself
  // as a double.
  if (auto* d = std::get_if<double>(&v.v)) return js::Num(*d);
  if (auto* s = std::get_if<std::string>(&v.v)) return nlohmann::json(*s).dump();
  if (auto* l = std::get_if<Value::List>(&v.v)) {
    std::string out = "[";
    for (size_t i = 0; i < l->size(); ++i) out += (i ? "," : "") + show((*l)[i]);
    return out + "]";
  }
  const auto& m = std::get<Value::Map>(v.v);
  std::string out = "{";
  bool first = true;
  for (const auto& [k, x] : m) {
    out += (first ? "" : ",") + nlohmann::json(k).dump() + ":" + show(x);
    first = false;
  }
  return out + "}";
}

// A failure can't pass for a value: strings are shown with a leading quote, so a document reading
// "error: x" still differs from a message.
std::string parse(std::string_view doc) {
  auto r = ParseYaml(doc);
  return r ? show(*r) : "error: " + r.error().Message();
}

// Pins rules that are easy to shift by accident. An indented second line continues a plain scalar,
// so "1" followed by " b: 2" is the string "1 b: 2" and no longer a number. -0o17 is -(1*8 + 7) =
// -15. A numeric key takes the number's text, so 1.0 becomes "1". After |2 two columns are
// indentation, and a line starting with three spaces keeps one.
TEST(YamlTest, Documents) {
  struct Case {
    std::string doc, want;
  } cases[] = {
      {"", "null"},
      {"  \n\n", "null"},
      {"# only\n# comments", "null"},
      {"a: 1\nb: [x, y]\nc:\n  - d\n  - e: f\n    g: h", R"({"a":1,"b":["x","y"],"c":["d",{"e":"f","g":"h"}]})"},
      {"key:\n- a\n- b", R"({"key":["a","b"]})"},
      {"a: 1\n b: 2", R"({"a":"1 b: 2"})"},
      {"x: 007", R"({"x":7})"},
      {"x: 0x1F", R"({"x":31})"},
      {"x: -0o17", R"({"x":-15})"},
      {"x: .5", R"({"x":0.5})"},
      {"x: -.inf", R"({"x":-Infinity})"},
      {"x: .NaN", R"({"x":NaN})"},
      {"x: 1_000", R"({"x":"1_000"})"},
      {"x: ~", R"({"x":null})"},
      {"x: Yes", R"({"x":"Yes"})"},
      {"x: TRUE\ny: False", R"({"x":true,"y":false})"},
      {"1.0: a", R"({"1":"a"})"},
      {"true: a", R"({"true":"a"})"},
      {"{[1, 2]: a}", R"({"1,2":"a"})"},
      {"u: https://x.example/a", R"({"u":"https://x.example/a"})"},
      {"a:b: c", R"("a:b: c")"},
      {"a: it's # x", R"({"a":"it's # x"})"},
      {"a: b # x", R"({"a":"b"})"},
      {"t: 'it''s'", R"({"t":"it's"})"},
      {"t: \"\\u00e9\\x41\\t\"", "{\"t\":\"\xC3\xA9" "A\\t\"}"},
      {"t: \"a\n  b\"", R"({"t":"a b"})"},
      {"t: \"a\\\n  b\"", R"({"t":"ab"})"},
      {"l: |\n  a\n   b\n\n", R"({"l":"a\n b\n"})"},
      {"l: |-\n  a\n   b\n\n", R"({"l":"a\n b"})"},
      {"l: |+\n  a\n   b\n\n", R"({"l":"a\n b\n\n\n"})"},
      {"f: >\n  a\n  b\n\n  c", R"({"f":"a b\nc\n"})"},
      {"f: |2\n   a\n  b", R"({"f":" a\nb\n"})"},
      {"a: [1, 2\n  , 3]", R"({"a":[1,2,3]})"},
      {"{a: 1} # note", R"({"a":1})"},
      {"- a\n...\nb", R"(["a"])"},
      {"a: 1\n---\nb: 2", R"({"a":1,"b":2})"},
      {"a\n...\nb", R"("a ... b")"},
      {"a: 1\na: 2", R"({"a":2})"},
      {"a: []\nb: {}", R"({"a":[],"b":{}})"},
      {"a:\n  b:\n    c: 1\n  d: 2", R"({"a":{"b":{"c":1},"d":2}})"},
      {"a: &x 1\nb: *x", R"({"a":"&x 1","b":"*x"})"},
      {"\"q k\": 1\n'r': 2", R"({"q k":1,"r":2})"},
      {"- [a, {b: c}]\n- \"d\"", R"([["a",{"b":"c"}],"d"])"},
      {"a: x\r\nb: y\rc: z", R"({"a":"x","b":"y","c":"z"})"},
      {"a:\n\nb: 1", R"({"a":null,"b":1})"},
      {"- \n  x: 1", R"([{"x":1}])"},
      {"- - a", R"([["a"]])"},
      {"- - a\n  - b\n- c", R"([["a","b"],"c"])"},
      {"- - - a\n    - b", R"([[["a","b"]]])"},
      {"k:\n- - a\n  - b: 1", R"({"k":[["a",{"b":1}]]})"},
      {"- -", R"([[null]])"},
      {"- -a", R"(["-a"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.doc), c.want) << c.doc;
}

// Messages are compared whole, so rewording one in the parser fails here. \U00110000 is 1114112,
// one past the last code point 0x10FFFF, and its message carries no "YAML: " prefix.
TEST(YamlTest, Failures) {
  struct Case {
    std::string doc, message;
  } cases[] = {
      {"a: [1, 2", "YAML: unexpected end of the stream within a flow collection"},
      {"a: [1] x", "YAML: unexpected content after a value"},
      {"[1, 2]: x", "YAML: unexpected content after a value"},
      {"a: \"x", "YAML: unexpected end of the stream within a double quoted scalar"},
      {"a: 'x", "YAML: unexpected end of the stream within a single quoted scalar"},
      {"a: \"\\q\"", "YAML: unknown escape sequence"},
      {"a: \"\\U00110000\"", "Invalid code point 1114112"},
      {"a: [\"x\" \"y\"]", "YAML: missed comma between flow collection entries"},
      {"a: [, 1]", "YAML: expected the node content, but found ','"},
      {"a:\n\tb: 1", "YAML: tabs are not allowed for indentation"},
      {"a:\n  b: 1\n c: 2", "YAML: bad indentation of a mapping entry"},
      {"a: 1\nb", "YAML: can not read a block mapping entry"},
      {"a: 1\n...", "YAML: can not read a block mapping entry"},
      {"- a\nb: 1", "YAML: end of the stream or a document separator is expected"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.doc), "error: " + c.message) << c.doc;

  // 64 levels inside an outermost list make 65 brackets the deepest input that reads; 66 fail. The
  // first three characters are enough here, since a failure would start with "err".
  EXPECT_EQ(parse(std::string(65, '[') + std::string(65, ']')).substr(0, 3), "[[[");
  EXPECT_EQ(parse(std::string(66, '[') + std::string(66, ']')), "error: YAML: nesting is too deep");
  EXPECT_EQ(parse("a: " + std::string(66, '[') + std::string(66, ']')), "error: YAML: nesting is too deep");
  std::string deep;
  // Line i is indented by 2*i spaces, so each k holds the next one: 70 nested block maps, past the
  // bound without any flow brackets.
  for (int i = 0; i < 70; ++i) deep += std::string(size_t(2 * i), ' ') + "k:\n";
  EXPECT_EQ(parse(deep), "error: YAML: nesting is too deep");

  // A document's size is the caller's to bound: a long one reads whole, the last entry too.
  std::string many;
  // Lines run from "k0: [0]" to "k119999: [119999]", 1,937,780 bytes in all, well above the
  // 1,048,576 asserted below.
  for (int i = 0; i < 120000; ++i) many += "k" + std::to_string(i) + ": [" + std::to_string(i) + "]\n";
  ASSERT_GT(many.size(), size_t(1) << 20);
  auto read = ParseYaml(many);
  ASSERT_TRUE(read) << read.error().Message();
  const auto& m = std::get<Value::Map>(read->v);
  // The keys are distinct, so an exact count shows that no entry was dropped or merged.
  EXPECT_EQ(m.size(), 120000u);
  EXPECT_EQ(show(m.at("k119999")), "[119999]");
}

// Documents inside the subset read as libyaml reads them: the same structure, and every
// scalar's text agrees with the value read here.
TEST(YamlTest, AgreesWithLibyaml) {
  std::vector<std::string> corpus = {
      "title: Sales\nconfig:\n  theme: dark\n  flowchart:\n    curve: linear\n    padding: 12\n",
      "- a\n- b: 1\n  c: [x, 'y z', \"w\"]\n-\n  - nested\n",
      "a: {b: 1, c: [1, 2, {d: e}]}\nf: g h i\n",
      "text: |\n  line one\n    indented\n  line three\nnext: >-\n  folded\n  text\n\n  para\n",
      "q: 'it''s'\nd: \"tab\\tnew\\nline \\\"q\\\"\"\ne: \"\\u00e9t\\u00e9\"\n",
      "n: 12\nf: 1.5\nneg: -3\nt: true\nu: null\nz: ~\nexp: 1.5e3\n",
      "long: this is a plain\n  scalar over\n  three lines\nafter: 1\n",
      "k1: v1 # comment\n# full line\nk2: 'v2' # another\n",
      "outer:\n  inner:\n    - {x: 1, y: 2}\n    - [3, 4]\n  other: value\n",
      "{a: [1, 2], b: {c: d}}",
      "[one, two, {three: 3}]",
      "url: https://example.com/x?y=1\npath: /a/b\n",
      "empty_list: []\nempty_map: {}\nempty: \n",
      "multi: \"first\n  second\"\nsingle: 'a\n  b'\n",
      "keep: |+\n  x\n\nstrip: |-\n  y\nclip: |\n  z\n",
      "\"quoted key\": 1\n'single key': 2\n",
      "list:\n- a\n- b\nmap:\n  k: v\n",
      "- - a\n  - b\n- - - c\n    - d: e\n- f\n",
  };
  nlohmann::json docs = corpus;
  base::ProcessSpec spec;
  NEED_PACKAGES(base::testutil::MissingPythonModule("yaml", "python3-yaml"));
  // CBaseLoader, PyYAML's binding to libyaml, resolves no types: 12 arrives as "12" and an empty
  // value as "". One process reads the whole corpus, and results are matched to documents by
  // index.
  spec.argv = {base::testutil::kDebianPython, "-c",
               "import json, sys, yaml\n"
               "docs = json.load(sys.stdin)\n"
               "print(json.dumps([yaml.load(d, Loader=yaml.CBaseLoader) for d in docs]))\n"};
  spec.stdin_data = docs.dump();
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  // Checked before the output is parsed, so a Python error shows its traceback instead of a JSON
  // exception.
  ASSERT_TRUE(run->Success()) << run->stderr_data;
  nlohmann::json want = nlohmann::json::parse(run->stdout_data);
  // Must precede want[i]: on a non-const json array, an index past the end appends nulls instead
  // of failing.
  ASSERT_EQ(want.size(), corpus.size());

  // A std::function, because the lambda calls itself by name. ASSERT_* returns from the current
  // call only, so siblings of a mismatch are still compared. The where path names the spot, as in
  // doc8.outer.inner[1][0].
  std::function<void(const Value&, const nlohmann::json&, const std::string&)> same =
      [&](const Value& v, const nlohmann::json& j, const std::string& where) {
        if (auto* l = std::get_if<Value::List>(&v.v)) {
          ASSERT_TRUE(j.is_array()) << where;
          // Needed before j[i], as indexing a const json array out of range is undefined; the
          // contains check below does the same for keys.
          ASSERT_EQ(l->size(), j.size()) << where;
          for (size_t i = 0; i < l->size(); ++i) same((*l)[i], j[i], where + "[" + std::to_string(i) + "]");
        } else if (auto* m = std::get_if<Value::Map>(&v.v)) {
          ASSERT_TRUE(j.is_object()) << where;
          // Equal sizes, with each of our keys found in j, mean that the key sets are the same.
          ASSERT_EQ(m->size(), j.size()) << where;
          for (const auto& [k, x] : *m) {
            ASSERT_TRUE(j.contains(k)) << where << "." << k;
            same(x, j[k], where + "." + k);
          }
        } else if (std::holds_alternative<std::nullptr_t>(v.v)) {
          // The corpus writes null as nothing, ~ and null, and libyaml hands back the spelling.
          EXPECT_TRUE(j.is_null() || j == "" || j == "~" || j == "null") << where << " " << j.dump();
        } else if (!j.is_string()) {
          ADD_FAILURE() << where << ": " << show(v) << " against " << j.dump();
        } else if (auto* s = std::get_if<std::string>(&v.v)) {
          EXPECT_EQ(*s, j.get<std::string>()) << where;
        } else if (auto* b = std::get_if<bool>(&v.v)) {
          // Matches lower-case spellings only; a corpus entry with TRUE would fail here.
          EXPECT_EQ(*b ? "true" : "false", j.get<std::string>()) << where;
        } else {
          // Libyaml's text is converted first, so 1.5e3 matches 1500. Equality is exact, and a NaN
          // in the corpus would fail.
          EXPECT_EQ(std::get<double>(v.v), js::Number(j.get<std::string>())) << where;
        }
      };
  for (size_t i = 0; i < corpus.size(); ++i) {
    auto ours = ParseYaml(corpus[i]);
    ASSERT_TRUE(ours) << corpus[i] << ": " << ours.error().Message();
    same(*ours, want[i], "doc" + std::to_string(i));
  }
}

}  // namespace
}  // namespace quilan::util
