// The check of the library's type description, and the one load per process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json.h"
#include "base/testutil/testutil.h"
#include "vexa/plugins/terminal/internal/vt/loaded_test.h"

namespace vexa::terminal::vt {
namespace {

using base::json::Value;

// The description of the built library, read without loading it through the binding.
Value description() {
  // Uses dlopen directly instead of Load, so the one attempt of this process is not spent and lib
  // stays unfilled.
  void* h = dlopen(GHOSTTY_VT_LIB, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(h, nullptr) << dlerror();
  Value v;
  // EXPECT_NE records the failure but does not stop, so a null handle must leave before dlsym.
  if (h == nullptr) return v;
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "ghostty_type_json"));
  EXPECT_TRUE(base::json::Unmarshal(fn(), v));
  // Closed only after parsing, since the text that fn returns belongs to the library.
  dlclose(h);
  return v;
}

// checkTypes takes JSON text, so an edited description has to be written out again first.
std::string text(const Value& v) { return base::json::Marshal(v).value(); }

// The member at a path of object keys, for editing a copy of the description.
Value& at(Value& v, std::initializer_list<const char*> path) {
  // Goes one object deeper per key: types, GhosttyStyle, size ends at the size number, and the
  // returned reference lets a case overwrite it in place.
  Value* cur = &v;
  for (const char* k : path) cur = &(*cur->mutable_object())[k];
  return *cur;
}

// Compares the positions read from the library's description with the constants of the header this
// binding is compiled against.
TEST(TypeCheck, TheBuiltLibraryPassesAndGivesTheCellFields) {
  CellBits bits;
  auto st = checkTypes(text(description()), bits);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(bits.tag.lsb, unsigned{GHOSTTY_CELL_TAG_LSB});
  EXPECT_EQ(bits.codepoint.lsb, unsigned{GHOSTTY_CELL_CONTENT_LSB});
  EXPECT_EQ(bits.codepoint.width, unsigned{GHOSTTY_CELL_CODEPOINT_WIDTH});
  EXPECT_EQ(bits.style.lsb, unsigned{GHOSTTY_CELL_STYLE_LSB});
  EXPECT_EQ(bits.wide.lsb, unsigned{GHOSTTY_CELL_WIDE_LSB});
  EXPECT_EQ(bits.hyperlink.lsb, unsigned{GHOSTTY_CELL_HYPERLINK_LSB});
  // The channels lie inside the content, after one another.
  EXPECT_EQ(bits.g.lsb, bits.r.lsb + 8);
  EXPECT_EQ(bits.b.lsb, bits.g.lsb + 8);
}

// Each case damages a copy of the good description and compares the whole message, so a change in
// wording or in the order of the lines fails here too.
TEST(TypeCheck, MismatchesNameWhatDiffers) {
  struct Case {
    const char* name;
    std::function<void(Value&)> edit;
    std::string want;
  };
  // In the messages that give two numbers, the first is the edited value and the second the one
  // the binding expects: the size is set to 80, the layout has 72.
  const Case cases[] = {
      {"record size", [](Value& d) { at(d, {"types", "GhosttyStyle", "size"}) = 80; },
       "GhosttyStyle is 80 bytes, not 72"},
      {"pointer size", [](Value& d) { at(d, {"abi", "pointer_size"}) = 4; }, "built for 4-byte pointers"},
      {"missing type", [](Value& d) { at(d, {"types"}).Erase("GhosttyGridRef"); }, "no type GhosttyGridRef"},
      {"missing field", [](Value& d) { at(d, {"types", "GhosttyPaste", "fields"}).Erase("reader"); },
       "GhosttyPaste has no field reader"},
      {"field offset", [](Value& d) { at(d, {"types", "GhosttyGridRef", "fields", "x", "offset"}) = 12; },
       "GhosttyGridRef.x is at 12, not 16"},
      {"enumerator", [](Value& d) { at(d, {"types", "GhosttyKey", "values", "F1"}) = 122; },
       "GhosttyKey F1 is not 121"},
      {"cell kind", [](Value& d) { at(d, {"types", "GhosttyCell", "kind"}) = "struct"; },
       "GhosttyCell is not a packed 64-bit value"},
      // Each missing channel of the arm is its own line.
      {"cell arm",
       [](Value& d) { at(d, {"types", "GhosttyCell", "bits", "content", "arms"}).Erase("BG_COLOR_RGB"); },
       "GhosttyCell content has no BG_COLOR_RGB\nGhosttyCell content has no BG_COLOR_RGB\n"
       "GhosttyCell content has no BG_COLOR_RGB"},
      {"cell fields",
       [](Value& d) {
         // Two removals in one case show that the check goes on after the first mismatch and
         // reports both, one per line.
         at(d, {"types", "GhosttyCell", "bits"}).Erase("wide");
         at(d, {"types", "GhosttyCell", "bits", "content", "arms", "CODEPOINT", "bits"}).Erase("codepoint");
       },
       "GhosttyCell has no wide\nGhosttyCell content has no CODEPOINT.codepoint"},
  };
  // Read once and copied for each case, so that one edit does not reach the next case.
  const Value good = description();
  for (const Case& c : cases) {
    Value d = good;
    c.edit(d);
    CellBits bits;
    auto st = checkTypes(text(d), bits);
    // An assertion, because error() below is only there to read when the check failed. It ends the
    // whole test, so later cases do not run.
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Message(), c.want) << c.name;
  }
  // A lone brace is not complete JSON. Only the prefix is compared, as the rest of the message is
  // the parser's.
  CellBits bits;
  auto st = checkTypes("{", bits);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("type manifest: ")) << st.error().Message();
}

// 0xff00 shifted right by 8 is 0xff, of which width 4 keeps 0xf and width 64 keeps everything.
// Shifting a 64-bit word by 64 is undefined in C++, so field answers those cases itself.
TEST(TypeCheck, FieldsWiderThanAWordReadWhatIsThere) {
  EXPECT_EQ(field(0xff00, {8, 4}), 0xfu);
  EXPECT_EQ(field(0xff00, {64, 4}), 0u);
  EXPECT_EQ(field(0xff00, {8, 64}), 0xffu);
  EXPECT_EQ(field(~uint64_t{0}, {0, 64}), ~uint64_t{0});
}

// -42 has no text of its own and shows the fallback that carries the number.
TEST(ResultCodes, HaveTheirTexts) {
  EXPECT_EQ(resultText(-2), "libghostty-vt: invalid value");
  EXPECT_EQ(resultText(-7), "libghostty-vt: rejected");
  EXPECT_EQ(resultText(-42), "libghostty-vt: error -42");
}

// Each load test runs in a fresh process of its own: the outcome of the first load is final.
TEST(LoadOnce, DISABLED_Child) {
  // The DISABLED_ prefix keeps this body out of a normal run. OutcomeIsKeptForTheProcess starts it
  // with VT_LOAD_MODE naming the branch to take.
  const char* mode = std::getenv("VT_LOAD_MODE");
  ASSERT_NE(mode, nullptr);
  std::string m = mode;
  if (m == "good") {
    ASSERT_TRUE(Load(GHOSTTY_VT_LIB));
    EXPECT_TRUE(Loaded());
    // No library exists at this path, so success can only come from the stored outcome.
    EXPECT_TRUE(Load("/nonexistent/libghostty-vt.so")) << "a later load gives the first outcome";
  } else if (m == "missing-then-present") {
    base::testutil::TempDir dir;
    std::string path = (dir / "libghostty-vt.so").string();
    auto first = Load(path);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().Message().starts_with("loading " + path + ": ")) << first.error().Message();
    // With no library loaded the function pointers are null, so NewTerminal has to refuse before
    // it calls one.
    EXPECT_FALSE(NewTerminal(80, 24, {}));
    EXPECT_EQ(NewTerminal(80, 24, {}).error().Message(), "libghostty-vt is not loaded");
    // A good library in its place now: the second load does not look.
    std::filesystem::copy_file(GHOSTTY_VT_LIB, path);
    auto second = Load(path);
    ASSERT_FALSE(second);
    // A new attempt would succeed now that the file is there; getting the first error again proves
    // that none was made.
    EXPECT_TRUE(second.error().SameAs(first.error()));
    EXPECT_FALSE(Loaded());
  } else if (m == "foreign") {
    // zlib opens without trouble but has no ghostty_ functions, so the failure comes from the
    // lookup. terminal_new is first in the list and therefore the name in the error.
    auto st = Load("libz.so.1");
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Message().starts_with(
        "libz.so.1 is not a libghostty-vt this package binds: "))
        << st.error().Message();
    EXPECT_NE(st.error().Message().find("ghostty_terminal_new"), std::string::npos) << st.error().Message();
  } else {
    FAIL() << m;
  }
}

// One child process per mode, because a finished attempt cannot be undone within a process.
TEST(LoadOnce, OutcomeIsKeptForTheProcess) {
  for (const char* mode : {"good", "missing-then-present", "foreign"}) {
    EXPECT_EQ(base::testutil::RunSelf("LoadOnce.DISABLED_Child", {std::string("VT_LOAD_MODE=") + mode}), 0)
        << mode;
  }
}

}  // namespace
}  // namespace vexa::terminal::vt
