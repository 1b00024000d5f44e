#include "lumorance/registry.h"

#include <gtest/gtest.h>

namespace lumorance {
namespace {

class NopEffect : public Effect {
 public:
  base::Status Build(Engine&) override { return base::Ok(); }
  bool Advance(Engine&) override { return false; }
};

// One test owns the process-wide registry, so the order of registrations is known.
TEST(RegistryTest, NamesSortedLookupAndDuplicate) {
  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(Lookup("wipe").has_value());

  for (const char* name : {"wipe", "beams", "matrix"}) {
    Register({name, std::string("the ") + name + " effect",
              [] { return std::make_unique<NopEffect>(); }, false, ""});
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"beams", "matrix", "wipe"}));
  auto names = Names();
  names.push_back("extra");  // a new list every call
  EXPECT_EQ(Names().size(), 3u);

  auto d = Lookup("matrix");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Description, "the matrix effect");
  ASSERT_TRUE(d->New);
  EXPECT_NE(d->New(), nullptr);

  EXPECT_DEATH(Register({"wipe", "", [] { return std::make_unique<NopEffect>(); }, false, ""}),
               "lumorance: effect wipe is registered twice");
}

}  // namespace
}  // namespace lumorance
