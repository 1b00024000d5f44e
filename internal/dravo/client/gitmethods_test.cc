// The git methods on temporary repositories, through the hardened runner.
#include "internal/dravo/client/gitmethods.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/jsontext.h"
#include "internal/childproc/gittest.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::client {
namespace {

namespace gt = kelvo::childproc::gittest;

// Gives each test a fresh repository with one changed and one unchanged file, and sends requests
// through gitDispatch with a map standing in for the pane lookup.
class GitMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = sb_.path() + "/repo";
    // The doubled backslashes leave \n for the shell's printf to expand. The folder sub is made
    // after the commit and stays empty; git does not track empty folders, so a.txt is the only
    // change.
    gt::Sh(sb_.path(), "mkdir repo && cd repo && git init -q && printf 'one\\ntwo\\n' > a.txt && "
                       "printf 'x\\n' > keep.txt && git add . && git commit -qm init && "
                       "mkdir sub && printf 'one\\nTWO\\nthree\\n' > a.txt");
    // A folder below the top, so a Root equal to repo_ shows that the worktree is searched for
    // upwards.
    panes_["p1"] = repo_ + "/sub";
    panes_["s1"] = "";  // a session: no folder of its own
    // Reads panes_ at call time through this, so entries changed after SetUp still count.
    folder_ = [this](std::string_view id) -> std::optional<std::string> {
      auto it = panes_.find(std::string(id));
      if (it == panes_.end()) return std::nullopt;
      return it->second;
    };
  }
  // Uses EXPECT because ASSERT needs a function returning void; after a failure the caller goes on
  // with a default Out.
  template <class Out>
  Out call(std::string_view method, const base::json::Value& params) {
    auto r = gitDispatch("", folder_, method, params);
    EXPECT_TRUE(r.has_value()) << method << ": " << r.error().Message();
    Out out;
    if (r) {
      EXPECT_TRUE(base::json::Unmarshal(r->text, out).has_value());
    }
    return out;
  }
  // A success comes back as "no error", so a comparison with the expected message fails instead of
  // reading an error that isn't there.
  std::string fails(std::string_view host, std::string_view method, const base::json::Value& p) {
    auto r = gitDispatch(host, folder_, method, p);
    return r ? std::string("no error") : r.error().Message();
  }
  static base::json::Value params(std::initializer_list<std::pair<const char*, std::string>> kv) {
    base::json::Value v(base::json::Object{});
    for (const auto& [k, val] : kv) v.Set(k, val);
    return v;
  }

  gt::Sandbox sb_;
  std::string repo_;
  std::map<std::string, std::string> panes_;
  PaneFolderFn folder_;
};

TEST_F(GitMethods, ChangesOfThePanesWorktree) {
  auto ch = call<proto::GitChanges>("git.changes", params({{"pane", "p1"}, {"base", "head"}}));
  EXPECT_EQ(ch.Root, repo_);
  EXPECT_EQ(ch.BaseName, "HEAD");
  ASSERT_EQ(ch.Files.size(), 1u);
  // From "one, two" to "one, TWO, three" the first line stays, "two" goes and two lines come: 2
  // added, 1 removed.
  EXPECT_EQ(ch.Files[0], (proto::GitFile{.Path = "a.txt", .OldPath = "", .Status = "modified", .Added = 2,
                                         .Removed = 1}));
}

// The Changes tab's road for a name that is not UTF-8: listed, read and reverted as its own
// bytes, never as the file whose name is its text.
TEST_F(GitMethods, PathsThatAreNotUTF8KeepTheirBytes) {
  // The bytes ff and fe never occur in UTF-8. Replacing each with U+FFFD, which is ef bf bd, gives
  // exactly the second name, so a lossy conversion anywhere would hit the wrong file.
  const std::string bad = "bad\xff\xfe.txt", alike = "bad\xef\xbf\xbd\xef\xbf\xbd.txt";
  ASSERT_TRUE(base::WriteFile(repo_ + "/" + bad, "bytes\n"));
  ASSERT_TRUE(base::WriteFile(repo_ + "/" + alike, "alike\n"));
  // Here the C++ compiler expands the escapes, so the shell gets the raw name bytes. "git add ."
  // also commits the fixture's edit of a.txt, which therefore is missing from the list below.
  gt::Sh(repo_, "git add . && git commit -qm names && printf 'bytes now\n' > bad\377\376.txt && "
                "printf 'alike now\n' > " + alike);
  // Takes its argument by value, so keepPaths changes a copy, and does so before the conversion to
  // JSON.
  auto asParams = [](auto p) {
    keepPaths(p);
    return base::json::ToValue(p).value_or(base::json::Value());
  };
  auto ch = call<proto::GitChanges>("git.changes", params({{"pane", "p1"}, {"base", "head"}}));
  // Needed before the paths are compared, as the counterpart of keepPaths on the answer's side.
  takePaths(ch);
  std::vector<std::string> paths;
  for (const auto& f : ch.Files) paths.push_back(f.Path);
  // The order follows the bytes: after "bad", ef sorts before ff.
  EXPECT_EQ(paths, (std::vector<std::string>{alike, bad}));

  auto t = call<proto::GitText>("git.file", asParams(GitParams{.Pane = "p1", .Base = "head", .Path = bad, .OldPath = "", .Known = ""}));
  EXPECT_EQ(t.Old, "bytes\n");
  EXPECT_EQ(t.New, "bytes now\n");
  auto back = gitDispatch("", folder_, "git.revert",
                          asParams(GitWriteParams{.Pane = "p1", .Base = "head", .Path = bad, .Hash = t.Hash, .Text = "bytes\n"}));
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(base::ReadFile(repo_ + "/" + bad).value_or(""), "bytes\n");
  EXPECT_EQ(base::ReadFile(repo_ + "/" + alike).value_or(""), "alike now\n");
}

TEST_F(GitMethods, FileTextsAndKnownHash) {
  auto t = call<proto::GitText>("git.file", params({{"pane", "p1"}, {"base", ""}, {"path", "a.txt"}}));
  EXPECT_EQ(t.Old, "one\ntwo\n");
  EXPECT_EQ(t.New, "one\nTWO\nthree\n");
  EXPECT_EQ(t.Hash, git::Hash("one\nTWO\nthree\n"));
  EXPECT_FALSE(t.Same);
  auto same = call<proto::GitText>(
      "git.file", params({{"pane", "p1"}, {"base", ""}, {"path", "a.txt"}, {"known", t.Hash}}));
  // Comparing the whole answer shows that both texts and the patch are left out when the known
  // hash matches.
  EXPECT_EQ(same, (proto::GitText{.Old = "", .New = "", .Hash = t.Hash, .Same = true, .Patch = ""}));
  // This path holds no NUL byte, so it passes plainPath and is refused later, by FileText.
  auto r = gitDispatch("", folder_, "git.file",
                       params({{"pane", "p1"}, {"base", ""}, {"path", "../outside"}}));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message().starts_with("not a path in the worktree: ")) << r.error().Message();
}

TEST_F(GitMethods, RevertOnlyWhatChangedAndWasShown) {
  std::string shown = git::Hash("one\nTWO\nthree\n");
  // The hash is right for keep.txt, so the refusal comes from the missing change alone.
  EXPECT_EQ(fails("", "git.revert",
                  params({{"pane", "p1"}, {"base", ""}, {"path", "keep.txt"}, {"hash", git::Hash("x\n")},
                          {"text", "x\n"}})),
            "keep.txt has no changes to revert");
  // Edited again since it was shown: left alone.
  ASSERT_TRUE(base::WriteFile(repo_ + "/a.txt", "edited elsewhere\n").has_value());
  // The file still differs from the base and passes the change check; the outdated hash is what
  // stops the write.
  EXPECT_EQ(fails("", "git.revert",
                  params({{"pane", "p1"}, {"base", ""}, {"path", "a.txt"}, {"hash", shown},
                          {"text", "one\ntwo\n"}})),
            "the file changed since it was shown");
  EXPECT_EQ(*base::ReadFile(repo_ + "/a.txt"), "edited elsewhere\n");

  // The same revert with the hash of the present text goes through and returns the hash of what
  // was written.
  auto h = call<std::string>("git.revert", params({{"pane", "p1"}, {"base", ""}, {"path", "a.txt"},
                                                    {"hash", git::Hash("edited elsewhere\n")},
                                                    {"text", "one\ntwo\n"}}));
  EXPECT_EQ(h, git::Hash("one\ntwo\n"));
  EXPECT_EQ(*base::ReadFile(repo_ + "/a.txt"), "one\ntwo\n");
}

TEST_F(GitMethods, TextsThatAreNotUTF8TravelAsTheyAre) {
  // e9, ef and ff are not valid UTF-8 where they stand here, and the \r\n would show any rewriting
  // of line ends.
  const std::string committed = "caf\xE9\r\nna\xEFve\n", working = "caf\xE9\r\n\xFF\n";
  // The shell's printf reads octal: 351 is e9, 357 is ef and 377 is ff.
  gt::Sh(repo_, "printf 'caf\\351\\r\\nna\\357ve\\n' > l1.txt && git add l1.txt && git commit -qm l1 && "
                "printf 'caf\\351\\r\\n\\377\\n' > l1.txt");
  ASSERT_EQ(*base::ReadFile(repo_ + "/l1.txt"), working);
  auto t = call<proto::GitText>("git.file", params({{"pane", "p1"}, {"base", ""}, {"path", "l1.txt"}}));
  EXPECT_EQ(base::json::TextOf(t.Old, t.OldData), committed);
  EXPECT_EQ(base::json::TextOf(t.New, t.NewData), working);
  EXPECT_EQ(t.Hash, git::Hash(working));

  GitWriteParams w{.Pane = "p1", .Base = "", .Path = "l1.txt", .Hash = t.Hash, .Text = ""};
  // Fills Text or Data the way an answer does, so the committed bytes survive the trip through
  // JSON.
  base::json::PutText(committed, w.Text, w.Data);
  auto v = base::json::ToValue(w);
  ASSERT_TRUE(v);
  EXPECT_EQ(call<std::string>("git.revert", *v), git::Hash(committed));
  EXPECT_EQ(*base::ReadFile(repo_ + "/l1.txt"), committed);
}

TEST_F(GitMethods, PathsWithNulBytesAreRefused) {
  // The NUL is appended as a char, since a plain literal would end there when made into a string.
  std::string cut = std::string("a.txt") + '\0' + "x";
  // Cut at the NUL, the path would be a.txt, which is changed and matches this hash, so only the
  // path check keeps "lost" from being written.
  EXPECT_EQ(fails("", "git.revert",
                  params({{"pane", "p1"}, {"base", ""}, {"path", cut},
                          {"hash", git::Hash("one\nTWO\nthree\n")}, {"text", "lost\n"}})),
            "not a path in the worktree: " + cut);
  EXPECT_EQ(*base::ReadFile(repo_ + "/a.txt"), "one\nTWO\nthree\n");
  EXPECT_EQ(fails("", "git.file", params({{"pane", "p1"}, {"base", ""}, {"path", cut}})),
            "not a path in the worktree: " + cut);
}

TEST_F(GitMethods, LookupTurnAndOtherMachines) {
  // Both the pane and the base are unusable; the pane is reported, as the lookup comes first.
  EXPECT_EQ(fails("", "git.changes", params({{"pane", "nope"}, {"base", "turn"}})),
            "no session or pane \"nope\"");
  EXPECT_EQ(fails("", "git.file", params({{"pane", "p1"}, {"base", "turn"}})),
            "changes since the agent's last turn is not available with the kelvo daemon yet");
  // Refused before the parameters are read, so even a number is refused the same way.
  for (const char* m : {"git.changes", "git.file", "git.revert"}) {
    EXPECT_EQ(fails("m", m, base::json::Value(3)), "changes of a pane on m are not available yet");
  }
  EXPECT_EQ(fails("", "git.status", base::json::Value()), "unknown method \"git.status\"");
  // With an empty host the same number gets as far as decoding and fails there.
  EXPECT_FALSE(gitDispatch("", folder_, "git.changes", base::json::Value(3)).has_value());
}

TEST_F(GitMethods, SessionUsesTheHomeWorktree) {
  // The session's folder is empty, so the request falls back to the home directory, which is the
  // sandbox's own home here.
  gt::Sh(sb_.path(), "cd home && git init -q && printf 'h\\n' > h.txt && git add -A && "
                     "git commit -qm h && printf 'H\\n' > h.txt");
  auto ch = call<proto::GitChanges>("git.changes", params({{"pane", "s1"}, {"base", ""}}));
  EXPECT_EQ(ch.Root, sb_.path() + "/home");
  ASSERT_EQ(ch.Files.size(), 1u);
  EXPECT_EQ(ch.Files[0].Path, "h.txt");
}

TEST_F(GitMethods, RepositoryConfigRunsNothing) {
  // Each command configured below would create this file if git ran it, so its absence at the end
  // is the proof.
  std::string mark = sb_.path() + "/ran";
  // The attributes line ties every .txt file to the driver "evil", which brings its textconv into
  // play for a.txt.
  gt::Sh(repo_, "git config core.fsmonitor 'touch " + mark + "' && git config diff.external 'touch " +
                    mark + "' && git config core.pager 'touch " + mark + "' && "
                    "printf '*.txt diff=evil\\n' > .gitattributes && "
                    "git config diff.evil.textconv 'touch " + mark + "'");
  (void)call<proto::GitChanges>("git.changes", params({{"pane", "p1"}, {"base", ""}}));
  (void)call<proto::GitText>("git.file", params({{"pane", "p1"}, {"base", ""}, {"path", "a.txt"}}));
  EXPECT_FALSE(base::FileExists(mark));
}

}  // namespace
}  // namespace dravo::client
