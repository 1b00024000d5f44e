// The three language files checked by an independent reader (Python's json with a pairs
// hook, gen/filescheck.py), and the committed accessors against what the generator writes.
// The tests run in the package's folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/process.h"
#include "base/testutil/testutil.h"

namespace dravo::locales {
namespace {

// Runs the interpreter named by DRAVO_PYTHON3 with args after it. When the process cannot be run,
// the failure is recorded here and the caller gets a default result, so the test is already failed
// whatever its exit code check then reads.
base::ProcessResult python(std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.argv = {DRAVO_PYTHON3};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  // Keeps Python from leaving compiled bytecode beside the scripts in the package's folder.
  spec.env_add = {"PYTHONDONTWRITEBYTECODE=1"};
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : base::ProcessResult{};
}

// Reads in binary so that no line ending changes on the way to a copy. A file that cannot be
// opened gives an empty string, which the callers notice only when a search in it fails.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(FilesTest, TheFilesPassTheCheck) {
  auto r = python({"gen/filescheck.py"});
  EXPECT_EQ(r.exit_code, 0) << r.stdout_data << r.stderr_data;
}

TEST(FilesTest, TheAccessorsAreWhatEnJsonGives) {
  auto r = python({"gen/accessorsgen.py", "--check"});
  EXPECT_EQ(r.exit_code, 0) << r.stdout_data << r.stderr_data;
  // The accessor of a "time" placeholder names its parameter time_.
  std::string header = slurp("messages.h");
  // This positive search also backs the negative ones below, which would pass on an empty header.
  // Their opening parenthesis ends the name, so "MenuQuit(" does not match MenuQuitApp.
  EXPECT_NE(header.find("std::string CockpitWorkedFor(std::string_view time_);"), std::string::npos);
  // Messages that no screen shows have no accessor.
  for (const char* none : {"std::string MenuQuit(", "std::string HostSameAs(", "std::string CockpitAskSettle("})
    EXPECT_EQ(header.find(none), std::string::npos) << none;
}

// Each fault, put into a copy of the files, is found.
TEST(FilesTest, TheCheckFindsFaults) {
  struct Case {
    const char* name;
    std::string file;  // "*" for all three
    // Only the first occurrence of from is replaced in each file the case names.
    std::string from, to;
    std::string report;
  } cases[] = {
      {"duplicate key", "ja.json", "  \"toastCopied\": ", "  \"toastCopied\": \"x\",\n  \"toastCopied\": ",
       "ja.json: duplicate key 'toastCopied'"},
      {"one in a translation", "zh-Hans.json", "{count, plural, other {另外 # 个窗格}}",
       "{count, plural, one {一} other {另外 # 个窗格}}", "zh-Hans.json: sidebarMorePanes: plural cases"},
      {"English plural without one", "en.json", "{count, plural, one {# more pane} other {# more panes}}",
       "{count, plural, other {# more panes}}", "en.json: sidebarMorePanes: plural cases"},
      {"renamed placeholder", "ja.json", "\"{app}を終了\"", "\"{name}を終了\"", "ja.json: menuQuitApp: placeholders"},
      {"other order", "zh-Hans.json", "  \"menuSession\": \"会话\",\n  \"menuPane\": \"窗格\",",
       "  \"menuPane\": \"窗格\",\n  \"menuSession\": \"会话\",", "zh-Hans.json: not the keys of en.json in its order"},
      {"dot in a key", "*", "\"toastCopied\"", "\"toast.copied\"", "toast.copied: a key holds no dot"},
      {"target twice", "ja.json", "\"{target} を許可しますか？\"", "\"{target} を許可しますか？{target}\"",
       "ja.json: cockpitAskAllow holds {target} 2 times"},
      {"unshown message gone", "*", "  \"hostSameAs\"", "  \"hostSameAsGone\"",
       "en.json: hostSameAs, a message without accessor, is missing"},
      {"record in a translation", "ja.json", "  \"@@locale\": \"ja\",",
       "  \"@@locale\": \"ja\",\n  \"@toastCopied\": {\"placeholders\": {}},", "ja.json: metadata records stand in en.json only"},
      {"record type", "en.json", "\"type\": \"int\"", "\"type\": \"num\"", "needs exactly a type"},
      {"layout", "en.json", "\n  \"toastCopied\"", "\n    \"toastCopied\"", "en.json: not in the file layout"},
      {"locale", "zh-Hans.json", "\"@@locale\": \"zh-Hans\"", "\"@@locale\": \"zh\"", "zh-Hans.json: \"@@locale\""},
      {"select", "en.json", "\"Quit {app}\"", "\"Quit {app, select, other {x}}\"", "en.json: menuQuitApp: a select argument"},
  };
  // Each case gets a fresh folder with all three files, so that its own fault is the one thing
  // that differs from the real set.
  for (const auto& c : cases) {
    base::testutil::TempDir dir;
    bool changed = false;
    for (std::string lang : {"en", "ja", "zh-Hans"}) {
      std::string text = slurp(lang + ".json");
      if (c.file == "*" || c.file == lang + ".json") {
        // Once the wording of a language file moves on, from is no longer found and the case stops
        // here instead of checking an unchanged copy.
        auto at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, c.from.size(), c.to);
        changed = true;
      }
      // The stream is a temporary: it is flushed and closed at the end of this statement, before
      // Python reads the file.
      std::ofstream(dir.path() + "/" + lang + ".json", std::ios::binary) << text;
    }
    // Catches a case whose file name matches none of the three languages.
    ASSERT_TRUE(changed) << c.name;
    auto r = python({"gen/filescheck.py", dir.path()});
    // Python also exits with 1 on an uncaught exception, so the code alone proves little; the
    // report must stand on stdout too.
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_NE(r.stdout_data.find(c.report), std::string::npos) << c.name << ":\n" << r.stdout_data;
  }
}

}  // namespace
}  // namespace dravo::locales
