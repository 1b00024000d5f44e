// Agent settings files are the user's: whatever their bytes, reading them as an ordered
// object and editing the hooks must answer with a result or an error, and what an install
// writes must read back holding exactly our hooks, and a removal after it none.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/integration/ordered.h"

namespace ki = kelvo::integration;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto obj = ki::parseObject(text);
  if (obj) {
    auto compact = obj->compact();
    if (!compact || !ki::parseObject(*compact)) std::abort();
  }
  const std::vector<ki::HookEvent> events = {{"Stop", 5}, {"SessionStart", 0}};
  const std::string cmd = "'/a b' agent-hook x --integration 1";
  auto in = ki::editHooks(text, events, cmd, true, "*");
  if (!in) return 0;
  auto found = ki::findManaged(in->data);
  if (!found) std::abort();
  size_t ours = 0;
  for (const auto& e : *found) ours += e.Command == cmd;
  if (ours < events.size()) std::abort();
  auto out = ki::editHooks(in->data, events, "", false, "");
  if (!out || !ki::findManaged(out->data) || !ki::findManaged(out->data)->empty()) std::abort();
  return 0;
}
