/*
 * Types the text out as random cipher symbols, then runs each character through quick and slow
 * symbol changes until its own symbol appears. Build works out the final colours first, because
 * the scene builders read them, and then fills the scenes and two queues. Advance empties the
 * typing queue and waits for those characters to finish, then starts "fast_decrypt" on all at
 * once; registered events lead on to "slow_decrypt" and "discovered". All random choices come from
 * the engine's generator, so the order of draws affects the result.
 */
#include "lumorance/decrypt.h"

#include "base/utf8.h"

namespace lumorance {
namespace {

const char* const kTypingBlocks[] = {"▉", "▓", "▒", "░"};

}  // namespace

DecryptConfig DefaultDecryptConfig() {
  DecryptConfig c;
  c.CiphertextColors = {MustParseColor("008000"), MustParseColor("00cb00"), MustParseColor("00ff00")};
  c.FinalGradientStops = {MustParseColor("eda000")};
  c.FinalGradientSteps = {12};
  return c;
}

std::vector<std::string> decryptCipherSymbols() {
  // Both ends of each range are included.
  static const std::pair<char32_t, char32_t> ranges[] = {
      {0x21, 0x7E}, {0x2588, 0x259F}, {0x2500, 0x257E}, {0xAE, 0x1C3}};
  std::vector<std::string> out;
  // The ranges hold 94, 24, 127 and 278 symbols, 523 together, so the vector does not have to
  // grow.
  out.reserve(523);
  for (auto [lo, hi] : ranges) {
    for (char32_t r = lo; r <= hi; r++) out.push_back(base::utf8::Encode(r));
  }
  return out;
}

std::unique_ptr<Effect> NewDecrypt(DecryptConfig config) { return std::make_unique<Decrypt>(std::move(config)); }

Color Decrypt::cipherColor(Engine& engine) { return engine.rng.Choice(config_.CiphertextColors); }

const std::string& Decrypt::cipherSymbol(Engine& engine) { return engine.rng.Choice(encryptedSymbols_); }

base::Status Decrypt::Build(Engine& engine) {
  // Comes before any scene is made, since cipherColor picks from this list.
  TRY(requireSome("decrypt", "CiphertextColors", config_.CiphertextColors.size(), "colour"));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  std::vector<Character*> chars = t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight);
  for (Character* c : chars) finalColors_[c] = finalColors(engine, *c, fg);
  TRY(prepareTyping(engine, chars));
  TRY(prepareDecrypting(engine, chars));
  return base::Ok();
}

base::Status Decrypt::prepareTyping(Engine& engine, const std::vector<Character*>& characters) {
  for (Character* c : characters) {
    // The five frames are the four blocks and the cipher symbol after them.
    Scene* s = c->animation.NewScene("typing", {.UsesInputColors = c->UsesInputColors, .Frames = 5});
    for (const char* block : kTypingBlocks) {
      TRY(s->AddFrame(block, 2, {.Colors = Fg(cipherColor(engine))}));
    }
    // Drawn in a statement of its own: as arguments of one call, the symbol and the colour could
    // be drawn in either order, depending on the compiler.
    std::string symbol = cipherSymbol(engine);
    TRY(s->AddFrame(symbol, 1, {.Colors = Fg(cipherColor(engine))}));
    typingPending_.push_back(c);
  }
  return base::Ok();
}

base::Status Decrypt::prepareDecrypting(Engine& engine, const std::vector<Character*>& characters) {
  for (Character* c : characters) {
    TRY(makeDecryptingScenes(engine, *c));
    decryptingPending_.push_back(c);
  }
  return base::Ok();
}

base::Status Decrypt::makeDecryptingScenes(Engine& engine, Character& c) {
  // One colour is drawn per character and shared by its fast and slow scenes, while typing draws a
  // new one for each frame.
  ColorPair cipher = Fg(cipherColor(engine));
  Scene* fast = c.animation.NewScene("fast_decrypt", {.UsesInputColors = c.UsesInputColors, .Frames = 80});
  for (int i = 0; i < 80; i++) TRY(fast->AddFrame(cipherSymbol(engine), 2, {.Colors = cipher}));

  int n = int(engine.rng.IntBetween(1, 15));
  Scene* slow = c.animation.NewScene("slow_decrypt", {.UsesInputColors = c.UsesInputColors, .Frames = n});
  for (int i = 0; i < n; i++) {
    std::string symbol = cipherSymbol(engine);
    int duration = int(engine.rng.IntBelow(3, 6));
    // A second draw of 30 or less swaps the short duration for a much longer one, so the changes
    // falter unevenly. The short one has been drawn by then in either case.
    if (engine.rng.IntBetween(0, 100) <= 30) duration = int(engine.rng.IntBelow(35, 60));
    TRY(slow->AddFrame(symbol, duration, {.Colors = cipher}));
  }

  // The map's operator[] would insert a pair without colours for an unknown character, so Build
  // has to fill it beforehand.
  const ColorPair& fin = finalColors_[&c];
  // Ten steps between white and the final colour give eleven entries, hence eleven frames.
  Scene* found = c.animation.NewScene("discovered", {.UsesInputColors = c.UsesInputColors, .Frames = 11});
  std::optional<Gradient> fgGrad, bgGrad;
  if (fin.HasFg) fgGrad = TRY(NewGradient({Color{255, 255, 255}, fin.Fg}, {10}, false));
  if (fin.HasBg) bgGrad = TRY(NewGradient({Color{255, 255, 255}, fin.Bg}, {10}, false));
  TRY(applyRampOrPlain(found, c.InputSymbol, 5, fgGrad, bgGrad));
  c.RegisterEvent(SceneComplete, SceneCaller("fast_decrypt"), ActivateScene("slow_decrypt"));
  c.RegisterEvent(SceneComplete, SceneCaller("slow_decrypt"), ActivateScene("discovered"));
  return base::Ok();
}

bool Decrypt::Advance(Engine& engine) {
  if (phase_ == decryptTyping) {
    // Typing goes on after the queue is empty, until the last typed characters are no longer
    // active.
    if (!typingPending_.empty() || engine.ActiveCount() > 0) {
      // A draw of 76 or more types nothing new in this call, though the active characters still
      // move on. Otherwise up to TypingSpeed characters start together.
      if (!typingPending_.empty() && engine.rng.IntBetween(0, 100) < 76) {
        for (int i = 0; i < config_.TypingSpeed && !typingPending_.empty(); i++) {
          Character* c = typingPending_.front();
          typingPending_.pop_front();
          engine.terminal.SetCharacterVisibility(*c, true);
          engine.ActivateScene(*c, "typing");
          engine.Activate(*c);
        }
      }
      engine.Update();
      return true;
    }
    engine.ClearActive();
    for (Character* c : decryptingPending_) engine.Activate(*c);
    // Looping over a copy keeps the loop independent of any change to the engine's own list while
    // scenes are activated.
    std::vector<Character*> active(engine.ActiveCharacters());
    for (Character* c : active) engine.ActivateScene(*c, "fast_decrypt");
    phase_ = decryptDecrypting;
  }
  // Also reached in the very call that ends the typing, so decryption starts without an idle step.
  // With no characters at all, the first call gets here and returns false.
  if (engine.ActiveCount() == 0) return false;
  engine.Update();
  return true;
}

}  // namespace lumorance
