/*
 * Gives plain errors their body and searches cause chains. The string constructors build an
 * immutable PlainError that copies of the Error share. The searches start at the error itself and
 * follow Cause() inwards until it returns null.
 */
#include "base/error.h"

namespace base {
namespace {

class PlainError final : public ErrorDetail {
 public:
  PlainError(std::string message, std::string code, std::optional<Error> cause)
      : message_(std::move(message)), code_(std::move(code)), cause_(std::move(cause)) {}
  std::string Message() const override { return message_; }
  std::string_view Code() const override { return code_; }
  // Points into this body, so the pointer lasts only while some Error keeps the body alive.
  const Error* Cause() const override { return cause_ ? &*cause_ : nullptr; }

 private:
  std::string message_;
  std::string code_;
  std::optional<Error> cause_;
};

}  // namespace

Error::Error(std::string message)
    : detail_(std::make_shared<const PlainError>(std::move(message), std::string(), std::nullopt)) {}

Error::Error(std::string message, std::string code)
    : detail_(std::make_shared<const PlainError>(std::move(message), std::move(code), std::nullopt)) {}

Error::Error(std::string message, std::string code, Error cause)
    : detail_(std::make_shared<const PlainError>(std::move(message), std::move(code),
                                                 std::move(cause))) {}

// detail must not be null: Message, Code and Cause dereference it unchecked.
Error::Error(std::shared_ptr<const ErrorDetail> detail) : detail_(std::move(detail)) {}

bool Error::Is(const Error& target) const {
  std::string_view code = target.Code();
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->detail_ == target.detail_) return true;
    // Without the empty check, two unrelated errors that both lack a code would match.
    if (!code.empty() && e->Code() == code) return true;
  }
  return false;
}

bool Error::HasCode(std::string_view code) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->Code() == code) return true;
  }
  return false;
}

// The outermost code wins: a codeless wrapper around an "invalid_params" error gives
// "invalid_params".
std::string_view Error::FirstCode() const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (!e->Code().empty()) return e->Code();
  }
  return {};
}

}  // namespace base
