#pragma once

// Misuse of the toolkit by the application stops the program with a message that names the
// misuse; everything else degrades quietly.

#include <string_view>

namespace vexa::ui {

[[noreturn]] void fail(std::string_view message);

}  // namespace vexa::ui
