#pragma once

// The preview's error values. Screens never show these texts: they map them to the user's
// language.

#include <string>
#include <string_view>

#include "base/error.h"

namespace dravo::preview {

const base::Error& ErrTooLarge();
const base::Error& ErrUnreadable();
const base::Error& ErrNoDecoder();
const base::Error& ErrLocked();
const base::Error& ErrNoPages();
const base::Error& ErrPageFailed();
const base::Error& ErrNoFrame();
const base::Error& ErrEmpty();
const base::Error& ErrNotJSON();
const base::Error& ErrCounting();
const base::Error& ErrNotFound();
// No first look cheaper than the decode itself (never shown).
const base::Error& ErrNoQuick();

// A missing outside program, by name: "This machine has no NAME.".
class NoTool final : public base::ErrorDetail {
 public:
  explicit NoTool(std::string name) : name_(std::move(name)) {}
  std::string Message() const override { return "This machine has no " + name_ + "."; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};
base::Error ErrNoTool(std::string name);

// A text used as an error: its message is the text itself.
class LookError final : public base::ErrorDetail {
 public:
  explicit LookError(std::string text) : text_(std::move(text)) {}
  std::string Message() const override { return text_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};
inline constexpr std::string_view lookTooLargeText = "preview: the file is too large to show";
base::Error lookError(std::string text);

}  // namespace dravo::preview
