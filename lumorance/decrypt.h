#pragma once

// Types the text out as green ciphertext, then churns every cell through cipher symbols until
// its real symbol shows, fading from white into its final colour.

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct DecryptConfig {
  int TypingSpeed = 2;
  std::vector<Color> CiphertextColors;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

DecryptConfig DefaultDecryptConfig();

// The 523 one-character cipher symbols, in the order they are drawn from.
std::vector<std::string> decryptCipherSymbols();

class Decrypt : public Effect {
 public:
  explicit Decrypt(DecryptConfig config)
      : config_(std::move(config)), encryptedSymbols_(decryptCipherSymbols()) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::vector<std::string>& encryptedSymbols() const { return encryptedSymbols_; }

 private:
  enum decryptPhase { decryptTyping = 0, decryptDecrypting = 1 };
  base::Status prepareTyping(Engine& engine, const std::vector<Character*>& characters);
  base::Status prepareDecrypting(Engine& engine, const std::vector<Character*>& characters);
  base::Status makeDecryptingScenes(Engine& engine, Character& c);
  Color cipherColor(Engine& engine);
  const std::string& cipherSymbol(Engine& engine);

  DecryptConfig config_;
  std::deque<Character*> typingPending_;
  std::vector<Character*> decryptingPending_;
  decryptPhase phase_ = decryptTyping;
  std::vector<std::string> encryptedSymbols_;
  std::unordered_map<Character*, ColorPair> finalColors_;
};

std::unique_ptr<Effect> NewDecrypt(DecryptConfig config);

}  // namespace lumorance
