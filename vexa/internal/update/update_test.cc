/*
 * Exercises version order, signatures, manifest decoding, archive unpacking, delta packages and
 * feed resolution against inputs built in memory. Archive and delta tests write real files, but
 * under temporary folders, and the feed test answers requests from a map of JSON pages instead of
 * a network. Helpers from testpack_test.h build the packages, which then go through the public
 * functions as a download would. Expected error texts are compared word for word in many cases, so
 * rewording a message in the code under test breaks them.
 */
#include "vexa/internal/update/update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/update/testpack_test.h"

namespace vexa::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using base::testutil::TempDir;
using json = nlohmann::json;

// Each pair is compared both ways, so a result that is right in one direction but not mirrored in
// the other fails too.
TEST(UpdateVersions, Order) {
  struct Case {
    const char *a, *b;
    int want;
  };
  // The table fixes the less obvious rules: a leading v, leading zeros and build text after + do
  // not count; a longer number list wins when the shared parts are equal, so 1.2 is below 1.2.0; a
  // prerelease is below its release; numeric parts compare as numbers, so rc.2 is below rc.10; and
  // a numeric prerelease part is below a word.
  for (const auto& c : std::vector<Case>{{"v1.2.3", "1.2.3", 0},
                                         {"1.2.3+build7", "1.2.3", 0},
                                         {"1.10", "1.9", 1},
                                         {"1.2", "1.2.0", -1},
                                         {"1.2.0", "1.2.0.1", -1},
                                         {"1.0.0-rc.1", "1.0.0", -1},
                                         {"1.0.0-rc.2", "1.0.0-rc.10", -1},
                                         {"1.0.0-beta", "1.0.0-alpha", 1},
                                         {"1.0.0-1", "1.0.0-alpha", -1},
                                         {"01.2", "1.2", 0},
                                         {"2.0", "10.0", -1}}) {
    EXPECT_EQ(Compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(Compare(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(UpdateSignatures, KeysAndSignatures) {
  KeyPair k;
  std::string text = k.publicText();
  ASSERT_TRUE(ParsePublicKey("  " + text + "\n").has_value()) << "white space around the key is fine";
  std::string raw(32, 'k');
  // Lengths of 31 and 33 bytes lie on either side of the required 32. The last case swaps one
  // character for '*', which is not in the Base64 alphabet, and keeps the text's length, so the
  // length alone cannot be what refuses it.
  for (const std::string& bad : {base::base64::Encode(std::string(31, 'k')), base::base64::Encode(std::string(33, 'k')),
                                 base::base64::EncodeRaw(raw), text.substr(0, 20) + "*" + text.substr(21)}) {
    auto r = ParsePublicKey(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message(), "invalid update public key");
  }
  std::string key = ParsePublicKey(text).value();
  std::string package = "the package bytes";
  auto digest = base::Sha256Sum(package);
  // The view borrows the digest's bytes, so digest must outlive d. The length is given explicitly
  // because a raw digest may contain zero bytes.
  std::string_view d(reinterpret_cast<const char*>(digest.data()), digest.size());
  EXPECT_TRUE(Verify(key, d, k.signPackage(package)).has_value());
  // The signature is over the raw digest: one of the package itself or its hex text fails.
  for (const std::string& wrong : {k.sign(package), k.sign(base::Sha256Hex(package))}) {
    auto r = Verify(key, d, wrong);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "the update is not signed with the app's key");
  }
  // Here the digest and the form of the signature are right and only the signer differs.
  KeyPair other;
  EXPECT_FALSE(Verify(key, d, other.signPackage(package)).has_value());
}

TEST(UpdateManifest, StrictDecoding) {
  auto m = DecodeManifest(R"({"version":"2.0","url":"https://x/p.tar.gz","size":10,"signature":"s",
    "deltas":[{"from":"1.0","url":"https://x/d","size":5,"signature":"t"}],"unknown":{"a":1}})");
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  EXPECT_EQ(m->Version, "2.0");
  // ASSERT rather than EXPECT: the next line dereferences the pointer, which is null when no delta
  // matches.
  ASSERT_NE(m->delta("1.0"), nullptr);
  EXPECT_EQ(m->delta("1.0")->Size, 5);
  EXPECT_EQ(m->delta("1.0.0"), nullptr) << "delta versions match exactly";
  // In order: a repeated key, text after the object, a string where a number belongs, a number
  // where a string belongs, and a top level that is not an object.
  for (const char* bad : {R"({"version":"1","version":"2"})", R"({"version":"1"} x)", R"({"size":"10"})",
                          R"({"deltas":[{"from":1}]})", R"([1])"}) {
    EXPECT_FALSE(DecodeManifest(bad).has_value()) << bad;
  }
  // Version with a capital counts as an unknown key and is ignored. Decoding therefore succeeds
  // with the field left empty, which also shows that a manifest without a version is not a
  // decoding error; a caller has to check for that itself.
  auto cased = DecodeManifest(R"({"Version":"2"})");
  ASSERT_TRUE(cased.has_value());
  EXPECT_EQ(cased->Version, "") << "keys match exactly";
}

// --- archives -----------------------------------------------------------------------------

base::Status extract(const std::vector<TarEntry>& entries, const std::string& dir) {
  // Entries are packed in the order given, which matters where a later entry is written through an
  // earlier link.
  StringReader r(tarGz(entries));
  return ExtractArchive(r, dir);
}

// The folders bin and Contents/Frameworks have no entries of their own, so the unpacker must
// create parents. The link's target is not in the archive either: a link is judged by where it
// points, not by whether something is there.
TEST(UpdateArchive, WritesFilesFoldersAndInnerLinks) {
  TempDir dir;
  std::string out = dir.path() + "/app";
  auto r = extract({{"./Nuvi.app/bin/dravo", '0', "elf", 0755},
                    {"Nuvi.app/Contents/Frameworks/x", '2', "../Resources/y"},
                    {"Nuvi.app/share", '5', ""}},
                   out);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(base::ReadFile(out + "/Nuvi.app/bin/dravo").value(), "elf");
  struct stat st;
  ::stat((out + "/Nuvi.app/bin/dravo").c_str(), &st);
  EXPECT_TRUE(st.st_mode & 0100);
  // read_symlink returns the stored text without following it, so the missing target does not
  // matter.
  EXPECT_EQ(fs::read_symlink(out + "/Nuvi.app/Contents/Frameworks/x").string(), "../Resources/y");
  EXPECT_TRUE(fs::is_directory(out + "/Nuvi.app/share"));
}

TEST(UpdateArchive, RefusesWhatWouldLeaveTheFolder) {
  struct Case {
    std::vector<TarEntry> entries;
    const char* want;
  };
  // Link targets are counted from the link's own folder: for a/b/x, two steps up from a/b reach
  // the root and the third in ../../../y leaves it. The hard link (type 1) is refused although its
  // target a/f is inside, and so is the FIFO (type 6).
  std::vector<Case> cases = {
      {{{"../x", '0', "x"}}, "invalid path in update archive: \"../x\""},
      {{{"/etc/x", '0', "x"}}, "invalid path in update archive: \"/etc/x\""},
      {{{"a/../../x", '0', "x"}}, "invalid path in update archive: \"a/../../x\""},
      {{{"a/b/x", '2', "../../../y"}}, "update archive link \"a/b/x\" points outside the app"},
      {{{"a/x", '2', "/etc"}}, "update archive link \"a/x\" points outside the app"},
      {{{"a/f", '0', "x"}, {"a/h", '1', "a/f"}}, "unsupported entry in update archive: \"a/h\""},
      {{{"a/p", '6', ""}}, "unsupported entry in update archive: \"a/p\""},
  };
  for (const auto& c : cases) {
    // A fresh folder per case keeps what one refused archive may have written before its bad entry
    // away from the next.
    TempDir dir;
    auto r = extract(c.entries, dir.path() + "/app");
    ASSERT_FALSE(r.has_value()) << c.want;
    EXPECT_EQ(r.error().Message(), c.want);
  }
  // Only a gzip stream is a package: a bare tar, two gzip layers or nothing at all is refused.
  std::string inner = tarGz({{"a/x", '0', "x"}}, false);
  std::string twice = gzipOf(tarGz({{"a/x", '0', "x"}}));
  for (const std::string& pkg : {inner, twice, std::string()}) {
    TempDir out;
    StringReader r(pkg);
    auto bad = ExtractArchive(r, out.path() + "/app");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().Message(), "gzip: invalid header");
    EXPECT_FALSE(fs::exists(out.path() + "/app/a/x"));
  }

  // A link chain that is harmless word by word but leads out when followed: the write through
  // it fails and nothing lands outside.
  TempDir dir;
  std::string app = dir.path() + "/app";
  // By words alone, l1 is the app folder and l1/.. is a, both inside. Followed on disk, l1 leads
  // to the app folder and the .. after it to that folder's parent, so a/l2/x would land beside
  // app. Checking link texts one by one cannot catch this; the write itself has to.
  auto r = extract({{"a/l1", '2', ".."}, {"a/l2", '2', "l1/.."}, {"a/l2/x", '0', "escaped"}}, app);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(fs::exists(dir.path() + "/x"));
  EXPECT_FALSE(fs::exists(app + "/x"));
}

// --- delta packages -------------------------------------------------------------------------

struct DeltaFixture {
  // The body runs after all the member initializers below, so the paths and oldExe are ready here.
  // newDir is deliberately left uncreated, since ApplyDelta requires that it not exist.
  DeltaFixture() {
    fs::create_directories(oldDir + "/bin");
    base::WriteFile(oldDir + "/bin/dravo", oldExe);
    base::WriteFile(oldDir + "/readme", "same");
  }
  base::Status apply(const std::string& pkg, const std::string& from = "1.0", const std::string& to = "2.0") {
    StringReaderAt r(pkg);
    return ApplyDelta(r, r.size(), from, to, oldDir, newDir);
  }
  // Must stay the first member: oldDir and newDir are built from its path, and members are
  // initialized in declaration order.
  TempDir dir;
  std::string oldDir = dir.path() + "/old";
  std::string newDir = dir.path() + "/new";
  std::string oldExe = "0123456789abcdef";
};

TEST(UpdateDelta, BuildsTheNewFolder) {
  DeltaFixture f;
  // New executable: the old bytes each plus one, then "XYZ".
  std::string newExe;
  for (char c : f.oldExe) newExe += char(c + 1);
  newExe += "XYZ";
  // One control step: 16 old bytes are each added to a difference byte of 1, then 3 bytes are
  // taken from the extra text, giving 19 in all. The first byte '0' becomes '1' and the last 'f'
  // becomes 'g'.
  std::string p = patch({{f.oldExe.size(), 3, 0}}, std::string(f.oldExe.size(), '\x01'), "XYZ");
  std::string fresh = "brand new";
  // The entries cover each way to make an item: a folder; a patch (from and data); an unchanged
  // copy (from alone); new deflated content (data alone); and a link. notes and lib are not
  // listed, so their folders must be created on the way.
  json entries = json::array({
      {{"path", "bin"}, {"dir", true}},
      {{"path", "bin/dravo"}, {"mode", 0755}, {"size", newExe.size()}, {"sha256", base::Sha256Hex(newExe)}, {"from", "bin/dravo"}, {"data", p.size()}},
      {{"path", "readme"}, {"size", 4}, {"sha256", base::Sha256Hex("same")}, {"from", "readme"}},
      {{"path", "notes/new.txt"}, {"size", fresh.size()}, {"sha256", base::Sha256Hex(fresh)}, {"data", deflateRaw(fresh).size()}},
      {{"path", "lib/link"}, {"link", "../readme"}},
  });
  // The blocks carry no names: they must follow the order of the entries that have data, here the
  // patch and then the new text.
  auto r = f.apply(deltaPackage("1.0", "2.0", entries, {p, deflateRaw(fresh)}));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(base::ReadFile(f.newDir + "/bin/dravo").value(), newExe);
  EXPECT_EQ(base::ReadFile(f.newDir + "/readme").value(), "same");
  EXPECT_EQ(base::ReadFile(f.newDir + "/notes/new.txt").value(), fresh);
  EXPECT_EQ(fs::read_symlink(f.newDir + "/lib/link").string(), "../readme");
}

TEST(UpdateDelta, DamagedPackagesAreRefusedBeforeAnyWrite) {
  std::string ok = deflateRaw("x");
  // Builds an entry that is valid apart from the path given, so a case that uses it fails for the
  // one thing it changes.
  auto file = [&](const std::string& path) {
    return json{{"path", path}, {"size", 1}, {"sha256", base::Sha256Hex("x")}, {"data", ok.size()}};
  };
  struct Case {
    const char* name;
    std::string pkg;
    const char* want;
  };
  // The magic line is 13 bytes with its newline, so substr(13) below keeps all that follows it,
  // and the 12-byte case stops one byte short. One byte added to or cut from this package makes
  // the block sizes disagree with its length.
  std::string good = deltaPackage("1.0", "2.0", json::array({file("a")}), {ok});
  std::vector<Case> cases = {
      {"12 bytes", std::string("vexa delta 1"), "not a delta update"},
      {"another version digit", "vexa delta 2\n" + good.substr(13), "not a delta update"},
      {"other versions", deltaPackage("0.9", "2.0", json::array({file("a")}), {ok}),
       "the delta updates 0.9 to 2.0, not 1.0 to 2.0"},
      {"repeated path", deltaPackage("1.0", "2.0", json::array({file("a"), file("a")}), {ok, ok}), "damaged delta update"},
      {"path .", deltaPackage("1.0", "2.0", json::array({file(".")}), {ok}), "damaged delta update"},
      {"path with ..", deltaPackage("1.0", "2.0", json::array({file("a/../b")}), {ok}), "damaged delta update"},
      {"dir and link", deltaPackage("1.0", "2.0", json::array({{{"path", "d"}, {"dir", true}, {"link", "x"}}}), {}), "damaged delta update"},
      {"folder with data", deltaPackage("1.0", "2.0", json::array({{{"path", "d"}, {"dir", true}, {"data", 1}}}), {"x"}), "damaged delta update"},
      {"file with neither from nor data", deltaPackage("1.0", "2.0", json::array({{{"path", "f"}, {"size", 0}}}), {}), "damaged delta update"},
      {"blocks end before the package", good + "z", "damaged delta update"},
      {"blocks run past the package", good.substr(0, good.size() - 1), "damaged delta update"},
      {"a link out", deltaPackage("1.0", "2.0", json::array({{{"path", "Contents/A/x"}, {"link", "../../../y"}}}), {}),
       "delta update link \"Contents/A/x\" points outside the app"},
      {"an absolute link", deltaPackage("1.0", "2.0", json::array({{{"path", "x"}, {"link", "/etc"}}}), {}),
       "delta update link \"x\" points outside the app"},
      {"index not deflate", std::string("vexa delta 1\n") + uvarint(3) + "abc", "damaged delta update"},
  };
  for (const auto& c : cases) {
    DeltaFixture f;
    auto r = f.apply(c.pkg);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Message(), c.want) << c.name;
    // Even the empty target folder must be missing, which shows that the index, the paths and the
    // block sizes are checked before the first write.
    EXPECT_FALSE(fs::exists(f.newDir)) << c.name << ": nothing is created";
  }
  DeltaFixture f;
  // This package has none of the defects above; what stands in its way is the folder already being
  // there.
  fs::create_directory(f.newDir);
  EXPECT_FALSE(f.apply(good).has_value()) << "an existing folder is never built into";
}

TEST(UpdateDelta, ContentThatComesOutWrong) {
  DeltaFixture f;
  struct Case {
    const char* name;
    json entry;
    std::string block;
  };
  std::string two = deflateRaw("xx");
  // These packages are well formed, so the fault shows only while the content is made. "xx"
  // inflates to 2 bytes against a size of 1; readme holds "same", as long as "diff", so the size
  // agrees and only the hash can tell them apart.
  std::vector<Case> cases = {
      {"inflated longer than its size", {{"path", "f"}, {"size", 1}, {"sha256", base::Sha256Hex("x")}, {"data", two.size()}}, two},
      {"a copy that no longer matches", {{"path", "f"}, {"size", 4}, {"sha256", base::Sha256Hex("diff")}, {"from", "readme"}}, ""},
  };
  // The control step asks for 2 bytes while the entry declares a size of 1.
  std::string p = patch({{2, 0, 0}}, "\0\0", "");
  cases.push_back({"a patch that promises more than the size",
                   {{"path", "f"}, {"size", 1}, {"sha256", base::Sha256Hex("x")}, {"from", "readme"}, {"data", p.size()}}, p});
  for (const auto& c : cases) {
    DeltaFixture g;
    auto r = g.apply(deltaPackage("1.0", "2.0", json::array({c.entry}), {c.block}));
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Message(), "the delta update made f wrong") << c.name;
  }
}

TEST(UpdateDelta, PatchReadsZerosOutsideTheOldFile) {
  StringReaderAt old(std::string("ABCD"));
  // Seek before the start: the first two positions read as 0, then "AB".
  std::string p = patch({{0, 0, -2}, {4, 0, 0}}, std::string("\x01\x01\x01\x01", 4), "");
  StringReaderAt pr(p);
  std::string out;
  // The output is collected by appending, so the test does not depend on how many pieces Patch
  // writes. Positions -2 and -1 give 0 + 1 each, then 'A' + 1 is 'B' and 'B' + 1 is 'C'.
  auto r = Patch([&](std::string_view b) { out += b; return base::Ok(); }, 4, old, 4, pr, pr.size());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // The literal is split because B and C are hex digits: written together, \x01BC would be read as
  // one escape.
  EXPECT_EQ(out, std::string("\x01\x01" "BC", 4));

  uint64_t a = 0, b = 0;
  // Seven bits a byte, lowest first: 0x96 gives 22 and 0x01 adds 128, making 150. The third byte
  // is 5, so 3 bytes are used.
  EXPECT_EQ(uvarints(std::string("\x96\x01\x05", 3), {&a, &b}), 3u);
  EXPECT_EQ(a, 150u);
  EXPECT_EQ(b, 5u);
  // Nine bytes carry 63 bits, which leaves room for a single bit in the tenth; a 2 there would
  // overflow 64 bits.
  EXPECT_FALSE(uvarints(std::string(9, '\xff') + "\x02", {&a}).has_value()) << "the tenth byte may only be 0 or 1";
}

// --- feeds ----------------------------------------------------------------------------------

TEST(UpdateFeeds, ResolvesGitHubReleases) {
  std::vector<std::string> asked;
  std::map<int, json> pages;
  Getter get = [&](std::stop_token, const std::string& url) -> base::Result<std::unique_ptr<Reader>> {
    asked.push_back(url);
    // The page is read from whatever follows the last '=', so this fake relies on the page number
    // being the address's last parameter. A page the test did not set is served as null.
    int page = std::stoi(url.substr(url.rfind('=') + 1));
    return std::unique_ptr<Reader>(std::make_unique<StringReader>(pages[page].dump()));
  };
  auto rel = [](const std::string& tag, bool pre = false, bool draft = false) {
    return json{{"tag_name", tag}, {"prerelease", pre}, {"draft", draft}, {"id", 1}};
  };
  std::string feed = GitHubWeb + "/o/r/releases/download/v{version}/manifest.json";

  // A plain address is used as it is, for both kinds of check.
  EXPECT_EQ(ResolveFeed({}, "https://u.example/m.json", get).value(), "https://u.example/m.json");
  EXPECT_EQ(ResolvePrereleaseFeed({}, "https://u.example/m.json", get).value(), "https://u.example/m.json");
  EXPECT_TRUE(asked.empty());

  // The draft v3.0.0 is passed over by both resolvers, though it is the highest. The ordinary one
  // also skips the release candidate and takes 2.0.0; the prerelease one takes 2.1.0-rc.1, which
  // is above it. The tag's v is already in the feed address, so only the rest replaces {version}.
  pages[1] = json::array({rel("v3.0.0", false, true), rel("v2.1.0-rc.1", true), rel("v2.0.0"), rel("v1.0.0")});
  EXPECT_EQ(ResolveFeed({}, feed, get).value(), GitHubWeb + "/o/r/releases/download/v2.0.0/manifest.json");
  EXPECT_EQ(ResolvePrereleaseFeed({}, feed, get).value(), GitHubWeb + "/o/r/releases/download/v2.1.0-rc.1/manifest.json");

  // A first page of prereleases only: the resolver reads on.
  asked.clear();
  json many = json::array();
  // Fills the page exactly, with the highest candidate, rc.99, last. Taking the first entry, or
  // comparing the numbers as text in the wrong way, would give another address.
  for (int i = 0; i < releasesPerPage; i++) many.push_back(rel("v5.0.0-rc." + std::to_string(i), true));
  pages[1] = many;
  pages[2] = json::array({rel("v4.0.0")});
  EXPECT_EQ(ResolvePrereleaseFeed({}, feed, get).value(), GitHubWeb + "/o/r/releases/download/v5.0.0-rc.99/manifest.json");
  // The full first page leads to a second request; the second page holds a single release, and no
  // third is asked for.
  EXPECT_EQ(asked.size(), 2u);

  pages.clear();
  // The feed expects tags that begin with v, so this published release does not count.
  pages[1] = json::array({rel("other-1")});
  auto none = ResolveFeed({}, feed, get);
  ASSERT_FALSE(none.has_value());
  // The error keeps its identity for callers that test for it, while its message adds the
  // repository and the tag prefix.
  EXPECT_TRUE(none.error().Is(ErrNotPublished()));
  EXPECT_EQ(none.error().Message(), "no release is published in o/r tagged v");

  // Unlike the plain address above, this one has a {version} to fill in, but no GitHub release
  // list to fill it from.
  auto notGitHub = ResolveFeed({}, "https://u.example/{version}/m.json", get);
  ASSERT_FALSE(notGitHub.has_value());
  EXPECT_EQ(notGitHub.error().Message(), "https://u.example/{version}/m.json is not a feed of GitHub releases");
}

}  // namespace
}  // namespace vexa::update
