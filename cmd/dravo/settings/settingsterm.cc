// The appearance page with its theme picker, and the terminal page with its live preview.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/textutil.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "cmd/dravo/settings/settings.h"
#include "internal/theme/registry.h"
#include "vexa/i18n/catalog.h"
#include "vexa/i18n/store.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/textsys.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace vt = vexa::terminal;
namespace loc = dravo::locales;

// --- The preview's connection ----------------------------------------------------------------

base::Result<size_t> idleConn::Read(char*, size_t) {
  // Blocks until Close, then reports the end of input, so a reader sees a connection that is open
  // but silent. The condition is checked before waiting, so a Close that came first is not missed.
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return closed_; });
  return base::Err(base::Error("end of input"));
}

// Accepts and discards whatever is written, because no process is behind the preview.
base::Status idleConn::Write(std::string_view) { return base::Ok(); }

// The flag is set under the lock, so a reader cannot check it and then fall asleep between the
// change and the notify. The lock is released before waking readers, which need it to go on.
// Closing again does no harm.
base::Status idleConn::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
  return base::Ok();
}

// --- Appearance ------------------------------------------------------------------------------

std::string languageName(std::string_view tag) {
  // "system" is a setting, not a language tag, so it has its own translated label. Real tags are
  // shown by their autonym, the language's name in that language.
  if (tag == "system") return loc::SetLanguageSystem();
  return vexa::i18n::Autonym(tag);
}

// Each control writes straight to the setting whose pointer it is given. The theme rows follow
// from themeGroup.
void appearancePage(App& a, ui::Context& c, const palette& pal) {
  settings::Settings& s = a.set;
  settingsGroup(c, pal, "", "", [&] {
    settingRow(c, pal, loc::SetAppearance(), "", [&] {
      // The stored values and their labels are matched by position, so both lists must keep the
      // same order and length.
      segmentedIn(c, pal, "appearance", &s.Appearance, {"system", "light", "dark"},
                  {loc::SetThemeSystem(), loc::SetThemeLight(), loc::SetThemeDark()}, false);
    }, true);
    settingRow(c, pal, loc::SetLanguage(), "", [&] {
      auto langs = [] {
        std::vector<std::string> out{"system"};
        out.insert(out.end(), settings::Languages.begin(), settings::Languages.end());
        return out;
      };
      popup<std::string>(c, "language", &s.Language, langs, [](const std::string& v) { return languageName(v); },
                         pal, 180);
    }, true);
    toggleRow(c, pal, loc::SetTranslucent(), loc::SetTranslucentDetail(), "vibrancy", &s.Vibrancy);
  });
  themeGroup(a, c, pal);
}

// --- Theme picker ----------------------------------------------------------------------------

std::vector<std::string> themesFor(const std::vector<std::string>& themes, bool dark) {
  // Puts themes of the wanted brightness first and drops none. The others follow, with those of
  // unknown brightness among them, and both parts keep their incoming order. For dark, a light A,
  // a dark B and an unknown C come out as B, A, C.
  std::vector<std::string> out;
  std::vector<std::string> rest;
  for (const auto& id : themes) {
    auto [isDark, known] = kelvo::theme::ThemeIsDark(id);
    if (known && isDark == dark) out.push_back(id);
    else rest.push_back(id);
  }
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Turns an id-like name into words: "tokyo-night_storm" becomes "Tokyo Night Storm". A name that
// has a space or an ASCII capital is taken as already written for display and returned unchanged.
std::string themeName(std::string_view id) {
  const std::string name = kelvo::theme::DisplayName(std::string(id));
  const bool lower = std::none_of(name.begin(), name.end(), [](char ch) { return ch == ' ' || (ch >= 'A' && ch <= 'Z'); });
  if (!lower) return name;
  std::vector<std::string> words;
  std::string cur;
  for (char ch : name) {
    if (ch == '-' || ch == '_') {
      // Empty pieces are skipped, so doubled or leading separators add no blank words and w[0]
      // below always exists.
      if (!cur.empty()) words.push_back(std::exchange(cur, {}));
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  // A name made of separators alone, or an empty one, has no words and is returned as it was.
  if (words.empty()) return name;
  std::string out;
  for (auto& w : words) {
    // Only ASCII a to z is raised; a word that starts with a digit or another letter stays as it
    // is.
    if (w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

void themeTinctaes(ui::Context& c, const std::string& id) {
  vt::ThemeRef th = tinctaTheme(id);
  if (!th) {
    // An id without a theme gets an empty box as wide as the row of colours: four of 10 plus three
    // gaps of 2 make 46. The labels beside them stay aligned that way.
    ui::Box(c).Size(46, 10).Shrink(0);
    return;
  }
  ui::Row(c).Gap(2).Shrink(0).Children([&] {
    for (ui::Color col : {th->Background, th->Foreground, th->Cursor, th->Palette[1]}) {
      // The faint grey rim keeps a square visible when its colour matches what is behind it.
      ui::Box(c).Size(10, 10).Radius(2).Background(col).InsetShadow(0, 0, 0, 1, ui::Color{128, 128, 128, 89});
    }
  });
}

namespace {

ui::Element mono(ui::Context& c, std::string_view text, const std::string& family, ui::Color col) {
  return ui::Text(c, text).Font(family).FontSize(11).TextColor(col).SingleLine();
}

// Draws a small window from a look: a sidebar in the palette's colours beside a terminal in the
// theme's. It is built from plain boxes and text, so no terminal has to be made for each theme
// looked at.
void themePreview(App& a, ui::Context& c, const lookPtr& lk) {
  const palette& p = lk->pal;
  // A look may come without a terminal theme; the built-in one of the same brightness then stands
  // in, so th can be read below.
  const vt::ThemeRef th = lk->term ? lk->term : vt::builtinTheme(p.dark);
  // The preview uses the chosen terminal font if it is usable. Failing that it takes the app's
  // font once fonts are loaded, and "monospace" before then.
  std::string family = usableFamily(a.set.FontFamily);
  if (family.empty()) family = fontsLoaded() ? std::string(appFont) : "monospace";
  ui::Element card = ui::Box(c).Size(232, 112).Radius(14).Margin(6, 0, 2, 0).Clip().LinearGradient(lk->base);
  raised(card, p);
  card.Children([&] {
    ui::Column(c).Absolute().Top(10).Left(8).Width(64).Gap(2).Children([&] {
      ui::Box(c).Radius(4).Padding(2, 5).Background(p.rowSelected).Children([&] {
        ui::Text(c, "main").FontSize(11).FontWeight(600).TextColor(p.text).SingleLine();
      });
      ui::Text(c, "~/dev").FontSize(11).TextColor(p.textMuted).Padding(2, 5).SingleLine();
      ui::Text(c, "2m").FontSize(11).TextColor(p.textFaint).Padding(2, 5).SingleLine();
      ui::Box(c).Size(6, 6).Radius(3).Margin(4, 5, 0, 5).Background(p.accent);
    });
    ui::Column(c)
        .Absolute()
        .Top(8)
        .Left(78)
        .Right(8)
        .Bottom(8)
        .Radius(8)
        .Background(th->Background)
        .Padding(7, 8)
        .Gap(3)
        .Children([&] {
          ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
            mono(c, "~", family, th->Palette[4]);
            mono(c, "$\u00a0ls", family, th->Foreground);
            ui::Box(c).Size(6, 12).Radius(1).Background(th->Cursor);
          });
          ui::Row(c).Gap(6).Children([&] {
            mono(c, "src/", family, th->Palette[4]);
            mono(c, "go.mod", family, th->Foreground);
            mono(c, "ok", family, th->Palette[2]);
            mono(c, "err", family, th->Palette[1]);
          });
          ui::Box(c).Grow(1);
          for (int row = 0; row < 2; row++) {
            ui::Row(c).Gap(3).Children([&] {
              for (int i = 0; i < 8; i++) {
                // Two rows of eight cover palette entries 0 to 15; row 1, column 3 is entry 11.
                ui::Box(c).Size(9, 9).Radius(2).Background(th->Palette[static_cast<size_t>(row * 8 + i)]);
              }
            });
          }
        });
  });
}

// One picker row for light or for dark windows. The theme shown comes from this app's own setting
// if that names an existing theme, otherwise from the shared one.
void themeRow(App& a, ui::Context& c, const palette& pal, const std::vector<std::string>& themes, bool dark) {
  const std::string label = dark ? loc::SetDarkWindows() : loc::SetLightWindows();
  // A reference, so the pick handler below writes to the setting of this row's brightness.
  std::string& setting = dark ? a.set.DarkTheme : a.set.LightTheme;
  const std::string key = dark ? "theme-dark" : "theme-light";
  const std::string follow = loc::SetThemeSameAsKelvo();
  const std::string shared = kelvoThemeID(dark);
  // Pinned means the setting names a theme that exists; any other text in it leaves the row
  // following the shared theme.
  const bool pinned = kelvoThemeExists(setting);
  std::vector<std::string> options = themesFor(themes, dark);
  // The choice to follow is offered only when pinned, since otherwise the row is following
  // already.
  if (pinned) options.insert(options.begin(), follow);
  const std::string value = pinned ? setting : !shared.empty() ? shared : follow;

  searchMenu& m = a.searchMenuOf(key);
  // While the popup is open, the lit entry is previewed before it is picked. With the popup closed
  // or nothing lit, the preview goes back to the current value.
  std::string preview = m.open && !m.lit.empty() ? m.lit : value;
  // The follow entry is a label and not a theme id, so the shared id takes its place before
  // previewLook is asked.
  if (preview == follow) preview = shared;
  const std::string detail = pinned             ? loc::SetThemeOwn()
                             : !shared.empty() ? loc::SetThemeShared()
                                               : loc::SetThemeFollowsNone();
  // This menu state is found by the same key as the popup below, so the label and lead set here
  // apply to its entries. The follow label is shown as written, without going through themeName.
  m.label = [follow](const std::string& o) { return o == follow ? o : themeName(o); };
  m.lead = [&c](const std::string& o) { themeTinctaes(c, o); };

  settingRowWith(
      c, pal, label,
      [&] {
        ui::Text(c, detail).FontSize(12).TextColor(pal.textMuted).LineHeight(1.4f);
        themePreview(a, c, previewLook(preview, dark));
      },
      [&] {
        a.searchPopup(c, key, value, options, 240, nullptr, pal, [&a, &setting, follow, dark](const std::string& v) {
          // Either kind of pick ends a pinned theme by putting "kelvo" in the setting. A real
          // theme is then handed to shareTheme with this row's brightness; the follow entry stops
          // here, so the shared theme stays as it is.
          setting = "kelvo";
          if (v == follow) return;
          shareTheme(a, v, dark);
        });
      });
}

}  // namespace

void themeGroup(App& a, ui::Context& c, const palette& pal) {
  // The list is fetched once for both rows; each row orders its own copy through themesFor.
  const std::vector<std::string> themes = kelvo::theme::AvailableThemes();
  settingsGroup(c, pal, loc::SetBackground(), loc::SetColorsDetail(), [&] {
    themeRow(a, c, pal, themes, false);
    themeRow(a, c, pal, themes, true);
  });
}

// --- Terminal --------------------------------------------------------------------------------

namespace {

// Compares the fields that decide whether terminalPreview sets the font again. A difference in a
// field left out here would not reach the preview.
bool sameFont(const vt::Font& x, const vt::Font& y) {
  return x.Family == y.Family && x.Size == y.Size && x.Weight == y.Weight && x.Features == y.Features &&
         x.LineHeight == y.LineHeight && x.Thicken == y.Thicken;
}

// The font popup's widest, a slider's width and the factor's width beside it; a slider row's
// control is the two in a row 8 apart.
constexpr float fontWidth = 300, sliderWidth = 160, factorWidth = 40;
// 160 for the slider, 8 between and 40 for the factor make 208.
constexpr controlSize sliderWithFactor{sliderWidth + 8 + factorWidth, sliderH};

// A slider's factor beside it, to two places ("1.25×").
void factorText(ui::Context& c, const palette& pal, float v) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 2);
  std::string_view text;
  static constexpr std::string_view times = "×";
  // "1.25" is 4 bytes and the sign adds 2 in UTF-8, so 6 of the 16 are used. The sum is checked
  // before the copy, which has no bound of its own.
  if (r.ec == std::errc() && static_cast<size_t>(r.ptr - buf) + times.size() < sizeof buf) {
    text = std::string_view(buf, static_cast<size_t>(std::copy(times.begin(), times.end(), r.ptr) - buf));
  } else {
    // Too long for the field: cut as printf cuts.
    std::snprintf(buf, sizeof buf, "%.2f×", static_cast<double>(v));
    text = buf;
  }
  // A fixed width and digits of equal width keep the row still while the slider is dragged.
  ui::Text(c, text).FontSize(12).TextColor(pal.textMuted).Width(factorWidth).FontFeatures("tnum");
}

}  // namespace

// The app's font and the system entry come first. The second is a translated label, so the list
// holds only for the language it was made in.
std::vector<std::string> fontOptions() {
  std::vector<std::string> out{std::string(appFont), loc::SetFontSystem()};
  out.insert(out.end(), otherFonts().begin(), otherFonts().end());
  return out;
}

// Gives the popup's entry for a stored family: empty stands for the app's font and "monospace" for
// the system entry. fontStored is the reverse, and the two must change together.
std::string fontShown(std::string_view family) {
  if (family.empty()) return std::string(appFont);
  if (family == "monospace") return loc::SetFontSystem();
  return std::string(family);
}

std::string fontStored(std::string_view choice) {
  if (choice == appFont) return {};
  // Compares with the label in the current language, so the choice must come from a list made in
  // that same language.
  if (choice == loc::SetFontSystem()) return "monospace";
  return std::string(choice);
}

// Adds v only when it is absent and then sorts, so a size of 17 lands between 16 and 18. The match
// is exact, and a list that already holds v comes back in its given order.
std::vector<float> withValue(std::vector<float> list, float v) {
  if (std::find(list.begin(), list.end(), v) == list.end()) {
    list.push_back(v);
    std::sort(list.begin(), list.end());
  }
  return list;
}

std::string shortNumber(double v) {
  // printf's %g, without its format parsing.
  char buf[32];
  // Six significant digits always fit in 32 bytes, so the error code is not checked. 12 gives "12"
  // and 12.5 gives "12.5".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

float roundTo(double v, int parts) { return static_cast<float>(std::floor(v * parts + 0.5) / parts); }

// The sample has seven rows, the count terminalPreview multiplies by for its height. Lines end in
// "\r\n" because a bare line feed would not return to the first column. The literal is broken
// before "dravo" because its d is a hex digit and would be read as part of the escape. The string
// is static, so the returned view stays valid.
std::string_view previewSample() {
  // Hidden cursor; a powerline prompt; a box-drawn table in yellow; a code line with the
  // ligature pairs; the sixteen background colours; attributes reset. No final line break.
  static const std::string s =
      "\x1b[?25l"
      "\x1b[30;44m \xef\x81\xbb ~/dev/kelvo \x1b[34;45m\xee\x82\xb0\x1b[30;45m \xee\x82\xa0 main "
      "\x1b[35;42m\xee\x82\xb0\x1b[30;42m ok \x1b[0;32m\xee\x82\xb0\x1b[0m git status\r\n"
      "\x1b[33m\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac"
      "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90\r\n"
      "\xe2\x94\x82 name \xe2\x94\x82 cpu\xe2\x94\x82\r\n"
      "\xe2\x94\x82" "dravo \xe2\x94\x82  3%\xe2\x94\x82\r\n"
      "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xb4"
      "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98\x1b[0m\r\n"
      "\x1b[35mfunc\x1b[0m \x1b[34mmain\x1b[0m() { x := a != b && c >= d => ok }\r\n"
      "\x1b[40m  \x1b[41m  \x1b[42m  \x1b[43m  \x1b[44m  \x1b[45m  \x1b[46m  \x1b[47m  "
      "\x1b[100m  \x1b[101m  \x1b[102m  \x1b[103m  \x1b[104m  \x1b[105m  \x1b[106m  \x1b[107m  \x1b[0m";
  return s;
}

// Makes the preview's terminal on first use and keeps it in settingsState, so later redraws get
// the same one. Returns null if it cannot be made; nothing is kept then, and the next call tries
// again.
std::shared_ptr<vt::Terminal> previewTerm(App& a) {
  settingsState& s = a.ss();
  if (s.preview) return s.preview;
  const looksPtr lk = currentLooksOf(a);
  vt::Options o;
  // The terminal needs a connection but has no shell here: idleConn never delivers input and
  // ignores what is written.
  o.Conn = std::make_shared<idleConn>();
  o.Font = a.termFont();
  // Both themes are handed over, the light and the dark, each from its own look.
  o.Theme = lk->light->term;
  o.DarkTheme = lk->dark->term;
  o.NoBlink = true;
  o.Padding = {16, 10};
  o.PaddingColor = vt::PaddingColorAll;
  // Made as small as can be and the sample taken in at the preview's own size: its first
  // paint rewraps neither the sample nor blank rows of the default grid.
  o.Cols = o.Rows = 1;
  auto t = vt::Terminal::New(o);
  if (!t) return nullptr;
  (*t)->FeedSized(previewSample());
  // Records what the terminal was made with, so terminalPreview can tell later whether the font or
  // a theme has changed.
  s.previewFont = o.Font;
  s.previewLight = o.Theme;
  s.previewDark = o.DarkTheme;
  s.preview = *t;
  return s.preview;
}

void terminalPreview(App& a, ui::Context& c, const palette& pal) {
  settingsState& s = a.ss();
  auto t = previewTerm(a);
  if (!t) return;
  const vt::Font f = a.termFont();
  // The font is set only when it differs from the one last given, not on each redraw. The record
  // is updated along with it, or the same change would be applied again every time.
  if (!sameFont(f, s.previewFont)) {
    s.previewFont = f;
    t->SetFont(f);
  }
  const looksPtr lk = currentLooksOf(a);
  // Both themes are set together, so a change in either one passes both on.
  if (lk->light->term != s.previewLight || lk->dark->term != s.previewDark) {
    s.previewLight = lk->light->term;
    s.previewDark = lk->dark->term;
    t->SetTheme(s.previewLight, s.previewDark);
  }
  // Seven rows, each rounded up to a whole pixel, plus 26 around them. At size 13 and line height
  // 1, 17.16 becomes 18, and 7 × 18 + 26 gives 152. A line added to previewSample needs the 7
  // changed too.
  const float h = 7 * std::ceil(1.32f * a.set.FontSize * a.set.LineHeight) + 26;
  c.Key("term-preview");
  ui::Element box = ui::Box(c).Height(h).Radius(14).Clip();
  raised(box, pal);
  box.Children([&] {
    c.Key("preview");
    vt::View(c, t).Fill();
  });
  // The box stands outside the settings groups, so the space it takes, with 22 more, is reported
  // here.
  pageAdvance(h + 22);
}

namespace {

// The page's words while the language stands: every frame names all its rows, built or boxed.
struct termWords {
  std::string locale;
  std::string text, font, fontDetail, size, lineHeight, weight, ligatures, thicken, dim;
  std::string cursor, shape, blink, input, optionMeta, copyOnSelect, rightClick, clipboard;
  std::string scrolling, wheel, trackpad;
  std::vector<std::string> fonts;  // the font popup's choices
  // The size row's detail, with the keys it was written for.
  std::string sizeFor, sizeDetail;
};

// Returns this thread's kept words, made anew on the first call and when the locale has changed.
// The reference is not const because sizeDetail stores its own text in the same struct.
termWords& keptTermWords() {
  thread_local termWords w;
  if (std::string locale = vexa::i18n::CurrentLocale(); locale != w.locale || w.text.empty()) {
    // Starting from an empty struct also clears the size row's detail, which makes sizeDetail
    // write it again in the new language.
    w = termWords{};
    w.locale = std::move(locale);
    w.text = loc::SetText();
    w.font = loc::SetFont();
    w.fontDetail = loc::SetFontDetail();
    w.size = loc::SetSize();
    w.lineHeight = loc::SetLineHeight();
    w.weight = loc::SetWeight();
    w.ligatures = loc::SetLigatures();
    w.thicken = loc::SetThicken();
    w.dim = loc::SetDimUnfocused();
    w.cursor = loc::SetCursor();
    w.shape = loc::SetShape();
    w.blink = loc::SetBlink();
    w.input = loc::SetInput();
    w.optionMeta = loc::SetOptionMeta();
    w.copyOnSelect = loc::SetCopyOnSelect();
    w.rightClick = loc::SetRightClick();
    w.clipboard = loc::SetClipboardRead();
    w.scrolling = loc::SetScrolling();
    w.wheel = loc::SetWheelScroll();
    w.trackpad = loc::SetTrackpadScroll();
    // The font list is kept with the words because it holds a translated label. It is therefore
    // read again only when the language changes.
    w.fonts = fontOptions();
  }
  return w;
}

// The size row's detail names the keys that change the size: written again only when their
// bindings change.
const std::string& sizeDetail(App& a, termWords& w) {
  // Builds a text that differs whenever either binding does. The '=' marks an id that has an
  // entry, and the separator ends each id. An entry with an empty binding gives "=" and the
  // separator, while no entry gives the separator alone.
  std::string bound;
  for (const char* id : {"text.bigger", "text.smaller"}) {
    if (auto it = a.set.Shortcuts.find(id); it != a.set.Shortcuts.end()) bound.append(1, '=').append(it->second);
    bound.push_back('\x1f');
  }
  // An empty detail means a first call or a new language, where comparing the bindings alone would
  // not be enough.
  if (w.sizeDetail.empty() || bound != w.sizeFor) {
    w.sizeFor = std::move(bound);
    w.sizeDetail = loc::SetSizeDetail(a.keys("text.bigger"), a.keys("text.smaller"));
  }
  return w.sizeDetail;
}

}  // namespace

// Draws the preview first, then the groups. Controls write straight to the settings, and the
// preview picks up a changed font or theme the next time the page is drawn.
void terminalPage(App& a, ui::Context& c, const palette& pal) {
  settings::Settings& s = a.set;
  terminalPreview(a, c, pal);
  termWords& w = keptTermWords();

  settingsGroup(c, pal, w.text, "", [&] {
    std::string missing;
    // An empty family means the app's font and is never reported missing. A family that is not
    // usable stays stored, and the row's detail names it ahead of the usual text.
    if (!s.FontFamily.empty() && usableFamily(s.FontFamily).empty()) {
      missing = loc::SetFontMissing(s.FontFamily) + " " + w.fontDetail;
    }
    const std::string shown = fontShown(s.FontFamily);
    settingRow(c, pal, w.font, missing.empty() ? rowDetail(w.fontDetail) : rowDetail(missing), [&] {
      // The kept list as it is, or a copy led by a family it does not name.
      std::vector<std::string> led;
      // The list is copied only when the shown family is not in it, for instance one typed by
      // name. Otherwise led stays empty, and the kept list is passed on below without a copy.
      if (std::find(w.fonts.begin(), w.fonts.end(), shown) == w.fonts.end()) {
        led.reserve(w.fonts.size() + 1);
        led.push_back(shown);
        led.insert(led.end(), w.fonts.begin(), w.fonts.end());
      }
      a.searchPopup(c, "font", shown, led.empty() ? w.fonts : led, fontWidth,
                    [](const std::string& q) { return loc::SetUseFont(q); }, pal,
                    [&s](const std::string& v) { s.FontFamily = fontStored(v); });
    }, true, {popupWidth(c, shown, fontWidth), popupH});
    settingRow(c, pal, w.size, sizeDetail(a, w), [&] {
      // The current size is always offered, even when it is not one of the presets.
      popup<float>(c, "size", &s.FontSize,
                   [&s] { return withValue({10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28}, s.FontSize); },
                   [](const float& v) { return shortNumber(v) + " px"; }, pal, 90);
    }, true, {0, popupH});
    settingRow(c, pal, w.lineHeight, loc::SetLineHeightDetail, [&] {
      double v = s.LineHeight;
      // The slider works on a double copy, and the setting is written only when it moves. Drawing
      // the row therefore never rounds a stored value: 1.333 stays until the slider is dragged,
      // and then hundredths are kept.
      if (slider(c, "lh", &v, 1, 2, sliderWidth, pal).Changed()) s.LineHeight = roundTo(v, 100);
      factorText(c, pal, s.LineHeight);
    }, false, sliderWithFactor);
    settingRow(c, pal, w.weight, "", [&] {
      popup<int64_t>(c, "weight", &s.FontWeight, [] { return std::vector<int64_t>{300, 400, 500, 600}; },
                     [](const int64_t& v) -> std::string {
                       switch (v) {
                         case 300: return loc::SetWeightLight();
                         case 400: return loc::SetWeightRegular();
                         case 500: return loc::SetWeightMedium();
                         case 600: return loc::SetWeightSemibold();
                         default: return {};
                       }
                     },
                     pal, 140);
    }, true, {0, popupH});
    toggleRow(c, pal, w.ligatures, loc::SetLigaturesDetail, "liga", &s.Ligatures);
    toggleRow(c, pal, w.thicken, loc::SetThickenDetail, "thicken", &s.Thicken);
  });

  settingsGroup(c, pal, "", "", [&] {
    toggleRow(c, pal, w.dim, loc::SetDimUnfocusedDetail, "dim-unfocused", &s.DimUnfocused);
  });

  settingsGroup(c, pal, w.cursor, "", [&] {
    settingRow(c, pal, w.shape, loc::SetShapeDetail, [&] {
      segmentedIn(c, pal, "cursor", &s.Cursor, {"block", "bar", "underline"},
                  {loc::SetCursorBlock(), loc::SetCursorBar(), loc::SetCursorUnderline()}, false);
    }, true, {0, segmentedH});
    toggleRow(c, pal, w.blink, "", "blink", &s.CursorBlink);
  });

  settingsGroup(c, pal, w.input, "", [&] {
    toggleRow(c, pal, w.optionMeta, loc::SetOptionMetaDetail, "optalt", &s.OptionAsAlt);
    toggleRow(c, pal, w.copyOnSelect, loc::SetCopyOnSelectDetail, "cos", &s.CopyOnSelect);
    settingRow(c, pal, w.rightClick, "", [&] {
      popup<std::string>(c, "rc", &s.RightClick,
                         [] { return std::vector<std::string>{"menu", "paste", "copyOrPaste"}; },
                         [](const std::string& v) -> std::string {
                           // Any value other than the two tested here is shown as the menu choice.
                           if (v == "paste") return loc::SetRightClickPaste();
                           if (v == "copyOrPaste") return loc::SetRightClickCopyOrPaste();
                           return loc::SetRightClickMenu();
                         },
                         pal, 170);
    }, true, {0, popupH});
    settingRow(c, pal, w.clipboard, loc::SetClipboardReadDetail, [&] {
      segmentedIn(c, pal, "clip", &s.Clipboard, {"ask", "allow", "deny"},
                  {loc::SetAsk(), loc::SetAllow(), loc::SetDeny()}, false);
    }, true, {0, segmentedH});
  });

  settingsGroup(c, pal, w.scrolling, "", [&] {
    settingRow(c, pal, w.wheel, loc::SetWheelScrollDetail, [&] {
      popup<float>(c, "wheel", &s.ScrollDiscrete,
                   [&s] { return withValue({1, 2, 3, 4, 5, 6, 8, 10}, s.ScrollDiscrete); },
                   [](const float& v) {
                     // A whole number goes through the translated row count, which takes an
                     // integer. A fraction such as 2.5 is shown as a plain number, since the cast
                     // would cut it to 2.
                     if (v == std::floor(v)) return loc::SetScrollRows(static_cast<int64_t>(v));
                     return shortNumber(v);
                   },
                   pal, 110);
    }, true, {0, popupH});
    settingRow(c, pal, w.trackpad, loc::SetTrackpadScrollDetail, [&] {
      double v = s.ScrollPrecision;
      // Steps of 0.05 here, coarser than the hundredths of the line height.
      if (slider(c, "trackpad", &v, 0.25, 3, sliderWidth, pal).Changed()) s.ScrollPrecision = roundTo(v, 20);
      factorText(c, pal, s.ScrollPrecision);
    }, false, sliderWithFactor);
  });
}

}  // namespace dravo::app
