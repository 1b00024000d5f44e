/*
 * Checks the Missing answers directly as strings, but runs NEED_PACKAGES in a child process, since
 * its FAIL or skip would otherwise become the result of the test examining it. The child's exit
 * code then tells the two outcomes apart.
 */
#include "base/testutil/need.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testutil/testutil.h"

namespace base::testutil {
namespace {

TEST(Need, MissingNamesThePackageOfWhatIsNotThere) {
  TempDir tmp;
  struct Case {
    std::string what, package;
    bool missing;
  } cases[] = {
      {"sh", "dash", false},
      {tmp.path(), "anything", false},
      {"no-such-program-anywhere", "some-package", true},
      {tmp.path() + "/no-such-file", "other-package", true},
  };
  for (const auto& c : cases) {
    const std::string why = Missing(c.what, c.package);
    EXPECT_EQ(!why.empty(), c.missing) << c.what << ": " << why;
    if (c.missing) {
      EXPECT_NE(why.find(c.what), std::string::npos) << why;
      EXPECT_NE(why.find("install " + c.package), std::string::npos) << why;
    }
  }
  // The found "sh" adds neither text nor separator, so two misses out of three give exactly one ";
  // ".
  const std::string both = Missing({{"sh", "dash"}, {"no-such-a", "pa"}, {"no-such-b", "pb"}});
  EXPECT_EQ(both, Missing("no-such-a", "pa") + "; " + Missing("no-such-b", "pb"));
}

TEST(Need, APythonModuleIsLookedForInDebiansPython) {
  NEED_PACKAGES(Missing(kDebianPython, "python3"));
  // json belongs to Python's standard library, so the interpreter alone is enough for an empty
  // answer.
  EXPECT_EQ(MissingPythonModule("json", "python3"), "");
  const std::string why = MissingPythonModule("no_such_module_for_need_test", "python3-nothing");
  EXPECT_NE(why.find("no_such_module_for_need_test"), std::string::npos) << why;
  EXPECT_NE(why.find("install python3-nothing"), std::string::npos) << why;
}

// Run only by the test below, in a fresh copy of this binary.
TEST(NeedChild, DISABLED_StopsAtWhatIsMissing) {
  NEED_PACKAGES(Missing("no-such-program-anywhere", "some-package"));
  ADD_FAILURE() << "went on past a missing program";
}

// In CI a missing package fails the test; elsewhere it skips it.
TEST(Need, FailsInCIAndSkipsElsewhere) {
  EXPECT_EQ(RunSelf("NeedChild.DISABLED_StopsAtWhatIsMissing", {"CI=true"}), 1);
  // CI is removed so that this holds on a CI machine too; a skipped test exits with 0, while
  // reaching the ADD_FAILURE would give 1.
  EXPECT_EQ(RunSelf("NeedChild.DISABLED_StopsAtWhatIsMissing", {}, {"CI"}), 0);
}

}  // namespace
}  // namespace base::testutil
