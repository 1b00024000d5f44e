#pragma once

// Form alignment: the labels of one form share one width, so the fields beside them start on
// one vertical line; the children of a row marked for baseline alignment move so their first
// text baselines meet. Also the help and error texts of form fields and the border colour of
// a styled field box.

#include <optional>
#include <string_view>
#include <vector>

#include "vexa/ui/color.h"
#include "vexa/ui/measure.h"

namespace vexa::ui {

struct node;
struct Theme;

// One form being built this pass: its labels in build order, and whether their width is
// settled.
struct formBuild {
  std::vector<node*> labels;
  bool aligned = false;
  // Settles the label width, once per pass.
  void alignLabels();
};

// The parts of a form field: its label, the box under which help texts go, the input that
// carries the accessible description, and the field's error texts.
struct fieldParts {
  node* label = nullptr;
  node* content = nullptr;
  node* control = nullptr;
  std::vector<std::string> errors;
};

// The border colour of a field box from the state of its input.
void inputBorder(const Theme& t, node* box, node* in);

// Moves the in-flow children of e so their first baselines meet.
void alignBaselines(node* e);

struct anchorAt {
  bool exact = false, found = false;
  float y = 0;  // from the element's top
};
// Where e lines up on a baseline of a reference line with these metrics.
anchorAt anchor(const node* e, float ascent, float descent);
// The first laid-out text line of e or of its first child that has one.
std::optional<textLine> firstLine(const node* e);
// The distance from e's top to its first text baseline.
std::pair<bool, float> firstBaseline(const node* e);

}  // namespace vexa::ui
