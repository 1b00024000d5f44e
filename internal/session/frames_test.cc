#include "internal/session/frames.h"

#include <gtest/gtest.h>

#include <cstring>

#include "internal/session/legacy_codec.h"

namespace kelvo::session {
namespace {

// A reader over fixed bytes that hands out at most `chunk` bytes per read.
class StringReader final : public ByteReader {
 public:
  explicit StringReader(std::string data, size_t chunk = 1 << 20)
      : data_(std::move(data)), chunk_(chunk) {}
  base::Result<size_t> Read(char* dst, size_t n) override {
    if (pos_ >= data_.size()) return base::Err(ErrEOF());
    // With chunk 3, a request for the 4-byte length yields 3 bytes and then 1, so callers have to
    // loop.
    size_t k = std::min({n, chunk_, data_.size() - pos_});
    std::memcpy(dst, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  std::string rest() const { return data_.substr(pos_); }

 private:
  std::string data_;
  size_t chunk_;
  size_t pos_ = 0;
};

class StringWriter final : public ByteWriter {
 public:
  base::Status Write(std::string_view d) override {
    // Counted so that a test can require header and payload to arrive in a single Write call.
    ++writes;
    out.append(d);
    return base::Ok();
  }
  std::string out;
  int writes = 0;
};

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// The encoding's numbers, spelled out by hand.
std::string U(uint64_t v) {
  if (v < 0x80) return std::string(1, static_cast<char>(v));
  // From 128 on, the first byte is 256 minus the number of value bytes, which follow with the
  // highest first. 300000 is 0x0493E0, so n is 3 and the result is FD 04 93 E0.
  int n = 0;
  for (uint64_t t = v; t; t >>= 8) ++n;
  std::string b(1, static_cast<char>(256 - n));
  for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  return b;
}
std::string I(int64_t v) {
  // The sign goes to the lowest bit, and a negative number is stored as its complement. The
  // complement of the smallest int64_t still fits, where its negation would overflow.
  return U(v < 0 ? ((static_cast<uint64_t>(~v) << 1) | 1) : (static_cast<uint64_t>(v) << 1));
}
std::string S(std::string_view s) { return U(s.size()) + std::string(s); }
std::string Msg(const std::string& body) { return U(body.size()) + body; }

// Definition bodies (after the negative id).
std::string common(std::string_view name, int64_t id) {
  // Records are written as steps: a number says how many fields to move forward, the field's value
  // follows, and 0 ends the record. The first 1 enters the common part, the next two reach its
  // name and id.
  return U(1) + U(1) + S(name) + U(1) + I(id) + U(0);
}
std::string sliceDef(int64_t id, int64_t elem) {
  // The negative id marks a definition, and 2 selects the slice kind. The last two zeros close the
  // slice record and the definition around it.
  return I(-id) + U(2) + common("s", id) + U(1) + I(elem) + U(0) + U(0);
}
std::string arrayDef(int64_t id, int64_t elem, int64_t len) {
  return I(-id) + U(1) + common("a", id) + U(1) + I(elem) + U(1) + I(len) + U(0) + U(0);
}
std::string recordDef(int64_t id, const std::vector<std::pair<std::string, int64_t>>& fields) {
  std::string b = I(-id) + U(3) + common("r", id) + U(1) + U(fields.size());
  for (const auto& [n, t] : fields) b += U(1) + S(n) + U(1) + I(t) + U(0);
  return b + U(0) + U(0);
}

TEST(WriteMessage, Layouts) {
  StringWriter w;
  ASSERT_TRUE(WriteMessage(w, Message{1, "abcde", 0}));
  // The length leaves out its own 4 bytes: type, flags and 5 payload bytes make 7. The tagged form
  // below adds an 8-byte request id and so has 15.
  EXPECT_EQ(w.out, bytes({0, 0, 0, 7, 1, 0}) + "abcde");
  EXPECT_EQ(w.writes, 1);
  StringWriter t;
  ASSERT_TRUE(WriteMessage(t, Message{1, "abcde", 9}));
  EXPECT_EQ(t.out, bytes({0, 0, 0, 0x0F, 1, 2, 0, 0, 0, 0, 0, 0, 0, 9}) + "abcde");
  EXPECT_EQ(t.writes, 1);
}

TEST(ReadMessage, RoundTripAndHeaders) {
  StringWriter w;
  ASSERT_TRUE(WriteMessage(w, Message{23, "xy", 0}));
  ASSERT_TRUE(WriteMessage(w, Message{5, "", 42}));
  // Reads of 3 bytes split the length, and the two messages sit back to back, so taking one byte
  // too many would spoil the second.
  StringReader r(w.out, 3);
  auto a = ReadMessage(r);
  ASSERT_TRUE(a) << a.error().Message();
  EXPECT_EQ(a->Type, 23);
  EXPECT_EQ(a->Payload, "xy");
  EXPECT_EQ(a->ReqID, 0u);
  auto b = ReadMessage(r);
  ASSERT_TRUE(b) << b.error().Message();
  EXPECT_EQ(b->ReqID, 42u);
  EXPECT_EQ(b->Payload, "");
  auto end = ReadMessage(r);
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().SameAs(ErrEOF()));
}

// The refused lengths lie just past their bounds: 1 is less than type and flags, 0x01000001 is 16
// MiB plus 1, and 9 is one short of a tagged header's 10. A stream cut inside the length or
// payload gives an unexpected EOF, unlike one that ends before the first byte.
TEST(ReadMessage, HeaderErrors) {
  struct Case {
    std::string input;
    std::string want;  // empty: success
  } cases[] = {
      {bytes({0, 0, 0, 1, 1}), "message too small: 1 bytes"},
      {bytes({1, 0, 0, 1}), "message too large: 16777217 bytes (raw: 0x01000001)"},
      {bytes({0, 0, 0, 9, 1, 2, 0, 0, 0, 0, 0, 0, 0}), "tagged message too small: 9 bytes"},
      {bytes({0, 0, 0, 10, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0}),
       "tagged message with request id 0 (type=4)"},
      {bytes({0, 0, 0, 3, 1, 1, 'z'}), ""},  // flags 1 read as untagged
      {bytes({0, 0}), "failed to read message length: unexpected EOF"},
      {bytes({0, 0, 0, 5, 1, 0, 'a'}),
       "failed to read message payload (len=3, type=1): unexpected EOF"},
  };
  for (const Case& tc : cases) {
    StringReader r(tc.input);
    auto m = ReadMessage(r);
    if (tc.want.empty()) {
      ASSERT_TRUE(m) << m.error().Message();
      EXPECT_EQ(m->Payload, "z");
      EXPECT_EQ(m->ReqID, 0u);
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().Message(), tc.want);
    }
  }
}

TEST(ReadMessage, LimitSkipsTheRefusedPayload) {
  StringWriter w;
  ASSERT_TRUE(WriteMessage(w, Message{35, std::string(100, 'o'), 0}));
  ASSERT_TRUE(WriteMessage(w, Message{29, "p", 0}));
  StringReader r(w.out);
  // readMessageBody starts after the length, so the test takes those 4 bytes off first and passes
  // the total itself: 100 payload bytes plus type and flags, 102.
  std::string len(4, '\0');
  ASSERT_TRUE(ReadFull(r, len.data(), 4));
  auto m = readMessageBody(r, 102, [](uint8_t t) { return t == 35 ? 50u : 1000u; });
  ASSERT_FALSE(m);
  const auto* big = m.error().As<FrameTooLargeError>();
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(m.error().Message(),
            "PTYOutput message of 102 bytes is over the 50 byte limit for that type and was not "
            "read");
  auto next = ReadMessage(r);
  ASSERT_TRUE(next) << next.error().Message();
  EXPECT_EQ(next->Type, 29);
}

TEST(ReadSized, GrowsWithTheBytesThatArrive) {
  std::string data(10 << 20, 'q');
  StringReader r(data, 1 << 16);
  auto got = ReadSized(r, data.size());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, data);
  StringReader short_reader("abc");
  auto cut = ReadSized(short_reader, 100u << 20);  // a lying length costs no 100 MiB
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().SameAs(ErrUnexpectedEOF()));
}

TEST(LayoutReserveTest, MaxAndJSON) {
  LayoutReserve a{1, 5, 0, 2}, b{3, 1, 0, 0};
  EXPECT_EQ(a.Max(b), (LayoutReserve{3, 5, 0, 2}));
  EXPECT_EQ(*base::json::Marshal(LayoutReserve{0, 2, 0, 0}), "{\"right\":2}");
}

TEST(PayloadScan, Cases) {
  std::string deep_value;
  // A slice of itself, nested 1100 deep.
  for (int k = 0; k < 1100; ++k) deep_value += U(1);
  deep_value += U(0);
  std::string shallow_value = U(1) + U(1) + U(0);
  // A 1 is a slice of one element and the final 0 an empty slice, itself a level. nested(1024) is
  // therefore 1023 ones and a 0, which puts the two boundary rows on either side of the limit.
  auto nested = [](int levels) {
    std::string v;
    for (int k = 1; k < levels; ++k) v += U(1);
    return v + U(0);
  };
  std::string many_types;
  // The ids run from 64 to 1088, and the definitions are otherwise valid, so it is their number
  // that gets refused.
  for (int k = 0; k < 1025; ++k) many_types += Msg(sliceDef(64 + k, 6));
  many_types += Msg(I(64) + U(0) + U(0));

  // A top value that is not a record has a 0 before it, hence U(0) after the type id. FE 00 02 is
  // the number 2 padded to two bytes and is accepted, while F7 announces 256 - 247 = 9 bytes, more
  // than a 64-bit number has.
  struct Case {
    std::string name;
    std::string payload;
    const base::Error* want;  // nullptr: accepted
  } cases[] = {
      {"string top value", Msg(I(6) + U(0) + S("hi")), nullptr},
      {"bounded record", Msg(recordDef(64, {{"A", 6}, {"B", 2}})) + Msg(I(64) + U(0)), nullptr},
      {"two-byte count", Msg(sliceDef(64, 64)) + Msg(I(64) + U(0) + bytes({0xFE, 0, 2}) + U(0) + U(0)),
       nullptr},
      {"first byte 0xF7", Msg(sliceDef(64, 64)) + Msg(I(64) + U(0) + bytes({0xF7})),
       &errPayloadMalformed()},
      {"unknown type", Msg(I(66) + U(0) + U(0)), &errPayloadMalformed()},
      {"message count past the end", U(50) + I(6), &errPayloadMalformed()},
      {"redefinition", Msg(sliceDef(64, 6)) + Msg(sliceDef(64, 6)), &errPayloadMalformed()},
      {"id below 64", Msg(sliceDef(63, 6)), &errPayloadMalformed()},
      {"bytes after a definition", Msg(sliceDef(64, 6) + U(0)), &errPayloadMalformed()},
      {"1025 types", many_types, &errPayloadTypes()},
      {"recursive slice, shallow", Msg(sliceDef(64, 64)) + Msg(I(64) + U(0) + shallow_value),
       nullptr},
      {"recursive slice, too deep", Msg(sliceDef(64, 64)) + Msg(I(64) + U(0) + deep_value),
       &errPayloadNested()},
      {"1024 levels", Msg(sliceDef(64, 64)) + Msg(I(64) + U(0) + nested(1024)), nullptr},
      {"1025 levels", Msg(sliceDef(64, 64)) + Msg(I(64) + U(0) + nested(1025)),
       &errPayloadNested()},
      {"array count differs",
       Msg(arrayDef(64, 2, 3)) + Msg(sliceDef(65, 65)) +
           Msg(recordDef(66, {{"A", 64}, {"Self", 65}})) +
           Msg(I(66) + U(1) + U(2) + I(1) + I(2) + U(0)),
       &errPayloadMalformed()},
      {"record holding itself", Msg(recordDef(64, {{"Next", 65}})) + Msg(sliceDef(65, 64)) +
                                    Msg(I(64) + U(1) + U(1) + U(0) + U(0)),
       nullptr},
  };
  // In the array row the value gives 2 elements for a declared length of 3. The record holding
  // itself names type 65 before that type is defined, so the scan must not demand that a
  // definition's parts are already known.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto st = checkPayloadNesting(tc.payload);
    if (tc.want == nullptr) {
      EXPECT_TRUE(st) << st.error().Message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_TRUE(st.error().SameAs(*tc.want)) << st.error().Message();
    }
  }
}

TEST(PayloadScan, NestingThroughInterfacesCounts) {
  // A record with one interface field holding []string: registered, decoded generically.
  std::string def = recordDef(64, {{"Any", 8}});
  // Name, a definition followed by the number skipped in interface mode, the type id, the
  // value's byte count, then the value as a top value.
  std::string value = I(64) + U(1) + S("[]string") + sliceDef(65, 6) + U(0) + I(65) + U(4) +
                      U(0) + U(1) + S("x") + U(0);
  // The byte count 4 inside the value covers the 0, the element count and the two bytes of "x".
  // The definition of type 65 sits within this value's message, so the scan has to take up new
  // types while it walks a value.
  std::string payload = Msg(def) + Msg(value);
  auto st = checkPayloadNesting(payload);
  ASSERT_TRUE(st) << st.error().Message();
  auto v = decodePayloadValue(payload);
  ASSERT_TRUE(v) << v.error().Message();
  const GobValue* any = v->Field("Any");
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->kind, GobValue::Kind::kInterface);
  EXPECT_EQ(any->s, "[]string");
  ASSERT_EQ(any->elems.size(), 1u);
  ASSERT_EQ(any->elems[0].elems.size(), 1u);
  EXPECT_EQ(any->elems[0].elems[0].s, "x");
}

TEST(PayloadCodec, HelloRoundTripAndEmptyPayload) {
  HelloPayload h;
  h.Version = "1.0";
  h.Term = "dumb";
  h.Width = 80;
  h.Height = 24;
  h.PreferredCodec = kLegacyCodecName;
  h.Display.Display = ":0";
  h.PluginApprovals = true;
  auto m = NewMessage(kMsgHello, &h);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Type, kMsgHello);
  EXPECT_EQ(m->ReqID, 0u);
  HelloPayload back;
  ASSERT_TRUE(decodePayload(m->Payload, back));
  EXPECT_EQ(back.Version, "1.0");
  EXPECT_EQ(back.Width, 80);
  EXPECT_EQ(back.Display.Display, ":0");
  EXPECT_TRUE(back.PluginApprovals);
  EXPECT_FALSE(back.KittyGraphics);

  WelcomePayload w;
  // A payload of no bytes decodes without error, and a null struct pointer encodes to one.
  ASSERT_TRUE(decodePayload("", w));
  auto none = NewMessage(kMsgHello, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Payload, "");
}

TEST(PayloadCodec, WrongFieldTypeFails) {
  // The payload declares Version as type 2, a signed integer, while WelcomePayload holds a string
  // there. The error has to name the struct and the field.
  std::string payload = Msg(recordDef(64, {{"Version", 2}})) + Msg(I(64) + U(1) + I(3) + U(0));
  WelcomePayload w;
  auto st = decodePayload(payload, w);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Message().find("WelcomePayload.Version"), std::string::npos);
}

TEST(PayloadCodec, DeepestAcceptedValueDecodes) {
  std::string v;
  for (int k = 1; k < 1024; ++k) v += U(1);
  std::string payload = Msg(sliceDef(64, 64)) + Msg(I(64) + U(0) + v + U(0));
  auto got = decodePayloadValue(payload);
  ASSERT_TRUE(got) << got.error().Message();
  // The outermost slice is level 1, and 1023 steps into elems[0] reach the empty one.
  int depth = 1;
  for (const GobValue* p = &*got; !p->elems.empty(); p = &p->elems[0]) ++depth;
  EXPECT_EQ(depth, 1024);
}

TEST(PayloadCodec, DecodedValuesAreBounded) {
  // 300000 booleans pass the scan (flat, shallow) but are more values than a decode builds.
  std::string value = I(64) + U(0) + U(300000) + std::string(300000, '\1');
  // One \1 byte is one true, so a payload of about 300 kB asks for more values than the decoder's
  // limit.
  std::string payload = Msg(sliceDef(64, 1)) + Msg(value);
  EXPECT_TRUE(checkPayloadNesting(payload));
  auto v = decodePayloadValue(payload);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Message(), "gob decode: payload holds more than 262144 values");
}

TEST(PayloadCodec, RegistryNames) {
  EXPECT_TRUE(IsRegisteredPayloadType("kelvo/internal/session.HelloPayload"));
  EXPECT_TRUE(IsRegisteredPayloadType("map[string]interface {}"));
  // This name shares the package prefix of a registered one, so a matching prefix is not enough.
  EXPECT_FALSE(IsRegisteredPayloadType("kelvo/internal/session.Nope"));
}

}  // namespace
}  // namespace kelvo::session
