#include <gtest/gtest.h>

// The desktop backend is not part of this tree: nothing to run the window on.
TEST(TerminalDesktop, TypedCommandEchoesInTheWindow) {
  GTEST_SKIP() << "the desktop backend (vexa/internal/linux) is not in this tree: the terminal's window test "
                  "needs it";
}
