/*
 * Checks the encoders and decoders against tables of known pairs, including the exact byte offset
 * in each error message.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace base::base64 {
namespace {

TEST(Base64Test, Encodes) {
  struct Case {
    std::string_view data, std, raw, url, raw_url;
  };
  // The rows leave zero, one or two bytes after the full groups. The last one produces the values
  // 62 and 63, where the two alphabets differ.
  const Case cases[] = {
      {"", "", "", "", ""},
      {"f", "Zg==", "Zg", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg", "Zm9vYg==", "Zm9vYg"},
      {"\xfb\xff", "+/8=", "+/8", "-_8=", "-_8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.data), c.std);
    EXPECT_EQ(EncodeRaw(c.data), c.raw);
    EXPECT_EQ(EncodeURL(c.data), c.url);
    EXPECT_EQ(EncodeRawURL(c.data), c.raw_url);
    EXPECT_EQ(Decode(c.std).value(), c.data) << c.std;
    EXPECT_EQ(DecodeRaw(c.raw).value(), c.data) << c.raw;
    EXPECT_EQ(DecodeURL(c.url).value(), c.data) << c.url;
    EXPECT_EQ(DecodeRawURL(c.raw_url).value(), c.data) << c.raw_url;
  }
  std::string all;
  // Covers every byte value, including those that are negative as a signed char. 256 bytes are 85
  // full groups and one byte over, so the padded tail is exercised too.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Decode(Encode(all)).value(), all);
}

TEST(Base64Test, Decodes) {
  using Fn = Result<std::string> (*)(std::string_view);
  struct Case {
    Fn fn;
    std::string_view text;
    std::string want;  // the data, or the error text
  };
  // "Zg=" reports 3, the end of the text, because padding is still owed there, while "Z==="
  // reports 1, the first character that cannot follow a lone "Z".
  const Case cases[] = {
      {Decode, "Zm\r\n9v\n", "foo"},
      {Decode, "Zg==\n", "f"},
      {Decode, "Zh==", "f"},  // left-over bits are ignored
      {Decode, "Zg", "illegal base64 data at input byte 0"},
      {Decode, "Zg=", "illegal base64 data at input byte 3"},
      {Decode, "Z===", "illegal base64 data at input byte 1"},
      {Decode, "Zm9v!", "illegal base64 data at input byte 4"},
      {Decode, "Zg==Zg==", "illegal base64 data at input byte 4"},
      {Decode, "Zm9=", "fo"},
      {Decode, "-_8=", "illegal base64 data at input byte 0"},
      {DecodeRaw, "Zg==", "illegal base64 data at input byte 2"},
      {DecodeURL, "+/8=", "illegal base64 data at input byte 0"},
      {DecodeRawURL, "Z", "illegal base64 data at input byte 0"},
  };
  for (const Case& c : cases) {
    Result<std::string> r = c.fn(c.text);
    // A failed decode is compared by its message, so a row that unexpectedly succeeds shows up as
    // a mismatch as well.
    EXPECT_EQ(r ? *r : r.error().Message(), c.want) << c.text;
  }
}

}  // namespace
}  // namespace base::base64
