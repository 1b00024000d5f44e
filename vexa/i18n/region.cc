/*
 * Builds the formatting locale from the interface language and script, the settings' region and,
 * if a clock is set, week and hour keys.
 */
#include "vexa/i18n/region.h"

#include "vexa/i18n/locale.h"
#include "vexa/i18n/pseudo.h"

namespace vexa::i18n {

std::string Region::FormatLocale(std::string_view lang) const {
  Tag t;
  if (!parse(lang, &t) || IsPseudo(t.text)) parse("en", &t);
  std::string text = t.text;
  Tag r;
  if (parse(Locale, &r) && !r.region.empty()) {
    Likely l = likelyOf(t);
    std::string script;
    if (l.script != "Zzzz") {
      std::string inferred;
      Tag br;
      if (parse(l.language + "-" + r.region, &br)) inferred = likelyOf(br).script;
      // The script is written only if given or if the new region would imply another: zh with TW
      // implies Hant, so Hans must be kept as zh-Hans-TW.
      if (!t.script.empty() || l.script != inferred) script = l.script;
    }
    std::string composed = compose(l.language, script, r.region);
    if (!composed.empty()) text = composed;
  }
  std::string out(cutTag(text));
  if (HourCycle == 12 || HourCycle == 24) {
    static constexpr std::string_view kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    out += "-u-fw-";
    // Brings any integer into 0 to 6: 8 gives Monday, -1 Saturday.
    out += kDays[((FirstWeekday % 7) + 7) % 7];
    out += HourCycle == 12 ? "-hc-h12" : "-hc-h23";
  }
  return out;
}

}  // namespace vexa::i18n
