/*
 * Draws the update prompt and carries answers back to the session. Opening it creates the window
 * state, hands the session a content view that calls the state's view method for a frame, and
 * starts a thread that asks for a redraw when the session's view changes. A frame reads the
 * current view, handles keys, builds the elements, and then measures them to ask the session for a
 * fitting size. Clicks and keys both end in respond, which closes the question so that it is
 * answered once.
 */
#include "vexa/plugins/updater/native/window.h"

#include <cmath>
#include <thread>

#include "vexa/plugins/updater/native/native.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/ui/components.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/window_host.h"
#include "vexa/window.h"

namespace vexa::updater::native {

using frontend::Button;
using frontend::View;

std::shared_ptr<window> newWindow(std::shared_ptr<frontend::Session> s) {
  auto w = std::make_shared<window>();
  w->s = std::move(s);
  w->texts = w->s->Texts();
  std::string png = w->s->Icon();
  if (!png.empty()) {
    auto b = ui::DecodeBitmap(std::vector<uint8_t>(png.begin(), png.end()));
    // Without a usable bitmap the icon stays unset, so no space is kept for it and fitSize applies
    // no icon minimum.
    if (b && *b) w->icon = *b;
  }
  return w;
}

bool window::closed(const View& v) const {
  // The number alone is not enough: after an answer to question 1 the session may already report 2
  // while the old view still shows. The second test keeps the buttons closed until the change
  // signal fires.
  return v.Prompt == answered || (answeredChange && !answeredChange->stop_requested());
}

void window::respond(const View& v, const Button& b) {
  if (b.Disabled || closed(v)) return;
  answered = v.Prompt;
  // Taken before Respond, since answering can bring the next view. A signal fetched afterwards
  // could belong to that view and would keep its buttons closed.
  answeredChange = s->Current().second;
  s->Respond(v.Prompt, b.Action, checked);
}

namespace {

// A row, mirrored for a language written right to left.
ui::Element row(ui::Context& ctx, const window& w) {
  ui::Element r = ui::Row(ctx);
  if (w.texts.RTL) r.Reverse();
  return r;
}

void body(ui::Context& ctx, window& w, const ui::Theme& t, const View& v) {
  float fs = t.FontSize > 0 ? t.FontSize : 13;
  float small = fs * 11 / 13;
  // The parts below come and go with the view, so they are told apart by key and not by position.
  ctx.Key("title");
  ui::Text(ctx, v.Title).Bold().Margin(0, 0, 4, 0);
  if (!v.Message.empty()) {
    ctx.Key("message");
    ui::Text(ctx, v.Message).Margin(0, 0, 6, 0);
  }
  if (v.Bar) {
    ctx.Key("bar");
    ui::Element bar = ui::Progress(ctx, v.Progress).Margin(6, 0, 4, 0);
    if (w.texts.RTL) bar.Direction(ui::RightToLeft);
  }
  if (!v.Detail.empty()) {
    ctx.Key("detail");
    ui::Text(ctx, v.Detail).FontSize(small).TextColor(t.TextMuted).Selectable();
  }
  if (!v.Notes.empty()) {
    ctx.Key("notes");
    ui::Column(ctx).Grow(1).Margin(6, 0, 0, 0).Children([&] {
      ui::Text(ctx, w.texts.ReleaseNotes).FontSize(small).Bold().Margin(0, 0, 4, 0);
      ui::Scroll(ctx)
          .Grow(1)
          .Background(panel(t))
          .Border(1, t.Border)
          .Padding(8, 12, 8, 12)
          .Children([&] { notes(ctx, t, v.Notes); });
    });
  }
  if (v.Checkbox) {
    ui::Element r = row(ctx, w).Key("checkbox").Margin(10, 0, 0, 0);
    r.Children([&] {
      // The box writes straight into the window state, and respond sends that value along with
      // whichever button is chosen.
      ui::Element box = ui::Checkbox(ctx, &w.checked, w.texts.AutomaticDownloads);
      if (w.texts.RTL) box.Reverse();
    });
  }
}

void buttons(ui::Context& ctx, window& w, const ui::Theme& t, const View& v, bool aside) {
  float fs = t.FontSize > 0 ? t.FontSize : 13;
  // 24 points at font size 13; at 15 it is 27.7, rounded to 28.
  float height = std::round(fs * 24 / 13);
  for (const Button& b : v.Buttons) {
    if (b.Aside != aside) continue;
    ctx.Key(b.Action);
    ui::Element e = b.Default ? ui::PrimaryButton(ctx, "") : ui::Button(ctx, "");
    if (!b.Default) e.Shadow(0, 1, 1, 0, ui::Color{0, 0, 0, 20});
    e.Children([&] { ui::Text(ctx, b.Label).SingleLine(); });
    // Closed questions disable their buttons as well, so an answer given by key in this frame
    // already shows.
    e.PaddingY(0).PaddingX(14).Height(height).MinWidth(84).Disabled(b.Disabled || w.closed(v));
    if (e.Clicked()) w.respond(v, b);
  }
}

void keys(ui::Context& ctx, window& w, const View& v) {
  for (const Button& b : v.Buttons) {
    bool escape = b.Cancel && ctx.Shortcut(0, ui::KeyEscape);
    if (escape || (b.Default && ctx.Shortcut(0, ui::KeyEnter))) {
      // A disabled button still uses up the key here; respond is what refuses it.
      w.respond(v, b);
      return;
    }
  }
}

}  // namespace

void window::view(ui::Context& ctx) {
  // Not a structured binding: the lambdas below capture the view.
  const View v = s->Current().first;
  if (answeredChange && answeredChange->stop_requested()) answeredChange.reset();
  // The checkbox is reset when a new question is taken up, not on each frame, so the user's tick
  // survives redraws.
  if (v.Prompt != prompt && !closed(v)) {
    prompt = v.Prompt;
    checked = v.Checked;
  }
  th = theme(*ctx.Theme());
  ctx.SetTheme(th);
  const ui::Theme& t = th;
  keys(ctx, *this, v);
  ui::Element bodyCol, asideGroup, mainGroup;
  ui::Column(ctx).Fill().Padding(18, 20, 20, 20).Gap(12).Children([&] {
    // With release notes the body stretches so that their scroll area can fill the height;
    // otherwise it keeps its natural height.
    ui::Element top = row(ctx, *this).Grow(1).Gap(18).AlignItems(v.Release ? ui::Stretch : ui::Start);
    top.Children([&] {
      if (icon) ui::Element::of(ui::coreImage(ctx.runtime()->c, &*icon)).Size(64, 64).Shrink(0).AlignSelf(ui::Start);
      bodyCol = ui::Column(ctx).Grow(1).Children([&] { body(ctx, *this, t, v); });
    });
    row(ctx, *this).Gap(10).Shrink(0).Children([&] {
      asideGroup = row(ctx, *this).Gap(10).Shrink(0).Children([&] { buttons(ctx, *this, t, v, true); });
      // Takes up the free width, which puts the aside group at the leading edge and the main group
      // at the trailing one.
      ui::Spacer(ctx);
      mainGroup = row(ctx, *this).Gap(10).Shrink(0).Children([&] { buttons(ctx, *this, t, v, false); });
    });
  });

  // Bounds are the last laid-out frame's: measure only when this frame's inputs equal it.
  auto [ww, wh] = ctx.Size();
  layout l{v.Prompt, v.Title, v.Message, v.Detail, v.Bar, v.Checkbox, v.Release, ww, wh};
  // A changed input costs one more frame: this one stores it and asks for a redraw, and the next
  // finds it equal and measures.
  if (!(l == built)) {
    built = l;
    ctx.Invalidate();
    return;
  }
  ui::Rect b = bodyCol.Bounds(), a = asideGroup.Bounds(), m = mainGroup.Bounds();
  auto size = fitSize(b.H, a.W, a.H, m.W, m.H, icon.has_value());
  if (size == fitted) return;
  fitted = size;
  // Runs outside the frame so that a slow Fit does not hold up drawing. It captures the session
  // and the size by value and never touches the window state.
  std::thread([s = this->s, size] { s->Fit(size.first, size.second); }).detach();
}

void open(std::shared_ptr<frontend::Session> s) {
  auto w = newWindow(s);
  // Read before the window is made: a change during its creation has then already fired this
  // signal, and the thread redraws at once.
  frontend::Signal changed = s->Current().second;
  auto content = ui::View([w](ui::Context& ctx) { w->view(ctx); });
  vexa::WindowPtr win = s->NewWindow(content);
  if (!win) return;
  // A weak reference, so the waiting thread does not keep a closed window alive.
  std::weak_ptr<vexa::Window> weak = win;
  std::thread([s, changed, weak]() mutable {
    while (frontend::waitAny({s->Done(), changed}) == 1) {
      // Renewed before the redraw; the old signal has fired for good and would make the loop spin.
      changed = s->Current().second;
      if (auto x = weak.lock()) x->Invalidate();
    }
  }).detach();
  frontend::show(frontend::presentable(win), s->User());
}

}  // namespace vexa::updater::native

namespace vexa::updater::native {

vexa::Plugin Plugin() {
  return makePlugin(Options{}, [](std::shared_ptr<frontend::Session> s) { open(std::move(s)); });
}

}  // namespace vexa::updater::native
