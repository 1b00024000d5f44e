/*
 * Checks how a layered configuration is loaded, merged, edited by key path and diffed. The fixture
 * tests write a small tree of files into a temporary directory, load it through loadLayered, and
 * compare layer order, values, warnings and error text. The merge, key-path and diff tests need no
 * files and build their tables from TOML snippets with T. Expected messages are spelled out word
 * for word or as prefixes, so a change of wording in the loader has to be repeated here.
 */
#include "internal/config/layered.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/filepath.h"
#include "base/testutil/testutil.h"

namespace kelvo::config {
namespace {

// gtest builds a new fixture for each test, so every test starts with its own directory and can
// reuse names such as config.toml.
class LayeredTest : public ::testing::Test {
 protected:
  std::string P(const std::string& rel) { return base::filepath::Join({dir_.path(), rel}); }
  // Parents are created first, so a name like "config.d/dir.toml/inner.toml" also yields a
  // directory called dir.toml. The ASSERT macros return from this helper only, and they are why it
  // returns void.
  void Write(const std::string& rel, const std::string& text) {
    ASSERT_TRUE(base::MkdirAll(base::filepath::Dir(P(rel)), 0755).has_value());
    ASSERT_TRUE(base::WriteFile(P(rel), text).has_value());
  }
  // A failed load is recorded as a test failure and yields a default LayeredConfig, which has no
  // layers. Layers[0] and mainLayer() therefore rely on the load having succeeded.
  LayeredConfig Load(const std::string& rel = "config.toml") {
    auto lc = loadLayered(P(rel), false);
    EXPECT_TRUE(lc.has_value()) << (lc ? "" : lc.error().Message());
    return lc ? std::move(*lc) : LayeredConfig{};
  }
  // When the load unexpectedly succeeds, the empty string makes the caller's comparison fail as
  // well.
  std::string LoadError(const std::string& rel = "config.toml") {
    auto lc = loadLayered(P(rel), false);
    EXPECT_FALSE(lc.has_value());
    return lc ? "" : lc.error().Message();
  }
  // Layer paths in merge order, in their display form, so that expectations need not contain the
  // name of the temporary directory.
  std::vector<std::string> Paths(const LayeredConfig& lc) {
    std::vector<std::string> out;
    for (const auto& l : lc.Layers) out.push_back(lc.DisplayPath(l.Path));
    return out;
  }

  base::testutil::TempDir dir_;
};

// The comment line is the telling part: toml++ tables do not keep comments, so text written back
// from the parsed table would lose "# mine".
TEST_F(LayeredTest, SingleFileBytesUnchanged) {
  const std::string text = "# mine\n[appearance]\ngap = 2\n";
  Write("config.toml", text);
  auto lc = Load();
  ASSERT_EQ(lc.Layers.size(), 1u);
  EXPECT_FALSE(lc.Layered);
  EXPECT_EQ(lc.Bytes().value_or(""), text);
}

// One file alone does not guarantee unchanged bytes. Here the entry "b" is a tombstone, so the
// result has to drop it while the command of entry "a" stays.
TEST_F(LayeredTest, TombstoneInMainMerges) {
  Write("config.toml",
        "[[keybindings.command]]\nname = \"a\"\nkey = \"x\"\ncommand = \"ls\"\n"
        "[[keybindings.command]]\nname = \"b\"\ndisabled = true\n");
  auto lc = Load();
  std::string out = lc.Bytes().value_or("");
  EXPECT_EQ(out.find("disabled"), std::string::npos) << out;
  EXPECT_NE(out.find("ls"), std::string::npos) << out;
}

// The number of layers does not decide the flag. An empty config.d directory or an empty include
// list sets it, though neither adds a file.
TEST_F(LayeredTest, LayeredFlag) {
  struct Case {
    std::string main;
    bool dropInDir;
    bool layered;
  } cases[] = {
      {"", false, false},
      {"", true, true},
      {"include = []\n", false, true},
  };
  for (const auto& c : cases) {
    // A directory per case, so that the config.d made for the second case cannot set the flag for
    // the third, where include alone must do it.
    base::testutil::TempDir d;
    base::WriteFile(d.path() + "/config.toml", c.main);
    if (c.dropInDir) base::MkdirAll(d.path() + "/config.d", 0755);
    auto lc = loadLayered(d.path() + "/config.toml", false);
    ASSERT_TRUE(lc.has_value());
    EXPECT_EQ(lc->Layered, c.layered) << c.main;
  }
}

TEST_F(LayeredTest, IncludeForms) {
  Write("a.toml", "[appearance]\ngap = 1\n");
  // A single string and a list of one string must give the same layers. The included file comes
  // before the main file, because later layers win in the merge.
  for (const char* inc : {"include = \"a.toml\"\n", "include = [\"a.toml\"]\n"}) {
    Write("config.toml", inc);
    auto lc = Load();
    EXPECT_EQ(Paths(lc), (std::vector<std::string>{"a.toml", "config.toml"})) << inc;
    EXPECT_EQ(lc.Layers[0].Kind, LayerInclude);
    EXPECT_EQ(lc.Layers[0].From, P("config.toml"));
  }
  // Compared as prefixes, since the last case ends in the TOML parser's own text. An empty name
  // resolves to the directory of the including file, shown as ".", and so ends in the directory
  // error. The "?" of "?sub" does not excuse a directory, and it is left out of the message.
  struct Bad {
    std::string inc, want;
  } bad[] = {
      {"include = 3\n", P("config.toml") + ": include must be a list of file paths"},
      {"include = [\"a.toml\", 3]\n", P("config.toml") + ": include must be a list of file paths"},
      {"include = [\"\"]\n",
       "config.toml includes ., which is a directory. An include names one file. Put a directory of files in "
           "config.d"},
      {"include = [\"?sub\"]\n",
       "config.toml includes sub, which is a directory. An include names one file. Put a "
       "directory of files in config.d"},
      {"include = [\"broken.toml\"]\n",
       "failed to parse " + P("broken.toml") + ": "},
  };
  // Creates the directory that the "?sub" case points at.
  Write("sub/x.toml", "");
  Write("broken.toml", "= =\n");
  for (const auto& b : bad) {
    Write("config.toml", b.inc);
    std::string err = LoadError();
    EXPECT_TRUE(err.starts_with(b.want)) << err;
  }
  // A main file that does not parse is called "config file" in the message; the included
  // broken.toml above is named by its path alone.
  Write("config.toml", "[x\n");
  EXPECT_TRUE(LoadError().starts_with("failed to parse config file " + P("config.toml") +
                                      ": toml: line 1, column "));
  EXPECT_EQ(loadLayered(dir_.path(), false).error().Message(),
            dir_.path() + " is a directory. The config must be a file");
}

// The "?" silences the warning but not the record: both absent files are listed in Missing, and
// only gone.toml, included without "?", gives a warning.
TEST_F(LayeredTest, MissingAndOptional) {
  Write("config.toml", "include = [\"?local.toml\", \"gone.toml\"]\n");
  auto lc = Load();
  EXPECT_EQ(lc.Missing, (std::vector<std::string>{P("local.toml"), P("gone.toml")}));
  EXPECT_EQ(lc.Warnings, (std::vector<std::string>{
                             "config.toml includes gone.toml, which does not exist. kelvo "
                             "skips it."}));
  // With allowMissing set, an absent main file still gets a layer, so mainLayer() stays valid and
  // MainMissing tells the two situations apart.
  auto missing = loadLayered(P("nothing.toml"), true);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->MainMissing);
  EXPECT_EQ(missing->Layers.size(), 1u);
  EXPECT_FALSE(loadLayered(P("nothing.toml"), false).has_value());
}

// A file's includes are placed before the file itself. config.toml leads to a, a to b; b's include
// of a closes a cycle and is skipped with a warning, then c is added, followed by b and a.
// self.toml comes next, without its own include. The last include, c.toml, is already a layer, so
// it is neither added again nor warned about.
TEST_F(LayeredTest, CyclesAndSharedIncludes) {
  Write("config.toml", "include = [\"a.toml\", \"self.toml\", \"c.toml\"]\n");
  Write("a.toml", "include = [\"b.toml\"]\n");
  Write("b.toml", "include = [\"a.toml\", \"c.toml\"]\n");
  Write("self.toml", "include = \"self.toml\"\n");
  Write("c.toml", "x = 1\n");
  auto lc = Load();
  EXPECT_EQ(Paths(lc), (std::vector<std::string>{"c.toml", "b.toml", "a.toml", "self.toml",
                                                 "config.toml"}));
  EXPECT_EQ(lc.Warnings,
            (std::vector<std::string>{
                "b.toml includes a.toml, which includes it again. kelvo skips the second "
                "include.",
                "self.toml includes itself. kelvo skips the include."}));
}

// f17.toml is the 17th file in the chain, one past the limit of 16. It is written to disk all the
// same, so the warning can only come from the depth and not from a missing file.
TEST_F(LayeredTest, DepthLimit) {
  Write("config.toml", "include = \"f1.toml\"\n");
  for (int i = 1; i <= 17; ++i) {
    Write("f" + std::to_string(i) + ".toml",
          i < 17 ? "include = \"f" + std::to_string(i + 1) + ".toml\"\n" : "");
  }
  auto lc = Load();
  EXPECT_EQ(lc.Layers.size(), 17u);  // f1..f16 and the main file
  EXPECT_EQ(lc.Warnings, (std::vector<std::string>{
                             "The include chain to f17.toml is more than 16 files deep. kelvo "
                             "skips it."}));
}

// Drop-in names are ordered as text, not as numbers: "10-x.toml" comes before "9-y.toml" because
// '1' sorts before '9'. 9-y.toml therefore merges later and its a = 2 wins. 5-inc.toml is already
// a layer through include, so the scan of config.d does not add it a second time. The hidden file,
// the .txt file and the directory named dir.toml are passed over without a warning.
TEST_F(LayeredTest, DropInsOrderAndSkips) {
  Write("config.toml", "include = \"config.d/5-inc.toml\"\n");
  Write("config.d/10-x.toml", "a = 1\n");
  Write("config.d/9-y.toml", "a = 2\n");
  Write("config.d/5-inc.toml", "b = 1\n");
  Write("config.d/.hidden.toml", "a = 3\n");
  Write("config.d/notes.txt", "a = 4\n");
  Write("config.d/dir.toml/inner.toml", "a = 5\n");
  auto lc = Load();
  EXPECT_EQ(Paths(lc), (std::vector<std::string>{"config.d/5-inc.toml", "config.d/10-x.toml",
                                                 "config.d/9-y.toml", "config.toml"}));
  EXPECT_EQ(lc.Layers[0].Kind, LayerInclude);
  EXPECT_EQ(lc.Layers[1].Kind, LayerDropIn);
  EXPECT_EQ(lc.Merged()["a"].value<int64_t>(), 2);
  EXPECT_TRUE(lc.Warnings.empty());
}

// Relative paths in an included file are resolved against that file's own directory, so "p" in
// sub/x.toml becomes sub/p, while absolute and "~" paths stay as written. The main file's values
// are not rewritten. An include key inside [keybindings] draws a warning, but the one in
// [tailscale] does not.
TEST_F(LayeredTest, RelativePathsAndNestedInclude) {
  Write("config.toml",
        "include = \"sub/x.toml\"\n[plugins]\ndirs = [\"p\"]\n[tailscale]\ninclude = 1\n");
  Write("sub/x.toml",
        "[plugins]\ndirs = [\"p\", \"/abs\", \"~/h\"]\n[keybindings]\ninclude = \"y\"\n"
        "[notify.a]\ntoken_file = \"t\"\n");
  auto lc = Load();
  const auto& inc = lc.Layers[0].Values;
  const auto* dirs = inc["plugins"]["dirs"].as_array();
  ASSERT_NE(dirs, nullptr);
  EXPECT_EQ((*dirs)[0].value<std::string>(), P("sub/p"));
  EXPECT_EQ((*dirs)[1].value<std::string>(), "/abs");
  EXPECT_EQ((*dirs)[2].value<std::string>(), "~/h");
  EXPECT_EQ(inc["notify"]["a"]["token_file"].value<std::string>(), P("sub/t"));
  EXPECT_EQ(lc.mainLayer().Values["plugins"]["dirs"][0].value<std::string>(), "p");
  EXPECT_EQ(lc.Warnings, (std::vector<std::string>{
                             "sub/x.toml has include in [keybindings], so it includes nothing. "
                             "Put include at the top of the file, before the first table."}));
}

// Devices, FIFOs and huge files in the places of configuration files are refused unread,
// with the file named; a FIFO must not block the load.
TEST_F(LayeredTest, FilesThatAreNoSmallRegularFiles) {
  ASSERT_EQ(::mkfifo(P("fifo.toml").c_str(), 0600), 0);
  // The link has to be judged by its target: /dev/zero never reaches an end, so reading it until
  // end of file would not finish.
  ASSERT_EQ(::symlink("/dev/zero", P("zero.toml").c_str()), 0);
  Write("big.toml", "");
  // Sets the length to 8388609, one byte over the limit of 8 << 20 = 8388608, without writing that
  // much data.
  ASSERT_EQ(::truncate(P("big.toml").c_str(), kMaxConfigFileBytes + 1), 0);
  for (const char* name : {"fifo.toml", "zero.toml"}) {
    Write("config.toml", std::string("include = \"") + name + "\"\n");
    // The path appears twice because the include step puts its own "failed to read" in front of
    // the reader's message, which names the file already. Loaded as the main file, the same path
    // gives the inner message alone.
    EXPECT_EQ(LoadError(), "failed to read " + P(name) + ": " + P(name) + " is not a regular file");
    EXPECT_EQ(LoadError(name), P(name) + " is not a regular file");
  }
  Write("config.toml", "include = \"big.toml\"\n");
  EXPECT_EQ(LoadError(), "failed to read " + P("big.toml") + ": " + P("big.toml") +
                             " is larger than 8388608 bytes");

  // Optional includes and drop-ins are skipped with a warning.
  Write("config.toml", "include = \"?zero.toml\"\n");
  ASSERT_TRUE(base::MkdirAll(P("config.d"), 0700).has_value());
  // The warning names the link inside config.d, not the FIFO it leads to.
  ASSERT_EQ(::symlink(P("fifo.toml").c_str(), P("config.d/f.toml").c_str()), 0);
  auto lc = Load();
  EXPECT_EQ(lc.Warnings, (std::vector<std::string>{
                             "kelvo cannot read zero.toml, so it skips it: " + P("zero.toml") +
                                 " is not a regular file",
                             "kelvo cannot read config.d/f.toml, so it skips it: " +
                                 P("config.d/f.toml") + " is not a regular file"}));
}

// The limit counts the levels of a table header, a dotted key and its value together, and the
// error names the line where the count goes over. Lines with comments count as lines but add no
// depth.
TEST_F(LayeredTest, NestingDeeperThanTheLimitIsRefusedBeforeParsing) {
  auto parts = [](int n, std::string_view sep) {
    std::string s = "a";
    for (int i = 1; i < n; ++i) s += std::string(sep) + "a";
    return s;
  };
  auto nested = [](int n, std::string_view open, std::string_view close) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += "1";
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // 129 levels, the smallest depth that must be refused. The header of 64 parts followed by a key
  // of 65 parts also makes 129, though neither is too deep alone. In the last accepted case 64 +
  // 60 = 124 leaves just enough room for the inline table and its two arrays.
  const int over = kMaxConfigNesting + 1;
  struct Case {
    std::string text;
    int line;  // 0: accepted
  } cases[] = {
      {"[" + parts(50000, ".") + "]\n", 1},
      {"x = 1\n[[" + parts(over, " . ") + "]]\n", 2},
      {"# [a]\n" + parts(50000, ".") + " = 1\n", 2},
      {"[" + parts(64, ".") + "]\n" + parts(65, ".") + " = 1\n", 2},
      {"x = " + nested(over, "{a.b = ", "}") + "\n", 1},
      {"x = [\n" + nested(over, "[", "]") + "]\n", 2},
      // Dots inside quotes and strings are no parts.
      {"[\"" + parts(50000, ".") + "\"]\nk = '" + parts(50000, ".") + "'\n", 0},
      {"s = \"\"\"\n[" + parts(50000, ".") + "]\n\"\"\"\n", 0},
      {"[" + parts(64, ".") + "]\n" + parts(60, ".") + " = {b = [[1]]}\n", 0},
  };
  for (const auto& c : cases) {
    auto t = parseLayer(c.text);
    if (c.line == 0) {
      EXPECT_TRUE(t.has_value()) << c.text.substr(0, 80) << ": " << t.error().Message();
      continue;
    }
    ASSERT_FALSE(t.has_value()) << c.text.substr(0, 80);
    EXPECT_EQ(t.error().Message(), "toml: line " + std::to_string(c.line) +
                                       ": keys and values nest more than 128 levels deep");
  }
  Write("config.toml", "[" + parts(over, ".") + "]\n");
  EXPECT_EQ(LoadError(), "failed to parse config file " + P("config.toml") +
                             ": toml: line 1: keys and values nest more than 128 levels deep");
}

// The nested-include warning names the full dotted path, also deep down.
TEST_F(LayeredTest, NestedIncludeDeepInside) {
  // The path ends up with 101 parts, deep but still under the nesting limit of 128, so the file
  // parses and reaches the include check.
  std::string head = "[a";
  std::string dotted = "a";
  for (int i = 0; i < 100; ++i) {
    head += ".b";
    dotted += ".b";
  }
  Write("config.toml", "[z]\ninclude = 1\n" + head + "]\ninclude = 2\n");
  auto lc = Load();
  // [z] stands first in the file but is reported last: toml++ tables iterate in key order, and "a"
  // sorts before "z".
  EXPECT_EQ(lc.Warnings,
            (std::vector<std::string>{
                "config.toml has include in [" + dotted +
                    "], so it includes nothing. Put include at the top of the file, before the "
                    "first table.",
                "config.toml has include in [z], so it includes nothing. Put include at the top "
                "of the file, before the first table."}));
}

// A main file that is a link leading nowhere is reported, not taken for a missing file.
TEST_F(LayeredTest, BrokenLinkAsMainFile) {
  ASSERT_EQ(::symlink(P("gone.toml").c_str(), P("config.toml").c_str()), 0);
  // A link to itself, so following it never arrives at a file.
  ASSERT_EQ(::symlink("loop.toml", P("loop.toml").c_str()), 0);
  for (const char* name : {"config.toml", "loop.toml"}) {
    // allowMissing is true on purpose: a file that is merely absent would load here, so the error
    // has to come from the link itself.
    auto lc = loadLayered(P(name), true);
    ASSERT_FALSE(lc.has_value()) << name;
    EXPECT_TRUE(lc.error().Message().starts_with(P(name) + " is a link to ")) << lc.error().Message();
    EXPECT_NE(lc.error().Message().find(", which cannot be followed: stat "), std::string::npos);
  }
}

TEST(LayeredPathsTest, ResolveAndDisplay) {
  // "~" is expanded from HOME and paths are shortened back to it, so the variable is fixed to get
  // known results.
  base::testutil::ScopedEnv env({"HOME"});
  env.Set("HOME", "/home/u");
  EXPECT_EQ(resolveInclude("/a/b/config.toml", "~/x.toml"), "/home/u/x.toml");
  EXPECT_EQ(resolveInclude("/a/b/config.toml", "sub/x.toml"), "/a/b/sub/x.toml");
  EXPECT_EQ(resolveInclude("/a/b/config.toml", "../x.toml"), "/a/x.toml");
  // Files under the main file's directory are shown relative to it, files elsewhere under HOME
  // with "~", and the rest in full.
  EXPECT_EQ(displayPath("/a/b/config.toml", "/a/b/config.toml"), "config.toml");
  EXPECT_EQ(displayPath("/a/b/config.toml", "/a/b/config.d/x.toml"), "config.d/x.toml");
  EXPECT_EQ(displayPath("/a/b/config.toml", "/home/u/k/x.toml"), "~/k/x.toml");
  EXPECT_EQ(displayPath("/a/b/config.toml", "/etc/x.toml"), "/etc/x.toml");
}

// Text that does not parse gives an empty table, so a mistake in a snippet shows up as a failed
// comparison rather than as a parse error.
toml::table T(std::string_view text) { return parseLayer(text).value_or(toml::table{}); }

// Each part of src exercises one rule. Scalars and plain lists replace the old value whole, so
// list becomes just "z". Entries with the same name merge field by field, so "one" keeps its
// command and gains a key. An entry without a name is appended. The tombstone for "two" removes
// it, the one for "none" matches nothing and leaves no trace, and the empty array clears gone.
TEST(LayeredMergeTest, MergeRules) {
  toml::table dst = T(R"(
[s]
a = 1
b = 2
list = ["x", "y"]
[[cmd]]
name = "one"
command = "ls"
[[cmd]]
name = "two"
command = "top"
[[gone]]
name = "z"
)");
  toml::table src = T(R"(
gone = []
[s]
b = 3
c = 4
list = ["z"]
[[cmd]]
name = "one"
key = "k"
[[cmd]]
command = "anon"
[[cmd]]
name = "two"
disabled = true
[[cmd]]
name = "none"
disabled = true
)");
  mergeTables(dst, src);
  // Stripping comes after the merge, since the tombstones must still be there while entries are
  // being matched.
  stripTombstones(dst);
  toml::table want = T(R"(
gone = []
[s]
a = 1
b = 3
c = 4
list = ["z"]
[[cmd]]
name = "one"
command = "ls"
key = "k"
[[cmd]]
command = "anon"
)");
  EXPECT_TRUE(deepEqual(dst, want)) << writeTable(dst);
}

// A tombstone outlives the layer that set it. The later entry merges into it and inherits disabled
// = true, so it is stripped too; only an explicit disabled = false brings the entry back. The
// array itself remains, empty, when its last entry goes.
TEST(LayeredMergeTest, EarlyTombstoneSwallowsLaterEntry) {
  toml::table a = T("[[cmd]]\nname = \"x\"\ndisabled = true\n");
  toml::table b = T("[[cmd]]\nname = \"x\"\ncommand = \"ls\"\n");
  toml::table c = T("[[cmd]]\nname = \"x\"\ncommand = \"ls\"\ndisabled = false\n");
  toml::table m1;
  mergeTables(m1, a);
  mergeTables(m1, b);
  stripTombstones(m1);
  EXPECT_TRUE(m1["cmd"].as_array()->empty());
  toml::table m2;
  mergeTables(m2, a);
  mergeTables(m2, c);
  stripTombstones(m2);
  EXPECT_EQ(m2["cmd"].as_array()->size(), 1u);
}

TEST(LayeredKeyPathTest, LookupSetDeleteLeaves) {
  toml::table t = T(R"(
a = 1
[b]
c = 2
empty = {}
[[cmd]]
name = "n1"
[[cmd]]
key = "k2"
disabled = true
)");
  // An entry is addressed by its name, or by its key when it has no name, as with "k2".
  KeyPath n1 = {"cmd", entrySelector("n1", "")};
  KeyPath k2 = {"cmd", entrySelector("", "k2")};
  EXPECT_NE(lookupPathOf(t, n1, false), nullptr);
  // A disabled entry is invisible to a lookup unless the caller asks for tombstones.
  EXPECT_EQ(lookupPathOf(t, k2, false), nullptr);
  EXPECT_NE(lookupPathOf(t, k2, true), nullptr);
  EXPECT_EQ(lookupPathOf(t, {}, false), &t);

  std::vector<KeyPath> leaves;
  collectLeaves(t, {}, leaves);
  std::sort(leaves.begin(), leaves.end());
  // An entry counts as one leaf, so its fields are not listed, and the tombstone is included. The
  // empty table is a leaf as well; otherwise nothing in the list would stand for it. Both sides
  // are sorted because their order is not under test.
  std::vector<KeyPath> want = {{"a"}, {"b", "c"}, {"b", "empty"}, n1, k2};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(leaves, want);

  toml::value<int64_t> nine(9);
  setPath(t, {"a", "deep", "x"}, nine);  // a non-table is replaced by a table
  EXPECT_EQ(t["a"]["deep"]["x"].value<int64_t>(), 9);
  toml::table entry = T("name = \"n1\"\ncommand = \"new\"\n");
  // An entry that matches the selector is replaced at its position; one that matches nothing, like
  // "n3" below, is appended.
  setPath(t, n1, entry);
  EXPECT_EQ(t["cmd"][0]["command"].value<std::string>(), "new");
  setPath(t, {"cmd", entrySelector("n3", "")}, T("name = \"n3\""));
  EXPECT_EQ(t["cmd"].as_array()->size(), 3u);

  // The result tells whether something was removed, so repeating a deletion gives false.
  EXPECT_TRUE(deletePath(t, {"b", "c"}));
  EXPECT_FALSE(deletePath(t, {"b", "c"}));
  EXPECT_TRUE(deletePath(t, n1));
  EXPECT_FALSE(deletePath(t, n1));
  EXPECT_TRUE(deletePath(t, {"cmd", entrySelector("n3", "")}));
  EXPECT_TRUE(t.contains("cmd"));  // the tombstone is left
  // A selector is shown in brackets without a dot before it, and a part that is not a bare TOML
  // key is quoted.
  EXPECT_EQ(displayKey({"a", entrySelector("b", ""), "c d"}), "a[b].\"c d\"");
  EXPECT_EQ(displayKey({"x", entrySelector("", "k")}), "x[k]");
}

TEST(LayeredDiffTest, Changes) {
  std::vector<configChange> out;
  // The tables are temporaries that end with this statement. Reading Value() afterwards works
  // because each change holds its new value in a table of its own. The changes come in key order:
  // a, b.c, d.
  diffTables(T("a = 1\n[b]\nc = 2\n"), T("d = 4\n[b]\nc = 3\n"), {}, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].deleted);
  EXPECT_EQ(out[0].path, KeyPath{"a"});
  EXPECT_EQ(out[1].path, (KeyPath{"b", "c"}));
  EXPECT_EQ(out[1].Value()->value<int64_t>(), 3);
  EXPECT_EQ(out[2].path, KeyPath{"d"});

  out.clear();
  // Named entries are compared by selector, not by position. A changed field reports the whole
  // entry "x", so the path stops at the selector; "y" is a deletion and "z" an addition.
  diffTables(T("[[c]]\nname = \"x\"\nv = 1\n[[c]]\nname = \"y\"\n"),
             T("[[c]]\nname = \"x\"\nv = 2\n[[c]]\nname = \"z\"\n"), {}, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].path, (KeyPath{"c", entrySelector("x", "")}));
  EXPECT_FALSE(out[0].deleted);
  EXPECT_EQ(out[1].path, (KeyPath{"c", entrySelector("y", "")}));
  EXPECT_TRUE(out[1].deleted);
  EXPECT_EQ(out[2].path, (KeyPath{"c", entrySelector("z", "")}));

  out.clear();
  // Entries with neither name nor key cannot be addressed one by one, so the change is reported
  // for the whole array under "c".
  diffTables(T("[[c]]\nv = 1\n"), T("[[c]]\nv = 2\n"), {}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].path, KeyPath{"c"});
}

}  // namespace
}  // namespace kelvo::config
