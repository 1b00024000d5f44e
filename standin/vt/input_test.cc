// Key, mouse, focus and paste encoding.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "standin/vt/keys.h"
#include "standin/vt/mouse.h"
#include "standin/vt/testing_test.h"

namespace standin::vt {
namespace {

// Holds the names that follow no pattern. Single characters and F keys are computed by keyOf, so a
// new named key in the table needs an entry here or PublishedTables stops at its row.
const std::map<std::string, int> kKeyNames = {
    {"ARROW_UP", GHOSTTY_KEY_ARROW_UP}, {"ARROW_DOWN", GHOSTTY_KEY_ARROW_DOWN}, {"ARROW_LEFT", GHOSTTY_KEY_ARROW_LEFT},
    {"ARROW_RIGHT", GHOSTTY_KEY_ARROW_RIGHT}, {"HOME", GHOSTTY_KEY_HOME}, {"END", GHOSTTY_KEY_END},
    {"INSERT", GHOSTTY_KEY_INSERT}, {"DELETE", GHOSTTY_KEY_DELETE}, {"PAGE_UP", GHOSTTY_KEY_PAGE_UP},
    {"PAGE_DOWN", GHOSTTY_KEY_PAGE_DOWN}, {"BACKSPACE", GHOSTTY_KEY_BACKSPACE}, {"TAB", GHOSTTY_KEY_TAB},
    {"ESCAPE", GHOSTTY_KEY_ESCAPE}, {"ENTER", GHOSTTY_KEY_ENTER}, {"CAPS_LOCK", GHOSTTY_KEY_CAPS_LOCK},
    {"SCROLL_LOCK", GHOSTTY_KEY_SCROLL_LOCK}, {"NUM_LOCK", GHOSTTY_KEY_NUM_LOCK},
    {"PRINT_SCREEN", GHOSTTY_KEY_PRINT_SCREEN}, {"PAUSE", GHOSTTY_KEY_PAUSE}, {"CONTEXT_MENU", GHOSTTY_KEY_CONTEXT_MENU},
    {"NUMPAD_0", GHOSTTY_KEY_NUMPAD_0}, {"NUMPAD_5", GHOSTTY_KEY_NUMPAD_5}, {"NUMPAD_9", GHOSTTY_KEY_NUMPAD_9},
    {"NUMPAD_DECIMAL", GHOSTTY_KEY_NUMPAD_DECIMAL}, {"NUMPAD_DIVIDE", GHOSTTY_KEY_NUMPAD_DIVIDE},
    {"NUMPAD_MULTIPLY", GHOSTTY_KEY_NUMPAD_MULTIPLY}, {"NUMPAD_SUBTRACT", GHOSTTY_KEY_NUMPAD_SUBTRACT},
    {"NUMPAD_ADD", GHOSTTY_KEY_NUMPAD_ADD}, {"NUMPAD_ENTER", GHOSTTY_KEY_NUMPAD_ENTER},
    {"NUMPAD_EQUAL", GHOSTTY_KEY_NUMPAD_EQUAL}, {"SHIFT_LEFT", GHOSTTY_KEY_SHIFT_LEFT},
    {"CONTROL_LEFT", GHOSTTY_KEY_CONTROL_LEFT},
};

// Returns the key code, 0 for a character that has no key constant here, or -1 for an unknown
// name. The 0 case still sets unshifted, which lets the encoder work from the character alone.
int keyOf(const std::string& name, uint32_t* unshifted) {
  *unshifted = 0;
  if (auto it = kKeyNames.find(name); it != kKeyNames.end()) return it->second;
  // "F5" gives GHOSTTY_KEY_F1 + 4, which relies on the F key constants being consecutive. The
  // digit test keeps std::stoi from throwing on a name that merely starts with F.
  if (name.size() >= 2 && name[0] == 'F' && isdigit(uint8_t(name[1]))) return GHOSTTY_KEY_F1 + std::stoi(name.substr(1)) - 1;
  if (name.size() == 1) {
    char c = name[0];
    *unshifted = uint8_t(c);
    if (c >= 'a' && c <= 'z') return GHOSTTY_KEY_A + (c - 'a');
    if (c >= '0' && c <= '9') return GHOSTTY_KEY_DIGIT_0 + (c - '0');
    switch (c) {
      case ' ': return GHOSTTY_KEY_SPACE;
      case '/': return GHOSTTY_KEY_SLASH;
      case '[': return GHOSTTY_KEY_BRACKET_LEFT;
      case ']': return GHOSTTY_KEY_BRACKET_RIGHT;
      case '\\': return GHOSTTY_KEY_BACKSLASH;
      default: return 0;
    }
  }
  return -1;
}

// Looks for substrings, so neither the order of the names nor the separator between them matters,
// and an unknown name adds no bit.
uint16_t modsOf(const std::string& s) {
  uint16_t m = 0;
  if (s.find("shift") != std::string::npos) m |= GHOSTTY_MODS_SHIFT;
  if (s.find("ctrl") != std::string::npos) m |= GHOSTTY_MODS_CTRL;
  if (s.find("alt") != std::string::npos) m |= GHOSTTY_MODS_ALT;
  return m;
}

// Turns pairs of hex digits into bytes: "1b5b41" becomes ESC [ A. An empty column gives an empty
// string, which is how a row says that the key sends nothing.
std::string unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += char(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

// Every row carries its own mode, key, modifiers and expected bytes in tab-separated columns, and
// is encoded with modes built afresh so that no row depends on another.
TEST(Keys, PublishedTables) {
  std::ifstream in(VT_TESTDATA "/keys.tsv");
  ASSERT_TRUE(in) << "testdata/keys.tsv";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string mode, key, mods, hex;
    std::getline(f, mode, '\t');
    std::getline(f, key, '\t');
    std::getline(f, mods, '\t');
    std::getline(f, hex, '\t');
    KeyModes m;
    m.option_as_alt = true;
    if (mode == "legacy-app") m.cursor_app = m.keypad_app = true;
    // The digits after the six characters of "kitty-" are the flag bits, so "kitty-5" sets bits 1
    // and 4.
    if (mode.starts_with("kitty-")) m.kitty = uint8_t(std::stoi(mode.substr(6)));
    // The text stays empty in this test, so character keys have to be encoded from unshifted
    // alone. TextKeysByMode covers events that carry text.
    KeyEvent ev;
    ev.key = keyOf(key, &ev.unshifted);
    ASSERT_GE(ev.key, 0) << key;
    ev.mods = mods == "-" ? 0 : modsOf(mods);
    EXPECT_EQ(encodeKey(m, ev), unhex(hex)) << line;
    ++checked;
  }
  // Without a minimum count, a table cut down to comments would pass with nothing checked.
  EXPECT_GT(checked, 250);
}

TEST(Keys, TextKeysByMode) {
  struct C {
    KeyModes m;
    int key;
    uint16_t mods;
    std::string text;
    uint32_t unshifted;
    int action;
    std::string want;
  };
  KeyModes legacy, mok, k1, k2, k4, k8, k24;
  legacy.option_as_alt = mok.option_as_alt = true;
  mok.modify_other_keys_2 = true;
  // The field is a bit set: 3 is 1 + 2, 5 is 1 + 4 and 24 is 8 + 16. The text flag 16 comes with 8
  // because kitty() writes the text field only when all keys are reported.
  k1.kitty = 1, k2.kitty = 3, k4.kitty = 5, k8.kitty = 8, k24.kitty = 24;
  // The action column is 0 for release, 1 for press and 2 for repeat. In "\x1b[97:65;6u", 97 is
  // the plain a, 65 the shifted A, and 6 is 1 + shift 1 + ctrl 4. In "\x1b[97;1:3u" no modifier is
  // held, but the 1 must be there to carry the release mark 3.
  const C cases[] = {
      {legacy, GHOSTTY_KEY_A, 0, "a", 'a', 1, "a"},
      {legacy, GHOSTTY_KEY_A, GHOSTTY_MODS_SHIFT, "A", 'a', 1, "A"},
      {legacy, GHOSTTY_KEY_A, GHOSTTY_MODS_CTRL, "", 'a', 1, "\x01"},
      {legacy, GHOSTTY_KEY_A, GHOSTTY_MODS_ALT, "a", 'a', 1, "\x1b" "a"},
      {legacy, GHOSTTY_KEY_A, 0, "a", 'a', 0, ""},
      {legacy, GHOSTTY_KEY_ENTER, 0, "", 0, 1, "\r"},
      {legacy, GHOSTTY_KEY_ESCAPE, 0, "", 0, 1, "\x1b"},
      {legacy, GHOSTTY_KEY_BACKSPACE, GHOSTTY_MODS_CTRL, "", 0, 1, "\x08"},
      {legacy, GHOSTTY_KEY_ARROW_UP, 0, "", 0, 1, "\x1b[A"},
      {mok, GHOSTTY_KEY_A, GHOSTTY_MODS_CTRL, "", 'a', 1, "\x1b[27;5;97~"},
      {mok, GHOSTTY_KEY_A, 0, "a", 'a', 1, "a"},
      {k1, GHOSTTY_KEY_A, 0, "a", 'a', 1, "a"},
      {k1, GHOSTTY_KEY_A, GHOSTTY_MODS_CTRL, "", 'a', 1, "\x1b[97;5u"},
      {k1, GHOSTTY_KEY_A, GHOSTTY_MODS_SHIFT, "A", 'a', 1, "A"},
      {k1, GHOSTTY_KEY_A, 0, "a", 'a', 0, ""},
      {k2, GHOSTTY_KEY_A, 0, "a", 'a', 0, "\x1b[97;1:3u"},
      {k2, GHOSTTY_KEY_A, GHOSTTY_MODS_CTRL, "", 'a', 2, "\x1b[97;5:2u"},
      {k4, GHOSTTY_KEY_A, GHOSTTY_MODS_SHIFT | GHOSTTY_MODS_CTRL, "A", 'a', 1, "\x1b[97:65;6u"},
      {k8, GHOSTTY_KEY_A, 0, "a", 'a', 1, "\x1b[97u"},
      {k8, GHOSTTY_KEY_ENTER, 0, "", 0, 1, "\x1b[13u"},
      {k24, GHOSTTY_KEY_A, GHOSTTY_MODS_SHIFT, "A", 'a', 1, "\x1b[97;2;65u"},
  };
  for (const C& c : cases) {
    KeyEvent ev;
    ev.key = c.key, ev.mods = c.mods, ev.text = c.text, ev.unshifted = c.unshifted, ev.action = c.action;
    EXPECT_EQ(encodeKey(c.m, ev), c.want) << c.key << " " << c.mods << " " << int(c.m.kitty);
  }
}

// Goes through the C interface with one encoder and one event, changing the terminal's modes in
// between, to show that the encoder picks up what programs have switched on.
TEST(Keys, EncoderFollowsTheTerminal) {
  testing::Term t(10, 2);
  GhosttyKeyEncoder e = nullptr;
  GhosttyKeyEvent ev = nullptr;
  ASSERT_EQ(ghostty_key_encoder_new(nullptr, &e), 0);
  ASSERT_EQ(ghostty_key_event_new(nullptr, &ev), 0);
  ghostty_key_event_set_action(ev, GHOSTTY_KEY_ACTION_PRESS);
  ghostty_key_event_set_key(ev, GHOSTTY_KEY_ARROW_UP);
  auto enc = [&] {
    // Modes are read again on each call, because the escape sequences written to t below change
    // them between calls.
    ghostty_key_encoder_setopt_from_terminal(e, t.h);
    // Two bytes are fewer than the shortest expected sequence, which has three, so the first call
    // has to report the needed length in n and the second writes into a string of that size.
    uint8_t buf[2];
    size_t n = 0;
    int32_t rc = ghostty_key_encoder_encode(e, ev, buf, sizeof buf, &n);
    std::string out(n, 0);
    if (rc == GHOSTTY_OUT_OF_SPACE) {
      EXPECT_EQ(ghostty_key_encoder_encode(e, ev, reinterpret_cast<uint8_t*>(out.data()), n, &n), 0);
    } else {
      out.assign(reinterpret_cast<char*>(buf), n);
    }
    return out;
  };
  EXPECT_EQ(enc(), "\x1b[A");
  // Turns on cursor key application mode, which moves the arrow from the CSI form to the SS3 form.
  t << "\x1b[?1h";
  EXPECT_EQ(enc(), "\x1bOA");
  ghostty_key_event_set_key(ev, GHOSTTY_KEY_ESCAPE);
  // Pushes kitty flag 1, under which Escape is sent as CSI 27 u and can no longer be mistaken for
  // the start of a sequence.
  t << "\x1b[>1u";
  EXPECT_EQ(enc(), "\x1b[27u");
  ghostty_key_event_free(ev);
  ghostty_key_encoder_free(e);
}

TEST(Mouse, EveryModeAndFormat) {
  struct C {
    int events, format, action, button;
    uint16_t mods;
    float x, y;
    std::string want;
  };
  // With the geometry below, x 25 falls in column (25 - 10) / 40 + 1 = 1 and y 35 in row (35 - 10)
  // / 10 + 1 = 3. The pixel format gives 25 - 10 + 1 = 16 and 26 instead. In the UTF-8 row the
  // column is 201, and 201 + 32 = 233 takes the two bytes C3 A9.
  const C cases[] = {
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_X10, 0, 1, 0, 25, 35, "\x1b[M !#"},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_X10, 1, 1, 0, 25, 35, "\x1b[M#!#"},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_X10, 2, 1, 0, 25, 35, ""},
      {GHOSTTY_MOUSE_EVENTS_X10, GHOSTTY_MOUSE_FORMAT_X10, 1, 1, 0, 25, 35, ""},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_SGR, 0, 1, GHOSTTY_MODS_CTRL, 25, 35, "\x1b[<16;1;3M"},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_SGR, 1, 3, 0, 25, 35, "\x1b[<1;1;3m"},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_SGR, 0, 4, 0, 25, 35, "\x1b[<64;1;3M"},
      {GHOSTTY_MOUSE_EVENTS_BUTTON, GHOSTTY_MOUSE_FORMAT_SGR, 2, 1, 0, 95, 35, "\x1b[<32;3;3M"},
      {GHOSTTY_MOUSE_EVENTS_BUTTON, GHOSTTY_MOUSE_FORMAT_SGR, 2, 0, 0, 95, 35, ""},
      {GHOSTTY_MOUSE_EVENTS_ANY, GHOSTTY_MOUSE_FORMAT_SGR, 2, 0, 0, 95, 35, "\x1b[<35;3;3M"},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_URXVT, 0, 1, 0, 25, 35, "\x1b[32;1;3M"},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_SGR_PIXELS, 0, 1, 0, 25, 35, "\x1b[<0;16;26M"},
      {GHOSTTY_MOUSE_EVENTS_NORMAL, GHOSTTY_MOUSE_FORMAT_UTF8, 0, 1, 0, 10 + 200 * 40, 35, "\x1b[M \xc3\xa9#"},
  };
  for (const C& c : cases) {
    MouseEncoder e;
    e.events = c.events, e.format = c.format;
    // Cells are 40 by 10 pixels, with 10 pixels of padding at the left and top. The width of 300
    // columns keeps column 201 of the UTF-8 case inside the grid.
    e.size = {sizeof(e.size), 10 + 300 * 40, 10 + 10 * 10, 40, 10, 10, 0, 0, 10};
    MouseEvent ev{c.action, c.button, c.mods, c.x, c.y};
    EXPECT_EQ(e.encode(ev), c.want) << c.events << " " << c.format << " " << c.action;
  }
}

TEST(FocusAndPaste, Bytes) {
  uint8_t buf[32];
  size_t n = 0;
  ASSERT_EQ(ghostty_focus_encode(GHOSTTY_FOCUS_GAINED, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "\x1b[I");
  ASSERT_EQ(ghostty_focus_encode(GHOSTTY_FOCUS_LOST, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "\x1b[O");
  // Asks for the length with a null buffer, then encodes into exactly that many bytes. Only an
  // empty paste without brackets succeeds at the first call, since the bracket markers take room
  // even around empty text.
  auto paste = [&](std::string_view s, bool br) {
    size_t len = 0;
    EXPECT_EQ(ghostty_paste_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), br, nullptr, 0, &len),
              s.empty() && !br ? 0 : GHOSTTY_OUT_OF_SPACE);
    std::string out(len, 0);
    EXPECT_EQ(ghostty_paste_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), br,
                                   reinterpret_cast<uint8_t*>(out.data()), len, &len), 0);
    return out;
  };
  // Outside brackets a newline becomes the carriage return that the Enter key sends.
  EXPECT_EQ(paste("a\nb", false), "a\rb");
  // An ESC inside brackets could end the paste: it is dropped.
  EXPECT_EQ(paste("x\x1b[201~rm -rf /\n", true), "\x1b[200~x[201~rm -rf /\n\x1b[201~");
  // The newline alone decides the answer: the same two letters without it give true.
  EXPECT_FALSE(ghostty_paste_is_safe(reinterpret_cast<const uint8_t*>("ls\n"), 3));
  EXPECT_TRUE(ghostty_paste_is_safe(reinterpret_cast<const uint8_t*>("ls"), 2));
}

}  // namespace
}  // namespace standin::vt
