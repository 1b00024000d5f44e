#include "vexa/internal/svg/dom.h"

#include "base/textutil.h"
#include "base/utf8.h"
#include "vexa/internal/svg/css.h"
#include "vexa/internal/svg/xml.h"

namespace vexa::svg {

void elem::setAttr(std::string_view n, std::string_view v) {
  for (auto& [k, old] : attrs) {
    if (k == n) {
      old.assign(v);
      return;
    }
  }
  attrs.emplace_back(std::string(n), std::string(v));
}

base::Result<std::string> charsetReader(std::string_view label, std::string_view rest) {
  std::string l = base::text::ToLowerASCII(label);
  if (l != "latin1" && l != "latin-1" && l != "iso-8859-1" && l != "cp1252" && l != "windows-1252") {
    return std::string(rest);
  }
  std::string out;
  out.reserve(rest.size() + rest.size() / 4);
  for (char c : rest) base::utf8::Append(out, static_cast<unsigned char>(c));
  return out;
}

namespace {

base::Error wrap(const base::Error& cause) { return base::Error("svg: " + cause.Message(), "", cause); }

}  // namespace

base::Result<std::unique_ptr<dom>> parseXML(std::string_view data) {
  auto d = std::make_unique<dom>();
  xml::Tokenizer tok(data, charsetReader);
  xml::Token t;
  std::vector<elem*> open;
  size_t count = 0, skip = 0;
  for (;;) {
    if (auto st = tok.Next(t); !st) return base::Err(wrap(st.error()));
    switch (t.kind) {
      case xml::Kind::Eof:
        return finishDOM(std::move(d));
      case xml::Kind::Start: {
        if (skip > 0 || open.size() >= static_cast<size_t>(kMaxDepth)) {
          ++skip;
          break;
        }
        if (++count > kMaxElements) return base::Err("svg: too many elements");
        elem& e = d->elems.emplace_back();
        e.name = t.name.local;
        for (size_t i = 0; i < t.nattrs; ++i) {
          const xml::Attr& a = t.attrs[i];
          if (a.name.space.empty()) {
            e.setAttr(a.name.local, a.value);
          } else if (a.name.local == "href" && !e.attr("href")) {
            e.attrs.emplace_back("href", a.value);
          }
        }
        if (open.empty()) {
          d->root = &e;
        } else {
          e.parent = open.back();
          open.back()->kids.push_back(&e);
        }
        open.push_back(&e);
        break;
      }
      case xml::Kind::End:
        if (skip > 0) {
          --skip;
          break;
        }
        open.pop_back();
        // Whatever follows the root's end tag is never read.
        if (open.empty()) return finishDOM(std::move(d));
        break;
      case xml::Kind::Text:
        if (skip == 0 && !open.empty() && open.back()->name == "style") open.back()->text += t.text;
        break;
      case xml::Kind::Other:
        break;
    }
  }
}

base::Result<std::unique_ptr<dom>> finishDOM(std::unique_ptr<dom> d) {
  if (!d || !d->root || d->root->name != "svg") return base::Err("svg: no svg element");
  cascade(d->root);
  return d;
}

}  // namespace vexa::svg
