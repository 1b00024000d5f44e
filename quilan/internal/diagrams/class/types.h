/*
 * Holds a class diagram as plain records and flattens it for drawing: ClassDb gathers the classes,
 * relations, notes and namespaces, and buildClassGraph turns a const ClassDb into lists of nodes
 * and edges. Classes, notes and namespaces are held by shared pointer, so a ClassDb map, a
 * namespace, a nodeSet and a GraphNode can refer to one object. Relations and parents refer by id
 * string instead, which makes the ids the link between records. In the graph, edge ends and
 * parents have both an id and an integer slot that starts at -1.
 */
#pragma once

// The class diagram's model the parser fills, its members, and the flat graph the drawing
// lays out.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quilan/internal/util/orderedmap.h"

namespace quilan::diagrams::classdia {

using util::orderedMap;

// One member line of a class body, split into its parts.
struct ClassMember {
  std::string ID;
  std::string MemberType;  // "method" or "attribute"
  std::string Visibility;  // "", "+", "-", "#", "~"
  std::string Classifier;  // "", "$" static, "*" abstract
  std::string Parameters;
  std::string ReturnType;

  // The text a box shows and its inline CSS.
  std::pair<std::string, std::string> GetDisplayDetails() const;
  bool parseMethod(std::string_view input);
  void parseAttribute(std::string_view input);
};

// input is already trimmed; memberType is "method" or "attribute".
std::shared_ptr<ClassMember> NewClassMember(std::string_view input, std::string_view memberType);

struct ClassNode {
  std::string ID;
  std::string Type;
  std::string Label;
  // Starts as a non-empty string, so emptiness is no test for a node whose classes were left
  // alone.
  std::string CssClasses = "default";
  std::vector<std::shared_ptr<ClassMember>> Methods;
  std::vector<std::shared_ptr<ClassMember>> Members;
  std::vector<std::string> Annotations;
  std::vector<std::string> Styles;
  // Null until set, which keeps "no parent" apart from a parent with an empty name.
  std::shared_ptr<const std::string> Parent;
  std::string Link;
  std::string LinkTarget;
  bool HaveCallback = false;
  std::string Tooltip;
};

// Relation end kinds.
inline constexpr int kNone = -1, kAggregation = 0, kExtension = 1, kComposition = 2, kDependency = 3, kLollipop = 4;

struct Relation {
  // Has to start at kNone: a plain 0 would read as kAggregation.
  int Type1 = kNone;
  int Type2 = kNone;
  int LineType = 0;  // 0 solid, 1 dotted
};

struct ClassRelation {
  std::string ID1, ID2;
  // An untouched end title holds the word none, not an empty string.
  std::string RelationTitle1 = "none", RelationTitle2 = "none";
  // Unset means no title, as opposed to a title that is empty text.
  std::optional<std::string> Title;
  // The qualified type name is needed because the member of the same name hides the type inside
  // this struct.
  classdia::Relation Relation;
};

struct ClassNote {
  std::string ID;
  std::optional<std::string> Class;
  std::string Text;
  int Index = 0;
  std::shared_ptr<const std::string> Parent;
};

struct NamespaceNode {
  std::string ID;
  std::string Label;
  orderedMap<std::shared_ptr<ClassNode>> Classes;
  orderedMap<std::shared_ptr<ClassNote>> Notes;
  orderedMap<std::shared_ptr<NamespaceNode>> Children;  // by qualified id
  std::shared_ptr<const std::string> Parent;
  bool Explicit = false;
};

struct ClassInterface {
  std::string ID;
  std::string Label;
  std::string ClassID;
};

struct StyleClass {
  std::string ID;
  std::vector<std::string> Styles;
  std::vector<std::string> TextStyles;
};

// Classes in the order they were first added, without duplicates. Identity is the object's
// address, not its ID, so two nodes with equal IDs both stay. Add through add(): list and has must
// change together, and list's shared pointers keep the addresses in has valid.
struct nodeSet {
  std::vector<std::shared_ptr<ClassNode>> list;
  std::unordered_set<const ClassNode*> has;
  void add(const std::shared_ptr<ClassNode>& c) {
    // insert reports true just for a new address: adding A, B, A leaves the list as A, B.
    if (has.insert(c.get()).second) list.push_back(c);
  }
};

std::pair<std::string, std::string> splitName(std::string_view id);
std::string lookupId(std::string_view id);

struct ClassDb {
  std::string Direction = "TB";
  orderedMap<std::shared_ptr<ClassNode>> Classes;
  std::vector<ClassRelation> Relations;
  orderedMap<std::shared_ptr<ClassNote>> Notes;
  orderedMap<std::shared_ptr<NamespaceNode>> Namespaces;
  std::vector<ClassInterface> Interfaces;
  orderedMap<std::shared_ptr<StyleClass>> StyleClasses;
  std::string Title;
  std::string AccTitle;
  std::string AccDescr;
  std::vector<std::string> namespaceStack;
  std::unordered_map<std::string, nodeSet> withCssClass;

  void addClass(std::string_view id);
  std::shared_ptr<ClassNode> ensure(std::string_view id);
  void addRelation(ClassRelation r);
  std::string addInterface(const std::string& label, const std::string& classId);
  void addMember(std::string_view className, std::string_view member);
  std::string addNote(const std::string& text, const std::optional<std::string>& className);
  static std::string cleanupLabel(std::string_view label);
  void setCssClass(std::string_view ids, std::string_view className);
  void defineClass(const std::vector<std::string>& ids, const std::vector<std::string>& styles);
  void setTooltip(std::string_view ids, const std::string& tooltip);
  void setLink(std::string_view ids, std::string_view link, const std::optional<std::string>& target);
  void setClickEvent(std::string_view ids);
  std::string addNamespace(const std::string& id, const std::string& label);
  void addClassesToNamespace(const std::string& id, const std::vector<std::string>& classNames,
                             const std::vector<std::string>& noteNames);
  void setCssStyle(const std::string& id, const std::vector<std::string>& styles);
};

struct GraphNode {
  std::string ID;
  std::string Label;
  bool IsGroup = false;
  std::string Shape;  // "rect", "classBox", "note", "interface"
  std::optional<std::string> ParentID;
  // -1 until set, since 0 is already a valid list position.
  int Parent = -1;
  // Const, so the graph can't alter the model through it; the shared pointer keeps the class alive
  // even after the ClassDb is gone.
  std::shared_ptr<const classdia::ClassNode> ClassNode;
  int ColorIndex = -1;
};

struct GraphEdge {
  std::string ID;
  std::string Start, End;
  int Source = -1, Target = -1;
  std::string Label;
  std::string ArrowTypeStart = "none", ArrowTypeEnd = "none";
  std::string StartLabelRight, EndLabelLeft;
  std::string Pattern = "solid";
  std::string Classes = "relation";
};

struct ClassGraph {
  std::vector<GraphNode> Nodes;
  std::vector<GraphEdge> Edges;
};

ClassGraph buildClassGraph(const ClassDb& model, bool hierarchical);

}  // namespace quilan::diagrams::classdia
