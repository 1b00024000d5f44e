/*
 * Exercises the registry through its public calls: the built-in names, a failed lookup, three
 * added effects, descriptor fields, and the abort on a duplicate. Later checks rely on what
 * earlier ones registered, so their order matters.
 */
#include "lumorance/registry.h"

#include <gtest/gtest.h>

namespace lumorance {
namespace {

// Builds successfully and is done on its first Advance, which gives the factories below something
// to return without touching an engine.
class NopEffect : public Effect {
 public:
  base::Status Build(Engine&) override { return base::Ok(); }
  bool Advance(Engine&) override { return false; }
};

// One test owns the process-wide registry, so the order of registrations is known.
TEST(RegistryTest, BuiltinsSortedLookupAndDuplicate) {
  // Every effect of the library.
  EXPECT_EQ(Names(), (std::vector<std::string>{"binarypath", "blackhole", "bouncyballs", "bubbles", "burn", "crumble", "decrypt", "errorcorrect", "expand", "fireworks", "highlight", "laseretch", "matrix", "middleout", "orbittingvolley", "overflow", "pour", "print", "rain", "randomsequence", "rings", "scattered", "slice", "slide", "smoke", "spotlights", "spray", "swarm", "sweep", "synthgrid", "thunderstorm", "tuffbaby", "unstable", "vhstape", "waves", "wipe"}));
  // Has to come before the loop below, which registers this very name.
  EXPECT_FALSE(Lookup("zigzag").has_value());

  // Names no effect of the library takes.
  for (const char* name : {"zigzag", "beams", "mosaic"}) {
    Register({name, std::string("the ") + name + " effect",
              [] { return std::make_unique<NopEffect>(); }, false, ""});
  }
  // The added names land in their sorted places rather than at the end, because the registry keeps
  // them in a std::map.
  EXPECT_EQ(Names(), (std::vector<std::string>{"beams", "binarypath", "blackhole", "bouncyballs", "bubbles", "burn", "crumble", "decrypt", "errorcorrect", "expand", "fireworks", "highlight", "laseretch", "matrix", "middleout", "mosaic", "orbittingvolley", "overflow", "pour", "print", "rain", "randomsequence", "rings", "scattered", "slice", "slide", "smoke", "spotlights", "spray", "swarm", "sweep", "synthgrid", "thunderstorm", "tuffbaby", "unstable", "vhstape", "waves", "wipe", "zigzag"}));
  auto names = Names();
  names.push_back("extra");  // a new list every call
  // 36 built-ins and three additions make 39; a list shared with the caller would show 40 after
  // the push.
  EXPECT_EQ(Names().size(), 39u);

  auto d = Lookup("middleout");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Description,
            "The text collapses onto the centre, spreads along one axis, then expands to fill the canvas");
  EXPECT_FALSE(d->NeedsFillCharacters);
  EXPECT_TRUE(d->Origin.empty());
  ASSERT_TRUE(d->New);
  // Two calls must give two objects, since an effect carries state from Build into Advance.
  auto a = d->New(), b = d->New();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(Lookup("orbittingvolley")->Description,
            "Four launchers circle the canvas and fire the characters into place");

  for (const char* name : {"burn", "laseretch", "matrix", "overflow", "print", "slice", "smoke", "sweep", "synthgrid"}) {
    EXPECT_TRUE(Lookup(name)->NeedsFillCharacters) << name;
  }
  EXPECT_FALSE(Lookup("blackhole")->NeedsFillCharacters);

  // The death test runs the duplicate in a child process, so the abort does not end this one, and
  // matches the pattern against the child's stderr.
  EXPECT_DEATH(Register({"zigzag", "", [] { return std::make_unique<NopEffect>(); }, false, ""}),
               "lumorance: effect zigzag is registered twice");
}

}  // namespace
}  // namespace lumorance
