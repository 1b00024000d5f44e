/*
 * Holds both the input and the result of building a diagram: the parser fills a StateDb through
 * setRootDoc, which leaves the finished Graph next to the statement tree. Divider ids and
 * accessibility texts are asked for or set while parsing still runs, before RootDoc has content.
 * Tree, state records and graph nodes are shared pointers, so a copied StateDb still points to the
 * same objects.
 */
#pragma once

// The model of one state diagram: the statement tree, the states' classes and styles, the
// class definitions and click links of the top level, and the graph the drawing lays out.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/diagrams/state/records.h"

namespace quilan::diagrams::state {

struct StateNode {
  std::string ID;
  std::string Shape;
  std::string Label;
  std::vector<std::string> Description;
  // One string of space-separated names; it can begin with a space when the state has no class of
  // its own.
  std::string CssClasses;
  std::vector<std::string> CssCompiledStyles;
  std::vector<std::string> CssStyles;
  std::string Type;
  bool IsGroup = false;
  // The id of the enclosing group node, unset at the top level.
  std::optional<std::string> ParentID;
  std::string Dir;
  std::optional<std::string> Position;
  std::optional<std::string> NoteFor;
};

struct StateEdge {
  // Start and End are node ids.
  std::string ID, Start, End, Label, Classes, Pattern;
};

struct StateGraph {
  std::vector<std::shared_ptr<StateNode>> Nodes;
  std::vector<StateEdge> Edges;
};

struct StateLink {
  std::string URL, Tooltip;
};

class StateDb {
 public:
  Document RootDoc;
  // Sorted by id, not by document order. The transparent comparison allows lookup by string_view.
  std::map<std::string, std::shared_ptr<StateStmt>, std::less<>> States;
  std::map<std::string, StateClassDef, std::less<>> Classes;
  std::map<std::string, StateLink, std::less<>> Links;
  StateGraph Graph;
  std::string Title;
  std::string AccTitle;
  std::string AccDescr;
  // The last number given out by getDividerId, shared by parser and translate so that ids do not
  // repeat.
  int dividerCount = 0;

  std::string Direction() const;
  void setRootDoc(Document doc);
  void translate();
  void extract(const Document& doc);
  void addState(std::string_view id, const std::vector<std::string>& classes);
  void addRelation(const StateStmt& first, const StateStmt& second);
  void addStyleClass(std::string_view name, std::string_view declarations);
  std::vector<std::shared_ptr<StateStmt>> named(std::string_view ids);
  std::string getDividerId();
  void setCssClass(std::string_view ids, std::string_view className);
  void addLink(std::string_view id, std::string url, std::string tooltip);
  void setAccTitle(std::string_view text);
  void setAccDescription(std::string_view text);
};

std::string trimColon(std::string_view text);
// Every "\n" followed by whitespace becomes one "\n".
std::string collapseBreaks(std::string_view text);

StateGraph buildStateGraph(const Document& rootDoc,
                           const std::map<std::string, std::shared_ptr<StateStmt>, std::less<>>& states,
                           const std::map<std::string, StateClassDef, std::less<>>& classes);

}  // namespace quilan::diagrams::state
