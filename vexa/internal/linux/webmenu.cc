/*
 * Carries a context menu from the engine's items to the framework's and back to a list of entries
 * to build. describeContext numbers the items and records a pointer to each, indexContext makes
 * the description searchable by number, and rewriteContext holds the answer against that index to
 * decide what becomes of an item. The number is the sole link between the three steps, so the
 * index and the count of natives must come from the same description as the answer. Labels travel
 * as plain text in between, with the mnemonic marks taken out by plainLabel.
 */
#include "vexa/internal/linux/webmenu.h"

#include "vexa/internal/linux/webengine.h"

namespace vexa::gtkb {

std::string contextActionName(int action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return "openLink";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "openLinkInNewWindow";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return "downloadLink";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return "copyLink";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return "openImageInNewWindow";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return "downloadImage";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return "copyImage";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return "openFrameInNewWindow";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return "back";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return "forward";
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return "stop";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return "reload";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return "pasteAndMatchStyle";
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return "delete";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return "selectAll";
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS: return "spellingGuess";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "inspect";
    // Video and audio variants share one name, so such a name does not lead back to a single
    // action.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return "openMediaInNewWindow";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD: return "copyMediaURL";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return "downloadMedia";
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS: return "mediaControls";
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN: return "mediaFullScreen";
    case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM: return "";
    default: break;
  }
  // Actions without a short name end here. The type macro calls into the engine, loading it if
  // need be, whereas the cases above are mere constants.
  auto* cls = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  GEnumValue* v = g_enum_get_value(cls, action);
  // The nick is copied before the class reference is dropped; a number the enum does not know
  // gives an empty name.
  std::string nick = v != nullptr ? v->value_nick : "";
  g_type_class_unref(cls);
  return nick;
}

int contextRoleAction(std::string_view role) {
  static constexpr int edits[] = {
      WEBKIT_CONTEXT_MENU_ACTION_COPY,   WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,  WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
  };
  if (role.empty()) return 0;
  for (int a : edits) {
    // Roles are spelled as contextActionName spells them: "pasteAndMatchStyle" finds the
    // plain-text paste, while "reload" gives 0 because it is not among the edits.
    if (contextActionName(a) == role) return a;
  }
  return 0;
}

// "_Copy" becomes "Copy" and "a__b" becomes "a_b".
std::string plainLabel(std::string_view engine) {
  std::string out;
  for (size_t i = 0; i < engine.size(); i++) {
    char c = engine[i];
    if (c == '_') {
      if (i + 1 == engine.size()) break;  // a mark with nothing after it
      c = engine[++i];                    // "__" is an underscore, "_x" is x
    }
    out += c;
  }
  return out;
}

// Doubling makes plainLabel(engineLabel(x)) give x again; the reverse does not hold, since a
// mnemonic once removed is lost.
std::string engineLabel(std::string_view plain) {
  std::string out;
  for (char c : plain) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// natives must be empty on the outer call for numbers to start at 1, and items must stay alive and
// unchanged while its pointers are used.
std::vector<platform::MenuItem> describeContext(const std::vector<nativeItem>& items,
                                                std::vector<const nativeItem*>& natives) {
  std::vector<platform::MenuItem> out;
  for (const auto& n : items) {
    natives.push_back(&n);
    platform::MenuItem m;
    // Taken right after the push, so number n is natives[n - 1]. For A, B with a submenu holding
    // X, then C, the numbers are 1, 2, 3 for X, and 4.
    m.Native = static_cast<int64_t>(natives.size());
    m.Enabled = n.enabled;
    m.Visible = n.visible;
    if (n.separator) {
      m.Type = 1;
      out.push_back(std::move(m));
      continue;
    }
    m.Label = plainLabel(n.label);
    m.Name = contextActionName(n.action);
    if (n.checkable) {
      m.Type = 3;
      m.Checked = n.checked;
    }
    // Comes after the check mark, so an item with both is typed as a submenu.
    if (n.submenu) {
      m.Type = 2;
      m.Submenu = platform::Menu{describeContext(*n.submenu, natives)};
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::map<int64_t, platform::MenuItem> indexContext(const std::vector<platform::MenuItem>& described) {
  std::map<int64_t, platform::MenuItem> was;
  for (const auto& m : described) {
    was[m.Native] = m;
    // merge keeps an existing key, but numbers are unique across levels, so no item is dropped.
    if (m.Submenu) was.merge(indexContext(m.Submenu->Items));
  }
  return was;
}

std::vector<contextEntry> rewriteContext(const std::vector<platform::MenuItem>& answer,
                                         const std::map<int64_t, platform::MenuItem>& was, size_t natives) {
  std::vector<contextEntry> out;
  for (const auto& m : answer) {
    // A hidden item takes its whole submenu with it.
    if (!m.Visible) continue;
    contextEntry e;
    e.item = m;
    auto it = was.find(m.Native);
    if (m.Type == 1) {
      // The sign is tested before the cast, as a negative number would turn into a huge size_t.
      // With 4 natives, 0, -1 and 5 all become application items.
      e.kind = contextEntry::separator;
    } else if (m.Native <= 0 || static_cast<size_t>(m.Native) > natives || it == was.end()) {
      e.kind = contextEntry::app;
    } else if (!m.Enabled) {
      e.kind = contextEntry::disabled;
    } else {
      // Both labels are plain text, so a mnemonic in the engine's label does not count as a new
      // title.
      e.kind = m.Label == it->second.Label ? contextEntry::native : contextEntry::retitled;
      e.number = m.Native;
    }
    if (m.Submenu && e.kind != contextEntry::separator) {
      // Kept apart from the vector so that an empty submenu differs from none. The same index
      // serves all levels, so a native moved into another submenu is still recognised.
      e.hasSubmenu = true;
      e.submenu = rewriteContext(m.Submenu->Items, was, natives);
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace vexa::gtkb
