#pragma once

// The per-pass element builder of a window. The view function fills it once per build pass;
// its arena of nodes (chunks of 32) is reused from pass to pass, and every element gets a
// 64-bit id that stays the same from frame to frame: from its parent, its index and its kind,
// or from a key the application gives.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/ui/form.h"
#include "vexa/ui/key.h"
#include "vexa/ui/node.h"

namespace vexa::ui {

class engine;
struct Theme;

// The fixed id of the overlay root, under which popovers and menus float.
inline constexpr uint64_t overlayID = 0x56d6d2f80fbde250ULL;
inline constexpr int chunkSize = 32;

// The id of a keyed element under a parent.
uint64_t keyedID(uint64_t parent, const ElementKey& key);
// The id of the n-th child of a kind under a parent.
uint64_t positionalID(uint64_t parent, int n, uint8_t kind);

struct TitleBar {
  float Height = 0, Left = 0, Right = 0;
};

struct dividerRequest {
  node* element = nullptr;
  float width = 0;
  Color color;
};

class context {
 public:
  using chunk = std::array<node, chunkSize>;

  engine* rt = nullptr;
  node* parent = nullptr;  // where new elements go; null outside a view function
  node* root = nullptr;
  std::vector<std::unique_ptr<chunk>> chunks;
  int used = 0;   // nodes handed out in this pass
  int dirty = 0;  // slots that may hold data of earlier passes
  const ui::Theme* theme = nullptr;
  const ui::Theme* window = nullptr;
  base::MonoTime now{};
  float w = 0, h = 0;
  ui::TitleBar titleBar;
  bool vibrancy = false;
  node* overlay = nullptr;
  storedKey nextKey;
  bool keySet = false;
  std::vector<node*> reveal;
  bool inert = false;  // building a leaving page: announcements, shortcuts, openers off
  int routers = 0;
  std::vector<std::unique_ptr<chunk>> spare;  // the previous frame's nodes while exits animate
  int spareDirty = 0;
  std::vector<dividerRequest> dividers;
  // The caller of the public call that is building, for diagnostics; null when unknown.
  const char* siteFile = nullptr;
  unsigned siteLine = 0;

  // Forms and form fields of this pass, reused from pass to pass.
  std::vector<std::unique_ptr<formBuild>> forms;
  std::vector<std::unique_ptr<fieldParts>> fields;
  size_t formsUsed = 0, fieldsUsed = 0;

  // Start a pass.
  void reset(base::MonoTime now, float w, float h);
  // The next arena node, fresh.
  node* alloc();
  // A new element under the current parent.
  node* newElement(uint8_t kind);
  // The overlay root of this pass, made on first use; the frame loop links it last.
  node* overlayRoot();
  // Give an element a key after it was made.
  void rekey(node* n, const ElementKey& key);
  // Build an element's children.
  void children(node* n, const std::function<void()>& fn);
  // End the frame: trim the arena.
  void finish(bool exitsBuilt);

  // A fresh form or field record for this pass.
  formBuild* newForm();
  fieldParts* newField();

  // The window operations of the toolkit's own builders (the Context's, without its check
  // that the window is in a frame).
  const ui::Theme& Theme() const { return *theme; }
  void SetTheme(const ui::Theme& t);
  void AnimationFrame();
  void After(base::Duration d);
  void Announce(std::string_view text);

  // Node number slot of this pass.
  // Slots are never negative: unsigned, the division is a shift.
  node* at(int slot) {
    auto s = static_cast<size_t>(static_cast<unsigned>(slot));
    return &(*chunks[s / chunkSize])[s % chunkSize];
  }
  // Whether the current build parent lays out right to left.
  ui::Direction Direction() const;

 private:
  void trimArena();
};

}  // namespace vexa::ui
