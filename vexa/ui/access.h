#pragma once

// The accessibility view of a window: the roles elements carry or are given by inference, the
// flat tree of exposed elements with names, states, values and actions that the host turns
// into the platform's accessibility objects, and the actions assistive technology sends back.

#include <cstdint>
#include <string>
#include <utility>

#include "vexa/internal/platform/surface.h"

namespace vexa::ui {

struct node;

// An element's accessibility role. 0 leaves it to inference; the platform role is value - 2.
enum class Role : uint8_t {
  Infer = 0,
  None = 1,
  Button = 4,
  Link = 5,
  Checkbox = 6,
  Radio = 7,
  Switch = 8,
  Slider = 9,
  Progress = 10,
  TextField = 11,
  List = 13,
  Dialog = 15,
  Popup = 16,
  Tooltip = 17,
  Select = 18,
  Tabs = 19,
  Tab = 20,
  Splitter = 21,
  Status = 22,
  Table = 23,
  TableRow = 24,
  Cell = 25,
  ColumnHeader = 26,
  Tree = 27,
  TreeItem = 28,
  ListItem = 29,
  MenuButton = 30,
  Toolbar = 31,
  RadioGroup = 32,
  Toggle = 33,
  Combobox = 34,
  Disclosure = 35,
  Meter = 36,
  Stepper = 37,
  ColorWell = 38,
  AlertDialog = 39,
  Menu = 40,
  MenuBar = 41,
  MenuItem = 42,
  MenuItemCheckbox = 43,
  MenuItemRadio = 44,
  Heading = 45,
};

// Platform roles (role - 2) the tree and the engine tell apart.
inline constexpr platform::AccessRole accessGroup = 0, accessText = 1, accessButton = 2, accessSlider = 7,
                                      accessTextField = 9, accessImage = 10, accessScrollArea = 12,
                                      accessStepper = 35;

// States of an accessibility node.
inline constexpr platform::AccessStates accessFocusable = 0x1, accessDisabled = 0x2, accessChecked = 0x4,
                                        accessMixed = 0x8, accessExpanded = 0x20, accessMultiLine = 0x40,
                                        accessPassword = 0x80, accessReadOnly = 0x100, accessSelectable = 0x200,
                                        accessOffScreen = 0x400, accessMultiple = 0x800, accessSegment = 0x1000,
                                        accessSearch = 0x2000, accessInvalid = 0x4000, accessAscending = 0x8000,
                                        accessDescending = 0x10000, accessExpandable = 0x20000,
                                        accessVertical = 0x40000;

// Actions a node offers.
inline constexpr platform::AccessActions actPress = 0x1, actFocus = 0x2, actIncrement = 0x4, actDecrement = 0x8,
                                         actSetValue = 0x10, actScrollIntoView = 0x20, actExpand = 0x40;

// Actions assistive technology sends.
inline constexpr platform::AccessActionKind doPress = 0, doFocus = 1, doIncrement = 2, doDecrement = 3,
                                            doSetValue = 4, doScrollIntoView = 5, doExpand = 6, doCollapse = 7,
                                            doSetSelection = 8, doReplaceSelection = 9;

// The id of the node that stands for an element's child web view.
inline constexpr uint64_t webViewNodeMix = 0x9e3779b97f4a7c15ULL;

// The platform role of an element, and whether it is exposed at all.
std::pair<platform::AccessRole, bool> accessRole(const node* e);
// Whether the platform role holds other nodes.
bool containerRole(platform::AccessRole r);
// The text an element speaks when it has no name of its own.
std::string innerText(const node* e);

}  // namespace vexa::ui
