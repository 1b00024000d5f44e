/*
 * Exercises the class diagram model without the parser: member strings are split into parts and
 * shown again, names are split from their generic part, and a ClassDb is filled by direct calls.
 * Several tests build up one database step by step, so later expectations depend on ids, classes
 * and styles left by earlier calls. The link test instead uses a new database for each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/diagrams/class/parser.h"
#include "quilan/internal/diagrams/class/types.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::classdia {
namespace {

TEST(ClassMembers, Syntax) {
  struct Case {
    std::string input, type;
    // Expected values. memberType is kept apart from type because input can change kind: (x) has
    // no name before its parenthesis, so it is passed as a method and comes back as an attribute.
    // With +(x) the plus sign becomes the name and the visibility stays empty.
    std::string id, memberType, visibility, classifier, parameters, returnType, display, css;
  } cases[] = {
      {"+getName() String", "method", "getName", "method", "+", "", "", "String", "+getName() : String", ""},
      {"someMethod(a, b)$", "method", "someMethod", "method", "", "$", "a, b", "", "someMethod(a, b)",
       "text-decoration:underline;"},
      {"someMethod()* int", "method", "someMethod", "method", "", "*", "", "int", "someMethod() : int",
       "font-style:italic;"},
      {"someMethod() int*", "method", "someMethod", "method", "", "*", "", "int", "someMethod() : int",
       "font-style:italic;"},
      {"*f()", "method", "*f", "method", "", "", "", "", "*f()", ""},
      {"-List~int~ items", "attribute", "List~int~ items", "attribute", "-", "", "", "", "-List<int> items", ""},
      {"count$", "attribute", "count", "attribute", "", "$", "", "", "count", "text-decoration:underline;"},
      {"+ name", "attribute", " name", "attribute", "+", "", "", "", "+ name", ""},
      {"(x)", "method", "(x)", "attribute", "", "", "", "", "(x)", ""},
      {"+(x)", "method", "+", "method", "", "", "x", "", "+(x)", ""},
      {"a(b) c(d", "method", "a", "method", "", "", "b", "c(d", "a(b) : c(d", ""},
      {"f(x)\nT", "method", "f", "method", "", "", "x", "T", "f(x) : T", ""},
      {"$", "attribute", "", "attribute", "", "$", "", "", "", "text-decoration:underline;"},
      {"+$", "attribute", "", "attribute", "+", "$", "", "", "+", "text-decoration:underline;"},
      {"get(List~int~ xs) Map~K, V~", "method", "get", "method", "", "", "List~int~ xs", "Map~K, V~",
       "get(List<int> xs) : Map<K, V>", ""},
  };
  for (const auto& c : cases) {
    auto m = NewClassMember(c.input, c.type);
    // The checks do not stop at a mismatch, so the input is printed with each one to tell which
    // row failed.
    EXPECT_EQ(m->ID, c.id) << c.input;
    EXPECT_EQ(m->MemberType, c.memberType) << c.input;
    EXPECT_EQ(m->Visibility, c.visibility) << c.input;
    EXPECT_EQ(m->Classifier, c.classifier) << c.input;
    EXPECT_EQ(m->Parameters, c.parameters) << c.input;
    EXPECT_EQ(m->ReturnType, c.returnType) << c.input;
    // The display text is rebuilt from the parts: the classifier turns into CSS instead of text,
    // and ~ pairs become angle brackets, as in List<int>.
    auto [display, css] = m->GetDisplayDetails();
    EXPECT_EQ(display, c.display) << c.input;
    EXPECT_EQ(css, c.css) << c.input;
  }
}

TEST(ClassModel, Names) {
  // The first pair of tildes decides: Map~K~V~ gives K and drops the rest. A missing closing tilde
  // is accepted, but with nothing before the first tilde the whole string is the name.
  EXPECT_EQ(splitName("Shape~T~"), (std::pair<std::string, std::string>{"Shape", "T"}));
  EXPECT_EQ(splitName("Map~K~V~"), (std::pair<std::string, std::string>{"Map", "K"}));
  EXPECT_EQ(splitName("List~T"), (std::pair<std::string, std::string>{"List", "T"}));
  EXPECT_EQ(splitName("~T~"), (std::pair<std::string, std::string>{"~T~", ""}));
  // An id that starts with a digit gets the classId- prefix, and a generic part is cut off.
  EXPECT_EQ(lookupId("1abc"), "classId-1abc");
  EXPECT_EQ(lookupId("A~T~"), "A");

  ClassDb db;
  db.addClass("1abc");
  db.addClass("Shape~T~");
  // Both spellings share the id Shape, so the second call finds the class already there and its
  // type stays T.
  db.addClass("Shape~U~");
  EXPECT_EQ((*db.Classes.Get("Shape"))->Type, "T");
  db.setCssClass("1abc", "x");
  db.setLink("1abc", "http://a", std::nullopt);
  // The class is stored under 1abc. The setCssClass and setLink calls leave its class list at
  // default, while the tooltip and click calls below do reach it.
  EXPECT_EQ((*db.Classes.Get("1abc"))->CssClasses, "default");
  db.setTooltip("1abc", "tip");
  db.setClickEvent("1abc");
  EXPECT_EQ((*db.Classes.Get("1abc"))->Tooltip, "tip");
  EXPECT_TRUE((*db.Classes.Get("1abc"))->HaveCallback);
}

TEST(ClassModel, Operations) {
  ClassDb db;
  ClassRelation r;
  r.ID1 = "a";
  r.ID2 = "B";
  // A lollipop at the first end makes that end an interface instead of a class, and the relation's
  // ID1 is rewritten to the generated interface id.
  r.Relation.Type1 = kLollipop;
  db.addRelation(r);
  EXPECT_FALSE(db.Classes.Has("a"));
  ASSERT_EQ(db.Interfaces.size(), 1u);
  EXPECT_EQ(db.Interfaces[0].ID, "interface0");
  EXPECT_EQ(db.Interfaces[0].Label, "a");
  EXPECT_EQ(db.Interfaces[0].ClassID, "B");
  EXPECT_EQ(db.Relations[0].ID1, "interface0");

  // Five kinds of member text: <<...>> becomes an annotation, even when empty; blank text adds
  // nothing; getX() is a method; and (x) lands among the attributes.
  db.addMember("A", "<<service>>");
  db.addMember("A", "<<>>");
  db.addMember("A", "  ");
  db.addMember("A", "getX()");
  db.addMember("A", "(x)");
  // Binds to the class object itself, so the checks further down see what the later calls changed.
  const auto& a = **db.Classes.Get("A");
  EXPECT_EQ(a.Annotations, (std::vector<std::string>{"service", ""}));
  ASSERT_EQ(a.Methods.size(), 1u);
  ASSERT_EQ(a.Members.size(), 1u);
  EXPECT_EQ(a.Members[0]->ID, "(x)");

  EXPECT_EQ(db.addNote("n", std::nullopt), "note0");
  // Notes share one counter, whether or not they belong to a class.
  EXPECT_EQ(db.addNote("m", "A"), "note1");
  EXPECT_EQ((*db.Notes.Get("note1"))->Index, 1);

  // The first argument is a comma-separated list of ids and the second may hold several class
  // names; each name is registered with both ids.
  db.setCssClass("A,B", "warn big");
  EXPECT_EQ(a.CssClasses, "default warn big");
  EXPECT_EQ(db.withCssClass["warn"].list.size(), 2u);
  EXPECT_EQ(db.withCssClass["big"].list.size(), 2u);

  db.addClass("C");
  // Classes start with the default class, so defining a style for it reaches every one of them.
  db.defineClass({"default"}, {"fill:#eee"});
  for (const auto& k : db.Classes.keys) EXPECT_EQ((*db.Classes.Get(k))->Styles.back(), "fill:#eee") << k;
  // The definition keeps the string whole, and its text copy has fill renamed to bgFill. The
  // tagged classes receive it split at the comma, as two styles.
  db.defineClass({"warn"}, {"color:red,fill:blue"});
  const auto& warn = **db.StyleClasses.Get("warn");
  EXPECT_EQ(warn.Styles, std::vector<std::string>{"color:red,fill:blue"});
  EXPECT_EQ(warn.TextStyles, std::vector<std::string>{"color:red,bgFill:blue"});
  // The class already holds fill:#eee from the default definition, so just the last two entries
  // are compared.
  EXPECT_EQ(std::vector<std::string>(a.Styles.end() - 2, a.Styles.end()),
            (std::vector<std::string>{"color:red", "fill:blue"}));
  // Tagged later: the earlier definition is not handed on.
  db.setCssClass("C", "warn");
  EXPECT_EQ((*db.Classes.Get("C"))->Styles, std::vector<std::string>{"fill:#eee"});

  // An empty URL is stored as it is, the target falls back to _blank, and the class still becomes
  // clickable.
  db.setLink("C", "", std::nullopt);
  EXPECT_EQ((*db.Classes.Get("C"))->Link, "");
  EXPECT_EQ((*db.Classes.Get("C"))->LinkTarget, "_blank");
  EXPECT_NE((*db.Classes.Get("C"))->CssClasses.find("clickable"), std::string::npos);
}

TEST(ClassModel, Links) {
  struct Case {
    std::string url, want;
  } cases[] = {
      {"javascript:alert(1)", "about:blank"}, {"JaVaScRiPt:alert(1)", "about:blank"},
      {"&#106;avascript:alert(1)", "about:blank"}, {"java\tscript:alert(1)", "about:blank"},
      {"data:text/html,x", "about:blank"},      {"vbscript:x", "about:blank"},
      {"https://Example.COM", "https://example.com/"}, {"docs/a.html", "docs/a.html"},
  };
  // Script and data schemes are replaced by about:blank, also with mixed case, an encoded letter
  // or a tab inside. A web address gets a lower-case host and a final slash, and a relative path
  // is unchanged.
  for (const auto& c : cases) {
    ClassDb db;
    db.addClass("A");
    db.setLink("A", c.url, std::nullopt);
    EXPECT_EQ((*db.Classes.Get("A"))->Link, c.want) << c.url;
  }
}

TEST(ClassModel, Namespaces) {
  ClassDb db;
  // A dotted id creates each prefix as its own namespace, outermost first. Only the full id counts
  // as explicit, and each label is the last segment.
  EXPECT_EQ(db.addNamespace("a.b.c", ""), "a.b.c");
  // addNamespace leaves the namespace open on the stack. Without clearing it, the next one would
  // be placed inside, as B is placed in A below.
  db.namespaceStack.clear();
  EXPECT_EQ(db.Namespaces.keys, (std::vector<std::string>{"a", "a.b", "a.b.c"}));
  EXPECT_EQ((*db.Namespaces.Get("a.b"))->Label, "b");
  EXPECT_FALSE((*db.Namespaces.Get("a.b"))->Explicit);
  EXPECT_TRUE((*db.Namespaces.Get("a.b.c"))->Explicit);
  EXPECT_EQ(*(*db.Namespaces.Get("a.b.c"))->Parent, "a.b");
  EXPECT_TRUE((*db.Namespaces.Get("a"))->Children.Has("a.b"));

  db.addNamespace("A", "");
  EXPECT_EQ(db.addNamespace("B", ""), "A.B");
  EXPECT_EQ((*db.Namespaces.Get("A.B"))->Label, "B");
  db.namespaceStack.clear();
  db.addNamespace("A", "Label");
  db.namespaceStack.clear();
  EXPECT_EQ((*db.Namespaces.Get("A"))->Label, "Label");
  // Reopening a namespace with an empty label keeps the label set before, and its children stay
  // too.
  db.addNamespace("A", "");
  EXPECT_EQ((*db.Namespaces.Get("A"))->Label, "Label");
  EXPECT_TRUE((*db.Namespaces.Get("A"))->Children.Has("A.B"));
}

}  // namespace
}  // namespace quilan::diagrams::classdia
