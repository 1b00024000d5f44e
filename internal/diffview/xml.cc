/*
 * Parses XML lexer definitions into a Config and a Rules map and wraps the two as a RegexLexer.
 * NewXMLLexer parses the config at once and hands over a closure that reopens the same definition
 * and parses its rules. Both parsers load the whole document for themselves through root, and
 * emitterOf turns a rule's emitter elements into emitters, recursing for nested groups. Errors
 * travel up as base::Err.
 */
#include "internal/diffview/xml.h"

#include <pugixml.hpp>

#include <cstdlib>

namespace kelvo::diffview {
namespace {

// The returned node is a handle into doc's tree, so the caller's doc must outlive it. load_buffer
// parses a copy, so xml itself may go away afterwards.
base::Result<pugi::xml_node> root(pugi::xml_document& doc, std::string_view xml) {
  auto res = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!res) return base::Err(std::string("lexer xml: ") + res.description() + " at " + std::to_string(res.offset));
  pugi::xml_node lexer = doc.child("lexer");
  if (!lexer) return base::Err("lexer xml: no lexer element");
  return lexer;
}

bool truth(const pugi::xml_node& n) {
  std::string_view v = n.text().get();
  return v == "true" || v == "1";
}

// A null emitter is a valid result, standing for the type None; inside a group list it keeps its
// place, so later groups don't shift.
base::Result<EmitterPtr> emitterOf(const pugi::xml_node& n) {
  std::string_view tag = n.name();
  if (tag == "token") {
    std::string_view type = n.attribute("type").value();
    auto t = ParseTokenType(type);
    if (!t) return base::Err("lexer xml: unknown token type " + std::string(type));
    if (*t == TokenType::None) return EmitterPtr();
    return TokenOf(*t);
  }
  if (tag == "bygroups") {
    std::vector<EmitterPtr> groups;
    for (auto c : n.children()) {
      // Text nodes between the elements are not groups and would fail as unknown emitters.
      if (c.type() != pugi::node_element) continue;
      groups.push_back(TRY(emitterOf(c)));
    }
    return ByGroups(std::move(groups));
  }
  if (tag == "usingself") return UsingSelf(n.attribute("state").as_string("root"));
  if (tag == "using") return Using(n.attribute("lexer").value());
  if (tag == "usingbygroup") {
    std::vector<EmitterPtr> groups;
    for (auto c : n.children()) {
      if (c.type() != pugi::node_element) continue;
      groups.push_back(TRY(emitterOf(c)));
    }
    return UsingByGroup(n.attribute("sublexer_name_group").as_int(), n.attribute("code_group").as_int(),
                        std::move(groups));
  }
  return base::Err("lexer xml: unknown emitter " + std::string(tag));
}

}  // namespace

base::Result<Config> parseXMLConfig(std::string_view xml) {
  pugi::xml_document doc;
  pugi::xml_node lexer = TRY(root(doc, xml));
  pugi::xml_node cfg = lexer.child("config");
  if (!cfg) return base::Err("lexer xml: no config element");
  Config c;
  // Elements not named here are passed over; alias, filename and mime_type may repeat, each adding
  // an entry.
  for (auto n : cfg.children()) {
    std::string_view tag = n.name();
    std::string text = n.text().get();
    if (tag == "name") {
      c.Name = text;
    } else if (tag == "alias") {
      c.Aliases.push_back(text);
    } else if (tag == "filename") {
      c.Filenames.push_back(text);
    } else if (tag == "mime_type") {
      c.MimeTypes.push_back(text);
    } else if (tag == "case_insensitive") {
      c.CaseInsensitive = truth(n);
    } else if (tag == "dot_all") {
      c.DotAll = truth(n);
    } else if (tag == "ensure_nl") {
      c.EnsureNL = truth(n);
    } else if (tag == "not_multiline") {
      c.NotMultiline = truth(n);
    } else if (tag == "priority") {
      c.Priority = std::atoi(text.c_str());
    } else if (tag == "analyse") {
      c.AnalyseFirstLine = n.attribute("first").as_bool();
      for (auto r : n.children("regex")) {
        c.Analyse.push_back(Analyser{r.attribute("pattern").value(), r.attribute("score").as_double()});
      }
    }
  }
  if (c.Name.empty()) return base::Err("lexer xml: config without a name");
  return c;
}

base::Result<Rules> parseXMLRules(std::string_view xml) {
  pugi::xml_document doc;
  pugi::xml_node lexer = TRY(root(doc, xml));
  Rules rules;
  for (auto state : lexer.child("rules").children("state")) {
    // Indexing creates the state even when it has no rules, and a second state element of the same
    // name adds to the first one's list.
    std::vector<Rule>& list = rules[state.attribute("name").value()];
    for (auto rn : state.children("rule")) {
      Rule r;
      r.Pattern = rn.attribute("pattern").value();
      for (auto c : rn.children()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view tag = c.name();
        if (tag == "push") {
          // One state attribute per state, applied in order ("#pop" among them pops); none
          // pushes the state the rule matched in.
          for (auto a : c.attributes()) {
            if (std::string_view(a.name()) == "state") r.Push.emplace_back(a.value());
          }
          if (r.Push.empty()) r.Push.emplace_back();
        } else if (tag == "pop") {
          // Depths add up: a pop of depth 2 and one without a depth make 3.
          r.Pop += c.attribute("depth").as_int(1);
        } else if (tag == "include") {
          r.Include = c.attribute("state").value();
        } else if (tag == "combined") {
          for (auto a : c.attributes()) {
            if (std::string_view(a.name()) == "state") r.Combined.push_back(a.value());
          }
        } else {
          // Any other element must be an emitter; with several in one rule the last one stays.
          r.Emit = TRY(emitterOf(c));
        }
      }
      list.push_back(std::move(r));
    }
  }
  if (!rules.contains("root")) return base::Err("lexer xml: no root state");
  return rules;
}

base::Result<std::shared_ptr<RegexLexer>> NewXMLLexer(OpenFn open, std::string name) {
  std::string xml = TRY(open(name));
  Config c = TRY(parseXMLConfig(xml));
  // The closure owns copies of open and name because it can run after this function has returned.
  // An error in the rules, such as no root state, therefore shows only when it runs, not here.
  auto rules = [open, name]() -> base::Result<Rules> {
    std::string text = TRY(open(name));
    return parseXMLRules(text);
  };
  return std::make_shared<RegexLexer>(std::move(c), std::move(rules));
}

}  // namespace kelvo::diffview
