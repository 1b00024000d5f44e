#pragma once

// The character grid of one effect run: every character by origin, the visible ones, lookups by
// input coordinate, sorted and grouped lists for effects, and the frame writer.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumorance/character.h"

namespace lumorance {

enum Anchor : int {
  AnchorSW = 0, AnchorS, AnchorSE, AnchorW, AnchorC, AnchorE, AnchorNW, AnchorN, AnchorNE,
};

struct TerminalConfig {
  int Width = 80;
  int Height = 24;
  int TabWidth = 4;
  ExistingColorHandling existingColorHandling = IgnoreExistingColors;
  Anchor AnchorText = AnchorNW;
  bool MakeFillCharacters = false;
};

struct CharacterFilter {
  bool Input = false, InnerFill = false, OuterFill = false, Added = false;
};

enum CharacterSort : int {
  SortTopToBottomLeftToRight = 0,
  SortTopToBottomRightToLeft = 1,
  SortBottomToTopLeftToRight = 2,
  SortBottomToTopRightToLeft = 3,
  SortOutsideRowToMiddle = 4,
  SortMiddleRowToOutside = 5,
  SortRandom = 6,
};

enum CharacterGroup : int {
  GroupColumnLeftToRight = 0,
  GroupColumnRightToLeft = 1,
  GroupRowTopToBottom = 2,
  GroupRowBottomToTop = 3,
  GroupDiagonalBottomLeftToTopRight = 4,
  GroupDiagonalTopRightToBottomLeft = 5,
  GroupDiagonalTopLeftToBottomRight = 6,
  GroupDiagonalBottomRightToTopLeft = 7,
  GroupCenterToOutside = 8,
  GroupOutsideToCenter = 9,
};

class Terminal {
 public:
  TerminalConfig Config;
  Canvas canvas;
  // Declared before the characters, which hold references into it.
  CharacterFields fields;
  std::vector<std::unique_ptr<Character>> Characters;
  std::vector<Character*> InputCharacters, InnerFillCharacters, OuterFillCharacters,
      AddedCharacters;
  std::unordered_map<Coord, Character*, CoordHash> byInputCoord;
  std::vector<Character*> visible;
  VisualCache visuals;

  Character* allocate(std::string symbol, Coord coord);
  Character* AddCharacter(std::string symbol, Coord coord);
  Character* CharacterAtInputCoord(Coord c) const;
  // Mirrors byInputCoord over the canvas in a flat grid for CharacterAtInputCoord; called once
  // the map is complete. The grid is left aside if the map changes size afterwards.
  void IndexInputCoords();
  std::vector<Character*> Neighbors(const Character& c) const;
  void SetCharacterVisibility(Character& c, bool isVisible);
  std::vector<Character*> CollectCharacters(CharacterFilter filter) const;
  std::vector<Character*> GetCharacters(Rng& rng, CharacterFilter filter, CharacterSort order) const;
  std::vector<std::vector<Character*>> GetCharactersGrouped(CharacterFilter filter,
                                                           CharacterGroup grouping) const;

  // Rows top first; entries are the painted visuals or null. Reused by the next call.
  const std::vector<std::vector<const CharacterVisual*>>& FrameRows();
  std::string Frame();
  // The frame text in the terminal's own buffer, valid until the next frame.
  const std::string& FrameView();

 private:
  void paint();

  // The layer of the character shown in each cell, bottom row first, and what it shows.
  std::vector<int> cellLayers_;
  std::vector<const CharacterVisual*> cellVisuals_;
  std::string frameBuffer_;
  // The last frame's cells, text and where each of its rows starts in it: a row whose cells
  // are the same visuals is the same text, copied rather than written again.
  struct shownFrame {
    std::vector<const CharacterVisual*> cells;
    std::string text;
    std::vector<size_t> rowStarts;
    int width = 0, height = 0;
    // What no cell of it draws longer than; 0 when there is none.
    size_t longest = 0;
  };
  shownFrame shown_;
  std::vector<size_t> rowStarts_;
  // byInputCoord by cell, row by row from the bottom, and the map's size when it was made.
  std::vector<Character*> inputGrid_;
  int gridWidth_ = 0, gridHeight_ = 0;
  size_t gridOf_ = 0;
  bool gridHoldsAll_ = false;
  std::vector<std::vector<const CharacterVisual*>> rows_;
  // Each visible character's place in visible, by index: hiding one needs no search.
  std::vector<size_t> visibleAt_;
};

}  // namespace lumorance
