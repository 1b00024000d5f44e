#pragma once

// The statement records the state parser builds and the model and graph builder read. A
// document is a list of entries; an entry is a record or a plain text.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quilan::diagrams::state {

struct Description {
  bool IsList = false;
  std::string Text;
  std::vector<std::string> List;
  bool truthy() const { return IsList || !Text.empty(); }
};

struct StateNote {
  std::string Position;
  std::string Text;
};

struct StateStmt;
struct RelationStmt;
struct ClassDefStmt;
struct ApplyClassStmt;
struct StyleStmt;
struct DirectionStmt;
struct ClickStmt;

using Entry = std::variant<std::string, std::shared_ptr<StateStmt>, std::shared_ptr<RelationStmt>,
                           std::shared_ptr<ClassDefStmt>, std::shared_ptr<ApplyClassStmt>, std::shared_ptr<StyleStmt>,
                           std::shared_ptr<DirectionStmt>, std::shared_ptr<ClickStmt>>;
using Document = std::vector<Entry>;

struct StateStmt {
  std::string ID;
  std::string Type;
  std::optional<state::Description> Description;
  std::shared_ptr<Document> Doc;  // the body of a composite state
  std::optional<StateNote> Note;
  std::optional<bool> Start;
  std::vector<std::string> Classes;
  std::vector<std::string> Styles;

  StateStmt() = default;
  StateStmt(const StateStmt&) = default;
  StateStmt(StateStmt&&) = default;
  StateStmt& operator=(const StateStmt&) = default;
  StateStmt& operator=(StateStmt&&) = default;
  ~StateStmt();
};

struct RelationStmt {
  std::shared_ptr<StateStmt> State1, State2;
  std::optional<std::string> Description;
};

struct ClassDefStmt {
  std::string ID;
  std::string Classes;
};

struct ApplyClassStmt {
  std::string ID;
  std::string StyleClass;
};

struct StyleStmt {
  std::string ID;
  std::string StyleClass;
};

struct DirectionStmt {
  std::string Value;
};

struct ClickStmt {
  std::shared_ptr<StateStmt> ID;
  std::string URL;
  std::string Tooltip;
};

struct StateClassDef {
  std::string ID;
  std::vector<std::string> Styles;
};

// The bodies below are freed one at a time from a list: freed by nested destructors, states
// nested as deep as the source allows would take a stack frame per level. A body or state
// that another owner still holds is left to that owner.
inline StateStmt::~StateStmt() {
  if (!Doc || Doc.use_count() != 1) return;
  std::vector<std::shared_ptr<Document>> bodies;
  bodies.push_back(std::move(Doc));
  while (!bodies.empty()) {
    std::shared_ptr<Document> body = std::move(bodies.back());
    bodies.pop_back();
    if (body.use_count() != 1) continue;
    for (Entry& e : *body) {
      auto* st = std::get_if<std::shared_ptr<StateStmt>>(&e);
      if (st != nullptr && *st && st->use_count() == 1 && (*st)->Doc) bodies.push_back(std::move((*st)->Doc));
    }
  }
}

// Adds a text entry; "nl" is never added.
inline void addText(Document& doc, std::string text) {
  if (text != "nl") doc.emplace_back(std::move(text));
}

}  // namespace quilan::diagrams::state
