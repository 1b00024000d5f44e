/*
 * Plays every registered effect to its end at three fixed seeds and compares a hash of all its
 * frames with a stored one. The sample text goes through a host engine, and each frame is mixed
 * into one running hash. A hash cannot tell what changed, so on failure the test prints the
 * current values of all effects in the form of the stored table.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "lumorance/host.h"
#include "lumorance/registry.h"

namespace lumorance {
namespace {

// A text over most of a small canvas, with colour runs, so colour handling shows in the frames.
std::string sample(int w, int h) {
  std::string s;
  // Leaves room on the canvas: 36 by 10 gives 8 rows of 32 letters.
  for (int r = 0; r < h - 2; r++) {
    for (int c = 0; c < w - 4; c++) {
      // Each row starts seven letters further on (a, h, o), so neighbouring rows differ and a
      // character drawn in the wrong row shows.
      char ch = char('a' + (r * 7 + c) % 26);
      // Colours diagonal stripes: columns 0, 9, 18 and 27 in row 0, then 8, 17 and 26 in row 1.
      // The reset after the letter keeps the colour from running on.
      if ((r + c) % 9 == 0) {
        s += "\x1b[38;2;200;100;50m";
        s += ch;
        s += "\x1b[0m";
      } else {
        s += ch;
      }
    }
    s += '\n';
  }
  return s;
}

// Updates h in place, so one hash can run on over many calls. The bytes are read as unsigned
// because a signed char of 0x80 or more, as in UTF-8 block glyphs, would be sign-extended and flip
// the high bits too. Swapping the xor and the multiplication would change every hash.
void mix(uint64_t& h, std::string_view bytes) {
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ULL;
  }
}

// Every frame of a run, in order, hashed with FNV-1a; frames are separated so that a frame
// moving from one to the next changes the hash.
uint64_t runHash(const std::string& name, uint64_t seed) {
  constexpr int kWidth = 36, kHeight = 10, kMostFrames = 20000;
  auto d = Lookup(name);
  EXPECT_TRUE(d.has_value()) << name;
  // EXPECT_TRUE records the failure but does not stop, and ASSERT_TRUE cannot be used in a
  // function that returns a value, hence the explicit return.
  if (!d) return 0;
  auto e = NewHostEngine(sample(kWidth, kHeight),
                         {.Width = kWidth, .Height = kHeight, .MakeFillCharacters = d->NeedsFillCharacters}, seed,
                         1.0 / 60);
  auto fx = d->New();
  EXPECT_TRUE(fx->Build(*e).has_value()) << name;
  // A run without frames returns this starting value unchanged.
  uint64_t h = 14695981039346656037ULL;
  int frames = 0;
  // The frame limit is tested first, so Advance is not called again once it is reached.
  while (frames < kMostFrames && fx->Advance(*e)) {
    mix(h, e->FrameView());
    // Without the separator, frames "ab" and "c" would hash the same as "a" and "bc".
    mix(h, "\f");
    frames++;
  }
  // Reaching the limit counts as a failure, even if the effect would have ended on the next call.
  EXPECT_LT(frames, kMostFrames) << name << " never ends";
  return h;
}

// Hashes of every effect's frames at three seeds, taken before the engine's speed work: a
// change to how the engine stores characters or finds paths must leave every frame as it was.
const std::map<std::string, std::array<uint64_t, 3>>& pinned() {
  // The three hashes stand in the order of kSeeds. Where they are equal, as for "expand", the seed
  // made no difference to the frames.
  static const std::map<std::string, std::array<uint64_t, 3>> table = {
    {"binarypath", {0x6db1b84d0976ceb4ULL, 0x01eea9f4ffbe05deULL, 0xd4ffeced7717a197ULL}},
    {"blackhole", {0xe7d2fa19830114dbULL, 0x012c1d0919dc67bbULL, 0x3159a8786ae6e779ULL}},
    {"bouncyballs", {0x57a04f6ef9997b55ULL, 0xad46b4eee35b91ccULL, 0x65eedd44fd6793b1ULL}},
    {"bubbles", {0x74174918e7f2d3d7ULL, 0xca4042cdbe55025bULL, 0x1a4ec39400389c5dULL}},
    {"burn", {0x14abe66a7022876eULL, 0xac14c73b007435b4ULL, 0x14a70823e38b05a0ULL}},
    {"crumble", {0x97029b8c1979bed6ULL, 0xa4f3fb4671316124ULL, 0x3ff6a04ae279dd40ULL}},
    {"decrypt", {0xf91dccf256a8b44fULL, 0x6aa54534e53ea9e3ULL, 0x5ca4b9d676564c71ULL}},
    {"errorcorrect", {0xffbc0b4bd318e175ULL, 0xb7c59c5518bc8b8bULL, 0x485474407a5bb966ULL}},
    {"expand", {0x5ef915e0154a6a51ULL, 0x5ef915e0154a6a51ULL, 0x5ef915e0154a6a51ULL}},
    {"fireworks", {0x9db0c912d475d304ULL, 0x93cbf5fc2817ede1ULL, 0x40c6a05fb0331428ULL}},
    {"highlight", {0xfe02aeb42544083eULL, 0xfe02aeb42544083eULL, 0xfe02aeb42544083eULL}},
    {"laseretch", {0xd66f7825cec865e2ULL, 0x918e77b63b447b75ULL, 0x32c433563b351c5bULL}},
    {"matrix", {0x2149dda27447a1dfULL, 0x00e8eb3997a0f8a6ULL, 0xe366287b245c206dULL}},
    {"middleout", {0x005b960fac866828ULL, 0x005b960fac866828ULL, 0x005b960fac866828ULL}},
    {"orbittingvolley", {0xe190414ae3656e07ULL, 0xe190414ae3656e07ULL, 0xe190414ae3656e07ULL}},
    {"overflow", {0x877346bf20129ce6ULL, 0x4ccf91e603fc73ddULL, 0x1fc80070fa007848ULL}},
    {"pour", {0x223e189e9b3763c1ULL, 0x189f611ee6f51931ULL, 0xb68a2624a9256f5eULL}},
    {"print", {0xe2b25e381549ac10ULL, 0xe2b25e381549ac10ULL, 0xe2b25e381549ac10ULL}},
    {"rain", {0x66692942b066d4eaULL, 0x8e2864a3f9aafcfbULL, 0x1d8c859209d03d92ULL}},
    {"randomsequence", {0x0de5f0c292c85b02ULL, 0x51f16653b489f27cULL, 0x8aca62ef125b7d01ULL}},
    {"rings", {0xd9f26eea5ec0c51eULL, 0xa41b3759c2b17bd2ULL, 0x5e2f401306eb2f31ULL}},
    {"scattered", {0x85229ee4a35e3264ULL, 0x343884967e6f334cULL, 0xd384dc03161d94d6ULL}},
    {"slice", {0x989928e55255dea0ULL, 0x989928e55255dea0ULL, 0x989928e55255dea0ULL}},
    {"slide", {0x18188e900d94c46dULL, 0x18188e900d94c46dULL, 0x18188e900d94c46dULL}},
    {"smoke", {0x21f2591e29049565ULL, 0x7315b586c25931ccULL, 0xfcdf5162c4ff93f3ULL}},
    {"spotlights", {0x07193b0a406b2c7fULL, 0xce2a176049c9558fULL, 0x3b6915c0a7d248adULL}},
    {"spray", {0x6dde26797de67683ULL, 0xb2f9ec882ef1d790ULL, 0x78e85256613fd761ULL}},
    {"swarm", {0x8763bb1462787b89ULL, 0x5617a113d1ef639fULL, 0xfac1adf26f8a33a2ULL}},
    {"sweep", {0x8dcd1ca91429c55bULL, 0xa7647b6e02075e32ULL, 0x2cf63493dc921e70ULL}},
    {"synthgrid", {0xec1112ae9c89c40dULL, 0x028b54cd2a572c75ULL, 0x464b6ad351ee1040ULL}},
    {"thunderstorm", {0xce58c1147a7428bdULL, 0x54ef0316cf45f4b1ULL, 0x9dca3bd3b468222eULL}},
    {"tuffbaby", {0x4a8a8b2fdaacd3d3ULL, 0x4a8a8b2fdaacd3d3ULL, 0x4a8a8b2fdaacd3d3ULL}},
    {"unstable", {0xf52b6a542d8348b9ULL, 0x0bc3065ebec2cfadULL, 0xec6d84006a45af76ULL}},
    {"vhstape", {0x0a126793ff2ddd83ULL, 0xc20e006b6e07cef0ULL, 0x7b24d950055d7affULL}},
    {"waves", {0x828feabdb5c0f5f4ULL, 0x828feabdb5c0f5f4ULL, 0x828feabdb5c0f5f4ULL}},
    {"wipe", {0xa33708c5544c91f9ULL, 0xa33708c5544c91f9ULL, 0xa33708c5544c91f9ULL}},
  };
  return table;
}

constexpr uint64_t kSeeds[] = {1, 7, 20260101};

TEST(FramesTest, EveryEffectsFramesAreUnchanged) {
  std::string now;
  for (const std::string& name : Names()) {
    std::array<uint64_t, 3> got{};
    for (size_t i = 0; i < 3; i++) got[i] = runHash(name, kSeeds[i]);
    char line[160];
    // Writes a line in the table's own layout. The fixed parts take 81 characters, which leaves 78
    // for the name; snprintf cuts off a longer one instead of overrunning the buffer. The casts
    // give %llx its exact type, since uint64_t may be unsigned long.
    std::snprintf(line, sizeof line, "    {\"%s\", {0x%016llxULL, 0x%016llxULL, 0x%016llxULL}},\n", name.c_str(),
                  (unsigned long long)got[0], (unsigned long long)got[1], (unsigned long long)got[2]);
    // Added for matching effects as well, so the printed table is complete.
    now += line;
    auto it = pinned().find(name);
    if (it == pinned().end()) {
      ADD_FAILURE() << name << " has no pinned frames";
      // Goes on to the next name, so one run reports every effect that lacks an entry.
      continue;
    }
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(got[i], it->second[i]) << name << " at seed " << kSeeds[i];
  }
  // Catches the opposite case, an entry whose effect is no longer registered, which the loop over
  // Names() cannot see.
  EXPECT_EQ(pinned().size(), Names().size());
  if (HasFailure()) std::fprintf(stderr, "the frames now:\n%s", now.c_str());
}

}  // namespace
}  // namespace lumorance
