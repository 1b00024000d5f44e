/*
 * Defines plain value records that describe a drawing as data, with Geometry as the root that owns
 * them all. Shapes and connections sit in vectors directly on the root, while most whole-diagram
 * kinds have an optional record of their own. The records own their strings and children by value,
 * so a copy of Geometry is deep and independent. They have no methods and check nothing: whoever
 * fills them must keep related fields consistent.
 */
#pragma once

// The neutral geometry of a rendered drawing, for consumers that do not read SVG. All
// coordinates are in the drawing's px space; labels are their plain text lines.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quilan::types {

using Lines = std::vector<std::string>;

// Parent starts at -1, which can't be a vector position, so a node left at its default is distinct
// from one whose parent is entry 0. Table rows have exactly four cells; a cell that isn't set
// stays an empty string. Sections is nested twice: a list of sections, each a list of lines.
struct GeoNode {
  std::string ID, Shape;
  double X = 0, Y = 0, W = 0, H = 0;
  Lines Label;
  bool Group = false;
  int Parent = -1;
  std::vector<Lines> Sections;
  std::vector<std::array<std::string, 4>> Table;
};
struct GeoEdge {
  int From = 0, To = 0;
  std::vector<double> Route;
  std::string Start, End, Stroke;
  Lines Label;
  double LabelX = 0, LabelY = 0;
  std::string StartText, EndText;
};
struct GeoActor {
  std::string ID, Kind;
  Lines Label;
  double X = 0, Top = 0, W = 0, H = 0, Foot = 0, LifeStart = 0, LifeEnd = 0;
};
// Self is stored on its own: giving both ends the same number doesn't set it, so code that fills a
// message must set the flag as well.
struct GeoMessage {
  int From = 0, To = 0;
  double Y = 0, X0 = 0, X1 = 0;
  bool Self = false;
  double Y2 = 0;
  bool Dotted = false, HeadStart = false, HeadEnd = false;
  Lines Label;
  double LabelX = 0, LabelY = 0;
};
struct GeoBox {
  double X = 0, Y = 0, W = 0, H = 0;
  Lines Label;
};
struct GeoBlock {
  std::string Kind;
  Lines Title;
  double X0 = 0, X1 = 0, Top = 0, Bottom = 0;
  std::vector<double> Dividers;
  std::vector<Lines> DividerLabels;
};
// Value and Percent are text while Share is a number. Nothing here derives one from the other, so
// a change to one must be carried to the others by hand.
struct GeoSlice {
  std::string Label, Value, Percent;
  double Share = 0;
};
struct GeoPie {
  Lines Title;
  std::vector<GeoSlice> Slices;
  bool ShowData = false;
};
// The tree is kept flat: nodes refer upwards by number instead of owning their children, so
// reordering or removing entries means renumbering Parent.
struct GeoMindNode {
  Lines Label;
  std::string Shape;
  int Parent = -1;
};
// Start and End default to 0, which is also a possible position; Scheduled is the field that can
// tell an unset span from a real one.
struct GeoTask {
  std::string Label;
  int Row = 0;
  bool Scheduled = false;
  double Start = 0, End = 0;
  bool Milestone = false, Crit = false, Done = false, Active = false;
};
struct GeoTick {
  double T = 0;
  std::string Label;
};
// Today is a plain double, not an optional, so an unset value and a real 0 look alike.
struct GeoGantt {
  Lines Title;
  double Start = 0, Stop = 0;
  std::vector<std::string> Rows;
  std::vector<GeoTask> Tasks;
  std::vector<GeoTick> Ticks, Verts;
  double Today = 0;
  std::vector<std::pair<double, double>> Excluded;
};

// Parts of further diagram kinds; no kind of this library fills them.
struct GeoGroup { Lines Label; std::vector<int> Periods; };
struct GeoPeriod { Lines Label; std::vector<Lines> Events; };
struct GeoTimeline { Lines Title; std::vector<GeoGroup> Groups; std::vector<GeoPeriod> Periods; };
struct GeoMark { double At = 0; std::string Label; };
// A default point has Gap false and Value 0, so it reads as a real zero; a hole in a series needs
// the flag set.
struct GeoPoint { double At = 0, Value = 0; bool Gap = false; std::string Label; };
// Bar belongs to the series and not to the chart, so one GeoXY can hold bar and other series
// together.
struct GeoSeries { bool Bar = false; std::string Name; std::vector<GeoPoint> Points; };
struct GeoXY {
  Lines Title; bool Horizontal = false; std::string ValueTitle, CategoryTitle;
  std::vector<GeoMark> Ticks, Marks; int Slots = 0; bool Band = false; double Base = 0;
  std::vector<GeoSeries> Series;
};
struct GeoQPoint { double X = 0, Y = 0; std::string Label; };
struct GeoQuadrant {
  Lines Title; std::string XLow, XHigh, YLow, YHigh; std::array<std::string, 4> Quadrants;
  std::vector<GeoQPoint> Points;
};
struct GeoStep { Lines Label; double Level = 0; std::string Mood; std::vector<std::string> People; };
// Sections reuses GeoGroup, so its numbers are in a field called Periods although the list beside
// it here is Tasks. A change to GeoGroup affects the timeline too.
struct GeoJourney { Lines Title; std::vector<GeoGroup> Sections; std::vector<GeoStep> Tasks; };
struct GeoCard { Lines Label; std::string Ticket, Assigned, Priority; };
struct GeoColumn { Lines Label; std::vector<GeoCard> Cards; };
struct GeoKanban { Lines Title; std::vector<GeoColumn> Columns; };
struct GeoCommit {
  int Lane = 0; double Pos = 0; std::string Kind; Lines Label; std::vector<Lines> Tags; std::vector<int> Parents;
};
struct GeoGit { Lines Title; std::vector<std::string> Lanes; std::vector<GeoCommit> Commits; };
struct GeoFlowNode { std::string Label, Value; int Layer = 0; double Y = 0; };
struct GeoFlow { int Source = 0, Target = 0; std::string Value; double Size = 0, SourceY = 0, TargetY = 0; };
struct GeoSankey { Lines Title; std::vector<GeoFlowNode> Nodes; std::vector<GeoFlow> Flows; };
struct GeoField { int Row = 0; double Start = 0, End = 0; std::string Label; };
// BitsPerRow starts at 0, so a reader that divides by it must check it first.
struct GeoPacket { Lines Title; int BitsPerRow = 0; bool Descending = false, ShowBits = false; std::vector<GeoField> Fields; };
struct GeoCurve { std::string Label; std::vector<double> Values; };
struct GeoRadar {
  Lines Title; std::vector<std::string> Axes; std::vector<GeoCurve> Curves; double Min = 0, Max = 0;
  int Ticks = 0; bool Polygon = false;
};
struct GeoTreeBox { double X = 0, Y = 0, W = 0, H = 0; std::string Label, Value; bool Section = false; int Depth = 0; };
struct GeoTreemap { Lines Title; double Width = 0, Height = 0; std::vector<GeoTreeBox> Boxes, Tree; };
struct GeoInfo { Lines Title; std::string Text; };
// Nesting is given by Depth on a flat list of rows, so the order of the rows is part of the tree
// and sorting them would destroy it.
struct GeoTreeRow {
  int Depth = 0; std::string Name; bool Directory = false; std::string Icon, Description; bool Highlight = false;
};
struct GeoTreeView { Lines Title; std::vector<GeoTreeRow> Rows; };
struct GeoCause { std::string Label; int Depth = 0; };
struct GeoCategory { std::string Label; std::vector<GeoCause> Causes; };
struct GeoIshikawa { Lines Title; std::string Effect; std::vector<GeoCategory> Categories; };
struct GeoDomain { std::string Name, Model, Practice; std::vector<std::string> Items; };
struct GeoTransition { std::string From, To, Label; };
struct GeoCynefin { Lines Title; std::vector<GeoDomain> Domains; std::vector<GeoTransition> Transitions; };
struct GeoFrame { std::string ID, Name, Kind; int Lane = 0; bool Reset = false; std::vector<std::string> Data; };
// The field named Lines hides the alias Lines inside this struct, so its type is spelled out;
// using the alias for it would change the name's meaning within the class, which is ill-formed.
struct GeoEventCard {
  std::string Head;
  std::vector<std::string> Lines;
};
struct GeoEventModel {
  Lines Title; std::vector<std::string> Lanes; std::vector<GeoFrame> Boxes;
  std::vector<std::pair<int, int>> Relations; std::vector<GeoEventCard> Notes;
};
struct GeoVennRegion { std::vector<std::string> Sets; double Size = 0; std::string Label; std::vector<std::string> Texts; double X = 0, Y = 0; };
struct GeoVennCircle { std::string Set; double X = 0, Y = 0, R = 0; };
struct GeoVenn { Lines Title; std::vector<GeoVennRegion> Regions; std::vector<GeoVennCircle> Circles; };
struct GeoWardleyNode { std::string Label; double Evolution = 0, Visibility = 0; std::string Kind, Strategy; bool Inertia = false; };
struct GeoWardleyLink { int From = 0, To = 0; std::string Label; bool Dashed = false; std::string Flow; };
struct GeoWardley {
  Lines Title; std::vector<std::string> Stages; std::vector<double> Boundaries;
  std::vector<GeoWardleyNode> Nodes; std::vector<GeoWardleyLink> Links;
  std::vector<std::pair<double, double>> Trends; std::vector<std::string> Notes;
};
// A node holds its children by value in a vector of its own type. This works because std::vector
// accepts an incomplete element type since C++17; std::array or std::optional would not.
struct GeoRailNode { std::string Kind, Text; std::vector<GeoRailNode> Kids; double Min = 0, Max = 0; };
struct GeoRule { std::string Name; GeoRailNode Root; };
struct GeoRailroad { Lines Title; std::vector<GeoRule> Rules; };

// The optionals need complete types, so each record must be defined above this one. An absent
// optional differs from a present but empty record, whereas an empty Mindmap can't be told from a
// missing one.
struct Geometry {
  double Width = 0, Height = 0;
  std::vector<GeoNode> Nodes;
  std::vector<GeoEdge> Edges;
  std::vector<GeoActor> Actors;
  std::vector<GeoMessage> Messages;
  std::vector<GeoBox> Notes;
  std::vector<GeoBlock> Blocks;
  Lines Title;
  std::optional<GeoPie> Pie;
  std::vector<GeoMindNode> Mindmap;
  std::optional<GeoGantt> Gantt;
  std::optional<GeoTimeline> Timeline;
  std::optional<GeoXY> XY;
  std::optional<GeoQuadrant> Quadrant;
  std::optional<GeoJourney> Journey;
  std::optional<GeoKanban> Kanban;
  std::optional<GeoGit> Git;
  std::optional<GeoSankey> Sankey;
  std::optional<GeoPacket> Packet;
  std::optional<GeoRadar> Radar;
  std::optional<GeoTreemap> Treemap;
  std::optional<GeoInfo> Info;
  std::optional<GeoTreeView> TreeView;
  std::optional<GeoIshikawa> Ishikawa;
  std::optional<GeoCynefin> Cynefin;
  std::optional<GeoEventModel> EventModel;
  std::optional<GeoVenn> Venn;
  std::optional<GeoWardley> Wardley;
  std::optional<GeoRailroad> Railroad;
};

}  // namespace quilan::types
