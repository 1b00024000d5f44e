/*
 * Checks the tokenizer by turning its tokens into short text lines and comparing them with
 * expected lines. For well-formed input the expected lines come from expat, run over the same
 * bytes through callbacks that fill the same kind of stream. Fixed and randomly built documents
 * both go through that comparison. Input where the two parsers may differ, along with error
 * messages and the charset hook, is checked against results written out by hand.
 */
#include "vexa/internal/svg/xml.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vexa::svg::xml {
namespace {

// A token stream written as lines: "S space|local a=v ...", "E space|local", "T text".
// Namespace declarations are left out and neighbouring texts joined, as expat reports them.
struct Stream {
  std::vector<std::string> lines;
  std::string text;
  int depth = 0;
  // Has to run before a tag line is added and once at the end, or text would be listed after the
  // tag that follows it. Empty text adds no line, so an empty CDATA section leaves no trace.
  void flush() {
    if (!text.empty()) lines.push_back("T " + text);
    text.clear();
  }
};

base::Result<std::vector<std::string>> ours(std::string_view doc, CharsetHook hook = nullptr) {
  Tokenizer tz(doc, std::move(hook));
  Token t;
  Stream s;
  for (;;) {
    TRY(tz.Next(t));
    switch (t.kind) {
      case Kind::Eof:
        s.flush();
        return s.lines;
      case Kind::Start: {
        s.flush();
        std::string l = "S " + t.name.space + "|" + t.name.local;
        // The token is reused from one call to the next, so entries past nattrs may be left over
        // from an earlier tag.
        for (size_t i = 0; i < t.nattrs; ++i) {
          const Attr& a = t.attrs[i];
          // A prefixed declaration such as xmlns:a arrives with the space xmlns and the local name
          // a, a default one with an empty space and the local name xmlns; both forms must be
          // skipped.
          if (a.name.space == "xmlns" || (a.name.space.empty() && a.name.local == "xmlns")) continue;
          l += " " + a.name.space + "|" + a.name.local + "=" + a.value;
        }
        s.lines.push_back(l);
        ++s.depth;
        break;
      }
      case Kind::End:
        s.flush();
        s.lines.push_back("E " + t.name.space + "|" + t.name.local);
        --s.depth;
        break;
      case Kind::Text:
        // Expat gives its character data handler nothing from outside the root element, so white
        // space such as the line end after an XML declaration is dropped here too.
        if (s.depth > 0) s.text += t.text;
        break;
      case Kind::Other:
        break;
    }
  }
}

// Expat joins namespace and local name with the separator given to XML_ParserCreateNS, so both
// places must use the same character. "urn:a\x01svg" becomes "urn:a|svg", and a name in no
// namespace, "svg", becomes "|svg".
std::string expatName(const char* n) {
  std::string s(n);
  size_t sep = s.find('\x01');
  return sep == std::string::npos ? "|" + s : s.substr(0, sep) + "|" + s.substr(sep + 1);
}

std::vector<std::string> expat(std::string_view doc, bool& ok) {
  Stream s;
  XML_Parser p = XML_ParserCreateNS(nullptr, '\x01');
  XML_SetUserData(p, &s);
  // Expat takes plain function pointers, so the lambdas capture nothing and reach the stream
  // through the user data pointer.
  XML_SetElementHandler(
      p,
      [](void* u, const XML_Char* name, const XML_Char** atts) {
        auto* s = static_cast<Stream*>(u);
        s->flush();
        std::string l = "S " + expatName(name);
        // Names and values alternate in one array that ends with a null pointer, hence the step of
        // two.
        for (int i = 0; atts[i]; i += 2) l += " " + expatName(atts[i]) + "=" + atts[i + 1];
        s->lines.push_back(l);
      },
      [](void* u, const XML_Char* name) {
        auto* s = static_cast<Stream*>(u);
        s->flush();
        s->lines.push_back("E " + expatName(name));
      });
  // The text is not null-terminated, and one run may come in several calls; appending n characters
  // each time joins them.
  XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* t, int n) { static_cast<Stream*>(u)->text.append(t, n); });
  ok = XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  s.flush();
  return s.lines;
}

// The assertions return from this helper only, so a caller's loop goes on to its next document. A
// failure on ok means the test document itself is malformed.
void expectSameAsExpat(std::string_view doc) {
  bool ok = false;
  auto want = expat(doc, ok);
  ASSERT_TRUE(ok) << "not well-formed: " << doc;
  auto got = ours(doc);
  ASSERT_TRUE(got) << got.error().Message() << "\n" << doc;
  EXPECT_EQ(*got, want) << doc;
}

// Among the cases: a tab written as &#9; in an attribute survives while a literal one becomes a
// space, and a:d resolves to urn:a again once the element that rebound the prefix to urn:inner has
// closed.
TEST(Tokenizer, SameStreamAsExpat) {
  const char* docs[] = {
      R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10">
  <!-- a comment -->
  <defs><rect id="r" width="5" height='5'/></defs>
  <use xlink:href="#r" x="1"/>
  <?pi something?>
</svg>)",
      "<svg><style><![CDATA[rect { fill: red } a < b]]></style><style>x &lt; y &amp;&#65;&#x42;&quot;&apos;&gt;</style></svg>",
      "<svg a=\"1&#9;2&#10;3\" b=\"tab\there\nnew\r\nline\" c='&lt;&amp;'>t\r\nu\rv</svg>",
      "<a:svg xmlns:a=\"urn:a\" xmlns=\"urn:d\"><b xmlns:a=\"urn:inner\" a:x=\"1\"><a:c/></b><a:d/></a:svg>",
      "<svg xml:space=\"preserve\"><text>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</text></svg>",
      "\xEF\xBB\xBF<svg/>",
      "<svg><g><g><g/></g></g>text<![CDATA[]]>more</svg>",
  };
  for (const char* d : docs) expectSameAsExpat(d);
}

// Random well-formed documents: nested elements, attributes with references and white
// space, text with references, CDATA sections and comments.
TEST(Tokenizer, SameStreamAsExpatOnRandomDocuments) {
  // The fixed seed gives the same documents on every run; adding or removing a draw changes all
  // that follow.
  std::mt19937 rng(7);
  auto pick = [&](std::vector<std::string> v) { return v[rng() % v.size()]; };
  auto text = [&]() {
    std::string s;
    for (int n = rng() % 6; n > 0; --n) {
      // No piece holds a quote or a bare <, so the text also fits in attribute values. None starts
      // with >, so "]" pieces can never build the forbidden "]]>".
      s += pick({"a", " ", "\n", "\t", "&amp;", "&lt;", "&#x263A;", "&#233;", "\r\n", "x>y", "]", "\xC3\xA9"});
    }
    return s;
  };
  for (int iter = 0; iter < 300; ++iter) {
    std::string doc;
    std::vector<std::string> open;
    doc += "<svg xmlns=\"urn:s\" xmlns:p=\"urn:p\">";
    open.push_back("svg");
    for (int steps = 0; steps < 40; ++steps) {
      // 0 to 2 open an element, 3 and 4 close one, 5 is CDATA, 6 a comment and 7 text. With only
      // the root open, 3 and 4 fall through to text, which keeps a single root.
      int r = rng() % 8;
      if (r < 3) {
        std::string name = pick({"g", "rect", "p:use", "style", "path"});
        doc += "<" + name;
        for (int a = rng() % 3; a > 0; --a) {
          std::string an = pick({"x", "y", "p:href", "d"});
          // A repeated attribute is not well-formed. The last < in the document starts the current
          // tag, so the search covers this tag alone.
          if (doc.find(" " + an + "=", doc.rfind('<')) != std::string::npos) continue;
          char q = rng() % 2 ? '"' : '\'';
          doc += " " + an + "=" + q + text() + q;
        }
        if (rng() % 3 == 0) {
          doc += "/>";
        } else {
          doc += ">";
          open.push_back(name);
        }
      } else if (r < 5 && open.size() > 1) {
        doc += "</" + open.back() + ">";
        open.pop_back();
      } else if (r == 5) {
        doc += "<![CDATA[" + pick({"a<b", "&amp;", "", "x\r\ny"}) + "]]>";
      } else if (r == 6) {
        doc += "<!--" + pick({"c", "", "<x>"}) + "-->";
      } else {
        doc += text();
      }
    }
    while (!open.empty()) {
      doc += "</" + open.back() + ">";
      open.pop_back();
    }
    expectSameAsExpat(doc);
  }
}

// Expat cannot supply these results: it stops at an unclosed tag, for example, and would expand
// &e; from the internal subset.
TEST(Tokenizer, Leniencies) {
  struct Case {
    const char* doc;
    std::vector<std::string> want;
  } cases[] = {
      // Unknown and malformed references stay as written.
      {"<svg>a &foo; &amp b & c &#xZZ; &#0;</svg>", {"S |svg", "T a &foo; &amp b & c &#xZZ; &#0;", "E |svg"}},
      // A mismatched end tag closes what is open until it finds its element.
      {"<svg><g><rect></svg>", {"S |svg", "S |g", "S |rect", "E |rect", "E |g", "E |svg"}},
      {"<svg><g><rect></g></svg>", {"S |svg", "S |g", "S |rect", "E |rect", "E |g", "E |svg"}},
      // Unquoted and value-less attributes.
      {"<svg a=1 b c='2'/>", {"S |svg |a=1 |b=b |c=2", "E |svg"}},
      // An undeclared prefix is reported as the namespace.
      {"<p:svg q:x=\"1\"/>", {"S p|svg q|x=1", "E p|svg"}},
      {"<svg xml:space=\"x\"/>", {"S |svg http://www.w3.org/XML/1998/namespace|space=x", "E |svg"}},
      // Entities declared in an internal subset are not known.
      {"<!DOCTYPE svg [<!ENTITY e \"v\"> ]><svg>&e;</svg>", {"S |svg", "T &e;", "E |svg"}},
      // An XML declaration somewhere else is ignored.
      {"<svg><?xml version=\"1.0\" encoding=\"latin1\"?>\xC3\xA9</svg>", {"S |svg", "T \xC3\xA9", "E |svg"}},
  };
  for (const Case& c : cases) {
    auto got = ours(c.doc);
    ASSERT_TRUE(got) << c.doc << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.doc;
  }
}

TEST(Tokenizer, Errors) {
  struct Case {
    const char* doc;
    const char* msg;
  } cases[] = {
      {"<svg><rect", "XML syntax error on line 1: unexpected end of input"},
      {"<svg>\n<g>", "XML syntax error on line 2: unexpected end of input"},
      {"<svg><!-- open", "unexpected end of input"},
      {"<svg><![CDATA[x", "unexpected end of input in CDATA section"},
      {"</svg>", "unexpected end element </svg>"},
      {"<svg a=\"<\"/>", "unescaped < inside quoted string"},
      {"<svg>\x01</svg>", "illegal character code U+0001"},
      {"<svg>\xFF</svg>", "invalid UTF-8"},
      {"<svg>< g/></svg>", "expected element name after <"},
      {"<svg></svg x>", "invalid characters between </svg and >"},
  };
  for (const Case& c : cases) {
    auto got = ours(c.doc);
    ASSERT_FALSE(got) << c.doc;
    EXPECT_NE(got.error().Message().find(c.msg), std::string::npos) << c.doc << ": " << got.error().Message();
  }
}

TEST(Tokenizer, CharsetHook) {
  std::string seenLabel, seenRest;
  auto hook = [&](std::string_view label, std::string_view rest) -> base::Result<std::string> {
    seenLabel = label;
    seenRest = rest;
    // Differs from the input, so the expected text can only come from the hook's result.
    return std::string("<svg>converted</svg>");
  };
  auto got = ours("<?xml version='1.0' encoding='ISO-8859-1'?><svg>\xE9</svg>", hook);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(seenLabel, "ISO-8859-1");
  // The rest starts right after the declaration and is still in its original bytes.
  EXPECT_EQ(seenRest, "<svg>\xE9</svg>");
  EXPECT_EQ(*got, (std::vector<std::string>{"S |svg", "T converted", "E |svg"}));

  // Without this the label from the first run would remain and hide whether the hook was called.
  seenLabel.clear();
  ASSERT_TRUE(ours("<?xml version='1.0' encoding='UTF-8'?><svg/>", hook));
  EXPECT_EQ(seenLabel, "");  // UTF-8 needs no hook

  auto failing = [](std::string_view, std::string_view) -> base::Result<std::string> {
    return base::Err("cannot read");
  };
  auto bad = ours("<?xml version='1.0' encoding='koi8-r'?><svg/>", failing);
  ASSERT_FALSE(bad);
  // The hook's error comes through whole, with no syntax error prefix or line number.
  EXPECT_EQ(bad.error().Message(), "cannot read");
}

}  // namespace
}  // namespace vexa::svg::xml
