/*
 * Checks the patch reader from single names and headers up to whole diffs, and then against the
 * git program itself. The table tests feed short literal patches to the parser and compare names,
 * hunks and exact error messages. The Apply cases run on what ParsePatch returned, so a mistake in
 * reading shows there too. The fixture builds a repository, changes it and takes git's diff in
 * SetUp, keeping the patch both in a member and on disk so that ParsePatch and git read the same
 * bytes.
 */
#include "vexa/ui/editor/patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/textutil.h"

#include "base/testutil/testutil.h"
#include "vexa/ui/editor/difftools_test.h"

namespace vexa::editor {
namespace {

using testing::git;
using testing::readFile;
using testing::writeFile;

// The text has four "diff --git" lines but gives five files. The deletion's hunk counts 2 old
// lines and 0 new, so it is full after -a and -b; "--- a/second" is then read as a name line,
// which opens a new file because the current one already has a hunk.
TEST(PatchTest, GitHeaders) {
  const std::string text =
      "diff --git a/old name.txt b/new name.txt\n"
      "similarity index 100%\n"
      "rename from old name.txt\n"
      "rename to new name.txt\n"
      "diff --git a/made.txt b/made.txt\n"
      "new file mode 100644\n"
      "index 0000000..e69de29\n"
      "--- /dev/null\n"
      "+++ b/made.txt\n"
      "@@ -0,0 +1 @@\n"
      "+x\n"
      "diff --git \"a/t\\303\\251\\tb\" \"b/t\\303\\251\\tb\"\n"
      "old mode 100644\n"
      "new mode 100755\n"
      "diff --git a/sp ace b/sp ace\n"
      "deleted file mode 100644\n"
      "--- a/sp ace\n"
      "+++ /dev/null\n"
      "@@ -1,2 +0,0 @@ section text  \n"
      "-a\n"
      "-b\n"
      "--- a/second\n"
      "+++ b/second\n"
      "@@ -1 +1 @@\n"
      "-c\n"
      "+d\n";
  auto [files, err] = ParsePatch(text);
  ASSERT_FALSE(err) << err->Message();
  ASSERT_EQ(files.size(), 5U);
  EXPECT_EQ(files[0].OldName, "old name.txt");
  EXPECT_EQ(files[0].NewName, "new name.txt");
  EXPECT_TRUE(files[0].Hunks.empty());
  // Both "new file mode" and the name /dev/null leave the old name empty, which is how a side that
  // does not exist is told.
  EXPECT_EQ(files[1].OldName, "");
  EXPECT_EQ(files[1].NewName, "made.txt");
  EXPECT_EQ(files[1].NewMode, "100644");
  // Equality leaves Text out, so the null one here still matches. The header's "+1" has no count
  // and reads as 1.
  EXPECT_EQ(files[1].Hunks, (std::vector<PatchHunk>{{0, 0, 1, 1, "", {"+x"}, nullptr}}));
  EXPECT_EQ(files[2].OldName, "t\xc3\xa9\tb");
  EXPECT_EQ(files[2].NewName, "t\xc3\xa9\tb");
  EXPECT_EQ(files[2].OldMode, "100644");
  EXPECT_EQ(files[2].NewMode, "100755");
  // "a/sp ace b/sp ace" has 17 bytes, so it is cut around its middle byte into two halves that
  // agree once their prefixes are gone. Cutting at the first space would give "a/sp".
  EXPECT_EQ(files[3].OldName, "sp ace");
  EXPECT_EQ(files[3].NewName, "");
  EXPECT_EQ(files[3].Hunks.at(0).Section, "section text");
  EXPECT_EQ(files[4].OldName, "second");
  EXPECT_EQ(files[4].Hunks.at(0).Lines, (std::vector<std::string_view>{"-c", "+d"}));
}

TEST(PatchTest, Names) {
  struct row {
    std::string in, a, b;
    bool ok;
  };
  // The halves of "a/x b/y" differ, so the cut at " b/" decides; in the second row the halves
  // agree and the spaces do no harm. A quoted name with the unknown escape \q refuses the whole
  // pair, leaving both names empty.
  for (const row& r : std::vector<row>{
           {"a/x b/y", "x", "y", true},
           {"a/with space b/with space", "with space", "with space", true},
           {"\"a/q\\\"uote\" \"b/q\\\"uote\"", "q\"uote", "q\"uote", true},
           {"a/plain \"b/t\\001ab\"", "plain", "t\001ab", true},
           {"\"a/bad\\q\" b/x", "", "", false},
           {"nothing", "", "", false},
       }) {
    gitNamePair n = gitNames(r.in);
    EXPECT_EQ(n.ok, r.ok) << r.in;
    EXPECT_EQ(n.a, r.a) << r.in;
    EXPECT_EQ(n.b, r.b) << r.in;
  }
  // The name ends at the first tab, which drops the time that follows it.
  EXPECT_EQ(patchName("a/file.txt\t2024-01-01 00:00", "a/"), "file.txt");
  EXPECT_EQ(patchName(" /dev/null ", "a/"), "");
  // The prefix stands inside the quotes, so it can only be taken off after unquoting.
  EXPECT_EQ(patchName("\"a/x\\ny\"", "a/"), "x\ny");
  EXPECT_EQ(unquoteName("\"unterminated"), "\"unterminated");
  // Unquoted names may hold anything; they are only reported, never opened here.
  EXPECT_EQ(unquoteName("\"../../etc/\\000x\""), std::string("../../etc/\0x", 12));
}

TEST(PatchTest, Errors) {
  struct row {
    std::string text, want;
  };
  for (const row& r : std::vector<row>{
           {"--- a/f\n+++ b/f\n@@ -1 +1\n-a\n+b\n", "line 3: malformed hunk header"},
           {"@@ -1,2,3 +1 @@\n", "line 1: malformed hunk header: bad number \"2,3\""},
           {"@@ -x +1 @@\n", "line 1: malformed hunk header: bad number \"x\""},
           {"@@ -99999999999999999999 +1 @@\n", "line 1: malformed hunk header: bad number \"99999999999999999999\""},
           {"@@ -1,2 +1 @@\n-a", "line 2: hunk \"@@ -1,2 +1 @@\" ends early"},
           {"@@ -1,3 +1,3 @@\n a\n b", "line 3: hunk \"@@ -1,3 +1,3 @@\" ends early"},
           {"@@ -1,1000000000000 +1 @@\n-a\n", "line 3: hunk \"@@ -1,1000000000000 +1 @@\" ends early"},
           {"@@ -1 +1,2 @@\n-a\n-b\n+c\n", "line 3: hunk \"@@ -1 +1,2 @@\" has more lines than it counts"},
           {"@@ -1,2 +1,2 @@\n a\nxyz\n", "line 3: unexpected \"xyz\" in a hunk"},
       }) {
    auto [files, err] = ParsePatch(r.text);
    ASSERT_TRUE(err) << r.text;
    EXPECT_EQ(err->Message(), r.want);
  }
  // What was read before the failing hunk comes with the error.
  auto [files, err] = ParsePatch("--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+b\n--- a/g\n+++ b/g\n@@ -1 +1 @@\n-a\n");
  // In the second file -a uses up the one old line, then the empty piece after the last line feed
  // counts as context and takes the old count to -1. The failing hunk is not added, so that file
  // comes without hunks.
  ASSERT_TRUE(err);
  ASSERT_EQ(files.size(), 2U);
  EXPECT_EQ(files[0].Hunks.size(), 1U);
  EXPECT_TRUE(files[1].Hunks.empty());
  // A header without counts counts 1; a hunk still open takes the text's last empty line.
  auto [more, e2] = ParsePatch("@@ -3 +3 @@\n-a\n+b\n@@ -7,2 +7,2 @@\n x\n");
  ASSERT_FALSE(e2);
  // A hunk with no name lines before it opens a file of its own, with empty names.
  ASSERT_EQ(more.size(), 1U);
  EXPECT_EQ(more[0].Hunks[0].OldLines, 1);
  // The header asks for 2 lines a side: " x" leaves 1, and the empty last line fills it with its
  // lost space put back.
  EXPECT_EQ(more[0].Hunks[1].Lines, (std::vector<std::string_view>{" x", " "}));
}

// Hunk lines point into the patch's own copy: they stay when the text read is overwritten and
// freed, and when the file patches are gone but a hunk copied from them is kept.
// The usual headers and every other spelling the fields allow read the same numbers and
// section.
TEST(PatchTest, HunkHeaders) {
  // Single spaces and numbers up to 18 digits go through the one-scan reading; doubled spaces, a
  // tab or 19 digits fall to the general one. Leading zeros stay decimal, so 010 is 10. The first
  // " @@" after the ranges closes them, so a second header on the line is just section text.
  struct row {
    std::string_view line;
    int64_t oldStart, oldLines, newStart, newLines;
    std::string_view section;
  } const rows[] = {
      {"@@ -12,7 +13,8 @@ void f()", 12, 7, 13, 8, "void f()"},
      {"@@ -1 +1 @@", 1, 1, 1, 1, ""},
      {"@@ -0,0 +1,3 @@", 0, 0, 1, 3, ""},
      {"@@ -5,2 +5 @@  spaced out  ", 5, 2, 5, 1, "spaced out"},
      {"@@ -007,010 +8,0 @@@", 7, 10, 8, 0, "@"},
      {"@@  -3,4\t+5,6  @@ tabs", 3, 4, 5, 6, "tabs"},
      {"@@ -3,4 +5,6 @@x", 3, 4, 5, 6, "x"},
      {"@@ -123456789012345678,1 +1 @@", 123456789012345678, 1, 1, 1, ""},
      {"@@ -1234567890123456789,1 +1 @@", 1234567890123456789, 1, 1, 1, ""},
      {"@@ -1,2 +3,4 @@ @@ -9,9 +9,9 @@", 1, 2, 3, 4, "@@ -9,9 +9,9 @@"},
  };
  for (const row& r : rows) {
    const std::string_view line = r.line;
    auto h = parseHunkHeader(line);
    ASSERT_TRUE(h) << line;
    EXPECT_EQ((std::vector<int64_t>{h->OldStart, h->OldLines, h->NewStart, h->NewLines}),
              (std::vector<int64_t>{r.oldStart, r.oldLines, r.newStart, r.newLines}))
        << line;
    EXPECT_EQ(h->Section, r.section) << line;
    EXPECT_TRUE(h->Lines.empty());
  }
  // These lack the closing marker, leave a number empty, swap the sides, add a third number or
  // range, put a letter after a digit, or overflow 64 bits.
  for (std::string_view bad : {"@@ -1,2 +3,4", "@@ -1,2 +3,4 @", "@@ -1, +3 @@", "@@ -,1 +3 @@", "@@ +1 -3 @@",
                               "@@ -1,2,3 +1 @@", "@@ -1 +2 +3 @@", "@@ -1x +2 @@", "@@ -99999999999999999999 +1 @@"}) {
    EXPECT_FALSE(parseHunkHeader(bad)) << bad;
  }
}

TEST(PatchTest, LinesOutliveTheText) {
  std::vector<FilePatch> files;
  {
    std::string text = "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-old\n+new\n\n";
    files = ParsePatch(text).first;
    // Overwriting at the same size before the string is freed makes a view that still points into
    // it show '#' instead of the old bytes by luck.
    text.assign(text.size(), '#');
  }
  ASSERT_EQ(files.size(), 1U);
  // Copying the hunk also copies its shared Text, which alone keeps the bytes of its lines alive
  // once the files are cleared.
  const PatchHunk copy = files[0].Hunks.at(0);
  files.clear();
  EXPECT_EQ(copy.Lines, (std::vector<std::string_view>{"-old", "+new", " "}));
}


// Each file keeps its own hunks, in order: a hunk with no lines, a second "---" pair after
// hunks (a new file), and a file cut short by an error keeps the hunks read before it.
TEST(PatchTest, HunksStayWithTheirFiles) {
  auto [files, err] = ParsePatch(
      "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -0,0 +0,0 @@\n"
      "--- a/y\n+++ b/y\n@@ -1 +1 @@\n-a\n+b\n@@ -5 +5 @@\n-c\n+d\n"
      "--- a/z\n+++ b/z\n@@ -1 +1 @@\n-e\n+f\n@@ -3,2 +3,2 @@\n-g\n");
  ASSERT_TRUE(err);
  ASSERT_EQ(files.size(), 3U);
  EXPECT_EQ(files[0].NewName, "x");
  ASSERT_EQ(files[0].Hunks.size(), 1U);
  // With both counts 0 the hunk takes nothing, so the "--- a/y" after it is not mistaken for a
  // deleted line.
  EXPECT_TRUE(files[0].Hunks[0].Lines.empty());
  EXPECT_EQ(files[1].NewName, "y");
  ASSERT_EQ(files[1].Hunks.size(), 2U);
  EXPECT_EQ(files[1].Hunks[0].Lines, (std::vector<std::string_view>{"-a", "+b"}));
  EXPECT_EQ(files[1].Hunks[1].Lines, (std::vector<std::string_view>{"-c", "+d"}));
  // This compares pointers: the hunks of one file share a single copy of the text.
  EXPECT_EQ(files[1].Hunks[0].Text, files[1].Hunks[1].Text);
  ASSERT_EQ(files[2].Hunks.size(), 1U);
  EXPECT_EQ(files[2].Hunks[0].Lines, (std::vector<std::string_view>{"-e", "+f"}));
  EXPECT_NE(files[2].Hunks[0].Text, files[1].Hunks[0].Text);
}
TEST(PatchTest, ApplyAndTheFinalLineBreak) {
  struct row {
    std::string name, old, patch, want, err;
  };
  // When a hunk reaches the old end, the patch decides the final line feed: it is written unless a
  // "\" line follows the last new line. Otherwise the old text's own ending stays. An empty result
  // gets none. A hunk with no old lines goes after its start line, so "-5,0" inserts at index 5,
  // while "-5" begins at index 4.
  const std::vector<row> rows = {
      {"insertion after old line 5", "1\n2\n3\n4\n5\n6\n", "@@ -5,0 +6 @@\n+new\n", "1\n2\n3\n4\n5\nnew\n6\n", ""},
      {"insertion at the top", "1\n", "@@ -0,0 +1 @@\n+new\n", "new\n1\n", ""},
      {"end reached, no marker", "a\nb", "@@ -2 +2 @@\n-b\n\\ No newline at end of file\n+c\n", "a\nc\n", ""},
      {"end reached, marker", "a\nb\n", "@@ -2 +2 @@\n-b\n+c\n\\ No newline at end of file\n", "a\nc", ""},
      {"end not reached keeps the old end", "a\nb\nc", "@@ -1 +1 @@\n-a\n+x\n", "x\nb\nc", ""},
      {"everything deleted", "a\n", "@@ -1 +0,0 @@\n-a\n", "", ""},
      {"into an empty file", "", "@@ -0,0 +1,2 @@\n+a\n+b\n", "a\nb\n", ""},
      {"crlf kept", "a\r\nb\r\n", "@@ -1 +1 @@\n-a\r\n+z\r\n", "z\r\nb\r\n", ""},
      {"mismatch", "a\nb\nc\n", "@@ -2,2 +2,2 @@\n b\n-x\n+y\n", "", "ui: hunk at line 2 does not match line 3"},
      {"out of place", "a\n", "@@ -5 +5 @@\n-a\n+b\n", "", "ui: hunk at line 5 out of place"},
      {"overlapping", "a\nb\n", "@@ -2 +2 @@\n-b\n+c\n@@ -1 +1 @@\n-a\n+d\n", "", "ui: hunk at line 1 out of place"},
  };
  for (const row& r : rows) {
    auto [files, err] = ParsePatch(r.patch);
    ASSERT_FALSE(err) << r.name << ": " << err->Message();
    ASSERT_EQ(files.size(), 1U) << r.name;
    auto got = files[0].Apply(r.old);
    if (r.err.empty()) {
      ASSERT_TRUE(got) << r.name << ": " << got.error().Message();
      EXPECT_EQ(*got, r.want) << r.name;
    } else {
      ASSERT_FALSE(got) << r.name;
      EXPECT_EQ(got.error().Message(), r.err) << r.name;
    }
  }
  FilePatch bin;
  bin.Binary = true;
  EXPECT_EQ(bin.Apply("x").error().Message(), "ui: binary patch");
}

// A repository with one commit and a working tree that renames, copies, changes modes,
// creates, deletes, marks binary, quotes and spaces names, drops a final line break and
// keeps CR LF; git's patch of it read by ParsePatch must agree with git apply's own reading.
class PatchGitTest : public ::testing::Test {
 protected:
  base::testutil::TempDir dir{"vexa-patch"};
  std::string at(const std::string& name) { return dir.path() + "/" + name; }
  void SetUp() override {
    ASSERT_EQ(git(dir.path(), {"init", "-q"}).exit_code, 0);
    std::string body;
    for (int i = 0; i < 40; ++i) body += "line " + std::to_string(i) + "\n";
    writeFile(at("renamed.txt"), body);
    writeFile(at("copied.txt"), body + "copy me\n");
    writeFile(at("mode.sh"), "#!/bin/sh\necho hi\n");
    writeFile(at("gone.txt"), "bye\nnow\n");
    // The length is given because the leading NUL would end a plain literal at once.
    writeFile(at("image.bin"), std::string("\0\1\2binary", 9));
    writeFile(at("sp ace.txt"), body);
    writeFile(at("t\xc3\xa9st \"q\".txt"), body);
    writeFile(at("noeol.txt"), "a\nb\nc\n");
    writeFile(at("crlf.txt"), "one\r\ntwo\r\nthree\r\n");
    writeFile(at("edited.txt"), body);
    ASSERT_EQ(git(dir.path(), {"add", "-A"}).exit_code, 0);
    ASSERT_EQ(git(dir.path(), {"commit", "-qm", "base"}).exit_code, 0);
    std::filesystem::rename(at("renamed.txt"), at("now renamed.txt"));
    std::string copy = body + "copy me\nand more\n";
    writeFile(at("the copy.txt"), copy);
    // Git records the owner's execute bit, so this turns mode 100644 into 100755.
    std::filesystem::permissions(at("mode.sh"), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    std::filesystem::remove(at("gone.txt"));
    writeFile(at("image.bin"), std::string("\0\1\3binary!", 10));
    std::string spaced = body;
    spaced.replace(spaced.find("line 20"), 7, "LINE 20");
    writeFile(at("sp ace.txt"), spaced);
    writeFile(at("t\xc3\xa9st \"q\".txt"), spaced + "tail\n");
    writeFile(at("noeol.txt"), "a\nb\nC");
    writeFile(at("crlf.txt"), "one\r\nTWO\r\nthree\r\n");
    writeFile(at("made.txt"), "fresh\n");
    std::string edited = body;
    edited.replace(edited.find("line 3\n"), 7, "line 3\ninserted\n");
    edited.replace(edited.find("line 30\n"), 8, "");
    writeFile(at("edited.txt"), edited);
    ASSERT_EQ(git(dir.path(), {"add", "-A"}).exit_code, 0);
    // The harder search lets the unchanged copied.txt serve as a copy's source; plain -C looks
    // only at files changed in the same diff.
    auto d = git(dir.path(), {"diff", "--cached", "--binary", "-M", "-C", "--find-copies-harder", "--no-color", "HEAD"});
    ASSERT_EQ(d.exit_code, 0) << d.stderr_data;
    patch = d.stdout_data;
    // Inside .git the patch is left alone by the later reset and clean, and is still there for git
    // apply.
    writeFile(at(".git/p.diff"), patch);
  }
  std::string patch;
};

TEST_F(PatchGitTest, ParseAgreesWithGitApply) {
  auto [files, err] = ParsePatch(patch);
  ASSERT_FALSE(err) << err->Message();
  // git apply --numstat -z: "added\tdeleted\tpath\0" by the new path; binary files count "-".
  auto r = git(dir.path(), {"apply", "--numstat", "-z", ".git/p.diff"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_data;
  std::string theirs, ours;
  for (auto f : base::text::Split(r.stdout_data, '\0'))
    if (!f.empty()) theirs += std::string(f) + "\n";
  for (const FilePatch& f : files) {
    if (f.Hunks.empty() && !f.Binary && f.OldMode == f.NewMode && f.OldName == f.NewName) continue;
    int added = 0, deleted = 0;
    // ParsePatch leaves no line empty, so the first character can be read; "\" lines count for
    // neither side.
    for (const PatchHunk& h : f.Hunks)
      for (const std::string_view l : h.Lines) added += l[0] == '+', deleted += l[0] == '-';
    ours += (f.Binary ? "-\t-" : std::to_string(added) + "\t" + std::to_string(deleted)) + "\t" +
            (f.NewName.empty() ? f.OldName : f.NewName) + "\n";
  }
  EXPECT_EQ(ours, theirs);
  // --summary: created, deleted and mode-changed files with their modes, and the names of
  // renames and copies.
  auto sum = git(dir.path(), {"-c", "core.quotepath=off", "apply", "--summary", ".git/p.diff"});
  std::vector<std::string> theirLines, ourLines;
  for (auto line : base::text::Split(sum.stdout_data, '\n')) {
    auto f = base::text::Fields(line);
    // The line reads "create mode 100644 name", so the mode is the third word; a mode change has
    // its two modes third and fifth.
    if (f.size() >= 3 && (f[0] == "create" || f[0] == "delete")) theirLines.push_back(std::string(f[0]) + " " + std::string(f[2]));
    if (f.size() >= 5 && f[0] == "mode") theirLines.push_back("mode " + std::string(f[2]) + " " + std::string(f[4]));
    if (f.size() >= 2 && (f[0] == "rename" || f[0] == "copy")) {
      std::string_view rest = base::text::TrimSpace(line);
      rest = rest.substr(rest.find(' ') + 1);
      // The last " (" starts the similarity figure; searching from the end spares a name that
      // holds the same characters.
      rest = rest.substr(0, rest.rfind(" ("));
      theirLines.emplace_back(rest);
    }
  }
  for (const FilePatch& f : files) {
    // Created and deleted files must be told first: their one empty name also differs from the
    // other and would pass for a rename.
    if (f.OldName.empty()) ourLines.push_back("create " + f.NewMode);
    else if (f.NewName.empty()) ourLines.push_back("delete " + f.OldMode);
    else if (!f.OldMode.empty() && !f.NewMode.empty()) ourLines.push_back("mode " + f.OldMode + " " + f.NewMode);
    else if (f.OldName != f.NewName) ourLines.push_back(f.OldName + " => " + f.NewName);
  }
  std::sort(theirLines.begin(), theirLines.end());
  std::sort(ourLines.begin(), ourLines.end());
  EXPECT_EQ(ourLines, theirLines) << sum.stdout_data;
  // Apply gives git apply's bytes for every file patch with hunks.
  ASSERT_EQ(git(dir.path(), {"reset", "-q", "--hard"}).exit_code, 0);
  ASSERT_EQ(git(dir.path(), {"clean", "-qfd"}).exit_code, 0);
  ASSERT_EQ(git(dir.path(), {"apply", ".git/p.diff"}).exit_code, 0);
  int applied = 0;
  for (const FilePatch& f : files) {
    if (f.Binary || f.Hunks.empty()) continue;
    std::string old;
    // A created file has no old side, so Apply gets an empty text; for a rename or copy the old
    // name is the source's.
    if (!f.OldName.empty()) {
      auto show = git(dir.path(), {"show", "HEAD:" + f.OldName});
      ASSERT_EQ(show.exit_code, 0) << f.OldName;
      old = show.stdout_data;
    }
    auto got = f.Apply(old);
    ASSERT_TRUE(got) << f.NewName << ": " << got.error().Message();
    EXPECT_EQ(*got, f.NewName.empty() ? "" : readFile(at(f.NewName))) << f.OldName << " -> " << f.NewName;
    ++applied;
  }
  // The eight are the copy, the deletion, the creation and the edits of the spaced, quoted, noeol,
  // crlf and edited files. The exact count keeps the loop from passing by skipping file patches.
  EXPECT_EQ(applied, 8);
}

}  // namespace
}  // namespace vexa::editor
