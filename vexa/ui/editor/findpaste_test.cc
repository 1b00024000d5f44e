// A paste of megabytes into the find bar's fields, through a real frame loop: each field keeps
// findPasteMost bytes of it, cut on a character's edge, and the editor's hook hears which.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/fieldwin_test.h"

namespace vexa::editor {
namespace {

struct findPaste {
  State st;
  std::vector<FindField> told;
  ui::testing::fieldWindow w{[this](ui::Context& c) { View(c, st).Size(600, 400); }, 600, 400};

  findPaste() {
    st.Font.Size = 20;
    st.LineHeight = 1.5f;
    st.Buffer = NewBuffer("one € two\n");
    st.OnFindPasteCut = [this](FindField f) { told.push_back(f); };
    w.frame();
    st.ed.openFind(true);
    w.frame();
    w.frame();
  }
  // The input labelled label, 0 when none shows.
  uint64_t input(const std::string& label) { return walk(w.rt->c.root, label); }
  static uint64_t walk(ui::node* n, const std::string& label) {
    if (!n) return 0;
    if (n->ls.kind == ui::kindInput && n->label == label) return n->id;
    for (ui::node* c = n->first; c; c = c->next)
      if (uint64_t id = walk(c, label)) return id;
    return 0;
  }
  void paste(std::string text) {
    w.h.clip = std::move(text);
    w.command("paste");
    w.frame();
  }
};

// Three-byte characters: a cut at findPasteMost bytes falls inside one.
std::string euros(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "€";
  return s;
}

TEST(EditorFindPaste, EachFieldKeepsItsMostOfAHugePaste) {
  l10n::Messages m;
  for (const FindField field : {FindQuery, FindReplacement}) {
    SCOPED_TRACE(field == FindQuery ? "query" : "replacement");
    findPaste f;
    const uint64_t id = f.input(field == FindQuery ? m.Find() : m.Replace());
    ASSERT_NE(id, 0u) << "the field shows";
    f.w.focus(id);
    f.w.frame();
    std::string& value = field == FindQuery ? f.st.ed.find.query : f.st.ed.find.replace;
    value.clear();
    f.w.frame();

    f.paste(euros(10 << 20));
    const size_t kept = findPasteMost / 3 * 3;
    EXPECT_EQ(value.size(), kept);
    EXPECT_TRUE(base::utf8::Valid(value));
    EXPECT_EQ(f.told, std::vector<FindField>{field});

    // A paste within the most goes in whole, and says nothing.
    value.clear();
    f.w.frame();
    f.told.clear();
    const std::string fits = euros(findPasteMost - 3);
    f.paste(fits);
    EXPECT_EQ(value, fits);
    EXPECT_TRUE(f.told.empty());
  }
}

// The query's search does not hold a copy of a longer paste than the field took.
TEST(EditorFindPaste, TheSearchHoldsWhatTheFieldTook) {
  findPaste f;
  const uint64_t id = f.input(l10n::Messages{}.Find());
  ASSERT_NE(id, 0u);
  f.w.focus(id);
  f.w.frame();
  f.st.ed.find.query.clear();
  f.w.frame();
  f.paste(std::string(10 << 20, 'a'));
  f.w.frame();
  EXPECT_EQ(f.st.ed.find.query.size(), findPasteMost);
  EXPECT_LE(f.st.ed.find.searched.size(), findPasteMost);
  EXPECT_LE(f.st.ed.find.typed.size(), findPasteMost);
}

}  // namespace
}  // namespace vexa::editor
