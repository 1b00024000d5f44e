/*
 * Checks the one-shot and incremental digests against fixed hexadecimal strings and against each
 * other, and tests HexEncode, which the incremental test also uses to compare raw digest bytes.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "base/hex.h"

namespace base {
namespace {

TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The third input carries its length, 3, because a plain literal would end at the zero byte and
  // hash only "a".
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha256Hex(c.in), c.want) << c.in;
  }
}

TEST(Sha256Test, IncrementalMatchesOneShotAndSumKeepsState) {
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  Sha256 h;
  h.Write(text.substr(0, 10));
  // Taking a digest between two writes must leave the state open, or the final one would not cover
  // all 56 characters.
  std::string partial = h.HexSum();
  EXPECT_EQ(partial, Sha256Hex(text.substr(0, 10)));
  h.Write(text.substr(10));
  EXPECT_EQ(h.HexSum(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  auto d = Sha256Sum(text);
  EXPECT_EQ(HexEncode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())),
            h.HexSum());
}

TEST(HexEncodeTest, LowerCaseTwoDigitsPerByte) {
  EXPECT_EQ(HexEncode(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(HexEncode(""), "");
}

}  // namespace
}  // namespace base
