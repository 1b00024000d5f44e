/*
 * Checks that the built-in TOML file and the default configuration built from it agree, and that
 * two default configurations are independent. The first test encodes the defaults back to TOML and
 * compares them with the file key by key; the second reads chosen fields of the record directly.
 */
#include "internal/config/defaults.h"

#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <toml++/toml.h>

namespace kelvo::config {
namespace {

// Wraps the node in a table under a fixed key, so two nodes give the same text only when type and
// value print alike: the integer 30 gives v = 30, the string gives a quoted 30.
std::string Text(const toml::node& n) {
  toml::table t;
  n.visit([&](const auto& v) { t.insert("v", v); });
  std::ostringstream out;
  out << t;
  return out.str();
}

// Every value the data file sets must reach the record: a misspelt key would be dropped
// silently by the decoder.
TEST(DefaultsTest, EveryBuiltinKeySurvivesEncoding) {
  auto text = BuiltinFiles().Read("defaults/builtin.toml");
  ASSERT_TRUE(text.has_value());
  toml::table want = toml::parse(std::string(*text));
  auto encoded = MarshalUserConfig(DefaultConfig());
  ASSERT_TRUE(encoded.has_value());
  toml::table got = toml::parse(*encoded);
  // A std::function, because the lambda calls itself by name. The comparison runs one way: keys
  // found only in the encoded record, such as bindings added in code, are not errors.
  std::function<void(const toml::table&, const toml::table&, std::string)> walk =
      [&](const toml::table& w, const toml::table& g, std::string path) {
        for (const auto& [k, v] : w) {
          std::string p = path + std::string(k.str());
          const toml::node* other = g.get(k.str());
          // A fatal failure returns from this call of the lambda only, so the rest of this table
          // is skipped while the enclosing tables are still walked.
          ASSERT_NE(other, nullptr) << p;
          if (v.is_table()) {
            ASSERT_TRUE(other->is_table()) << p;
            walk(*v.as_table(), *other->as_table(), p + ".");
          } else {
            EXPECT_EQ(Text(v), Text(*other)) << p;
          }
        }
      };
  walk(want, got, "");
}

TEST(DefaultsTest, ValuesAndIndependence) {
  UserConfig a = DefaultConfig();
  UserConfig b = DefaultConfig();
  a.Keybindings.PrefixMode["prefix_new_window"].push_back("y");
  EXPECT_EQ(b.Keybindings.PrefixMode["prefix_new_window"], std::vector<std::string>{"c"});
  EXPECT_EQ(b.Appearance.Selection.SearchFg, "#F5E7C8");
  // This delay and the handshake timeout are formatted from durations in code: 120 milliseconds
  // gives "120ms" and two minutes give "2m0s".
  EXPECT_EQ(b.Appearance.DropPreviewDelay, "120ms");
  EXPECT_EQ(b.SSH.HandshakeTimeout, "2m0s");
  EXPECT_EQ(b.Appearance.ModalDim, std::optional<int64_t>(30));
  // A set zero is distinct from an unset value, which CopyOnSelect shows below.
  EXPECT_EQ(b.Appearance.PopupDim, std::optional<int64_t>(0));
  EXPECT_FALSE(b.Appearance.CopyOnSelect.has_value());
  EXPECT_EQ(b.PasteBuffers.Limit, std::optional<int64_t>(20));
  EXPECT_TRUE(b.Startup.Tiled);
  EXPECT_TRUE(b.Startup.Daemon);
  EXPECT_EQ(b.Keybindings.LeaderKey, "ctrl+b");
  EXPECT_TRUE(b.Keybindings.KelvoPrefix.empty());
  EXPECT_FALSE(b.Keybindings.Repeat.has_value());
  EXPECT_EQ(b.Hints.Alphabet, "asdfghjkl");
  EXPECT_TRUE(b.LoadWarnings.empty());
}

}  // namespace
}  // namespace kelvo::config
