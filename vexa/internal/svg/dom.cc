/*
 * Turns the bytes of an SVG file into a dom. parseXML pulls tokens in a loop, with a stack of open
 * elements that gives each new one its parent and a counter that steps over subtrees nested too
 * deeply. The end of the root, or of the input, hands the tree to finishDOM, which checks the root
 * and then runs the cascade.
 */
#include "vexa/internal/svg/dom.h"

#include <string_view>
#include <unordered_map>

#include "base/textutil.h"
#include "base/utf8.h"
#include "vexa/internal/svg/css.h"
#include "vexa/internal/svg/xml.h"

namespace vexa::svg {

base::Result<std::string> charsetReader(std::string_view label, std::string_view rest) {
  std::string l = base::text::ToLowerASCII(label);
  if (l != "latin1" && l != "latin-1" && l != "iso-8859-1" && l != "cp1252" && l != "windows-1252") {
    return std::string(rest);
  }
  std::string out;
  out.reserve(rest.size() + rest.size() / 4);
  // Each byte becomes the code point of the same number: 0xE9 turns into U+00E9, two bytes in
  // UTF-8. The cast matters where char is signed, since 0xE9 would otherwise arrive negative.
  for (char c : rest) base::utf8::Append(out, static_cast<unsigned char>(c));
  return out;
}

namespace {

// Keeps the original error as the cause, so callers can still reach it behind the prefixed
// message.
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
        // While skip is above 0 it counts the left-out elements still open. Their end tags lower
        // it instead of popping open, which would otherwise close a kept ancestor too early.
        if (skip > 0 || open.size() >= static_cast<size_t>(kMaxDepth)) {
          ++skip;
          break;
        }
        if (++count > kMaxElements) return base::Err("svg: too many elements");
        // A deque does not move its elements when it grows at the end, so the pointers in open,
        // kids and parent stay valid.
        elem& e = d->elems.emplace_back();
        e.name = t.name.local;
        {
          // Where each name went; a table only for an element with many attributes, so that
          // one with a hundred thousand is still read in time proportional to them.
          std::unordered_map<std::string_view, size_t> at;
          const bool indexed = t.nattrs > 16;
          auto find = [&](std::string_view n) -> elem::attr_t* {
            if (!indexed) {
              for (auto& kv : e.attrs) {
                if (kv.first == n) return &kv;
              }
              return nullptr;
            }
            auto it = at.find(n);
            return it == at.end() ? nullptr : &e.attrs[it->second];
          };
          for (size_t i = 0; i < t.nattrs; ++i) {
            const xml::Attr& a = t.attrs[i];
            const bool plain = a.name.space.empty();
            // Prefixed attributes are dropped, except that any prefixed href is stored as plain
            // href.
            if (!plain && a.name.local != "href") continue;
            const std::string_view n = plain ? std::string_view(a.name.local) : "href";
            if (elem::attr_t* kv = find(n)) {
              // A later plain attribute replaces the value, while a prefixed href only fills a
              // gap. So href='#b' wins over xlink:href='#a' in either order.
              if (plain) kv->second = a.value;
              continue;
            }
            // The key views the token's text, not the copy in e.attrs, because growing that vector
            // can move short strings. For the same reason the table holds an index and not a
            // pointer.
            if (indexed) at.emplace(n, e.attrs.size());
            e.attrs.emplace_back(n, a.value);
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
        // Appended, because one style element can deliver its text in several tokens, such as a
        // CDATA section followed by plain text.
        if (skip == 0 && !open.empty() && open.back()->name == "style") open.back()->text += t.text;
        break;
      case xml::Kind::Other:
        break;
    }
  }
}

base::Result<std::unique_ptr<dom>> finishDOM(std::unique_ptr<dom> d) {
  if (!d || !d->root || d->root->name != "svg") return base::Err("svg: no svg element");
  // Runs only once the whole tree is read, so a style element late in the file still reaches
  // earlier elements.
  cascade(d->root);
  return d;
}

}  // namespace vexa::svg
