#include "vexa/ui/markdown/spans.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace vexa::ui::markdown {

namespace {

int runeCount(std::string_view s) { return static_cast<int>(base::utf8::RuneCount(s)); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// The tag's name: lower-cased, "<>/" and white space trimmed, cut at its first white space.
std::string tagName(std::string_view tag) {
  std::string_view trim = "<>/ \t\n";
  size_t a = tag.find_first_not_of(trim);
  if (a == std::string_view::npos) return "";
  size_t z = tag.find_last_not_of(trim);
  std::string_view name = tag.substr(a, z - a + 1);
  size_t sp = name.find_first_of(" \t\n");
  if (sp != std::string_view::npos) name = name.substr(0, sp);
  return lower(name);
}

bool known(std::string_view n) {
  static constexpr std::string_view names[] = {"b",   "i",   "s",   "u",    "em",   "br",   "kbd",   "sub",   "sup",
                                               "del", "ins", "code", "mark", "samp", "small", "strike", "strong"};
  return std::find(std::begin(names), std::end(names), n) != std::end(names);
}

uint8_t scaled(uint8_t a, float k) {
  float x = std::round(static_cast<float>(a) * k);
  return static_cast<uint8_t>(std::clamp(x, 0.0f, 255.0f));
}

}  // namespace

bool isEscapable(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool knownTag(std::string_view tag) { return known(tagName(tag)); }

int para::sourceAt(std::string_view src, int r, bool end) const {
  if (marks.empty()) return 0;
  auto it = std::upper_bound(marks.begin(), marks.end(), r, [](int x, const runMark& m) { return x < m.rune; });
  size_t k = it == marks.begin() ? 0 : static_cast<size_t>(it - marks.begin()) - 1;
  const runMark& m = marks[k];
  if (m.rune >= r) {
    if (end && k > 0) return marks[k - 1].end;
    return m.src;
  }
  if (!m.exact) return m.end;
  int at = m.src;
  for (int n = r - m.rune; n > 0 && at < m.end && at < static_cast<int>(src.size()); n--) {
    at += static_cast<int>(base::utf8::Decode(src.substr(static_cast<size_t>(at))).size);
  }
  return std::min(at, m.end);
}

std::string para::text() const {
  std::string out;
  for (const auto& pc : pieces) {
    for (const auto& sp : pc.spans) out += sp.Text;
  }
  return out;
}

void spanBuilder::build(para& p, const spanStyle& base) {
  p.pieces.clear();
  p.marks.clear();
  p.objects.clear();
  p.runes = 0;
  p.fading = false;
  p.width = 0;
  p.measured = false;
  p_ = &p;
  in_ = &d->Inlines(block);
  html_.clear();
  style_ = base;
  cur_ = nullptr;
  linkIndex_ = -1;
  inlines(0, static_cast<int>(in_->size()), base);
  for (auto& pc : p.pieces) pc.spans.shrink_to_fit();
  p_ = nullptr;
  cur_ = nullptr;
}

spanStyle spanBuilder::htmlStyle(spanStyle s) const {
  for (const auto& n : html_) {
    if (n == "b" || n == "strong") s.weight = th->StrongWeight;
    else if (n == "i" || n == "em") s.italic = true;
    else if (n == "u" || n == "ins") s.underline = true;
    else if (n == "s" || n == "del" || n == "strike") s.strike = true;
    else if (n == "code" || n == "kbd" || n == "samp") s.code = true;
    else if (n == "mark") s.mark = true;
    else if (n == "sub" || n == "sup" || n == "small") s.sub = true;
  }
  return s;
}

bool spanBuilder::inlineHTML(std::string_view tag) {
  std::string name = tagName(tag);
  if (!known(name)) return false;
  if (name == "br") {
    addSpan("\n", 0, 0, false, style_, -1, 1);
    return true;
  }
  std::string_view t = tag;
  size_t a = t.find_first_not_of(" \t\n");
  if (a != std::string_view::npos && t.substr(a).starts_with("</")) {
    for (size_t k = html_.size(); k-- > 0;) {
      if (html_[k] == name) {
        html_.erase(html_.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
    return true;
  }
  size_t z = t.find_last_not_of(" \t\n");
  if (z == std::string_view::npos || z < 1 || t.substr(z - 1, 2) != "/>") html_.push_back(name);
  return true;
}

void spanBuilder::inlines(int from, int to, const spanStyle& s0) {
  // An explicit stack of open containers: pre-order nodes whose children end at Next.
  struct open {
    int end;
    spanStyle s;
    int savedLink;
  };
  std::vector<open> stack;
  spanStyle s = s0;
  const auto& in = *in_;
  const std::string& source = d->Source();
  int i = from;
  while (true) {
    while (!stack.empty() && i >= stack.back().end) {
      linkIndex_ = stack.back().savedLink;
      stack.pop_back();
      s = stack.empty() ? s0 : stack.back().s;
    }
    if (i >= to || i >= static_cast<int>(in.size())) break;
    const md::Inline& x = in[static_cast<size_t>(i)];
    int next = std::max(x.Next, i + 1);
    int link = s.inLink ? linkIndex_ : -1;
    auto enter = [&](const spanStyle& cs) {
      stack.push_back({next, cs, linkIndex_});
      s = cs;
      i++;
    };
    switch (x.Kind) {
      case md::InlineText: {
        spanStyle hs = htmlStyle(s);
        bool same = x.End - x.Start == static_cast<int>(x.Text.size()) && x.Start >= 0 &&
                    x.End <= static_cast<int>(source.size()) &&
                    std::string_view(source).substr(static_cast<size_t>(x.Start), x.Text.size()) == x.Text;
        if (same) add(x.Text, x.Start, x.End, true, hs, link);
        else addAligned(x.Text, x.Start, x.End, hs, link);
        i = next;
        break;
      }
      case md::InlineSoftBreak:
        add(" ", x.Start, x.End, false, s, link);
        i = next;
        break;
      case md::InlineLineBreak:
        add("\n", x.Start, x.End, false, s, link);
        i = next;
        break;
      case md::InlineCode: {
        spanStyle cs = s;
        cs.code = true;
        cs = htmlStyle(cs);
        int n = 0;
        while (x.Start + n < x.End && source[static_cast<size_t>(x.Start + n)] == '`') n++;
        int a = x.Start + n, z = x.End - n;
        int len = static_cast<int>(x.Text.size());
        if (z - a == len + 2) a++;
        int e = std::min(z, a + len);
        // Exact when the content bytes are the text itself (line endings turn into spaces).
        bool exact = e - a == len && std::string_view(source).substr(static_cast<size_t>(a), static_cast<size_t>(len)) == x.Text;
        add(x.Text, a, e, exact, cs, link);
        i = next;
        break;
      }
      case md::InlineEmphasis: {
        spanStyle cs = s;
        cs.italic = true;
        enter(cs);
        break;
      }
      case md::InlineStrong: {
        spanStyle cs = s;
        cs.weight = th->StrongWeight;
        if (s.color.A == 0 && !s.inLink && th->Strong != th->Text) cs.color = th->Strong;
        enter(cs);
        break;
      }
      case md::InlineStrikethrough: {
        spanStyle cs = s;
        cs.strike = true;
        enter(cs);
        break;
      }
      case md::InlineLink: {
        if (s.inLink) {
          enter(s);
          break;
        }
        spanStyle cs = s;
        cs.color = ui::Color{};
        cs.inLink = true;
        stack.push_back({next, cs, linkIndex_});
        linkIndex_ = i;
        s = cs;
        i++;
        break;
      }
      case md::InlineImage: {
        std::string alt = md::PlainText(std::vector<md::Inline>(in.begin() + i + 1, in.begin() + std::min(next, static_cast<int>(in.size()))));
        spanStyle cs = s;
        cs.color = th->Muted;
        add("[" + (alt.empty() ? std::string("image") : alt) + "]", x.Start, x.End, false, cs, link);
        i = next;
        break;
      }
      case md::InlineHTML:
        if (!inlineHTML(x.Text)) add(x.Text, x.Start, x.End, true, s, link);
        i = next;
        break;
      case md::InlineMath: {
        if (!mathObjectOf(x, link, htmlStyle(s))) {
          spanStyle ms = s;
          ms.color = th->Muted;
          ms.font = th->CodeFont;
          if (!s.italic) ms.size = th->em(th->CodeSize);
          int a = x.Start;
          for (int k = 0; k < 2 && a < x.End && std::string_view("$\\([").find(source[static_cast<size_t>(a)]) != std::string_view::npos; k++) a++;
          add(x.Text, a, x.End, false, ms, link);
        }
        i = next;
        break;
      }
      case md::InlineFootnoteRef: {
        int num = notes ? notes(x.Text) : 0;
        std::string label = num >= 1 ? std::to_string(num) : x.Text;
        spanStyle fs = s;
        fs.sub = true;
        fs.color = th->Link;
        add("[" + label + "]", x.Start, x.End, false, fs, -2 - i);
        i = next;
        break;
      }
    }
  }
}

bool spanBuilder::mathObjectOf(const md::Inline& x, int link, const spanStyle& s) {
  if (!math) return false;
  float size = s.size != 0 ? s.size : th->FontSize;
  if (s.sub) size *= 0.75f;
  auto [obj, ok] = math(x.Text, size);
  if (!ok || obj.Width <= 0) return false;
  p_->objects.push_back({p_->runes, x.Start, x.End, obj.Draw});
  ui::Span sp;
  sp.Text = "\xEF\xBF\xBC";
  sp.Size = size;
  sp.ObjectWidth = obj.Width;
  sp.ObjectHeight = std::max(obj.Height, 0.0f);
  sp.ObjectDescent = std::max(obj.Depth, 0.0f);
  if (fade && fade(x.Start) < 1) p_->fading = true;
  append(std::move(sp), link);
  p_->marks.push_back({p_->runes, x.Start, x.End, false});
  p_->runes += 1;
  return true;
}

void spanBuilder::add(std::string_view text, int src, int end, bool exact, const spanStyle& s, int link) {
  if (text.empty()) return;
  if (!fade) {
    addSpan(text, src, end, exact, s, link, 1);
    return;
  }
  if (!exact) {
    addSpan(text, src, end, false, s, link, fade(src));
    return;
  }
  size_t b = 0;
  while (b < text.size()) {
    float a = fade(src + static_cast<int>(b));
    size_t e = b + 1;
    while (e < text.size() && fade(src + static_cast<int>(e)) == a) e++;
    while (e < text.size() && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) e++;
    addSpan(text.substr(b, e - b), src + static_cast<int>(b), src + static_cast<int>(e), true, s, link, a);
    b = e;
  }
}

void spanBuilder::addAligned(std::string_view text, int src, int end, const spanStyle& s, int link) {
  std::string_view source = d->Source();
  end = std::min(end, static_cast<int>(source.size()));
  size_t j = 0, pj = 0;
  int i = src, pi = src;
  auto flush = [&] {
    if (j > pj) add(text.substr(pj, j - pj), pi, i, true, s, link);
  };
  bool differs = false;
  while (i < end && j < text.size()) {
    char c = source[static_cast<size_t>(i)];
    if (c == '\\' && i + 1 < end && isEscapable(source[static_cast<size_t>(i + 1)]) &&
        source[static_cast<size_t>(i + 1)] == text[j]) {
      flush();
      add(text.substr(j, 1), i, i + 2, false, s, link);
      j++;
      i += 2;
    } else if (c == '&') {
      auto [n, dec] = md::Entity(source.substr(static_cast<size_t>(i), static_cast<size_t>(end - i)));
      if (n > 0 && !dec.empty() && text.substr(j).starts_with(dec)) {
        flush();
        add(dec, i, i + n, false, s, link);
        j += dec.size();
        i += n;
      } else if (c == text[j]) {
        i++;
        j++;
        continue;
      } else {
        differs = true;
        break;
      }
    } else if (c == text[j]) {
      i++;
      j++;
      continue;
    } else {
      differs = true;
      break;
    }
    pj = j;
    pi = i;
  }
  flush();
  // Text the source does not account for keeps the rest of the range, inexactly.
  if ((differs || j < text.size()) && j < text.size()) add(text.substr(j), i, end, false, s, link);
}

void spanBuilder::addSpan(std::string_view text, int src, int end, bool exact, const spanStyle& s, int link,
                          float alpha) {
  ui::Span sp;
  sp.Text = std::string(text);
  sp.Font = th->Font;
  sp.Size = th->FontSize;
  sp.Weight = s.weight;
  sp.Italic = s.italic;
  sp.Strikethrough = s.strike;
  sp.Underline = s.underline;
  if (s.size != 0) sp.Size = s.size;
  if (!s.font.empty()) sp.Font = s.font;
  if (s.code) {
    sp.Font = th->CodeFont;
    sp.Size = (s.size != 0 ? s.size : th->FontSize) * th->CodeSize;
    sp.Background = th->CodeBackground;
    sp.Radius = std::max(3.0f, sp.Size / 4);
    if (!s.inLink) sp.Color = th->Code;
  }
  if (s.inLink && s.weight < th->LinkWeight) sp.Weight = th->LinkWeight;
  if (s.sub) sp.Size *= 0.75f;
  if (s.mark) sp.Background = th->Mark;
  if (s.color.A != 0) sp.Color = s.color;
  if (alpha < 1) {
    alpha = std::max(alpha, 0.02f);
    if (sp.Color.A == 0) sp.Color = s.inLink ? th->Link : th->Text;
    sp.Color.A = scaled(sp.Color.A, alpha);
    sp.Background.A = scaled(sp.Background.A, alpha);
    if (fade) p_->fading = true;
  }
  int n = runeCount(text);
  append(std::move(sp), link);
  p_->marks.push_back({p_->runes, src, end, exact});
  p_->runes += n;
}

void spanBuilder::append(ui::Span sp, int link) {
  if (cur_ == nullptr || cur_->link != link) {
    p_->pieces.push_back(piece{link, {}});
    cur_ = &p_->pieces.back();
  }
  // Runs of one style join into one span: every escape or entity is a run of its own, and a
  // paragraph of a hundred thousand would hand the text engine as many spans each frame.
  if (!cur_->spans.empty() && sp.ObjectWidth == 0 && cur_->spans.back().ObjectWidth == 0) {
    ui::Span& last = cur_->spans.back();
    std::string text = std::move(sp.Text), before = std::move(last.Text);
    sp.Text.clear();
    last.Text.clear();
    const bool same = sp == last;
    last.Text = std::move(before);
    if (same) {
      last.Text += text;
      return;
    }
    sp.Text = std::move(text);
  }
  cur_->spans.push_back(std::move(sp));
}

}  // namespace vexa::ui::markdown
