/*
 * Checks the harness registry against the built-in archive and against folders written on the
 * spot. A table of expected values is compared row by row with what Load returns, so the
 * registry's order is tested along with the fields. The folder tests write small manifests to a
 * temporary directory and look at both halves of Load's result, the manifests kept and the errors.
 * The archive tests build gzip tars in memory and pass them to readBundle, or read the bytes of
 * bundledArchive directly.
 */
#include "internal/harness/registry.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/format.h"
#include "base/testutil/testutil.h"

namespace kelvo::harness {
namespace {

// "N2 W1 I1 D1": rules by state in document order of the letters.
std::string shape(const std::vector<ScreenRule>& rules) {
  std::map<char, int> n;
  for (const ScreenRule& r : rules) {
    // A state outside the three named here counts as D, so a D in a shape means "none of the
    // others".
    char c = r.State == "needs_input" ? 'N' : r.State == "working" ? 'W' : r.State == "idle" ? 'I' : 'D';
    n[c]++;
  }
  std::string out;
  // The letters come out in this fixed order whatever order the rules have in the manifest, and
  // absent ones are skipped. Rules working, needs_input, working give "N1 W2"; no rules give "".
  for (char c : std::string("NWID")) {
    if (n[c] == 0) continue;
    if (!out.empty()) out += ' ';
    out += c + std::to_string(n[c]);
  }
  return out;
}

// One row of expected values for a built-in manifest. Title and notify hold a bare shape without a
// line count, and "" there means the block has no rules.
struct Want {
  const char* id;
  const char* name;
  int prio;
  const char* command;
  const char* screen;  // "off", "-" or "LINES: shape"
  const char* title;
  const char* notify;
  const char* reader;
  int resume;  // -1 none, else kept flags * 100 + options * 10 + risky (0 when only argv)
  const char* images;
};

// Rows stand in the order of Manifests(): priority 60 first, then the 50s by id in byte order. A
// new built-in manifest needs its row at the sorted place, and the counts written as 25 and 26 in
// these tests go up with it.
const Want kBuiltin[] = {
    {"omp", "oh-my-pi", 60, "omp", "-", "", "", "", -1, "path_text"},
    {"aider", "Aider", 50, "aider", "off", "", "", "", -1, "path_text"},
    {"amp", "Amp", 50, "amp", "8: N2 W2", "N1 W1 I1", "", "amp-thread", -1, "path_text"},
    {"antigravity", "Antigravity", 50, "agy", "12: N4 W2", "", "", "", 0, "path_text"},
    {"claude-code", "Claude Code", 50, "claude", "10: N8 W5 I1", "W1 I1", "N1 I1", "claude-code-jsonl", 553,
     "path_paste"},
    {"cline", "Cline", 50, "cline", "24: N3 W1 I1", "", "", "", -1, "path_text"},
    {"codex", "Codex", 50, "codex", "8: N5 W1 I1", "N1 W1", "N1 D1", "codex-rollout", 596, "path_paste"},
    {"copilot", "GitHub Copilot", 50, "copilot", "8: N1 W2", "", "", "copilot-events", 847, "path_text"},
    {"crush", "Crush", 50, "crush", "40: N1", "", "", "", -1, "path_paste"},
    {"cursor-agent", "Cursor Agent", 50, "cursor-agent", "8: N2 W3", "", "", "cursor-jsonl", 0, "path_text"},
    {"devin", "Devin", 50, "devin", "8: N2 W3 I2", "", "", "", 0, "path_text"},
    {"droid", "Droid", 50, "droid", "8: N2 W1", "", "", "", 0, "path_text"},
    {"gemini-cli", "Gemini CLI", 50, "gemini", "8: N1 W1 I1", "N1 W1 I1", "", "gemini-chat", -1, "path_text"},
    {"goose", "goose", 50, "goose", "10: N2 W1", "", "", "", -1, "path_text"},
    {"grok", "Grok", 50, "grok", "12: N4 W3 I1", "N1 W1 I1", "", "", 0, "path_text"},
    {"hermes", "Hermes", 50, "hermes", "14: N4 W2", "N1 W1 I1", "", "", 0, "path_text"},
    {"kilo", "Kilo Code", 50, "kilo", "8: N1 W1", "", "", "", 0, "path_paste"},
    {"kimi", "Kimi", 50, "kimi", "8: N3 W3", "", "", "", 0, "path_text"},
    {"kiro", "Kiro", 50, "kiro-cli", "8: N6 W1 I1", "W1", "", "", -1, "path_text"},
    {"letta", "Letta", 50, "letta", "20: N1 W2 I1", "N1 W1", "", "", 0, "path_text"},
    {"maki", "Maki", 50, "maki", "8: N2 W1 I2", "", "", "", -1, "path_text"},
    {"opencode", "opencode", 50, "opencode", "8: N1 W2 I1", "", "", "opencode-service", 100, "path_paste"},
    {"pi", "Pi", 50, "pi", "12: W2", "", "", "pi-jsonl", 30, "path_text"},
    {"qoder", "Qoder", 50, "qoder", "8: N1 W2", "", "", "", 0, "path_text"},
    {"qwen", "Qwen Code", 50, "qwen", "30: N4 W2 I1", "N1 W1", "", "qwen-chat", 0, "path_text"},
};

// Opens the archive by itself first, so that a damaged archive shows up apart from a manifest that
// does not parse.
TEST(Registry, BuiltinManifests) {
  auto [files, err] = bundledFiles();
  EXPECT_FALSE(err) << err->Message();
  ASSERT_EQ(files.size(), 25u);
  for (const bundledFile& f : files) EXPECT_TRUE(f.name.starts_with("manifests/")) << f.name;

  auto [reg, errors] = Load({});
  for (const LoadError& e : errors) ADD_FAILURE() << e.Source << ": " << e.Err.Message();
  // This has to stop the test on a mismatch, because the loop below indexes the manifests by table
  // row.
  ASSERT_EQ(reg.Manifests().size(), std::size(kBuiltin));
  // Adds up the osc_progress rules over all manifests; the total is checked after the loop.
  int progress = 0;
  for (size_t i = 0; i < std::size(kBuiltin); ++i) {
    const Want& w = kBuiltin[i];
    const Manifest& m = reg.Manifests()[i];
    SCOPED_TRACE(w.id);
    EXPECT_EQ(m.ID, w.id);
    EXPECT_EQ(m.DisplayName, w.name);
    EXPECT_EQ(m.Priority, w.prio);
    EXPECT_EQ(m.Command(), w.command);
    // The pair is where the manifest came from and whether it took the place of a built-in one, so
    // the second half is false here.
    EXPECT_EQ(m.Source(), std::make_pair(std::string("bundled"), false));
    EXPECT_EQ(m.SchemaVersion, 1);
    // A disabled screen that still has rules gets a text that matches no row, so it fails wherever
    // the row says "off".
    std::string screen = m.Screen.Enabled ? std::to_string(m.Screen.Lines) + ": " + shape(m.Screen.Rule)
                                          : (m.Screen.Rule.empty() ? "off" : "disabled with rules");
    // "-" asks only that screen reading is off and lets rules remain; "off" also demands that
    // there are none.
    if (std::string(w.screen) == "-") {
      EXPECT_FALSE(m.Screen.Enabled);
    } else {
      EXPECT_EQ(screen, w.screen);
    }
    EXPECT_EQ(shape(m.Title.Rule), w.title);
    // The title block must be on exactly when it has rules.
    EXPECT_EQ(m.Title.Enabled, !m.Title.Rule.empty());
    EXPECT_EQ(shape(m.Notify.Rule), w.notify);
    EXPECT_EQ(m.Transcript.Reader, w.reader);
    EXPECT_EQ(m.Transcript.Enabled(), *w.reader != '\0');
    if (w.resume < 0) {
      EXPECT_TRUE(m.Resume.Argv.empty());
    } else {
      EXPECT_FALSE(m.Resume.Argv.empty());
      // The three counts are packed into one number: 553 is 5 kept flags, 5 options and 3 risky
      // ones. The digits read back clearly only while options and risky each stay below ten.
      EXPECT_EQ(m.Resume.KeepFlags.size() * 100 + m.Resume.KeepOptions.size() * 10 + m.Resume.KeepRisky.size(),
                size_t(w.resume));
      EXPECT_EQ(m.Resume.Source, "unverified");
    }
    EXPECT_EQ(m.Input.Submit, "cr");
    EXPECT_EQ(m.Input.BracketedPaste, true);
    EXPECT_EQ(m.Input.Images, w.images);
    EXPECT_EQ(m.Input.Source, "unverified");
    EXPECT_EQ(m.Input.FocusBeforeSubmit, m.ID == "copilot");
    EXPECT_EQ(m.SharedServer, m.ID == "codex");
    // Writing rules: needs_input above working above idle (but for Claude Code's one rule of
    // older phrases), and idle rules pin the input box.
    int minNeeds = 1 << 30, maxWork = -1, minWork = 1 << 30, maxIdle = -1;
    for (const ScreenRule& r : m.Screen.Rule) {
      // A rule that reads more than the prompt box needs a plain substring in All or a regex at
      // the top of its gate; a gate made only of Any, Not or nested groups fails here.
      EXPECT_FALSE(r.Gate.All.empty() && r.Gate.Regex.empty() && r.Region != "prompt_box") << r.Message;
      // The cut at 45 holds for each manifest, so a needs_input rule at 45 or below is left out of
      // the ordering check.
      if (r.State == "needs_input" && r.Priority > 45) minNeeds = std::min<int>(minNeeds, int(r.Priority));
      if (r.State == "working") {
        maxWork = std::max<int>(maxWork, int(r.Priority));
        minWork = std::min<int>(minWork, int(r.Priority));
      }
      if (r.State == "idle") {
        maxIdle = std::max<int>(maxIdle, int(r.Priority));
        EXPECT_TRUE(r.Region == "prompt_box" || r.Gate.provesShape());
      }
    }
    // The start values make this pass when one side has no rules: maxWork stays at -1 and minNeeds
    // at 2^30.
    EXPECT_LT(maxWork, minNeeds);
    // Idle is compared with working only when the manifest has rules of both states.
    if (maxIdle >= 0 && minWork < (1 << 30)) {
      EXPECT_LT(maxIdle, minWork);
    }
    // Title and notify blocks share one type, so both go through the same loop.
    for (const Title* t : {&m.Title, &m.Notify}) {
      for (const ScreenRule& r : t->Rule) {
        if (r.Region == "osc_progress") ++progress;
        if (r.State == "done") {
          EXPECT_EQ(r.Priority, 0);
        }
      }
    }
  }
  // The sum runs over the title and notify blocks of all built-in manifests, so adding or dropping
  // one osc_progress rule changes this number.
  EXPECT_EQ(progress, 4);
  // From here on come fields the table has no column for, checked on the manifests that use them.
  const Manifest* claude = reg.Get("claude-code");
  ASSERT_NE(claude, nullptr);
  EXPECT_EQ(claude->Box.Region, "prompt_box");
  EXPECT_EQ(reg.Get("codex")->Box.Region, "");
  EXPECT_FALSE(reg.Get("codex")->Box.empty.empty());
  EXPECT_EQ(reg.Get("nothing"), nullptr);
  EXPECT_EQ(reg.Get("opencode")->Screen.FoldCase, false);
  EXPECT_EQ(reg.Get("gemini-cli")->Transcript.Exclude.size(), 2u);
  EXPECT_EQ(reg.Get("qwen")->Transcript.Exclude.size(), 1u);
  EXPECT_FALSE(reg.Get("amp")->Transcript.SessionFile.empty());
  EXPECT_TRUE(reg.Get("opencode")->Transcript.BySession);
}

// A small user manifest that takes the built-in codex id. It sets no priority, so a test can put
// one in front of it.
constexpr std::string_view kCodex = R"(schema_version = 1
id = "codex"
display_name = "My Codex"
[detect]
comm = ["codex"]
)";

// ASSERT_TRUE needs a void function. A failed write marks the test as failed and leaves this
// helper, but the calling test runs on.
void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  ASSERT_TRUE(base::WriteFile(p.string(), text));
}

// Folder a holds one file for each case: an override, two files with one id, a syntax error, names
// without the .toml ending and a FIFO. Folder b holds a second override of codex.
TEST(Registry, UserFolders) {
  base::testutil::TempDir tmp;
  auto a = tmp / "a", b = tmp / "b";
  write(a / "codex.toml", kCodex);
  write(a / "mine.toml", "schema_version = 1\nid = \"mine\"\npriority = 70\n[detect]\ncomm = [\"mine-agent\"]\n");
  // Same id as mine.toml. This name sorts later, and the checks below expect the later file to
  // win.
  write(a / "zz.toml", "schema_version = 1\nid = \"mine\"\npriority = 70\n[detect]\ncomm = [\"mine-two\"]\n");
  write(a / "claude.toml", "schema_version = 1\nid = \"claude-code\"\n[detect\n");
  // This file and notes.txt hold a valid codex manifest, so reading either would move the codex
  // source away from codex.toml. The ending must be .toml in lower case.
  write(a / "other.TOML", kCodex);
  write(a / "notes.txt", kCodex);
  // The priority goes in front because a key written after [detect] would belong to that table in
  // TOML.
  write(b / "codex.toml", "priority = 1\n" + std::string(kCodex));
  // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so a
  // loader that opened it that way would hang the test.
  mkfifo((a / "fifo.toml").c_str(), 0600);

  {
    auto [reg, errors] = Load({a.string()});
    const Manifest* codex = reg.Get("codex");
    ASSERT_NE(codex, nullptr);
    EXPECT_EQ(codex->DisplayName, "My Codex");
    EXPECT_EQ(codex->Source(), std::make_pair((a / "codex.toml").string(), true));
    const Manifest* mine = reg.Get("mine");
    ASSERT_NE(mine, nullptr);
    // The flag is false although zz.toml took the place of mine.toml: it tells only of built-in
    // manifests, and none has the id "mine".
    EXPECT_EQ(mine->Source(), std::make_pair((a / "zz.toml").string(), false));
    EXPECT_EQ(mine->Command(), "mine-two");
    EXPECT_EQ(reg.Manifests()[0].ID, "mine");  // priority 70 comes before omp's 60
    // The broken file leaves the built-in manifest; the FIFO is refused without waiting.
    EXPECT_EQ(reg.Get("claude-code")->Source().first, "bundled");
    // Just the broken file and the FIFO give errors, in order of file name; the files with other
    // endings are passed over silently.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Source, (a / "claude.toml").string());
    EXPECT_TRUE(errors[0].Err.Message().starts_with((a / "claude.toml").string() + ": toml: line "))
        << errors[0].Err.Message();
    EXPECT_EQ(errors[1].Source, (a / "fifo.toml").string());
    // 25 built-in ones plus "mine". The codex override replaces an entry, and the two "mine" files
    // count once.
    EXPECT_EQ(reg.Manifests().size(), 26u);
  }
  {
    // The empty folder name is skipped without an error, and b comes after a, so its codex wins.
    auto [reg, errors] = Load({a.string(), "", b.string()});
    const Manifest* codex = reg.Get("codex");
    EXPECT_EQ(codex->Source(), std::make_pair((b / "codex.toml").string(), true));
    EXPECT_EQ(codex->Priority, 1);
    EXPECT_EQ(reg.Manifests().back().ID, "codex");
  }
  {
    // A file over the cap is refused with one error; one at the cap is read.
    auto c = tmp / "c";
    // The text is exactly at the cap: kCodex, 2 bytes of "# ", the cap less kCodex less 3 bytes of
    // filler, and 1 newline make 4194304.
    std::string pad = std::string(kCodex) + "# " + std::string(kMaxManifestBytes - kCodex.size() - 3, 'x') + "\n";
    write(c / "at.toml", pad);
    write(c / "over.toml", pad + "\n");
    auto [reg, errors] = Load({c.string()});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Source, (c / "over.toml").string());
    EXPECT_NE(errors[0].Err.Message().find("larger than 4194304 bytes"), std::string::npos)
        << errors[0].Err.Message();
    // over.toml sorts after at.toml and would have taken the id had it been read, so this source
    // shows it was left out as a whole.
    EXPECT_EQ(reg.Get("codex")->Source().first, (c / "at.toml").string());
  }
  {
    // A folder that does not exist counts as empty, so a person without one sees no error.
    auto [reg, errors] = Load({(tmp / "missing").string()});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(reg.Manifests().size(), 25u);
  }
}

// Writes one file more than kMaxFolderFiles and expects a single error for the folder, not one for
// each file left out.
TEST(Registry, FolderLimit) {
  base::testutil::TempDir tmp;
  for (int i = 0; i < 1025; ++i) {
    char name[32];
    // The zero padding makes byte order agree with number order, so m1024.toml is the last name
    // and the one dropped. The ids are not padded.
    std::snprintf(name, sizeof name, "m%04d.toml", i);
    write(tmp / name, base::Sprintf("schema_version = 1\nid = \"m%d\"\n[detect]\ncomm = [\"agent-%d\"]\n", i, i));
  }
  auto [reg, errors] = Load({tmp.path()});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Source, tmp.path());
  EXPECT_EQ(errors[0].Err.Message(), tmp.path() + ": 1025 harness files, only the first 1024 are read");
  EXPECT_EQ(reg.Manifests().size(), 25u + 1024u);
  EXPECT_EQ(reg.Get("m1024"), nullptr);
}

// Walks the fallbacks in order: KELVO_HARNESS_DIR as given with its trailing slash, then
// XDG_CONFIG_HOME, then .config below HOME.
TEST(Registry, UserDir) {
  base::testutil::ScopedEnv env{"KELVO_HARNESS_DIR", "XDG_CONFIG_HOME", "HOME"};
  env.Set("HOME", "/home/u");
  env.Set("KELVO_HARNESS_DIR", "/x/harness/");
  EXPECT_EQ(UserDir(), "/x/harness/");
  // Set but empty counts as not set, so the next variable decides.
  env.Set("KELVO_HARNESS_DIR", "");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(UserDir(), "/cfg/kelvo/harnesses");
  env.Unset("XDG_CONFIG_HOME");
  EXPECT_EQ(UserDir(), "/home/u/.config/kelvo/harnesses");
}

// With nothing to detect the command is the id; with a Comm entry it is that entry. The last step
// gives Argv0 and Comm the same name, so it does not show which one is read first.
TEST(Registry, Command) {
  Manifest m;
  m.ID = "id";
  EXPECT_EQ(m.Command(), "id");
  m.Detect.Comm = {"cline"};
  EXPECT_EQ(m.Command(), "cline");
  m.Detect.Argv0 = {"claude"};
  m.Detect.Comm = {"claude"};
  EXPECT_EQ(m.Command(), "claude");
}

// A gzip-compressed tar archive of the given members ("name/" is a folder); cut trims the
// compressed stream.
struct member {
  std::string name;
  std::string data;
};

std::string archiveOf(const std::vector<member>& members) {
  std::string out;
  // libarchive writes into this fixed buffer and does not grow it, so it must hold the largest
  // archive built here, whose input is a little over 4 MiB.
  out.resize(16 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_ustar(a);
  archive_write_add_filter_gzip(a);
  // A last block size of 1 means no padding at the end, so used is the length of the gzip stream
  // itself.
  archive_write_set_bytes_in_last_block(a, 1);
  EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
  for (const member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    bool dir = m.name.ends_with("/");
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The tar header carries the size and is written before the data, so it must be set by now.
    archive_entry_set_size(e, dir ? 0 : la_int64_t(m.data.size()));
    archive_write_header(a, e);
    if (!dir) archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  // Closing flushes the compressor, so used is final only after it.
  out.resize(used);
  return out;
}

// Reading stops at the first member it does not accept and returns the files before it: "folder
// entry" keeps a.toml but not b.toml, which follows the folder.
TEST(Registry, HandMadeArchives) {
  std::string ok = "schema_version = 1\n";
  struct Case {
    const char* name;
    std::string archive;
    size_t files;
    const char* err;  // "" for none
  } cases[] = {
      {"plain", archiveOf({{"a.toml", ok}, {"b.toml", ok}}), 2, ""},
      {"folder entry", archiveOf({{"a.toml", ok}, {"dir/", ""}, {"b.toml", ok}}), 1,
       "bundled manifests: unexpected entry \"dir/\""},
      {"not toml", archiveOf({{"readme.md", ok}}), 0, "bundled manifests: unexpected entry \"readme.md\""},
      {"nested", archiveOf({{"x/a.toml", ok}}), 0, "bundled manifests: unexpected entry \"x/a.toml\""},
      {"4 MiB + 1", archiveOf({{"a.toml", ok}, {"big.toml", std::string((4 << 20) + 1, '#')}}), 1,
       "bundled manifests: unexpected entry \"big.toml\""},
      {"not gzip", "plain bytes", 0, "bundled manifests: gzip: invalid header"},
  };
  for (const Case& c : cases) {
    auto [files, err] = readBundle(c.archive);
    EXPECT_EQ(files.size(), c.files) << c.name;
    if (*c.err == '\0') {
      EXPECT_FALSE(err) << c.name << ": " << err->Message();
    } else {
      ASSERT_TRUE(err) << c.name;
      // Compares only the start, so the message may go on with details.
      EXPECT_TRUE(err->Message().starts_with(c.err)) << c.name << ": " << err->Message();
    }
  }
  // A stream cut short keeps the files before the break.
  std::string big(200000, 'x');
  // 7919 leaves 15 when divided by 26, and 15 shares no factor with 26, so the text runs through
  // all letters (a, p, e, t, ...) before it repeats.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7919 % 26));
  std::string whole = archiveOf({{"a.toml", ok}, {"b.toml", ok}, {"c.toml", big}});
  // The cut falls inside c.toml, which is then dropped whole, while the two small files before it
  // come back complete.
  auto [files, err] = readBundle(std::string_view(whole).substr(0, whole.size() * 2 / 3));
  EXPECT_TRUE(err);
  ASSERT_EQ(files.size(), 2u);
  // The reader puts "manifests/" in front; the member in the archive is plain "a.toml".
  EXPECT_EQ(files[0].name, "manifests/a.toml");
  EXPECT_EQ(files[1].data, ok);
}

// Goes through libarchive instead of readBundle, because a bundledFile carries neither times nor
// owners.
TEST(Registry, BundleIsDeterministic) {
  // Members sorted by name, modification time 0 and owner 0, so every build packs the same
  // bytes.
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  std::string_view data = bundledArchive();
  ASSERT_EQ(archive_read_open_memory(a, data.data(), data.size()), ARCHIVE_OK);
  archive_entry* e = nullptr;
  std::string last;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    std::string name = archive_entry_pathname(e);
    // The strict comparison also rules out two members with the same name.
    EXPECT_LT(last, name);
    last = name;
    EXPECT_EQ(archive_entry_mtime(e), 0);
    EXPECT_EQ(archive_entry_uid(e), 0);
  }
  archive_read_free(a);
  // The gzip header's time field (bytes 4 to 7) is zero.
  ASSERT_GT(data.size(), 10u);
  // The length is given because a view made from the bare literal would end at its first NUL and
  // be empty.
  EXPECT_EQ(data.substr(4, 4), std::string_view("\0\0\0\0", 4));
}

}  // namespace
}  // namespace kelvo::harness
