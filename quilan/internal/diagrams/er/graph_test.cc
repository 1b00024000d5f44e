/*
 * Checks the ER model and the graph built from it by parsing short diagrams and comparing ids,
 * styles, parents and edges. Most tests go through parsed, which reports a parse error as a test
 * failure but still returns the model.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quilan/internal/diagrams/er/parser.h"
#include "quilan/internal/diagrams/er/types.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::er {
namespace {

using S = std::vector<std::string>;

ErDb parsed(std::string_view src) {
  ErDb db;
  auto r = types::Guard([&] { parseEr(src, db); });
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return db;
}

const ErGraphNode* node(const ErGraph& g, const std::string& id) {
  for (const auto& n : g.nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

TEST(ErModel, EntitiesAndAliases) {
  ErDb db = parsed("erDiagram\nA ||--|| B : x\nA[Alias]\nA[Other]\nC\n");
  EXPECT_EQ(db.entities.Get("A")->alias, "Alias");
  // Numbers follow first appearance: A takes 0, B takes 1, and naming A again uses up none, so C
  // gets 2.
  EXPECT_EQ(db.entities.Get("C")->id, "entity-C-2");
  ErDb d2;
  d2.addAttributes("T", {{"b", "second", {}, ""}, {"a", "first", {}, ""}});
  ASSERT_EQ(d2.entities.Get("T")->attributes.size(), 2u);
  // The list was passed as b, a and is stored back to front.
  EXPECT_EQ(d2.entities.Get("T")->attributes[0].name, "first");
}

TEST(ErModel, ClassDefinitionsAndAssignments) {
  ErDb db = parsed(
      "erDiagram\nclassDef x color:red\nclassDef y fill:#f00,color:#fff\nclassDef z fill-color:red\nclass N hot\n"
      "N\nclass N cold\n");
  EXPECT_EQ(db.classes.Get("x")->styles, (S{"color:red"}));
  EXPECT_EQ(db.classes.Get("x")->textStyles, (S{"color:red"}));
  EXPECT_EQ(db.classes.Get("y")->styles, (S{"fill:#f00", "color:#fff"}));
  EXPECT_EQ(db.classes.Get("y")->textStyles, (S{"color:#fff"}));
  // A declaration that mentions color is also kept as a text style, with "fill" turned into
  // "bgFill" there.
  EXPECT_EQ(db.classes.Get("z")->textStyles, (S{"bgFill-color:red"}));
  // The class statement before N existed is not applied later.
  EXPECT_EQ(db.entities.Get("N")->cssClasses, "default cold");
}

TEST(ErModel, Subgraphs) {
  ErDb db = parsed(
      "erDiagram\nX ||--|| inner : before\nsubgraph outer\nsubgraph inner\nA\nA\ndirection LR\ndirection RL\nend\n"
      "A\nB\nend\nY ||--|| inner : after\nsubgraph empty\nend\n");
  ASSERT_EQ(db.subgraphs.size(), 3u);
  // The inner subgraph is closed first, so it precedes the outer one in the list.
  EXPECT_EQ(db.subgraphs[0]->id, "inner");
  // The repeated A counts once, and of the two directions the later one holds.
  EXPECT_EQ(db.subgraphs[0]->nodes, (S{"A"}));
  EXPECT_EQ(db.subgraphs[0]->dir, "RL");
  // A is named in outer too, but it already belongs to inner and is left out here.
  EXPECT_EQ(db.subgraphs[1]->nodes, (S{"inner", "B"}));
  EXPECT_TRUE(db.subgraphs[2]->nodes.empty());
  // By now the subgraph exists, so the relationship names it directly. The first relationship came
  // earlier and made an entity for "inner".
  EXPECT_EQ(db.relationships[1].entityB, "inner");

  ErGraph g = buildErGraph(db);
  // Groups outermost first, then entities; "inner" has no entity node of its own.
  S ids;
  for (const auto& n : g.nodes) ids.push_back(n.id);
  // Number 1 is absent because the entity made for "inner" took it and the group replaces that
  // entity.
  EXPECT_EQ(ids, (S{"empty", "outer", "inner", "entity-X-0", "entity-A-2", "entity-B-3", "entity-Y-4"}));
  EXPECT_EQ(node(g, "inner")->parentId, "outer");
  EXPECT_EQ(node(g, "entity-A-2")->parentId, "inner");
  EXPECT_FALSE(node(g, "outer")->hasParent);
  ASSERT_EQ(g.edges.size(), 2u);
  EXPECT_EQ(g.edges[0].end, "inner");
  // The edge id keeps the entity id, although the edge's end was redirected to the group.
  EXPECT_EQ(g.edges[0].id, "id_entity-X-0_entity-inner-1_0");
  EXPECT_EQ(g.edges[1].end, "inner");
}

TEST(ErModel, SubgraphsSharingAnIdMakeOneGroup) {
  ErDb db = parsed("erDiagram\nsubgraph s [First]\nA\nend\nsubgraph s [Last]\nB\nend\n");
  ErGraph g = buildErGraph(db);
  int groups = 0;
  for (const auto& n : g.nodes) groups += n.isGroup;
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(node(g, "s")->label, "Last");
  EXPECT_EQ(node(g, "entity-A-0")->parentId, "s");
  EXPECT_EQ(node(g, "entity-B-1")->parentId, "s");
}

TEST(ErModel, GraphStylesAndEdges) {
  ErDb db = parsed(
      "erDiagram\nclassDef default fill:#eee\nclassDef hot color:red\nA:::hot ||..o{ B : r\nB }o--|| A : s\n"
      "subgraph g\nC\nend\nclass g hot\nstyle g stroke:#000\n");
  ErGraph g = buildErGraph(db);
  // The default class comes first. The class hot gives color:red twice, once from its styles and
  // once from its text styles.
  EXPECT_EQ(node(g, "entity-A-0")->cssCompiledStyles, (S{"fill:#eee", "color:red", "color:red"}));
  // Unlike an entity, a subgraph does not get the default class.
  EXPECT_EQ(node(g, "g")->cssClasses, "hot");
  EXPECT_EQ(node(g, "g")->cssStyles, (S{"stroke:#000"}));
  // The start arrow comes from the mark written next to A, the left-hand entity.
  EXPECT_EQ(g.edges[0].arrowTypeStart, "only_one");
  EXPECT_EQ(g.edges[0].arrowTypeEnd, "zero_or_more");
  EXPECT_EQ(g.edges[0].pattern, "dashed");
  EXPECT_EQ(g.edges[1].pattern, "solid");
  EXPECT_EQ(g.edges[1].arrowTypeStart, "zero_or_more");
}

TEST(ErModel, AccessibilityDescription) {
  ErDb db;
  // The no-break space is stripped from the start of the line like other blanks, while line breaks
  // stay.
  db.setAccDescription("one\n   two\n\t\u00a0three");
  EXPECT_EQ(db.accDescr, "one\ntwo\nthree");
}

}  // namespace
}  // namespace quilan::diagrams::er
