/*
 * Exercises error propagation through TRY and lookup along a cause chain. The helper functions
 * fail on zero or negative input and put the number in the message, which shows which call stopped
 * them.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace base {
namespace {

// Puts the code into its text as well, so the wrapped message shows that this Message() was used.
class CallError final : public ErrorDetail {
 public:
  CallError(std::string code, std::string message) : code_(std::move(code)), message_(std::move(message)) {}
  std::string Message() const override { return message_ + " (" + code_ + ")"; }
  std::string_view Code() const override { return code_; }

 private:
  std::string code_, message_;
};

Result<int> parsePositive(int v) {
  if (v <= 0) return Err(Errorf("not positive: %d", v));
  return v;
}

Result<int> doubled(int v) {
  int x = TRY(parsePositive(v));
  return x * 2;
}

Status checkBoth(int a, int b) {
  TRY(parsePositive(a));
  // Runs only when a is positive, so the error returned is that of the first bad argument.
  TRY(parsePositive(b));
  return Ok();
}

TEST(Error, TryPropagates) {
  EXPECT_EQ(doubled(4).value(), 8);
  auto bad = doubled(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "not positive: -1");
  EXPECT_TRUE(checkBoth(1, 2));
  auto st = checkBoth(1, 0);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "not positive: 0");
}

TEST(Error, TypedDetailsAndCodes) {
  Error typed = Error::Make<CallError>("invalid_params", "bad session");
  Error wrapped = Errorf("call list-sessions: %w", typed);
  // The wrapper itself is no CallError, so As has to step to its cause.
  const CallError* found = wrapped.As<CallError>();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Code(), "invalid_params");
  EXPECT_TRUE(wrapped.HasCode("invalid_params"));
  EXPECT_FALSE(wrapped.HasCode("unknown_verb"));
  EXPECT_EQ(wrapped.Message(), "call list-sessions: bad session (invalid_params)");

  // Matching by code: any error of the chain with the target's code.
  Error target("", "invalid_params");
  // The target has a body of its own, so identity fails and the shared code decides.
  EXPECT_TRUE(wrapped.Is(target));
  EXPECT_EQ(Error("plain").As<CallError>(), nullptr);
  EXPECT_FALSE(Error("plain").Is(Error("plain")));  // different bodies, no code
}

TEST(Error, ErrorOf) {
  EXPECT_FALSE(ErrorOf(Ok()).has_value());
  EXPECT_EQ(ErrorOf(Status(Err("x")))->Message(), "x");
}

}  // namespace
}  // namespace base
