// Ad blocking of browser panes: the chosen filter lists fetched, converted and compiled on a
// task, and the compiled lists put on every open web view.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/core/app.h"
#include "internal/dravo/adblock/lists.h"
#include "internal/dravo/adblock/rules.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/webdata.h"

namespace dravo::app {

namespace {
// Compilations never overlap: a newer one waits for the older.
std::mutex compiling;
}  // namespace

// Loads the lists named by ids and compiles them, dropping ids that Find does not know. A failed
// load returns err with no rules; a failed compile keeps the other rules and records err, so a
// result may carry both.
compiledAds compileAdBlock(const std::vector<std::string>& ids, const std::string& folder) {
  std::lock_guard lock(compiling);
  std::vector<adblock::Source> sources;
  for (const auto& id : ids) {
    if (auto s = adblock::Find(id)) sources.push_back(std::move(*s));
  }
  compiledAds out;
  if (sources.empty()) return out;
  auto texts = adblock::Load({}, folder, sources);
  if (!texts) {
    out.err = texts.error();
    return out;
  }
  adblock::Rules rules;
  for (const auto& t : *texts) rules.Convert(t);
  const std::vector<std::string> lists = rules.Lists();
  for (size_t i = 0; i < lists.size(); i++) {
    // The names depend on the index alone and recur in each run, so overlapping runs would use the
    // same ones.
    auto c = vexa::CompileContentRules(base::Sprintf("nuvi-ads-%d", static_cast<int64_t>(i)), lists[i]);
    if (c) {
      out.rules.push_back(std::move(*c));
    } else {
      out.err = c.error();
    }
  }
  return out;
}

std::string App::adBlockDir() { return base::filepath::Join({proto::Dir(), "adblock"}); }

// Starts a compile unless one was already started for the same lists. The task gets copies and a
// weak pointer, so it does not keep the App alive while it compiles.
void App::compileAds() {
  if (ads.started && ads.lists == set.AdLists) return;
  ads.lists = set.AdLists;
  ads.started = true;
  const int64_t gen = ++ads.gen;
  const std::weak_ptr<App> weak = weak_from_this();
  go([weak, ids = ads.lists, gen, folder = adBlockDir()] {
    compiledAds r = compileAdBlock(ids, folder);
    if (r.err) base::Logf("nuvi: ad blocking: %v", *r.err);
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, gen, rules = std::move(r.rules)] {
      auto a = weak.lock();
      // Drops an outdated result: if the lists changed during run 1, gen is already 2 when its
      // rules arrive.
      if (!a || a->ads.gen != gen) return;
      a->ads.rules = rules;
      a->applyAdBlock();
    });
  });
}

void App::applyAdBlock() {
  std::vector<vexa::ContentRules> rules;
  if (set.BlockAds) {
    // Returns at once when the lists are unchanged, which ends the loop when a finished task calls
    // applyAdBlock again. Until a new compile arrives, the views get the rules already held.
    compileAds();
    rules = ads.rules;
  }
  for (auto& [id, e] : webs) {
    if (e->live()) e->view->Page()->SetContentRules(rules);
  }
}

}  // namespace dravo::app
