// Packed snapshots come from the daemon: the checker and the unpacker must agree and never
// read out of bounds, whatever the blob holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vt/snapshot/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kelvo::snapshot::State s;
  s.Styles.assign(static_cast<size_t>(data[0] % 4) + 1, kelvo::snapshot::StyleState{});
  s.PackedScreen = base::json::Bytes{std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
  bool checked = static_cast<bool>(kelvo::snapshot::CheckPacked(s));
  bool unpacked = static_cast<bool>(kelvo::snapshot::Unpack(&s));
  if (checked != unpacked) std::abort();
  if (unpacked) {
    kelvo::snapshot::Pack(&s);
    if (!kelvo::snapshot::Unpack(&s)) std::abort();
  }
  return 0;
}
