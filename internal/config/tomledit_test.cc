/*
 * Drives the line-based TOML editor through editFile and its helpers, comparing exact output text
 * in fixed cases and checking general rules on random input. The fixed cases build a list of
 * changes with Set and Del, run them over a small text, then compare the bytes produced and the ok
 * flag. Smaller tests pin down key quoting, header parsing, value encoding and tombstones on their
 * own. The two random tests have no expected text: one uses the scanner on the original to work
 * out which lines were allowed to change, the other feeds text that often does not parse and
 * checks that scan ranges stay in bounds.
 */
#include "internal/config/tomledit.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kelvo::config {
namespace {

// The parser takes whole documents, so the value is wrapped as "v = ..." and the change carries
// that one-key table. Set({"a"}, "[3]") thus holds { v = [3] } under path a. A value that does not
// parse is reported but does not stop the caller; the change then has no table and is not marked
// as a removal either.
configChange Set(KeyPath path, std::string_view tomlValue, bool shadow = false) {
  auto t = parseLayer("v = " + std::string(tomlValue));
  EXPECT_TRUE(t.has_value()) << tomlValue;
  return {std::move(path), t ? std::optional<toml::table>(*t) : std::nullopt, false, shadow};
}
// A removal has no value and sets the third field, which is what tells it apart from a Set whose
// value failed to parse.
configChange Del(KeyPath path) { return {std::move(path), std::nullopt, true, false}; }

// One input, the changes made to it in a single editFile call, and the exact bytes expected back.
struct EditCase {
  const char* name;
  std::string in;
  std::vector<configChange> changes;
  std::string out;
  // False means the edited text does not read back as the wanted table. The call itself still
  // succeeds, and out is still compared.
  bool ok = true;
};

TEST(TomlEditTest, EditCases) {
  const std::string sel = entrySelector("x", "");
  // In TOML a nested [[albums.songs]] header belongs to the latest [[albums]] entry above it, so
  // s1 is owned by "a" and s2 by "b". Removing or replacing one album must therefore take its own
  // song and leave the other.
  const std::string albums =
      "[[albums]]\nname = \"a\"\n\n[[albums.songs]]\nname = \"s1\"\n\n[[albums]]\nname = "
      "\"b\"\n\n[[albums.songs]]\nname = \"s2\"\n";
  // Outputs are byte exact, so blank lines and final line ends count. For "a = 1\n\n\n" with b.c =
  // 2, the two trailing blanks go, one separating blank is written, then [b] and c = 2. Removing
  // the last album, by contrast, leaves the blank line that stood before it, hence the "\n\n" at
  // the end of that case.
  const std::vector<EditCase> cases = {
      {"one-line value keeps indentation, key and comment",
       "  theme = \"dark\"   # mine\n",
       {Set({"theme"}, "\"light\"")},
       "  theme = \"light\" # mine\n"},
      {"multi-line array becomes one line",
       "a = [\n  1, # one\n  2,\n]\nb = 1\n",
       {Set({"a"}, "[3]")},
       "a = [3]\nb = 1\n"},
      {"= inside a multi-line string is no key",
       "s = \"\"\"\nx = 1\n\"\"\"\nb = 2\n",
       {Set({"x"}, "5")},
       "s = \"\"\"\nx = 1\n\"\"\"\nb = 2\nx = 5\n"},
      {"# inside a quoted value is no comment",
       "a = \"x # y\"  # c\n",
       {Set({"a"}, "\"z\"")},
       "a = \"z\" # c\n"},
      {"] inside a quoted header segment",
       "[\"a]b\"]\nk = 1\n",
       {Set({"a]b", "k"}, "2")},
       "[\"a]b\"]\nk = 2\n"},
      {"new key of an existing table goes after its last key",
       "[a]\nx = 1\n# note\n\n[b]\n",
       {Set({"a", "y"}, "2"), Set({"b", "z"}, "3")},
       "[a]\nx = 1\ny = 2\n# note\n\n[b]\nz = 3\n"},
      {"top-level key in a file of tables goes above the first header",
       "# head\n\n[a]\nx = 1\n",
       {Set({"top"}, "1")},
       "# head\n\ntop = 1\n\n[a]\nx = 1\n"},
      {"key of a table without header is appended, trailing blanks dropped",
       "a = 1\n\n\n",
       {Set({"b", "c"}, "2")},
       "a = 1\n\n[b]\nc = 2\n"},
      {"removing a table keeps comments above and after",
       "# above\n[a]\nx = 1\n# trailing\n\n[b]\ny = 2\n",
       {Del({"a"})},
       "# above\n# trailing\n\n[b]\ny = 2\n"},
      {"removing a table leaves no doubled blank line",
       "x = 0\n\n[a]\ny = 1\n\n[b]\nz = 2\n",
       {Del({"a"})},
       "x = 0\n\n[b]\nz = 2\n"},
      {"removing a table takes sub-tables and dotted keys, not a longer name",
       "a.c = 1\n\n[a.b]\ny = 2\n\n[ab]\nz = 3\n",
       {Del({"a"})},
       "[ab]\nz = 3\n"},
      {"removing a key takes its comment on the same line only",
       "# about b\nb = 1 # gone\nc = 2\n",
       {Del({"b"})},
       "# about b\nc = 2\n"},
      {"CR LF file stays CR LF", "a = 1\r\nb = 2", {Set({"b"}, "3")}, "a = 1\r\nb = 3\r\n"},
      {"mixed line ends come back CR LF", "a = 1\nb = 2\r\n", {}, "a = 1\r\nb = 2\r\n"},
      {"missing final line end is added", "a = 1", {}, "a = 1\n"},
      {"empty file and no changes", "", {}, ""},
      {"table set as a whole is rendered at the end",
       "[t]\n# old\nk = 1\n\n[u]\nv = 2\n",
       {Set({"t"}, "{ b = 2, a = \"x\", sub = { c = 3 } }")},
       "[u]\nv = 2\n\n[t]\na = \"x\"\nb = 2\n\n[t.sub]\nc = 3\n"},
      {"list of tables set as a whole",
       "[[h]]\nname = \"a\"\n",
       {Set({"h"}, "[{ name = \"b\", z = 1 }, { name = \"c\" }]")},
       "[[h]]\nname = \"b\"\nz = 1\n\n[[h]]\nname = \"c\"\n"},
      {"shadowed entry in an empty file: tombstone then entry",
       "",
       {Set({"c", sel}, "{ name = \"x\", cmd = \"y\" }", true)},
       "[[c]]\nname = \"x\"\ndisabled = true\n\n[[c]]\nname = \"x\"\ncmd = \"y\"\n"},
      {"shadowed entry with a tombstone already ahead",
       "[[c]]\nname = \"x\"\ndisabled = true\n\n[[c]]\nname = \"x\"\ncmd = \"old\"\n",
       {Set({"c", sel}, "{ name = \"x\", cmd = \"y\" }", true)},
       "[[c]]\nname = \"x\"\ndisabled = true\n\n[[c]]\nname = \"x\"\ncmd = \"y\"\n"},
      {"shadowed live entry gets its tombstone right above",
       "# mine\n[[c]]\nname = \"x\"\ncmd = \"old\"\n",
       {Set({"c", sel}, "{ name = \"x\" }", true)},
       "# mine\n[[c]]\nname = \"x\"\ndisabled = true\n\n[[c]]\nname = \"x\"\n"},
      {"entry set keeps its header and the comments after it",
       "[[c]]\nname = \"x\"\ncmd = \"old\"\n# after\n\n[[c]]\nname = \"y\"\n",
       {Set({"c", sel}, "{ name = \"x\", cmd = \"new\" }")},
       "[[c]]\nname = \"x\"\ncmd = \"new\"\n# after\n\n[[c]]\nname = \"y\"\n"},
      {"entry removed by name with its sub-table",
       "[[c]]\nname = \"y\"\n\n# x here\n[[c]]\nname = \"x\"\n[c.env]\nA = \"1\"\n\n[[c]]\nname = \"z\"\n",
       {Del({"c", sel})},
       "[[c]]\nname = \"y\"\n\n# x here\n\n[[c]]\nname = \"z\"\n"},
      {"an entry of another name is not the one selected, whatever its key",
       "[[c]]\nname = \"y\"\nkey = \"k\"\n",
       {Del({"c", entrySelector("x", "k")})},
       "[[c]]\nname = \"y\"\nkey = \"k\"\n"},
      {"an entry without a name is selected by its key",
       "[[c]]\nkey = \"k\"\n\n[[c]]\nname = \"z\"\n",
       {Del({"c", entrySelector("x", "k")})},
       "[[c]]\nname = \"z\"\n"},
      {"key added to an inline table cannot be edited",
       "a = { b = 1 }\n",
       {Set({"a", "c"}, "2")},
       "a = { b = 1 }\n\n[a]\nc = 2\n",
       false},
      // A table with no header of its own cannot stay in the text once it is empty.
      {"last dotted key of a table without header",
       "[appearance]\nsidebar.width = 30\ngap = 1\n",
       {Del({"appearance", "sidebar", "width"})},
       "[appearance]\ngap = 1\n"},
      {"last dotted key at the top", "sidebar.width = 30\n", {Del({"sidebar", "width"})}, ""},
      {"table whose parent has no header",
       "[x.y]\nk = 1\n\n[z]\nw = 2\n",
       {Del({"x", "y"})},
       "[z]\nw = 2\n"},
      {"entry whose parent table has no header",
       "[[t.c]]\nname = \"x\"\n\n[u]\nv = 1\n",
       {Del({"t", "c", sel})},
       "[u]\nv = 1\n"},
      {"a parent with a header of its own stays",
       "[x]\n[x.y]\nk = 1\n",
       {Del({"x", "y"})},
       "[x]\n"},
      // Multi-line strings that end in quotes, escaped or not.
      {"escaped quote before the closing quotes",
       "escaped = \"\"\"lol\\\"\"\"\"\"\"\nafter = 1\n",
       {Set({"after"}, "2")},
       "escaped = \"\"\"lol\\\"\"\"\"\"\"\nafter = 2\n"},
      {"escaped quotes at a line end inside a multi-line string",
       "s = \"\"\"\nq \\\"\"\"\nx = 2\n\"\"\"\nb = 1\n",
       {Set({"x"}, "5")},
       "s = \"\"\"\nq \\\"\"\"\nx = 2\n\"\"\"\nb = 1\nx = 5\n"},
      // An entry owns the entries nested under it.
      {"entry set with nested entries",
       albums,
       {Set({"albums", entrySelector("a", "")}, "{ name = \"a\", year = 1, songs = [{ name = \"s1\" }] }")},
       "[[albums]]\nname = \"a\"\nsongs = [{ name = \"s1\" }]\nyear = 1\n\n[[albums]]\nname = "
       "\"b\"\n\n[[albums.songs]]\nname = \"s2\"\n"},
      {"first entry removed with its nested entries",
       albums,
       {Del({"albums", entrySelector("a", "")})},
       "[[albums]]\nname = \"b\"\n\n[[albums.songs]]\nname = \"s2\"\n"},
      {"last entry removed with its nested entries",
       albums,
       {Del({"albums", entrySelector("b", "")})},
       "[[albums]]\nname = \"a\"\n\n[[albums.songs]]\nname = \"s1\"\n\n"},
  };
  for (const auto& c : cases) {
    auto r = editFile(c.in, c.changes);
    // This has to stop the test, because the lines below read through r. An input that fails to
    // parse therefore also keeps the later cases from running.
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().Message();
    // Compared even when ok is false. In the inline table case the output gains an [a] block after
    // a = { b = 1 }, which TOML forbids since an inline table cannot be extended; the text is
    // pinned all the same.
    EXPECT_EQ(r->out, c.out) << c.name;
    EXPECT_EQ(r->ok, c.ok) << c.name;
  }
}

// The edits the line editor still cannot make; a save of the main file then writes it whole
// again (and says so).
TEST(TomlEditTest, EditsThatStillFallBack) {
  // Here only the verdict matters, not the text, so there is no expected output. In these inputs
  // the target sits inside an inline value, where it has no line of its own to replace or cut.
  const struct {
    const char* name;
    std::string in;
    configChange change;
  } cases[] = {
      {"key added to an inline table", "a = { b = 1 }\n", Set({"a", "c"}, "2")},
      {"key removed from an inline table", "a = { b = 1, c = 2 }\n", Del({"a", "b"})},
      {"entry added to an inline array of tables", "c = [{ name = \"x\" }]\n",
       Set({"c", entrySelector("y", "")}, "{ name = \"y\" }")},
      {"dotted key removed from an inline table", "a = { b.c = 1, d = 2 }\n",
       Del({"a", "b", "c"})},
  };
  for (const auto& c : cases) {
    auto r = editFile(c.in, {c.change});
    // Being unable to make an edit is not an error: the result is present with ok false. Only the
    // flag tells a caller that the text must not be used as it is.
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_FALSE(r->ok) << c.name << ": " << r->out;
  }
}

TEST(TomlEditTest, InvalidInputIsAnError) {
  // The change would replace the broken value of a, yet the call must still fail: an input that
  // does not parse is refused, not repaired. The message is only checked for the word "line", not
  // for a position.
  auto r = editFile("a = \n[", {Set({"a"}, "1")});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Message().find("line"), std::string::npos);
}

TEST(TomlEditTest, WantedTableHoldsTheChanges) {
  // Both changes go into one call. From { x = 1 } the wanted table a must become { y = 2 }, so
  // neither change may undo the other.
  auto r = editFile("[a]\nx = 1\n", {Set({"a", "y"}, "2"), Del({"a", "x"})});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->ok);
  // A missing or non-integer y falls back to 0 and fails the comparison instead of crashing the
  // test.
  EXPECT_EQ(r->want.at_path("a.y").value_or(0), 2);
  EXPECT_FALSE(r->want.at_path("a.x"));
}

TEST(TomlEditTest, KeySpelling) {
  // Only ASCII letters, digits, "-" and "_" may stay bare in TOML. A dot must be quoted or it
  // would split the key in two, and the empty key is legal only in quotes. The two-byte UTF-8
  // letter is quoted but not escaped.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"bar-baz_1", "bar-baz_1"}, {"a.b", "\"a.b\""}, {"a b", "\"a b\""},
      {"\xc3\xa9", "\"\xc3\xa9\""}, {"", "\"\""},
  };
  for (const auto& [in, want] : keys) EXPECT_EQ(tomlKey(in), want) << in;

  const std::vector<std::pair<std::string, std::string>> strings = {
      {"tab\there", "\"tab\\there\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\x7f", "\"\\u0008\\u000C\\u007F\""},
      {"bad\xff", "\"bad\\uFFFD\""},
      {"\xef\xbf\xbd", "\"\\uFFFD\""},
      {"line\r\n", "\"line\\r\\n\""},
  };
  for (const auto& [in, want] : strings) EXPECT_EQ(tomlString(in), want) << in;

  // Splitting is lenient and has no way to report failure: an unknown escape keeps its backslash,
  // and missing segments come back as empty strings, so "a..b" gives three segments and "" gives
  // one. Spaces around a segment are dropped, those inside quotes are not.
  const std::vector<std::pair<std::string, KeyPath>> dotted = {
      {"a.b", {"a", "b"}},
      {" a . \"b.c\" ", {"a", "b.c"}},
      {"'x.y'.z", {"x.y", "z"}},
      {"\"\\u00e9\\t\"", {"\xc3\xa9\t"}},
      {"\"bad\\q\"", {"bad\\q"}},
      {"", {""}},
      {"a..b", {"a", "", "b"}},
  };
  for (const auto& [in, want] : dotted) EXPECT_EQ(splitDotted(in), want) << in;
}

TEST(TomlEditTest, HeaderLines) {
  struct H {
    std::string line;
    bool header, array;
    KeyPath path;
  };
  // A "]" inside quotes does not close the header and a trailing comment is allowed, but other
  // text after the bracket or unequal brackets make the line no header. Path and array are ignored
  // where header is false.
  const std::vector<H> cases = {
      {"[a.b]", true, false, {"a", "b"}},
      {"  [[ c ]]  # note", true, true, {"c"}},
      {"[\"x]y\"]", true, false, {"x]y"}},
      {"[a] b", false, false, {}},
      {"[[a]", false, false, {}},
      {"a = [1]", false, false, {}},
  };
  for (const auto& c : cases) {
    auto h = parseHeaderLine(c.line);
    ASSERT_EQ(h.has_value(), c.header) << c.line;
    if (!h) continue;
    EXPECT_EQ(h->first, c.path) << c.line;
    EXPECT_EQ(h->second, c.array) << c.line;
  }
}

TEST(TomlEditTest, EncodeValues) {
  // The inline table is written with z before a on purpose: the expected text has a first, because
  // tables are encoded in key order, not in the order typed.
  auto t = parseLayer(
      "i = 42\nf = 1.5\nb = true\nd = 1979-05-27\ndt = 1979-05-27T07:32:00Z\n"
      "l = [1, \"a\"]\ne = []\nt = { z = 1, a = { } }\n");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(encodeValue(*t->get("i")), "42");
  EXPECT_EQ(encodeValue(*t->get("f")), "1.5");
  EXPECT_EQ(encodeValue(*t->get("b")), "true");
  EXPECT_EQ(encodeValue(*t->get("d")), "1979-05-27");
  EXPECT_EQ(encodeValue(*t->get("dt")), "1979-05-27T07:32:00Z");
  EXPECT_EQ(encodeValue(*t->get("l")), "[1, \"a\"]");
  EXPECT_EQ(encodeValue(*t->get("e")), "[]");
  EXPECT_EQ(encodeValue(*t->get("t")), "{ a = {}, z = 1 }");
}

TEST(TomlEditTest, ShadowEntryOnTable) {
  // The selected entry is second, so the tombstone must go in at index 1, between y and the live
  // x, which moves to index 2. Putting it at the front or the end would fail the check on arr[1].
  auto t = parseLayer("[[c]]\nname = \"y\"\n[[c]]\nname = \"x\"\ncmd = \"a\"\n");
  ASSERT_TRUE(t.has_value());
  KeyPath p = {"c", entrySelector("x", "")};
  shadowEntry(*t, p);
  const auto& arr = *t->get_as<toml::array>("c");
  ASSERT_EQ(arr.size(), 3u);
  EXPECT_EQ(arr[1].as_table()->get_as<bool>("disabled")->get(), true);
  // Calling it again must change nothing, or repeated saves would pile up tombstones.
  shadowEntry(*t, p);  // a tombstone already comes first
  EXPECT_EQ(t->get_as<toml::array>("c")->size(), 3u);
}

// Random small files and random edits: the result always reads back as intended and every
// line the edits did not aim at is still there, in order.
TEST(TomlEditTest, RandomEditsKeepUntouchedLines) {
  // A constant seed lets a failing iteration be reproduced by running the same build again. Adding
  // or removing a draw anywhere shifts all later files.
  std::mt19937 rng(20261219);
  // Gives 0 to n - 1. With n = 0 this would divide by zero, so callers picking from a list test
  // that it is not empty first.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto value = [&]() -> std::string {
    switch (pick(4)) {
      case 0: return std::to_string(pick(1000));
      // The "#" sits inside the quotes, so a scanner that cut the line at the first "#" would
      // damage the value.
      case 1: return "\"s" + std::to_string(pick(100)) + " # not a comment\"";
      case 2: return "[1, 2]";
      default: return pick(2) ? "true" : "false";
    }
  };
  for (int iter = 0; iter < 300; ++iter) {
    // Counts across the whole file, not per table, so no key name repeats and a key line can be
    // recognised by its text.
    int keyNo = 0;
    std::vector<std::string> lines;
    std::vector<KeyPath> keys;
    std::vector<KeyPath> tables;
    auto addKeys = [&](const KeyPath& table) {
      int n = pick(4);
      for (int i = 0; i < n; ++i) {
        if (pick(4) == 0) lines.push_back("# note " + std::to_string(keyNo));
        std::string k = "k" + std::to_string(keyNo++);
        // About one key in five spans three lines. The counter has already moved on, so k4 gives
        // "k4 = [", "  5, # inside k4" and "]"; the scanner must treat these as one key.
        if (pick(5) == 0) {
          lines.push_back(k + " = [");
          lines.push_back("  " + std::to_string(keyNo) + ", # inside " + k);
          lines.push_back("]");
        } else {
          // The two spaces after "=" matter: the editor writes one when it sets a value, so an
          // untouched line that was needlessly rewritten would no longer match.
          lines.push_back((pick(3) == 0 ? "  " : "") + k + " =  " + value() +
                          (pick(3) == 0 ? "  # c" + std::to_string(keyNo) : ""));
        }
        KeyPath p = table;
        p.push_back(k);
        keys.push_back(p);
      }
    };
    if (pick(2)) lines.push_back("# head " + std::to_string(iter));
    // Top-level keys have to come before the first header, since TOML assigns any key after a
    // header to that table.
    addKeys({});
    int nt = pick(4);
    for (int t = 0; t < nt; ++t) {
      if (pick(2)) lines.emplace_back();
      KeyPath tp = {"t" + std::to_string(t)};
      // A sub-table only below a table with its own header, so that removing the sub-table
      // leaves its parent standing in the text as in the table.
      if (t > 0 && tables.back().size() == 1 && pick(3) == 0) {
        // The parent is the table just written, so [t0] may be followed by [t0.sub1]. The size
        // test keeps nesting at two levels, and t > 0 keeps back() off an empty list.
        tp = {tables.back()[0], "sub" + std::to_string(t)};
      }
      lines.push_back("[" + dottedKey(tp) + "]");
      tables.push_back(tp);
      addKeys(tp);
    }
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // Checks the generator itself, so that a failure further down points at the editor and not at
    // a bad input.
    ASSERT_TRUE(parseLayer(text).has_value()) << text;

    std::vector<configChange> changes;
    // Holds paths whose original lines may change or vanish. Added keys are left out, because
    // adding one must not cost any existing line.
    std::vector<KeyPath> touched;
    int ne = 1 + pick(3);
    for (int e = 0; e < ne; ++e) {
      // Kinds 3 and 4 both add a key, as do the others when there is nothing to pick. Draws are
      // independent, so one call may remove a table and then set a key that was in it.
      int kind = pick(5);
      if (kind == 0 && !keys.empty()) {
        KeyPath k = keys[size_t(pick(int(keys.size())))];
        changes.push_back(Set(k, value()));
        touched.push_back(k);
      } else if (kind == 1 && !keys.empty()) {
        KeyPath k = keys[size_t(pick(int(keys.size())))];
        changes.push_back(Del(k));
        touched.push_back(k);
      } else if (kind == 2 && !tables.empty()) {
        KeyPath t = tables[size_t(pick(int(tables.size())))];
        changes.push_back(Del(t));
        touched.push_back(t);
      } else {
        KeyPath t = tables.empty() || pick(3) == 0 ? KeyPath{"new" + std::to_string(e)}
                                                   : tables[size_t(pick(int(tables.size())))];
        // The number e makes the name unique within the call, so this is an addition and never
        // overwrites a key.
        t.push_back("fresh" + std::to_string(e));
        changes.push_back(Set(t, value()));
      }
    }

    auto r = editFile(text, changes);
    ASSERT_TRUE(r.has_value()) << text;
    ASSERT_TRUE(r->ok) << text << "----\n" << r->out << "----\n" << writeTable(r->want);
    ASSERT_TRUE(parseLayer(r->out).has_value());

    // Lines of touched keys and tables, by the scan of the original text.
    tomlEdit orig = newTOMLEdit(text);
    // Scanned from the original text, not the result, because the indexes collected below refer to
    // orig.lines.
    docScan s = orig.scan();
    std::set<size_t> aimed;
    auto under = [&](const KeyPath& p) {
      for (const auto& t : touched) {
        // Prefix test by whole segments: {t0, k1} is under {t0}, but {t0} is not under {t0, k1}.
        // The size comparison must come first, or std::equal could read past the end of p.
        if (p.size() >= t.size() && std::equal(t.begin(), t.end(), p.begin())) return true;
      }
      return false;
    };
    for (const auto& k : s.keys) {
      if (!under(k.path)) continue;
      for (size_t i = k.start; i < k.end; ++i) aimed.insert(i);
    }
    for (size_t h = 0; h < s.headers.size(); ++h) {
      if (!under(s.headers[h].path)) continue;
      size_t line = s.headers[h].line;
      // The end is exclusive and stops short of the full block, so notes after the table's last
      // key are still required to survive its removal.
      size_t end = orig.lastCode(line + 1, orig.blockEnd(s, h));
      for (size_t i = line; i < end; ++i) aimed.insert(i);
    }
    std::vector<std::string> outLines = splitLines(r->out);
    size_t j = 0;
    for (size_t i = 0; i < orig.lines.size(); ++i) {
      // Blank lines are not demanded back, since a removal may drop one to avoid leaving two in a
      // row.
      if (aimed.contains(i) || orig.lines[i].empty()) continue;
      while (j < outLines.size() && outLines[j] != orig.lines[i]) ++j;
      // Each required line is searched from where the last match ended, so a reordered line counts
      // as lost. With lines A, B, C and B aimed at, an output of A, C matches A at 0 and C at 1.
      ASSERT_LT(j, outLines.size()) << "line lost: " << orig.lines[i] << "\n" << text << "----\n"
                                    << r->out;
      // Steps past the match so one output line cannot stand in for two originals, such as the
      // closing "]" of two arrays.
      ++j;
    }
  }
}

// Files built from awkward pieces (open brackets and strings, quotes inside keys, CR LF, lone
// CR, entries): the scanner never fails or runs past the text, a change to a file that parses
// either reads back as wanted or says it did not, and an ok edit always parses.
TEST(TomlEditTest, AwkwardTextNeverBreaksTheEditor) {
  // Pieces are meant to interact: one may open a bracket or string that a later one closes,
  // turning the lines between into content. Many combinations are invalid TOML, which is intended.
  const std::vector<std::string> pieces = {
      "a = [", "]", "b = \"\"\"", "\"\"\"", "c = '''x = 1", "'''", "[t]", "[[e]]",
      "name = \"x\"", "key = \"k\"", "disabled = true", "[e.sub]", "d = { x = 1 }",
      "\"q.r\" = 1", "'s t' = \"#\"", "# [not] a = header", "x = \"unclosed", "  ", "",
      "y = 1 # c", "[\"h]i\"]", "z = [ [1], { } ]", "w = \"\\\"\"", "v = '\\'", "\r",
  };
  std::mt19937 rng(7);
  auto pick = [&](size_t n) { return size_t(rng() % n); };
  const std::string sel = entrySelector("x", "");
  int parsed = 0;
  for (int iter = 0; iter < 600; ++iter) {
    std::string text;
    // Zero to nine pieces, so the empty file is covered too.
    size_t n = pick(10);
    const char* nl = pick(2) ? "\r\n" : "\n";
    for (size_t i = 0; i < n; ++i) text += pieces[pick(pieces.size())] + nl;
    tomlEdit e = newTOMLEdit(text);
    // The scan runs before anything has shown that the text parses, so it must cope with brackets
    // and strings that never close. Each key still has to cover at least one line and end within
    // the text.
    docScan s = e.scan();
    for (const auto& k : s.keys) {
      ASSERT_LT(k.start, k.end) << text;
      ASSERT_LE(k.end, e.lines.size()) << text;
    }
    std::vector<configChange> changes;
    switch (pick(6)) {
      case 0: changes = {Set({"a"}, "1")}; break;
      case 1: changes = {Del({"t"})}; break;
      case 2: changes = {Set({"e", sel}, "{ name = \"x\", v = 2 }", true)}; break;
      case 3: changes = {Del({"e", sel})}; break;
      // {"q.r"} is a single segment containing a dot, matching the quoted key "q.r" and not a key
      // r in a table q.
      case 4: changes = {Set({"t", "n"}, "\"v\""), Del({"q.r"})}; break;
      default: changes = {Set({"e"}, "[{ name = \"y\" }]"), Set({"d", "x"}, "2")}; break;
    }
    auto r = editFile(text, changes);
    // An error here means the random text was not valid TOML, which is an accepted outcome.
    if (!r) continue;
    ++parsed;
    // A result with ok false is accepted as well; only a claimed success has to parse.
    if (r->ok) {
      ASSERT_TRUE(parseLayer(r->out).has_value()) << text << "----\n" << r->out;
    }
  }
  // Guards against an empty pass: if changed pieces made nearly every text invalid, the loop would
  // skip them all and check no edits.
  EXPECT_GT(parsed, 30);
}

}  // namespace
}  // namespace kelvo::config
