#include "internal/integration/formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::integration {
namespace {

const Target& T(std::string_view id) { return *LookupTarget(id); }

TEST(Formats, Markers) {
  EXPECT_TRUE(isManagedFile("// KELVO_INTEGRATION_ID=amp"));
  EXPECT_TRUE(isManagedFile("run: x agent-hook qwen --integration 2"));
  EXPECT_FALSE(isManagedFile("agent-hook qwen --integration"));
  EXPECT_EQ(maxVersion("KELVO_INTEGRATION_VERSION=3 and --integration 12, --integration x"), 12);
  EXPECT_EQ(parseVersion("kelvo agent-hook a --integration 12"), 12);
  EXPECT_EQ(parseVersion("nothing"), 0);
  EXPECT_EQ(tomlString("a\tb\"c\x01\x7f\\"), "\"a\\tb\\\"c\\u0001\\u007F\\\\\"");
}

TEST(Formats, SplitBlock) {
  std::string block = std::string(kTomlBegin) + "\nx = 1\n" + std::string(kTomlEnd) + "\n";
  auto s = splitBlock("first\n\n\n" + block + "last\n", kTomlBegin, kTomlEnd);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->outside, "first\n\nlast\n");
  EXPECT_EQ(s->block, block);
  EXPECT_EQ(splitBlock("a\n\n" + block, kTomlBegin, kTomlEnd)->outside, "a\n");
  EXPECT_EQ(splitBlock(block + "b", kTomlBegin, kTomlEnd)->outside, "b");
  EXPECT_EQ(splitBlock("none", kTomlBegin, kTomlEnd)->outside, "none");
  EXPECT_EQ(splitBlock(std::string(kTomlBegin) + "\n", kTomlBegin, kTomlEnd).error().Message(),
            "kelvo's block has a start marker and no end marker");
}

TEST(Formats, TomlBlock) {
  const Target& kimi = T("kimi");
  auto& f = *kimi.format;
  auto in = f.apply(kimi, std::string("model = \"k2\"\n\n\n"), "kelvo", true);
  ASSERT_TRUE(in) << in.error().Message();
  EXPECT_TRUE(in->out->starts_with("model = \"k2\"\n\n" + std::string(kTomlBegin) +
                                   "\n[[hooks]]\nevent = \"SessionStart\"\ncommand = \"kelvo "
                                   "agent-hook kimi --integration 1\"\ntimeout = 5\n\n"));
  EXPECT_TRUE(in->out->ends_with("\n\n" + std::string(kTomlEnd) + "\n"));
  auto st = f.state(kimi, in->out, "kelvo");
  EXPECT_TRUE(st->installed && st->current);
  EXPECT_EQ(st->version, 1);
  EXPECT_FALSE(f.state(kimi, in->out, "/other")->current);
  EXPECT_FALSE(f.apply(kimi, in->out, "kelvo", true)->changed);
  auto out = f.apply(kimi, in->out, "", false);
  EXPECT_EQ(*out->out, "model = \"k2\"\n");

  auto inline_ = f.apply(kimi, std::string("hooks = []\n"), "kelvo", true);
  ASSERT_FALSE(inline_);
  EXPECT_TRUE(inline_.error().Message().starts_with("it sets hooks as an inline array"));
  std::string broken = std::string(kTomlBegin) + "\n";
  EXPECT_FALSE(f.apply(kimi, broken, "kelvo", true));
  EXPECT_FALSE(f.apply(kimi, broken, "", false));
  EXPECT_FALSE(f.state(kimi, broken, "kelvo"));
  // The new text must read as TOML: a "hooks" table of the user's cannot take [[hooks]].
  EXPECT_FALSE(f.apply(kimi, std::string("[hooks]\na = 1\n"), "kelvo", true));
}

TEST(Formats, NamedBlockAndOwnedFile) {
  const Target& agy = T("antigravity");
  auto& nb = *agy.format;
  auto r = nb.apply(agy, std::string("{\"other\": 1}"), "kelvo", true);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->out,
            "{\n  \"other\": 1,\n  \"kelvo\": {\n    \"PreInvocation\": [\n      {\n        "
            "\"command\": \"kelvo agent-hook antigravity --integration 1\",\n        "
            "\"timeout\": 5,\n        \"type\": \"command\"\n      }\n    ]\n  }\n}\n");
  EXPECT_TRUE(nb.state(agy, r->out, "kelvo")->current);
  EXPECT_EQ(*nb.apply(agy, r->out, "", false)->out, "{\n  \"other\": 1\n}\n");
  std::string hand = "{\"kelvo\": {\"PreInvocation\": []}}";
  auto refused = nb.apply(agy, hand, "kelvo", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "its \"kelvo\" entry was not written by kelvo, so it is left alone");
  EXPECT_FALSE(nb.apply(agy, hand, "", false)->changed);

  const Target& amp = T("amp");
  auto& of = *amp.format;
  EXPECT_TRUE(of.owned());
  auto mine = of.apply(amp, std::nullopt, "kelvo", true);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->changed);
  EXPECT_TRUE(of.state(amp, mine->out, "kelvo")->current);
  EXPECT_EQ(of.state(amp, mine->out, "kelvo")->version, 2);
  auto gone = of.apply(amp, mine->out, "", false);
  EXPECT_TRUE(gone->changed && gone->remove);
  auto foreign = of.apply(amp, std::string("my own plugin"), "kelvo", true);
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(foreign.error().Is(errNotOurs()));
  EXPECT_FALSE(of.apply(amp, std::string("my own plugin"), "", false)->changed);
}

TEST(Formats, NestedState) {
  const Target& claude = T("claude");
  auto& f = *claude.format;
  auto r = f.apply(claude, std::nullopt, "kelvo", true);
  ASSERT_TRUE(r);
  auto st = f.state(claude, r->out, "kelvo");
  EXPECT_TRUE(st->installed && st->current);
  EXPECT_EQ(st->version, 3);
  // An older version, or an event registered twice, is not current.
  std::string old = *r->out;
  old.replace(old.find("--integration 3"), 15, "--integration 2");
  st = f.state(claude, old, "kelvo");
  EXPECT_TRUE(st->installed);
  EXPECT_FALSE(st->current);
  EXPECT_EQ(st->version, 3);
  const Target& droid = T("droid");
  std::string twice =
      R"({"hooks":{"SessionStart":[{"hooks":[{"type":"command","command":"kelvo agent-hook droid --integration 1"},{"type":"command","command":"kelvo agent-hook droid --integration 1"}]}]}})";
  EXPECT_FALSE(droid.format->state(droid, twice, "kelvo")->current);
  EXPECT_FALSE(f.state(claude, std::nullopt, "kelvo")->installed);
}

// Each case: the file before, install or removal, and the file after (nullopt: unchanged).
TEST(Formats, YamlListItem) {
  const Target& hermes = T("hermes");
  const fileFormat& y = *hermes.extra[1].format;
  struct Case {
    std::string name;
    std::optional<std::string> have;
    bool install;
    std::optional<std::string> want;
  };
  std::vector<Case> cases = {
      {"absent", std::nullopt, true, "plugins:\n  enabled:\n    - kelvo-agent-state\n"},
      {"listed quoted", "plugins:\n  enabled:\n    - \"kelvo-agent-state\" # on\n", true,
       std::nullopt},
      {"flow empty", "plugins:\n  enabled: []\n", true,
       "plugins:\n  enabled:\n    - kelvo-agent-state\n"},
      {"remove last", "plugins:\n  enabled:\n    - kelvo-agent-state\n", false,
       "plugins:\n  enabled: []\n"},
      {"items at the sub-key's indentation", "plugins:\n  enabled:\n  - a\nother: 1\n", true,
       "plugins:\n  enabled:\n  - a\n  - kelvo-agent-state\nother: 1\n"},
      {"no final line feed", "plugins:\n  enabled:\n    - a", true,
       "plugins:\n  enabled:\n    - a\n    - kelvo-agent-state"},
      {"sub-key missing", "plugins:\n  disabled:\n    - x\n", true,
       "plugins:\n  enabled:\n    - kelvo-agent-state\n  disabled:\n    - x\n"},
      {"top-level dash does not end the block", "plugins:\n  enabled:\n- a\nnext: 2\n", true,
       "plugins:\n  enabled:\n    - kelvo-agent-state\n- a\nnext: 2\n"},
      {"mapping item with continuation lines",
       "plugins:\n  enabled:\n    - name: a\n      when: always\nz: 1\n", true,
       "plugins:\n  enabled:\n    - name: a\n      when: always\n    - kelvo-agent-state\nz: 1\n"},
      {"remove from a file without it", "x: 1\n", false, std::nullopt},
      {"inline key on removal", "plugins: {enabled: [kelvo-agent-state]}\n", false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = y.apply(hermes, c.have, "kelvo", c.install);
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    if (c.want) {
      EXPECT_TRUE(r->changed) << c.name;
      EXPECT_EQ(*r->out, *c.want) << c.name;
    } else {
      EXPECT_FALSE(r->changed) << c.name;
    }
  }
  auto inl = y.apply(hermes, std::string("plugins:\n  enabled: [a]\n"), "kelvo", true);
  ASSERT_FALSE(inl);
  EXPECT_EQ(inl.error().Message(),
            "its plugins.enabled list is written inline. Add kelvo-agent-state to "
            "plugins.enabled by hand");
  EXPECT_TRUE(y.state(hermes, std::string("plugins:\n  enabled:\n    - 'kelvo-agent-state'\n"),
                      "kelvo")->installed);
}

}  // namespace
}  // namespace kelvo::integration
