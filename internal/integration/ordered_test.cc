/*
 * Checks ordered JSON objects and hook editing mostly through exact output text, since keeping the
 * user's spelling and order is what matters. The first tests cover parsing, its error messages and
 * the writing helpers; the later ones cover recognising managed commands and editing whole
 * documents. The hook tests share kCmd and kEvents, and the expected documents are built around
 * them, so a change to either constant must be carried into the table.
 */
#include "internal/integration/ordered.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::integration {
namespace {

// Has both markers with a space on each side, as isManagedCommand requires; otherwise the removal
// and reinstall cases would not find it.
const std::string kCmd = "kelvo agent-hook claude-code --integration 3";
// Both the order and the timeout of 5 are repeated in the expected documents below.
const std::vector<HookEvent> kEvents = {{"SessionStart", 5}, {"Stop", 5}};

TEST(OrderedObject, ParseKeepsOrderAndBytes) {
  auto o = parseObject(R"({ "z": 1.50, "a": {"y": "\u00e9", "b": 1e3}, "z": 2.0 })");
  ASSERT_TRUE(o) << o.error().Message();
  // The repeated z keeps its first place but takes its last value, 2.0.
  EXPECT_EQ(o->keys(), (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(*o->get("z"), "2.0");
  EXPECT_EQ(*o->compact(), R"({"z":2.0,"a":{"y":"\u00e9","b":1e3}})");
  EXPECT_EQ(*o->render(), "{\n  \"z\": 2.0,\n  \"a\": {\n    \"y\": \"\\u00e9\",\n    \"b\": 1e3\n  }\n}\n");
  // The new key must land last, which the second render shows once z is gone.
  o->set("n", "{}");
  EXPECT_TRUE(o->del("z"));
  EXPECT_FALSE(o->del("z"));
  EXPECT_EQ(*o->render(), "{\n  \"a\": {\n    \"y\": \"\\u00e9\",\n    \"b\": 1e3\n  },\n  \"n\": {}\n}\n");
  EXPECT_TRUE(parseObject(" \n\t")->empty());
}

TEST(OrderedObject, ParseErrors) {
  struct Case {
    std::string doc, err;
  };
  // The first two inputs are valid JSON of another kind, the next two carry a second value after
  // the object, and the last three are malformed, so their messages come from the JSON reader.
  for (const Case& c : std::vector<Case>{
           {"[1,2]", "not a JSON object"},
           {"\"x\"", "not a JSON object"},
           {"{} {}", "trailing data after the object"},
           {"{\"a\":1} 2", "trailing data after the object"},
           {"{\"a\":}", "invalid character '}' looking for beginning of value"},
           {"{\"a\":1", "unexpected end of JSON input"},
           {"{1:2}", "invalid character '1' looking for beginning of object key string"},
       }) {
    auto o = parseObject(c.doc);
    ASSERT_FALSE(o) << c.doc;
    EXPECT_EQ(o.error().Message(), c.err) << c.doc;
  }
}

TEST(OrderedObject, SameJSON) {
  EXPECT_TRUE(sameJSON("{\n    \"a\": [1, 2]\n}\n", "{\"a\":[1,2]}"));
  EXPECT_TRUE(sameJSON("  ", "{}"));
  // 1.0 and 1 are the same number but different bytes, so they do not match.
  EXPECT_FALSE(sameJSON("{\"a\":1.0}", "{\"a\":1}"));
  EXPECT_FALSE(sameJSON("{", "{}"));
  EXPECT_EQ(plainString("a<b>&\"\\\n\x01"), "\"a<b>&\\\"\\\\\\n\\u0001\"");
  EXPECT_EQ(*joinArray({"{ \"a\" : 1 }", "2"}), "[{\"a\":1},2]");
}

TEST(ManagedHooks, Recognition) {
  EXPECT_TRUE(isManagedCommand(kCmd));
  EXPECT_TRUE(isManagedCommand("'/my kelvo' agent-hook qwen --integration 2"));
  EXPECT_FALSE(isManagedCommand("kelvo agent-hook claude-code"));
  // No space precedes agent-hook here, so the first marker is not found.
  EXPECT_FALSE(isManagedCommand("agent-hook x --integration 1"));

  // The groups under Odd have hooks that are not arrays of objects, and None is null. They must be
  // passed over without an error, leaving one match under Stop.
  std::string doc = R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"echo hi"},
    {"type":"command","command":")" + kCmd + R"("}]}],"Odd":[{"hooks":"x"},{"hooks":[1]}],
    "None":null}})";
  auto found = findManaged(doc);
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(*found, (std::vector<managedEntry>{{"Stop", kCmd}}));
  EXPECT_EQ(groupCommands(R"({"hooks":[{"command":"a"},{"command":""},{"command":"b"}]})"),
            (std::vector<std::string>{"a", "b"}));
  // A single element that is not an object discards even the command found before it.
  EXPECT_TRUE(groupCommands(R"({"hooks":[{"command":"a"},3]})").empty());
  EXPECT_EQ(findManaged(R"({"hooks":[]})").error().Message(),
            "hooks is not an object: not a JSON object");
  EXPECT_EQ(findManaged(R"({"hooks":{"Stop":{}}})").error().Message(),
            "hooks.Stop is not an array");
}

// Each case edits `doc` and expects `want` (exact bytes) and whether it changed.
TEST(ManagedHooks, EditHooksTable) {
  // Members are spelled in the order editHooks writes them; the reinstall case needs that to
  // compare equal.
  std::string ours = R"({"hooks":[{"command":")" + kCmd + R"(","timeout":5,"type":"command"}]})";
  // Here type comes first, unlike in the hooks editHooks writes, so any reordering of a user's
  // hook would show.
  std::string userHook = R"({"type":"command","command":"echo user","timeout":7})";
  struct Case {
    std::string name, doc;
    bool install;
    std::string matcher, want;
    bool changed;
  };
  // The case that keeps the user's hook cuts the bare hook object out of `ours`: substr(10, size -
  // 12) drops the 10 characters of {"hooks":[ in front and the 2 of ]} at the end, so both hooks
  // can share one group.
  std::vector<Case> cases = {
      {"install into absent", "", true, "",
       "{\n  \"hooks\": {\n    \"SessionStart\": [\n      {\n        \"hooks\": [\n          {\n"
       "            \"command\": \"" + kCmd + "\",\n            \"timeout\": 5,\n"
       "            \"type\": \"command\"\n          }\n        ]\n      }\n    ],\n"
       "    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
       "            \"command\": \"" + kCmd + "\",\n            \"timeout\": 5,\n"
       "            \"type\": \"command\"\n          }\n        ]\n      }\n    ]\n  }\n}\n",
       true},
      {"remove from blank", "  \n", false, "", "{}\n", false},
      {"user members kept in place with their bytes",
       R"({"z":1.10,"hooks":{},"a":"\u0041"})", true, "*",
       "{\n  \"z\": 1.10,\n  \"hooks\": {\n    \"SessionStart\": [\n      {\n        \"hooks\": [\n"
       "          {\n            \"command\": \"" + kCmd + "\",\n            \"timeout\": 5,\n"
       "            \"type\": \"command\"\n          }\n        ],\n        \"matcher\": \"*\"\n"
       "      }\n    ],\n    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
       "            \"command\": \"" + kCmd + "\",\n            \"timeout\": 5,\n"
       "            \"type\": \"command\"\n          }\n        ],\n        \"matcher\": \"*\"\n"
       "      }\n    ]\n  },\n  \"a\": \"\\u0041\"\n}\n",
       true},
      {"removal keeps the user's hook and matcher",
       R"({"hooks":{"Stop":[{"matcher":"x","hooks":[)" + userHook + "," +
           ours.substr(10, ours.size() - 12) + R"(]}]}})",
       false, "",
       "{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"matcher\": \"x\",\n        \"hooks\": [\n"
       "          {\n            \"type\": \"command\",\n            \"command\": \"echo user\",\n"
       "            \"timeout\": 7\n          }\n        ]\n      }\n    ]\n  }\n}\n",
       true},
      {"removal drops groups, events and then hooks",
       R"({"a":1,"hooks":{"Stop":[)" + ours + R"(],"SessionStart":[)" + ours + "]}}", false, "",
       "{\n  \"a\": 1\n}\n", true},
      {"an empty hooks nothing was removed from stays", R"({"hooks":{}})", false, "",
       "{\n  \"hooks\": {}\n}\n", false},
      {"reinstall is no change",
       R"({"hooks":{"SessionStart":[)" + ours + R"(],"Stop":[)" + ours + "]}}", true, "",
       "", false},
  };
  for (const Case& c : cases) {
    auto r = editHooks(c.doc, kEvents, kCmd, c.install, c.matcher);
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    // An empty want skips the text comparison. The reinstall case uses this and checks only the
    // changed flag.
    if (!c.want.empty()) {
      EXPECT_EQ(r->data, c.want) << c.name;
    }
    EXPECT_EQ(r->changed, c.changed) << c.name;
  }
}

TEST(ManagedHooks, EditHooksEdges) {
  // Shell characters are written as themselves.
  auto r = editHooks("", {{"Stop", 0}}, "a && b > c agent-hook x --integration 1", true, "");
  ASSERT_TRUE(r);
  EXPECT_NE(r->data.find("\"a && b > c agent-hook x --integration 1\""), std::string::npos);
  // A timeout of 0 must leave the member out rather than write a zero.
  EXPECT_EQ(r->data.find("timeout"), std::string::npos);

  // An event of the wrong shape fails the edit even on install, instead of being overwritten.
  auto bad = editHooks(R"({"hooks":{"Stop":{"x":1}}})", kEvents, kCmd, true, "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "hooks.Stop is not an array");

  // A four-space layout of the same content is never rewritten.
  auto first = editHooks("{\"keep\": true}", kEvents, kCmd, true, "");
  ASSERT_TRUE(first);
  std::string four;
  size_t i = 0;
  // Doubles the leading spaces of each line, so indents of 2, 4 and 6 become 4, 8 and 12. The loop
  // needs the final line feed that render adds: without it nl would be npos, nl + 1 would wrap to
  // 0 and the loop would start over.
  while (i < first->data.size()) {
    size_t sp = 0;
    while (i + sp < first->data.size() && first->data[i + sp] == ' ') ++sp;
    four += std::string(sp * 2, ' ');
    size_t nl = first->data.find('\n', i + sp);
    four += first->data.substr(i + sp, nl - (i + sp) + 1);
    i = nl + 1;
  }
  auto again = editHooks(four, kEvents, kCmd, true, "");
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->changed);

  // With another key between the duplicates, a stays ahead of b although its value comes from the
  // end.
  auto dup = parseObject(R"({"a":1,"b":2,"a":3})");
  EXPECT_EQ(*dup->compact(), R"({"a":3,"b":2})");
}

}  // namespace
}  // namespace kelvo::integration
