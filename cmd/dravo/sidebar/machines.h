#pragma once

// The pieces of the machines section that stand alone. UI thread.

#include <string>
#include <string_view>

#include "cmd/dravo/look/looks.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// The text looks like a program's own error output.
bool rawReason(std::string_view text);
// What a raw error says in plain words; word when nothing is recognised.
std::string plainReason(std::string_view raw, const std::string& word);
// A small labelled button; whether it was clicked this frame.
bool smallButton(vexa::ui::Context& c, const palette& pal, const std::string& key, const std::string& label,
                 bool primary);

}  // namespace dravo::app
