/*
 * Checks the folder search on invented Windows paths, then the cached lookup on the real machine.
 */
#include "internal/winpath/winpath.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvo::winpath {
namespace {

TEST(FindMounts, Layers) {
  std::set<std::string> files = {"C:\\Program Files\\Git\\usr\\bin\\msys-2.0.dll",
                                 "D:\\cygwin64\\bin\\cygwin1.dll", "E:\\m\\usr\\bin\\msys-2.0.dll"};
  auto exists = [&](const std::string& p) { return files.contains(p); };
  // Forward slashes and the trailing one are normalised before the lookup, so this entry matches
  // the backslash path in files.
  EXPECT_EQ(FindMounts("C:\\Windows;C:/Program Files/Git/usr/bin/", "", "/tmp/x", exists),
            (Mounts{"C:\\Program Files\\Git", "/tmp/x"}));
  // The suffix is matched without regard to case, but the callback gets the path as PATH spells
  // it.
  EXPECT_EQ(FindMounts("D:\\cygwin64\\BIN\\", "", "/tmp", [&](const std::string& p) {
              return p == "D:\\cygwin64\\BIN\\cygwin1.dll";
            }),
            (Mounts{"D:\\cygwin64", ""}));
  EXPECT_EQ(FindMounts("D:/cygwin64/bin", "", "/tmp", exists), (Mounts{"D:\\cygwin64", ""}));
  EXPECT_EQ(FindMounts("C:\\other", "E:\\m\\", "/t", exists), (Mounts{"E:\\m", "/t"}));
  EXPECT_EQ(FindMounts("C:\\other", "", "/t", exists), Mounts{});
}

TEST(LocalMounts, NothingOnThisMachine) {
  // No MSYS2 or Cygwin here and no cygpath: empty, and the same answer each time.
  const Mounts& a = localMounts();
  // Equal addresses show that the second call returns the same object and does not search again.
  EXPECT_EQ(&a, &localMounts());
  EXPECT_EQ(a.Tmp, "");
}

}  // namespace
}  // namespace kelvo::winpath
