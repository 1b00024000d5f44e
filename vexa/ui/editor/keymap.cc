// Key bindings: the caller's list searched before the built-in table of the platform, single
// keys and two-key chords, the Linux editing keys as their Command forms, and the key handler
// that runs what a key is bound to.

#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/engine.h"

namespace vexa::editor {
namespace {

// Takes the command third although Binding stores it last, so the tables can leave out the second
// stroke. A thenKey left at KeyUnknown marks a single-key binding, and keymap::lookup tells the
// two kinds apart by that value.
constexpr Binding b(ui::Modifiers mods, ui::Key key, Command cmd, ui::Modifiers thenMods = 0,
                    ui::Key thenKey = ui::KeyUnknown) {
  return {mods, key, thenMods, thenKey, cmd};
}

// Adds mod+K, mod+1 to mod+K, mod+9, with mod held for both strokes. Zero is left out because both
// tables bind it to FoldAll.
void foldLevels(std::vector<Binding>& list, ui::Modifiers mod) {
  // The cast needs the nine enumerators from FoldLevel1 on to be consecutive. For d = 3 it adds 2,
  // so mod+K, mod+3 runs the third of them; reordering the enum would shift the bindings without a
  // compile error.
  for (int d = 1; d <= 9; ++d)
    list.push_back(b(mod, ui::KeyLetter('k'), static_cast<Command>(FoldLevel1 + d - 1), mod, ui::KeyDigit(d)));
}

// Filled on the first key any editor handles; only the UI thread touches it.
std::vector<Binding> defaultBindingList;

// Editing commands a read-only editor leaves to others.
bool edits(Command c) { return c == Undo || c == Redo || c == Cut || (c >= Paste && c <= TrimTrailingWhitespace) || c == RevertHunk; }

}  // namespace

// Modifiers are compared for equality, so each combination needs its own row: Backspace and
// Shift+Backspace are two rows for one command. Of two single-key rows with the same key and
// modifiers, the later one could not be reached.
std::vector<Binding> macCodeBindings() {
  // Super+K appears here only as the first stroke of chords. A row binding it alone, wherever it
  // stood in the list, would win in keymap::lookup and cut them all off. The second stroke has its
  // own modifiers: ToggleSoftWrap is Super+K and then a bare Z.
  std::vector<Binding> list = {
    b(0, ui::KeyLeft, MoveLeft),
    b(ui::ModCtrl, ui::KeyLetter('b'), MoveLeft),
    b(0, ui::KeyRight, MoveRight),
    b(ui::ModCtrl, ui::KeyLetter('f'), MoveRight),
    b(0, ui::KeyUp, MoveUp),
    b(ui::ModCtrl, ui::KeyLetter('p'), MoveUp),
    b(0, ui::KeyDown, MoveDown),
    b(ui::ModCtrl, ui::KeyLetter('n'), MoveDown),
    b(ui::ModAlt, ui::KeyLeft, MoveWordLeft),
    b(ui::ModAlt, ui::KeyRight, MoveWordRight),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyLeft, MoveSubwordLeft),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyRight, MoveSubwordRight),
    b(ui::ModSuper, ui::KeyLeft, MoveLineStart),
    b(0, ui::KeyHome, MoveLineStart),
    b(ui::ModCtrl, ui::KeyLetter('a'), MoveLineStart),
    b(ui::ModSuper, ui::KeyRight, MoveLineEnd),
    b(0, ui::KeyEnd, MoveLineEnd),
    b(ui::ModCtrl, ui::KeyLetter('e'), MoveLineEnd),
    b(ui::ModSuper, ui::KeyUp, MoveDocStart),
    b(ui::ModSuper, ui::KeyHome, MoveDocStart),
    b(ui::ModSuper, ui::KeyDown, MoveDocEnd),
    b(ui::ModSuper, ui::KeyEnd, MoveDocEnd),
    b(ui::ModCtrl, ui::KeyUp, MoveParagraphUp),
    b(ui::ModCtrl, ui::KeyDown, MoveParagraphDown),
    b(0, ui::KeyPageUp, MovePageUp),
    b(0, ui::KeyPageDown, MovePageDown),
    b(ui::ModShift|ui::ModSuper, ui::KeyBackslash, MoveToBracket),
    b(ui::ModCtrl, ui::KeyLetter('m'), MoveToBracket),
    b(ui::ModShift, ui::KeyLeft, SelectLeft),
    b(ui::ModShift, ui::KeyRight, SelectRight),
    b(ui::ModShift, ui::KeyUp, SelectUp),
    b(ui::ModShift, ui::KeyDown, SelectDown),
    b(ui::ModAlt|ui::ModShift, ui::KeyLeft, SelectWordLeft),
    b(ui::ModAlt|ui::ModShift, ui::KeyRight, SelectWordRight),
    b(ui::ModCtrl|ui::ModAlt|ui::ModShift, ui::KeyLeft, SelectSubwordLeft),
    b(ui::ModCtrl|ui::ModAlt|ui::ModShift, ui::KeyRight, SelectSubwordRight),
    b(ui::ModShift|ui::ModSuper, ui::KeyLeft, SelectLineStart),
    b(ui::ModShift, ui::KeyHome, SelectLineStart),
    b(ui::ModShift|ui::ModSuper, ui::KeyRight, SelectLineEnd),
    b(ui::ModShift, ui::KeyEnd, SelectLineEnd),
    b(ui::ModShift|ui::ModSuper, ui::KeyUp, SelectDocStart),
    b(ui::ModShift|ui::ModSuper, ui::KeyHome, SelectDocStart),
    b(ui::ModShift|ui::ModSuper, ui::KeyDown, SelectDocEnd),
    b(ui::ModShift|ui::ModSuper, ui::KeyEnd, SelectDocEnd),
    b(ui::ModCtrl|ui::ModShift, ui::KeyUp, SelectParagraphUp),
    b(ui::ModCtrl|ui::ModShift, ui::KeyDown, SelectParagraphDown),
    b(ui::ModShift, ui::KeyPageUp, SelectPageUp),
    b(ui::ModShift, ui::KeyPageDown, SelectPageDown),
    b(ui::ModSuper, ui::KeyLetter('a'), SelectAll),
    b(ui::ModSuper, ui::KeyLetter('l'), SelectLine),
    b(ui::ModSuper, ui::KeyLetter('d'), SelectNext),
    b(ui::ModCtrl|ui::ModSuper, ui::KeyLetter('d'), SelectPrevious),
    b(ui::ModShift|ui::ModSuper, ui::KeyLetter('l'), SelectAllMatches),
    b(ui::ModSuper, ui::KeyF(2), SelectAllMatches),
    b(ui::ModAlt|ui::ModSuper, ui::KeyUp, AddCursorAbove),
    b(ui::ModAlt|ui::ModSuper, ui::KeyDown, AddCursorBelow),
    b(ui::ModCtrl|ui::ModShift, ui::KeyRight, SelectLarger),
    b(ui::ModCtrl|ui::ModSuper, ui::KeyRight, SelectLarger),
    b(ui::ModCtrl|ui::ModShift, ui::KeyLeft, SelectSmaller),
    b(ui::ModCtrl|ui::ModSuper, ui::KeyLeft, SelectSmaller),
    b(ui::ModSuper, ui::KeyLetter('u'), UndoSelection),
    b(ui::ModShift|ui::ModSuper, ui::KeyLetter('u'), RedoSelection),
    b(0, ui::KeyEscape, Cancel),
    b(ui::ModSuper, ui::KeyLetter('z'), Undo),
    b(ui::ModShift|ui::ModSuper, ui::KeyLetter('z'), Redo),
    b(ui::ModSuper, ui::KeyLetter('x'), Cut),
    b(ui::ModSuper, ui::KeyLetter('c'), Copy),
    b(ui::ModSuper, ui::KeyLetter('v'), Paste),
    b(0, ui::KeyBackspace, Backspace),
    b(ui::ModShift, ui::KeyBackspace, Backspace),
    b(ui::ModCtrl, ui::KeyLetter('h'), Backspace),
    b(0, ui::KeyDelete, Delete),
    b(ui::ModCtrl, ui::KeyLetter('d'), Delete),
    b(ui::ModAlt, ui::KeyBackspace, DeleteWordLeft),
    b(ui::ModCtrl, ui::KeyLetter('w'), DeleteWordLeft),
    b(ui::ModAlt, ui::KeyDelete, DeleteWordRight),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyBackspace, DeleteSubwordLeft),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyDelete, DeleteSubwordRight),
    b(ui::ModSuper, ui::KeyBackspace, DeleteToLineStart),
    b(ui::ModSuper, ui::KeyDelete, DeleteToLineEnd),
    b(ui::ModCtrl, ui::KeyLetter('k'), CutToLineEnd),
    b(ui::ModShift|ui::ModSuper, ui::KeyLetter('k'), DeleteLine),
    b(0, ui::KeyEnter, Newline),
    b(ui::ModShift, ui::KeyEnter, Newline),
    b(ui::ModShift|ui::ModSuper, ui::KeyEnter, NewlineAbove),
    b(ui::ModSuper, ui::KeyEnter, NewlineBelow),
    b(ui::ModAlt, ui::KeyUp, MoveLinesUp),
    b(ui::ModAlt, ui::KeyDown, MoveLinesDown),
    b(ui::ModAlt|ui::ModShift, ui::KeyUp, DuplicateLinesUp),
    b(ui::ModAlt|ui::ModShift, ui::KeyDown, DuplicateLinesDown),
    b(ui::ModCtrl, ui::KeyLetter('j'), JoinLines),
    b(ui::ModCtrl, ui::KeyLetter('t'), Transpose),
    b(ui::ModSuper, ui::KeyBracketRight, Indent),
    b(ui::ModSuper, ui::KeyBracketLeft, Outdent),
    b(0, ui::KeyTab, Tab),
    b(ui::ModShift, ui::KeyTab, Backtab),
    b(ui::ModSuper, ui::KeySlash, ToggleComment),
    b(ui::ModSuper, ui::KeyLetter('k'), ToggleBlockComment, ui::ModSuper, ui::KeySlash),
    b(ui::ModAlt|ui::ModSuper, ui::KeyBracketLeft, Fold),
    b(ui::ModAlt|ui::ModSuper, ui::KeyBracketRight, Unfold),
    b(ui::ModSuper, ui::KeyLetter('k'), ToggleFold, ui::ModSuper, ui::KeyLetter('l')),
    b(ui::ModSuper, ui::KeyLetter('k'), FoldAll, ui::ModSuper, ui::KeyDigit(0)),
    b(ui::ModSuper, ui::KeyLetter('k'), UnfoldAll, ui::ModSuper, ui::KeyLetter('j')),
    b(ui::ModSuper, ui::KeyLetter('k'), FoldRecursive, ui::ModSuper, ui::KeyBracketLeft),
    b(ui::ModSuper, ui::KeyLetter('k'), UnfoldRecursive, ui::ModSuper, ui::KeyBracketRight),
    b(ui::ModSuper, ui::KeyLetter('f'), Find),
    b(ui::ModAlt|ui::ModSuper, ui::KeyLetter('f'), FindReplace),
    b(ui::ModShift|ui::ModSuper, ui::KeyLetter('h'), FindReplace),
    b(ui::ModSuper, ui::KeyLetter('g'), FindNext),
    b(ui::ModShift|ui::ModSuper, ui::KeyLetter('g'), FindPrevious),
    b(ui::ModSuper, ui::KeyLetter('e'), UseSelectionForFind),
    b(ui::ModAlt|ui::ModSuper, ui::KeyLetter('l'), FindInSelection),
    b(ui::ModCtrl, ui::KeyLetter('g'), GoToLine),
    b(ui::ModCtrl, ui::KeyLetter('l'), ScrollCursorCenter),
    b(ui::ModCtrl, ui::KeyPageUp, ScrollLineUp),
    b(ui::ModCtrl, ui::KeyPageDown, ScrollLineDown),
    b(0, ui::KeyF(12), GoToDefinition),
    b(ui::ModCtrl, ui::KeySpace, ShowCompletions),
    b(ui::ModSuper, ui::KeyLetter('k'), ShowHover, ui::ModSuper, ui::KeyLetter('i')),
    b(ui::ModSuper, ui::KeyF(8), NextHunk),
    b(ui::ModShift|ui::ModSuper, ui::KeyF(8), PreviousHunk),
    b(ui::ModAlt|ui::ModSuper, ui::KeyLetter('z'), RevertHunk),
    b(ui::ModSuper, ui::KeyLetter('k'), ToggleSoftWrap, 0, ui::KeyLetter('z')),
    b(ui::ModSuper, ui::KeySemicolon, ToggleLineNumbers),
  };
  foldLevels(list, ui::ModSuper);
  return list;
}

// Some commands of the other table, such as Transpose, SelectPrevious and ToggleLineNumbers, have
// no row here, so a key for them has to come from the caller's list.
std::vector<Binding> pcCodeBindings() {
  // Ctrl+K must stay free of a single-key row, or FoldAll and the other chords that start with it
  // could not be reached. Ctrl+Shift+K is a different combination, so DeleteLine does not clash
  // with them.
  std::vector<Binding> list = {
    b(0, ui::KeyLeft, MoveLeft),
    b(0, ui::KeyRight, MoveRight),
    b(0, ui::KeyUp, MoveUp),
    b(0, ui::KeyDown, MoveDown),
    b(ui::ModCtrl, ui::KeyLeft, MoveWordLeft),
    b(ui::ModCtrl, ui::KeyRight, MoveWordRight),
    b(ui::ModAlt, ui::KeyLeft, MoveSubwordLeft),
    b(ui::ModAlt, ui::KeyRight, MoveSubwordRight),
    b(0, ui::KeyHome, MoveLineStart),
    b(0, ui::KeyEnd, MoveLineEnd),
    b(ui::ModCtrl, ui::KeyHome, MoveDocStart),
    b(ui::ModCtrl, ui::KeyEnd, MoveDocEnd),
    b(0, ui::KeyPageUp, MovePageUp),
    b(0, ui::KeyPageDown, MovePageDown),
    b(ui::ModCtrl|ui::ModShift, ui::KeyBackslash, MoveToBracket),
    b(ui::ModShift, ui::KeyLeft, SelectLeft),
    b(ui::ModShift, ui::KeyRight, SelectRight),
    b(ui::ModShift, ui::KeyUp, SelectUp),
    b(ui::ModShift, ui::KeyDown, SelectDown),
    b(ui::ModCtrl|ui::ModShift, ui::KeyLeft, SelectWordLeft),
    b(ui::ModCtrl|ui::ModShift, ui::KeyRight, SelectWordRight),
    b(ui::ModShift, ui::KeyHome, SelectLineStart),
    b(ui::ModShift, ui::KeyEnd, SelectLineEnd),
    b(ui::ModCtrl|ui::ModShift, ui::KeyHome, SelectDocStart),
    b(ui::ModCtrl|ui::ModShift, ui::KeyEnd, SelectDocEnd),
    b(ui::ModShift, ui::KeyPageUp, SelectPageUp),
    b(ui::ModShift, ui::KeyPageDown, SelectPageDown),
    b(ui::ModCtrl, ui::KeyLetter('a'), SelectAll),
    b(ui::ModCtrl, ui::KeyLetter('l'), SelectLine),
    b(ui::ModCtrl, ui::KeyLetter('d'), SelectNext),
    b(ui::ModCtrl|ui::ModShift, ui::KeyLetter('l'), SelectAllMatches),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyUp, AddCursorAbove),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyDown, AddCursorBelow),
    b(ui::ModAlt|ui::ModShift, ui::KeyRight, SelectLarger),
    b(ui::ModAlt|ui::ModShift, ui::KeyLeft, SelectSmaller),
    b(ui::ModCtrl, ui::KeyLetter('u'), UndoSelection),
    b(ui::ModCtrl|ui::ModShift, ui::KeyLetter('u'), RedoSelection),
    b(0, ui::KeyEscape, Cancel),
    b(ui::ModCtrl, ui::KeyLetter('z'), Undo),
    b(ui::ModCtrl|ui::ModShift, ui::KeyLetter('z'), Redo),
    b(ui::ModCtrl, ui::KeyLetter('y'), Redo),
    b(ui::ModCtrl, ui::KeyLetter('x'), Cut),
    b(ui::ModShift, ui::KeyDelete, Cut),
    b(ui::ModCtrl, ui::KeyLetter('c'), Copy),
    b(ui::ModCtrl, ui::KeyInsert, Copy),
    b(ui::ModCtrl, ui::KeyLetter('v'), Paste),
    b(ui::ModShift, ui::KeyInsert, Paste),
    b(0, ui::KeyBackspace, Backspace),
    b(ui::ModShift, ui::KeyBackspace, Backspace),
    b(0, ui::KeyDelete, Delete),
    b(ui::ModCtrl, ui::KeyBackspace, DeleteWordLeft),
    b(ui::ModCtrl, ui::KeyDelete, DeleteWordRight),
    b(ui::ModAlt, ui::KeyBackspace, DeleteSubwordLeft),
    b(ui::ModAlt, ui::KeyDelete, DeleteSubwordRight),
    b(ui::ModCtrl|ui::ModShift, ui::KeyBackspace, DeleteToLineStart),
    b(ui::ModCtrl|ui::ModShift, ui::KeyDelete, DeleteToLineEnd),
    b(ui::ModCtrl|ui::ModShift, ui::KeyLetter('k'), DeleteLine),
    b(0, ui::KeyEnter, Newline),
    b(ui::ModShift, ui::KeyEnter, Newline),
    b(ui::ModCtrl|ui::ModShift, ui::KeyEnter, NewlineAbove),
    b(ui::ModCtrl, ui::KeyEnter, NewlineBelow),
    b(ui::ModAlt, ui::KeyUp, MoveLinesUp),
    b(ui::ModAlt, ui::KeyDown, MoveLinesDown),
    b(ui::ModAlt|ui::ModShift, ui::KeyUp, DuplicateLinesUp),
    b(ui::ModAlt|ui::ModShift, ui::KeyDown, DuplicateLinesDown),
    b(ui::ModCtrl, ui::KeyLetter('j'), JoinLines),
    b(ui::ModCtrl, ui::KeyBracketRight, Indent),
    b(ui::ModCtrl, ui::KeyBracketLeft, Outdent),
    b(0, ui::KeyTab, Tab),
    b(ui::ModShift, ui::KeyTab, Backtab),
    b(ui::ModCtrl, ui::KeySlash, ToggleComment),
    b(ui::ModCtrl|ui::ModShift, ui::KeyLetter('a'), ToggleBlockComment),
    b(ui::ModCtrl|ui::ModShift, ui::KeyBracketLeft, Fold),
    b(ui::ModCtrl|ui::ModShift, ui::KeyBracketRight, Unfold),
    b(ui::ModCtrl, ui::KeyLetter('k'), ToggleFold, ui::ModCtrl, ui::KeyLetter('l')),
    b(ui::ModCtrl, ui::KeyLetter('k'), FoldAll, ui::ModCtrl, ui::KeyDigit(0)),
    b(ui::ModCtrl, ui::KeyLetter('k'), UnfoldAll, ui::ModCtrl, ui::KeyLetter('j')),
    b(ui::ModCtrl, ui::KeyLetter('k'), FoldRecursive, ui::ModCtrl, ui::KeyBracketLeft),
    b(ui::ModCtrl, ui::KeyLetter('k'), UnfoldRecursive, ui::ModCtrl, ui::KeyBracketRight),
    b(ui::ModCtrl, ui::KeyLetter('f'), Find),
    b(ui::ModCtrl, ui::KeyLetter('h'), FindReplace),
    b(0, ui::KeyF(3), FindNext),
    b(ui::ModShift, ui::KeyF(3), FindPrevious),
    b(ui::ModCtrl, ui::KeyLetter('e'), UseSelectionForFind),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyLetter('l'), FindInSelection),
    b(ui::ModCtrl, ui::KeyLetter('g'), GoToLine),
    b(ui::ModCtrl, ui::KeyUp, ScrollLineUp),
    b(ui::ModCtrl, ui::KeyDown, ScrollLineDown),
    b(0, ui::KeyF(12), GoToDefinition),
    b(ui::ModCtrl, ui::KeySpace, ShowCompletions),
    b(ui::ModCtrl, ui::KeyLetter('k'), ShowHover, ui::ModCtrl, ui::KeyLetter('i')),
    b(ui::ModAlt, ui::KeyF(5), NextHunk),
    b(ui::ModAlt|ui::ModShift, ui::KeyF(5), PreviousHunk),
    b(ui::ModCtrl|ui::ModAlt, ui::KeyLetter('z'), RevertHunk),
    b(ui::ModAlt, ui::KeyLetter('z'), ToggleSoftWrap),
  };
  foldLevels(list, ui::ModCtrl);
  return list;
}

// Builds a new vector on each call. The editor's methods call it only while defaultBindingList is
// empty.
std::vector<Binding> DefaultBindings() { return ui::ModCmd == ui::ModSuper ? macCodeBindings() : pcCodeBindings(); }

// Has two modes. With no chord pending it returns a binding, or pending when the key only starts
// chords. With one pending, cm and ck are the stored first stroke, mods and key the new one, and
// only two-key rows can match. The returned pointer refers into the list searched, so it is good
// only while that vector is left unchanged.
keymap::found keymap::lookup(bool chordPending, ui::Modifiers cm, ui::Key ck, ui::Modifiers mods, ui::Key key) const {
  found out;
  // The first match ends the search, so the caller's row overrides the default for the same key. A
  // caller's NoCommand row is returned like any other, and ownKey and key then treat the key as
  // unbound, which switches the default off.
  for (const auto* list : {app, def}) {
    // boundMods passes null for def to search the caller's list alone.
    if (!list) continue;
    for (const Binding& x : *list) {
      if (chordPending) {
        // The test against KeyUnknown keeps a single-key row from matching when the pressed key is
        // itself KeyUnknown.
        if (x.ThenKey != ui::KeyUnknown && x.Mods == cm && x.Key == ck && x.ThenMods == mods && x.ThenKey == key)
          return {&x, false};
        // A row that binds the new key by itself is skipped too, so after Ctrl+K a bare Down does
        // not move the cursor. Both lists are searched in this mode, so a default chord can
        // complete after a first stroke that the caller's list also uses.
        continue;
      }
      if (x.Mods != mods || x.Key != key) continue;
      // Returns at once and drops any pending noted from an earlier row, so within one list a
      // single key wins over chords with the same first stroke, in either order.
      if (x.ThenKey == ui::KeyUnknown) return {&x, false};
      out.pending = true;
    }
    // A chord that starts in the caller's list hides every default binding of that key.
    if (out.pending) return out;
  }
  return out;
}

namespace {

// A Linux editing key is its Command form unless the caller's list names it.
ui::Modifiers boundMods(const std::vector<Binding>* own, ui::Modifiers mods, ui::Key key) {
  // A result changes only the modifiers; the key stays the same. ownKey and key both come through
  // here for a first stroke, so they agree on what it means.
  if (auto cmd = ui::linuxEditingKey(mods, key)) {
    // The built-in table is left out of this search: a default row on the raw combination does not
    // stop the mapping, only the caller's list can.
    const keymap list{own, nullptr};
    const auto named = list.lookup(false, 0, ui::KeyUnknown, mods, key);
    // Any caller's row for the key counts as naming it: a single key, the start of a chord, or a
    // NoCommand row, since lookup returns a binding for that one as well.
    if (!named.binding && !named.pending) return cmd->mods;
  }
  return mods;
}

}  // namespace

// Tells whether key would claim this key, without running a command or changing the chord state.
// The tests mirror those in key, so a change to one has to be made in the other.
bool editor::ownKey(ui::Modifiers mods, ui::Key key) {
  // The second key of a chord is the editor's whatever it is.
  if (chord.pending) return true;
  if (defaultBindingList.empty()) defaultBindingList = DefaultBindings();
  const keymap km{o.bindings, &defaultBindingList};
  const auto found = km.lookup(false, 0, ui::KeyUnknown, boundMods(o.bindings, mods, key), key);
  // Starting a chord counts as owning the key, because key stores the stroke and returns true.
  if (found.pending) return true;
  if (!found.binding || found.binding->Command == NoCommand) return false;
  const Command c = found.binding->Command;
  // Matches the false that key returns for an editing command in a read-only editor.
  if (o.readOnly && edits(c)) return false;
  // Keys the editor passes on when it has nothing to do with them keep their usual order.
  return c != Cancel && c != Tab && c != Backtab && c != GoToDefinition;
}

// Runs one key press through the bindings and returns whether the editor used it. For Ctrl+K,
// Ctrl+0 on the Ctrl table, the first call finds only chord rows, stores Ctrl+K in chord and
// returns true; the second finds FoldAll with that stored stroke and runs it.
bool editor::key(const ui::InputEvent& ev) {
  if (defaultBindingList.empty()) defaultBindingList = DefaultBindings();
  const auto pending = chord;
  // Cleared before the lookup, with the old value kept in pending, so the second key ends the
  // chord whether it matches or not, and a command run below starts with no chord pending.
  chord.pending = false;
  const keymap km{o.bindings, &defaultBindingList};
  // A second stroke is matched with the modifiers as pressed; the Linux mapping applies to first
  // strokes only.
  ui::Modifiers mods = pending.pending ? ev.Mods : boundMods(o.bindings, ev.Mods, ev.Key);
  // lookup reads the stored stroke only in chord mode, so old values left in pending have no
  // effect on an ordinary key.
  const auto found = km.lookup(pending.pending, pending.mods, pending.key, mods, ev.Key);
  // An unmatched second key is swallowed: true is returned although nothing ran.
  if (pending.pending) {
    if (found.binding && found.binding->Command != NoCommand) run(found.binding->Command);
    return true;
  }
  if (found.pending) {
    // Stores the modifiers that boundMods gave, because the next lookup compares them with the
    // row's Mods. The raw ones could differ from the row that made this key pending.
    chord = {true, mods, ev.Key};
    return true;
  }
  if (!found.binding || found.binding->Command == NoCommand) return false;
  const Command c = found.binding->Command;
  if (o.readOnly && edits(c)) return false;
  const bool r = run(c);
  // For these four the result of run decides, so a Tab that did nothing is still free for others.
  // Any other command claims its key even when run returns false.
  if (c == Cancel || c == Tab || c == Backtab || c == GoToDefinition) return r;
  return true;
}

}  // namespace vexa::editor
