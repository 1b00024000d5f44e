/*
 * Turns the parsed statement tree into a flat graph of nodes and edges. Builder walks the document
 * in source order; visit gathers what successive mentions of a state say in one draft per id,
 * makes a node from it, and insert merges that node into the graph. Node order is therefore the
 * order of first appearance, and a later mention changes the existing node in place. Notes become
 * a note node, a group around it and a dashed edge.
 */
#include <unordered_map>
#include <utility>

#include "quilan/internal/diagrams/state/model.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::state {

namespace {

// Collects what is known of one state over repeated mentions. An empty typ means that no body has
// been seen yet.
struct draft {
  std::string shape;
  state::Description description;  // IsList false: the text
  std::string cssClasses;
  std::vector<std::string> cssStyles;
  std::string typ;
  std::string dir;
};

// One open document on the walk's stack: at is the next entry to read, and item is the composite
// that owns the document, null for the root.
struct graphFrame {
  const StateStmt* item = nullptr;
  const Document* doc = nullptr;
  size_t at = 0;
  bool alt = true;
};

using States = std::map<std::string, std::shared_ptr<StateStmt>, std::less<>>;
using ClassDefs = std::map<std::string, StateClassDef, std::less<>>;

class Builder {
 public:
  // Both maps are held by reference and must outlive the builder. One builder serves one build,
  // since build moves the graph out.
  Builder(const States& states, const ClassDefs& classes) : states_(states), classes_(classes) {}

  StateGraph build(const Document& root) {
    std::vector<graphFrame> stack{{nullptr, &root, 0, true}};
    while (!stack.empty()) {
      graphFrame& f = stack.back();
      if (f.at >= f.doc->size()) {
        stack.pop_back();
        continue;
      }
      // The index moves on, and parent and alt are copied, before a nested document is pushed.
      // That push can reallocate the stack and leave f dangling.
      const Entry& e = (*f.doc)[f.at++];
      const StateStmt* parent = f.item;
      bool alt = f.alt;
      if (const auto* st = std::get_if<std::shared_ptr<StateStmt>>(&e)) {
        visit(parent, **st, alt);
        if ((*st)->Doc) stack.push_back({st->get(), (*st)->Doc.get(), 0, !alt});
      } else if (const auto* rel = std::get_if<std::shared_ptr<RelationStmt>>(&e)) {
        visit(parent, *(*rel)->State1, alt);
        visit(parent, *(*rel)->State2, alt);
        // Edges and notes share one counter, so "A --> B", a note on A and "B --> C" give edge0,
        // A----note-1 and edge2.
        graph_.Edges.push_back({"edge" + std::to_string(counter_), (*rel)->State1->ID, (*rel)->State2->ID,
                                (*rel)->Description.value_or(""), "transition", ""});
        counter_++;
      }
    }
    // This check waits for the end of the walk because a state can be described first and get its
    // body later, or the other way round.
    for (const auto& n : graph_.Nodes) {
      if (n->IsGroup && !n->Description.empty()) {
        types::Throw("Group nodes can only have label. Remove the additional description for node [" + n->ID + "]",
                     "semantic", {"state", "", 0, 0, ""});
      }
    }
    return std::move(graph_);
  }

 private:
  const States& states_;
  const ClassDefs& classes_;
  int counter_ = 0;
  std::unordered_map<std::string, draft> drafts_;
  std::unordered_map<std::string, std::shared_ptr<StateNode>> nodes_;
  StateGraph graph_;

  void visit(const StateStmt* parent, const StateStmt& item, bool alt) {
    const std::string& id = item.ID;
    if (id == "root") return;
    std::string classText;
    std::vector<std::string> styles;
    if (auto it = states_.find(id); it != states_.end()) {
      for (size_t k = 0; k < it->second->Classes.size(); k++) {
        if (k) classText += ' ';
        classText += it->second->Classes[k];
      }
      styles = it->second->Styles;
    }
    auto [slot, fresh] = drafts_.try_emplace(id);
    draft& d = slot->second;
    if (fresh) {
      d.shape = item.Type;
      // Without a Start value this is an ordinary state; true marks a start and false an end.
      if (item.Type == "default") d.shape = item.Start ? (*item.Start ? "stateStart" : "stateEnd") : "rect";
      d.description.Text = id;
      d.cssClasses = classText + " statediagram-state";
      d.cssStyles = styles;
    }
    if (item.Description && item.Description->truthy()) {
      std::vector<std::string> lines =
          item.Description->IsList ? item.Description->List : std::vector<std::string>{item.Description->Text};
      if (d.description.IsList) {
        d.shape = "rectWithTitle";
        d.description.List.insert(d.description.List.end(), lines.begin(), lines.end());
      } else if (!d.description.Text.empty()) {
        // A text equal to the id is just the placeholder and is dropped. Describing A as "x" gives
        // the list [x], and a second "y" gives [x, y], with x as title and y below it.
        d.shape = "rectWithTitle";
        std::vector<std::string> list;
        if (d.description.Text != id) list.push_back(d.description.Text);
        list.insert(list.end(), lines.begin(), lines.end());
        d.description = {true, "", std::move(list)};
      } else {
        d.shape = "rect";
        d.description = *item.Description;
      }
    }
    int64_t count = d.description.IsList ? static_cast<int64_t>(d.description.List.size()) : js::Len(d.description.Text);
    // A single line needs no title bar, so the shape goes back to the plain one.
    if (count == 1 && d.shape == "rectWithTitle") d.shape = d.typ == "group" ? "roundedWithTitle" : "rect";
    // Runs once per id, at the first mention that has a body, even if a transition named the state
    // before. The last direction statement directly in the body wins, and TB applies without one.
    if (d.typ.empty() && item.Doc) {
      d.typ = "group";
      d.dir = "TB";
      for (const Entry& e : *item.Doc) {
        if (const auto* dir = std::get_if<std::shared_ptr<DirectionStmt>>(&e)) d.dir = (*dir)->Value;
      }
      d.shape = item.Type == "divider" ? "divider" : "roundedWithTitle";
      // alt starts true and flips with each level, so outermost composites get the alternate class
      // and those directly inside them do not.
      d.cssClasses += alt ? " statediagram-cluster statediagram-cluster-alt" : " statediagram-cluster ";
    }
    auto node = std::make_shared<StateNode>();
    node->ID = id;
    node->Shape = d.shape;
    node->CssClasses = d.cssClasses;
    node->CssStyles = d.cssStyles;
    node->Type = d.typ;
    node->Dir = d.dir;
    node->IsGroup = d.typ == "group";
    if (!d.description.IsList) {
      node->Label = d.description.Text;
    } else if (!d.description.List.empty()) {
      node->Label = d.description.List[0];
      node->Description.assign(d.description.List.begin() + 1, d.description.List.end());
    }
    // A divider would otherwise show its id as label.
    if (node->Shape == "divider") node->Label.clear();
    if (parent && parent->ID != "root") node->ParentID = parent->ID;
    if (!item.Note) {
      insert(std::move(node));
      return;
    }
    std::string noteId = id + "----note-" + std::to_string(counter_);
    std::string groupId = id + "----parent";
    auto note = std::make_shared<StateNode>();
    note->ID = noteId;
    note->Shape = "note";
    note->Label = item.Note->Text;
    note->CssClasses = "statediagram-note";
    note->Type = "node";
    note->Position = item.Note->Position;
    note->ParentID = groupId;
    note->NoteFor = id;
    counter_++;
    auto group = std::make_shared<StateNode>();
    group->ID = groupId;
    group->Shape = "noteGroup";
    group->Label = item.Note->Text;
    group->CssClasses = d.cssClasses;
    group->Type = "group";
    group->IsGroup = true;
    group->Position = item.Note->Position;
    insert(std::move(group));
    insert(std::move(note));
    insert(std::move(node));
    // The connector runs from left to right as drawn: from a note on the left to its state, else
    // from the state to the note.
    bool left = item.Note->Position == "left of";
    std::string from = left ? noteId : id, to = left ? id : noteId;
    graph_.Edges.push_back({from + "-" + to, from, to, "", "transition note-edge", "dashed"});
  }

  void insert(std::shared_ptr<StateNode> node) {
    // These ids stand for no state of their own and are left out of the graph.
    if (node->ID.empty() || node->ID == "</join></fork>" || node->ID == "</choice>") return;
    if (!node->CssClasses.empty()) {
      std::string_view s = node->CssClasses;
      size_t p = 0;
      for (;;) {
        size_t q = s.find(' ', p);
        std::string_view piece = s.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
        if (auto it = classes_.find(piece); it != classes_.end()) {
          node->CssCompiledStyles.insert(node->CssCompiledStyles.end(), it->second.Styles.begin(),
                                         it->second.Styles.end());
        }
        if (q == std::string_view::npos) break;
        p = q + 1;
      }
    }
    auto it = nodes_.find(node->ID);
    if (it == nodes_.end()) {
      nodes_.emplace(node->ID, node);
      graph_.Nodes.push_back(std::move(node));
      return;
    }
    // The map and the node list share this object, so overwriting it updates both and keeps its
    // place. Parent, position and note target survive if the new mention lacks them, and must be
    // picked before the move empties node.
    StateNode& old = *it->second;
    std::optional<std::string> parent = node->ParentID ? node->ParentID : old.ParentID;
    std::optional<std::string> position = node->Position ? node->Position : old.Position;
    std::optional<std::string> noteFor = node->NoteFor ? node->NoteFor : old.NoteFor;
    old = std::move(*node);
    old.ParentID = std::move(parent);
    old.Position = std::move(position);
    old.NoteFor = std::move(noteFor);
  }
};

}  // namespace

StateGraph buildStateGraph(const Document& rootDoc, const States& states, const ClassDefs& classes) {
  return Builder(states, classes).build(rootDoc);
}

}  // namespace quilan::diagrams::state
