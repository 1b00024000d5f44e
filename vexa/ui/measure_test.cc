// The fixed-advance measurer's store of the layouts it made.

#include "vexa/ui/measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexa::ui {
namespace {

textRequest label(const std::string& text) {
  textRequest r;
  r.Text = text;
  r.Style.Size = 13;
  return r;
}

// A window opened again asks for the texts of its first frame again: every one of them is
// answered from the store, whichever of them share a part of it.
TEST(UIMeasure, AWindowsTextsAreAllKeptForItsNextOpening) {
  fixedAdvanceMeasurer m;
  std::vector<laidTextRef> first;
  for (int i = 0; i < 64; i++) first.push_back(m.layout(label("label " + std::to_string(i))));
  for (int i = 0; i < 64; i++) EXPECT_EQ(m.layout(label("label " + std::to_string(i))), first[i]) << i;
}

// The store is bounded: texts asked for once in a long run make way, and a text asked for all
// along stays.
TEST(UIMeasure, TheStoreIsBoundedAndKeepsTheTextsInUse) {
  fixedAdvanceMeasurer m;
  const laidTextRef kept = m.layout(label("kept"));
  const laidTextRef once = m.layout(label("once"));
  for (int i = 0; i < 20000; i++) {
    (void)m.layout(label(std::to_string(i)));
    if (i % 8 == 0) {
      ASSERT_EQ(m.layout(label("kept")), kept) << i;
    }
  }
  EXPECT_NE(m.layout(label("once")), once) << "made again";
}

}  // namespace
}  // namespace vexa::ui
