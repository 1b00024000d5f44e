/*
 * Pins the canonical bytes and the digest, the JSON reading that feeds them, and the limits that
 * make an edit showable. Edits are built either directly through the edit helper or by decoding
 * JSON, and the two routes are compared by digest. The expected strings are spelled out in full,
 * so a change to the canonical form fails here and can't slip by as a mere change of hash.
 */
#include "internal/integration/editbody.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/sha256.h"

namespace kelvo::integration {
namespace {

EditBody edit(std::string tool, std::string path, std::vector<EditHunk> hunks) {
  return EditBody{std::move(tool), std::move(path), std::move(hunks)};
}

// Makes n hunks with distinct old texts, a0, a1 and so on. They are tiny, about 1200 bytes for 256
// hunks, so the count limit and not the byte limit decides the cases that use them.
std::vector<EditHunk> small(size_t n) {
  std::vector<EditHunk> hs;
  for (size_t i = 0; i < n; ++i) hs.push_back({"a" + std::to_string(i), "b", false});
  return hs;
}

TEST(EditBody, CanonicalFormAndDigest) {
  EditBody b = edit("Edit", "/a", {{"x", "y", false}});
  EXPECT_EQ(b.Canonical(), "kelvo-edit-v1\n4:Edit,2:/a,1:1,1:x,1:y,1:0,");
  // Digest feeds the hash piece by piece; this holds it to the same result as hashing the whole
  // string at once.
  EXPECT_EQ(b.Digest(), base::Sha256Hex(b.Canonical()));
  EXPECT_EQ(b.Digest().size(), 64u);

  EditBody all = b;
  all.Hunks[0].ReplaceAll = true;
  EXPECT_EQ(all.Canonical(), "kelvo-edit-v1\n4:Edit,2:/a,1:1,1:x,1:y,1:1,");
  EXPECT_NE(all.Digest(), b.Digest());

  // Lengths keep the fields apart: moving a byte between texts changes the form.
  EditBody moved = edit("Edit", "/a", {{"xy", "", false}});
  EditBody other = edit("Edit", "/a", {{"x", "y", false}});
  // The forms end in 2:xy,0:,1:0, and 1:x,1:y,1:0, although the joined texts are the same.
  EXPECT_NE(moved.Canonical(), other.Canonical());
  // Empty fields and an empty hunk list are still written, never skipped.
  EXPECT_EQ(edit("", "", {}).Canonical(), "kelvo-edit-v1\n0:,0:,1:0,");
}

TEST(EditBody, DigestIgnoresJsonSpacingAndOrder) {
  EditBody a, b, c;
  ASSERT_TRUE(base::json::Unmarshal(
      R"({"tool":"Edit","path":"/a","hunks":[{"old":"x","new":"y"}]})", a));
  ASSERT_TRUE(base::json::Unmarshal(
      "{ \"hunks\" : [ { \"new\" : \"y\" ,\n \"old\" : \"x\", \"replace_all\": false } ],\n"
      "  \"path\": \"\\/a\", \"tool\": \"\\u0045dit\" }",
      b));
  ASSERT_TRUE(base::json::Unmarshal(
      R"({"tool":"Edit","path":"/a","hunks":[{"old":"x","new":"y","replace_all":true}]})", c));
  EXPECT_EQ(a.Digest(), b.Digest());
  EXPECT_EQ(a.Digest(), edit("Edit", "/a", {{"x", "y", false}}).Digest());
  EXPECT_NE(a.Digest(), c.Digest());

  auto text = base::json::Marshal(c);
  ASSERT_TRUE(text);
  // replace_all is written when true and left out when false, as the next pair shows; reading an
  // absent one gives false, so the round trip loses nothing.
  EXPECT_EQ(*text, R"({"tool":"Edit","path":"/a","hunks":[{"old":"x","new":"y","replace_all":true}]})");
  auto plain = base::json::Marshal(a);
  EXPECT_EQ(*plain, R"({"tool":"Edit","path":"/a","hunks":[{"old":"x","new":"y"}]})");
}

TEST(EditBody, JsonKeepsTheBytesSent) {
  EditBody b;
  // A raw invalid byte stays as it came, so the edit is not showable and the digest is the
  // daemon's; escapes and surrogate pairs are decoded.
  std::string json = "{\"tool\":\"Write\",\"path\":\"/f\",\"hunks\":[{\"old\":\"\",\"new\":\"a\xff\\n\\ud83d\\ude00\"}]}";
  ASSERT_TRUE(base::json::Unmarshal(json, b));
  EXPECT_EQ(b.Hunks[0].New, "a\xff\n\xF0\x9F\x98\x80");
  EXPECT_FALSE(b.Showable());
  // Reading into the used b also shows that old hunks are replaced, not appended to. The lone
  // surrogate has no character to decode to and becomes U+FFFD.
  ASSERT_TRUE(base::json::Unmarshal(R"({"hunks":[{"new":"\ud800x"}]})", b));
  EXPECT_EQ(b.Hunks[0].New, "\xEF\xBF\xBDx");
  // A wrong type must fail the whole read even though ReadJSON itself returns an OK status for it.
  EXPECT_FALSE(base::json::Unmarshal(R"({"tool":3})", b));
  EXPECT_FALSE(base::json::Unmarshal(R"({"hunks":[{"old":true}]})", b));
}

TEST(EditBody, Showable) {
  std::string fill(32768 - 2 - 1, 'x');  // with "/a" and "y": exactly 32768 bytes
  // An e followed by four U+0301 accents, the longest run of marks that passes; marks5 adds one
  // more.
  std::string marks4 = "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81";
  std::string marks5 = marks4 + "\xCC\x81";
  struct Case {
    const char* name;
    EditBody body;
    bool want;
  };
  // Most refused cases change one thing in an edit that passes, so a failure points at one rule.
  // The limits are tried on both sides: 256 and 257 hunks, 32768 and 32769 bytes. The tab case
  // holds six marks in all and passes, since a tab or newline starts the run afresh.
  std::vector<Case> cases = {
      {"plain edit", edit("Edit", "/a", {{"x", "y", false}}), true},
      {"tool case matters", edit("edit", "/a", {{"x", "y", false}}), false},
      {"unknown tool", edit("Bash", "/a", {{"x", "y", false}}), false},
      {"no hunk", edit("MultiEdit", "/a", {}), false},
      {"257 hunks", edit("MultiEdit", "/a", small(257)), false},
      {"256 hunks", edit("MultiEdit", "/a", small(256)), true},
      {"two-hunk Edit", edit("Edit", "/a", small(2)), false},
      {"two-hunk Write", edit("Write", "/a", {{"", "a", false}, {"", "b", false}}), false},
      {"32768 bytes", edit("Edit", "/a", {{fill, "y", false}}), true},
      {"32769 bytes", edit("Edit", "/ab", {{fill, "y", false}}), false},
      {"Write", edit("Write", "/a", {{"", "text\n", false}}), true},
      {"Write with old text", edit("Write", "/a", {{"x", "y", false}}), false},
      {"Write replace all", edit("Write", "/a", {{"", "y", true}}), false},
      {"relative path", edit("Edit", "a/b", {{"x", "y", false}}), false},
      {"empty path", edit("Edit", "", {{"x", "y", false}}), false},
      {"tab in path", edit("Edit", "/a\tb", {{"x", "y", false}}), false},
      {"newline in path", edit("Edit", "/a\nb", {{"x", "y", false}}), false},
      {"zero-width space in path", edit("Edit", "/a\xE2\x80\x8B", {{"x", "y", false}}), false},
      {"tabs and newlines in texts", edit("Edit", "/a", {{"\tx\n", "y\n\n", false}}), true},
      {"U+FFFD", edit("Edit", "/a", {{"x", "\xEF\xBF\xBD", false}}), false},
      {"U+00A0", edit("Edit", "/a", {{"a\xC2\xA0" "b", "y", false}}), false},
      {"U+200B", edit("Edit", "/a", {{"x", "\xE2\x80\x8B", false}}), false},
      {"U+2800", edit("Edit", "/a", {{"x", "\xE2\xA0\x80", false}}), false},
      {"U+3164", edit("Edit", "/a", {{"x", "\xE3\x85\xA4", false}}), false},
      {"four combining marks", edit("Edit", "/a", {{marks4, "y", false}}), true},
      {"five combining marks", edit("Edit", "/a", {{marks5, "y", false}}), false},
      {"tab between marks", edit("Edit", "/a", {{marks4 + "\t\xCC\x81\xCC\x81", "y", false}}), true},
      {"newline between marks", edit("Edit", "/a", {{marks4 + "\n\xCC\x81", "y", false}}), true},
      {"invalid UTF-8 in path", edit("Edit", "/a\xC3", {{"x", "y", false}}), false},
      {"invalid UTF-8 in text", edit("Edit", "/a", {{"x", "\xC3\x28", false}}), false},
      {"empty MultiEdit hunk", edit("MultiEdit", "/a", {{"x", "y", false}, {"", "", false}}), false},
      {"empty Edit hunk", edit("Edit", "/a", {{"", "", false}}), true},
  };
  // The name goes into the message because the loop runs on after a failure.
  for (const Case& c : cases) EXPECT_EQ(c.body.Showable(), c.want) << c.name;
}

TEST(EditBody, SizeAndLines) {
  EditBody b = edit("MultiEdit", "/abc", {{"one\ntwo\n", "x", false}, {"", "\n", true}});
  // Path 4, "one\ntwo\n" 8, "x" 1, the empty text 0 and "\n" 1, so 14; the tool name adds nothing.
  EXPECT_EQ(b.Size(), 4 + 8 + 1 + 0 + 1);
  EXPECT_EQ(b.Lines(), 2 + 1 + 0 + 0);
  struct Case {
    std::string_view text;
    int64_t want;
  } cases[] = {{"", 0}, {"\n", 0}, {"a", 1}, {"a\n", 1}, {"a\n\n", 2}, {"a\nb", 2}, {"\n\n", 2}};
  for (const Case& c : cases) EXPECT_EQ(textLines(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace kelvo::integration
