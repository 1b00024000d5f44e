#pragma once

// The web front end of the update prompt: a page in a framework window that follows the
// session's views through the page service "plugin:updater", answers with its buttons and
// keys, and asks for the size of its content. The service answers only the window of the
// current session.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "vexa/plugins.h"
#include "vexa/plugins/updater/internal/frontend/frontend.h"
#include "vexa/services.h"

namespace vexa::updater {

namespace frontend {
BASE_JSON_FIELDS(Button, (Action, "action"), (Label, "label"), (Default, "default", omitempty),
                 (Cancel, "cancel", omitempty), (Aside, "aside", omitempty), (Disabled, "disabled", omitempty))
}  // namespace frontend

// A view as the page gets it: the notes written as HTML instead of parsed blocks.
struct pageView {
  int64_t Prompt = 0;
  bool Release = false;
  std::string Title, Message, Detail;
  bool Bar = false;
  double Progress = 0;
  bool Checkbox = false, Checked = false;
  std::vector<frontend::Button> Buttons;
  std::string Notes;
};
BASE_JSON_FIELDS(pageView, (Prompt, "prompt"), (Release, "release", omitempty), (Title, "title"),
                 (Message, "message", omitempty), (Detail, "detail", omitempty), (Bar, "bar", omitempty),
                 (Progress, "progress", omitempty), (Checkbox, "checkbox", omitempty),
                 (Checked, "checked", omitempty), (Buttons, "buttons"), (Notes, "notes", omitempty))

pageView newPageView(const frontend::View& v);

// The page document with its placeholders ("{{name}}").
extern const std::string_view pageHTML;
// The document for a session's texts, icon address and view, with a fresh script nonce.
std::string page(const frontend::Texts& t, const std::string& icon, const frontend::View& v);
// The prompt icon as a data address; empty without one.
std::string iconURL(frontend::Session& s);

// The opener of the web front end.
void openWindow(std::shared_ptr<frontend::Session> s);

class updater;
// The page service over the plugin.
std::shared_ptr<vexa::Service> pageService(std::shared_ptr<updater> u);

inline constexpr std::string_view notUpdateWindow = "only the update window may call the updater";

// The updater plugin with this front end and default options.
vexa::Plugin Plugin();

}  // namespace vexa::updater
