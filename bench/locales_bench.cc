// A frame's worth of the app's accessor calls (900 without arguments, 100 with one or two)
// next to ICU4C formatting the same messages from patterns it parsed beforehand, in the same
// run: microseconds per frame for each and the time ratio (goal: at most 1.0).

#include <benchmark/benchmark.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/locales/locales.h"
#include "bench/report.h"

namespace {

namespace loc = dravo::locales;

// Texts a frame of the main window asks for without arguments.
struct Plain {
  // Looked up in the locale's JSON to get the ICU pattern. It must name the same message as the
  // accessor beside it, or the two sides would format different texts.
  const char* key;
  std::string (*ours)();
};
const Plain kPlain[] = {
    {"actionNewSession", loc::ActionNewSession},   {"actionOpenProject", loc::ActionOpenProject},
    {"actionGoToSession", loc::ActionGoToSession}, {"actionSplitRight", loc::ActionSplitRight},
    {"actionSplitDown", loc::ActionSplitDown},     {"actionZoomPane", loc::ActionZoomPane},
    {"actionAgents", loc::ActionAgents},           {"sidebarHide", loc::SidebarHide},
    {"sidebarCollapse", loc::SidebarCollapse},     {"sidebarCloseProjectMenu", loc::SidebarCloseProjectMenu},
    {"sidebarAgentTip", loc::SidebarAgentTip},     {"sidebarFilesTip", loc::SidebarFilesTip},
    {"footerGoToIt", loc::FooterGoToIt},           {"footerServiceTip", loc::FooterServiceTip},
    {"paneDragTip", loc::PaneDragTip},             {"paneClose", loc::PaneClose},
    {"paneForegroundTip", loc::PaneForegroundTip}, {"statusWorking", loc::StatusWorking},
    {"statusNeedsYou", loc::StatusNeedsYou},       {"statusDone", loc::StatusDone},
    {"workspaceNew", loc::WorkspaceNew},           {"workspaceNewTip", loc::WorkspaceNewTip},
    {"usageShow", loc::UsageShow},                 {"windowMinimize", loc::WindowMinimize},
    {"windowMaximize", loc::WindowMaximize},       {"commonClose", loc::CommonClose},
    {"commonSearch", loc::CommonSearch},           {"sideChanges", loc::SideChanges},
    {"sideFiles", loc::SideFiles},                 {"gitShowChanges", loc::GitShowChanges},
};

// Texts with one or two arguments; i varies the numbers from call to call.
struct WithArgs {
  const char* key;
  std::function<std::string(int64_t i)> ours;
  // Argument names in the order in which values returns its entries; ICU pairs the two arrays by
  // position, and the count passed to it comes from values alone, so both need the same length.
  std::vector<std::string> names;
  std::function<std::vector<icu::Formattable>(int64_t i)> values;
};
// Each entry states its arguments twice, once for the accessor and once as ICU values. The two
// lambdas must derive them from i in the same way: for i = 10, sidebarPanes passes 10 % 7 = 3 to
// both.
std::vector<WithArgs> withArgs() {
  auto text = [](const char* s) { return icu::Formattable(icu::UnicodeString::fromUTF8(s)); };
  return {
      {"sidebarPanes", [](int64_t i) { return loc::SidebarPanes(i % 7); }, {"count"},
       [](int64_t i) { return std::vector<icu::Formattable>{icu::Formattable(i % 7)}; }},
      {"menuQuitApp", [](int64_t) { return loc::MenuQuitApp("dravo"); }, {"app"},
       [text](int64_t) { return std::vector<icu::Formattable>{text("dravo")}; }},
      {"workspaceTip", [](int64_t i) { return loc::WorkspaceTip(i % 5, "main"); }, {"count", "name"},
       [text](int64_t i) { return std::vector<icu::Formattable>{icu::Formattable(i % 5), text("main")}; }},
      {"notifyDoneBody", [](int64_t) { return loc::NotifyDoneBody("claude", "~/src/nuvi"); }, {"agent", "dir"},
       [text](int64_t) { return std::vector<icu::Formattable>{text("claude"), text("~/src/nuvi")}; }},
      {"agoMinutes", [](int64_t i) { return loc::AgoMinutes(i % 60); }, {"n"},
       [](int64_t i) { return std::vector<icu::Formattable>{icu::Formattable(i % 60)}; }},
  };
}

// The loops cycle through the tables by remainder, so the 30 plain texts are asked for 30 times
// each and the 5 with arguments 20 times each per frame.
constexpr int kPlainCalls = 900, kArgCalls = 100;

// Formatters ready for use, matched to their messages by index only: plain follows kPlain, while
// args and names follow the vector given to parse. Reordering one without the other would compare
// different messages.
struct Peer {
  std::vector<std::unique_ptr<icu::MessageFormat>> plain, args;
  std::vector<std::vector<icu::UnicodeString>> names;
};

Peer parse(const std::string& lang, const std::vector<WithArgs>& with) {
  auto data = loc::files().Read(lang + ".json");
  auto doc = nlohmann::json::parse(data->begin(), data->end());
  // Shared by the locale and every formatter. ICU calls do nothing once the status holds a
  // failure, so the first error survives until the single check at the end.
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(lang, status);
  auto make = [&](const char* key) {
    UParseError perr;
    // at() throws when the locale's file lacks the key, so a missing message stops the run instead
    // of being timed as an empty text.
    auto text = icu::UnicodeString::fromUTF8(doc.at(key).get<std::string>());
    return std::make_unique<icu::MessageFormat>(text, locale, perr, status);
  };
  Peer p;
  for (const auto& m : kPlain) p.plain.push_back(make(m.key));
  for (const auto& w : with) {
    p.args.push_back(make(w.key));
    std::vector<icu::UnicodeString> names;
    for (const auto& n : w.names) names.push_back(icu::UnicodeString::fromUTF8(n));
    p.names.push_back(std::move(names));
  }
  // Ends the process before any timing, since a formatter that failed to parse would make the
  // comparison meaningless.
  if (U_FAILURE(status)) std::abort();
  return p;
}

// The conversion from UTF-16 to UTF-8 counts towards ICU's time, so both sides are measured up to
// a finished std::string. Messages without arguments pass null arrays with n = 0.
std::string icuFormat(const icu::MessageFormat& f, const icu::UnicodeString* names, const icu::Formattable* values,
                      int32_t n) {
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  f.format(names, values, n, out, status);
  std::string s;
  out.toUTF8String(s);
  return s;
}

void Frame(benchmark::State& state, const char* lang) {
  loc::Init();
  std::string tag = lang;
  // The lambda owns a copy of the tag, so it does not depend on this function's locals. The same
  // tag picks the JSON file and the ICU locale in parse, which keeps both sides in one language.
  vexa::i18n::SetLocaleFunc([tag] { return tag; });
  auto with = withArgs();
  Peer peer = parse(lang, with);
  const int plainN = static_cast<int>(std::size(kPlain)), withN = static_cast<int>(with.size());
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto a = std::chrono::steady_clock::now();
    for (int i = 0; i < kPlainCalls; ++i) benchmark::DoNotOptimize(kPlain[i % plainN].ours());
    for (int i = 0; i < kArgCalls; ++i) benchmark::DoNotOptimize(with[i % withN].ours(i));
    // Ends our interval and starts ICU's, so the two are adjacent and nothing falls between them.
    auto b = std::chrono::steady_clock::now();
    for (int i = 0; i < kPlainCalls; ++i)
      benchmark::DoNotOptimize(icuFormat(*peer.plain[i % plainN], nullptr, nullptr, 0));
    for (int i = 0; i < kArgCalls; ++i) {
      // Built per call because the numbers depend on i, and inside ICU's interval, just as the
      // accessor's lambda works out its arguments inside ours. The names never change and were
      // converted in parse.
      auto values = with[i % withN].values(i);
      const auto& names = peer.names[i % withN];
      benchmark::DoNotOptimize(
          icuFormat(*peer.args[i % withN], names.data(), values.data(), static_cast<int32_t>(values.size())));
    }
    auto c = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(b - a).count();
    theirs += std::chrono::duration<double>(c - b).count();
  }
  double n = double(state.iterations());
  // Seconds summed over all iterations become microseconds per frame: 0.5 s over 1000 iterations
  // gives 500. The benchmark's own time column covers both sides together, so these counters are
  // the ones to compare.
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["icu_us"] = theirs / n * 1e6;
  // The sums can be passed undivided, as both cover the same iterations and n would cancel out of
  // the ratio.
  bench::ReportRatio(state, ours, theirs, 1.0);
  // Removes the override so that the next benchmark does not start with this one's language.
  vexa::i18n::SetLocaleFunc(nullptr);
}

BENCHMARK_CAPTURE(Frame, en, "en")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, ja, "ja")->Unit(benchmark::kMicrosecond);
// The capture name has to be an identifier, hence the underscore, while the string keeps the
// hyphen that the language tag and the file name need.
BENCHMARK_CAPTURE(Frame, zh_Hans, "zh-Hans")->Unit(benchmark::kMicrosecond);

}  // namespace
