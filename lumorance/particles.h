#pragma once

// A pool of added characters handed out and taken back last in, first out, so effects that
// throw out many short-lived characters keep a bounded number of them.

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "lumorance/engine.h"

namespace lumorance {

extern const base::Error ErrNoParticleSymbols;
extern const base::Error ErrParticleCountAboveMax;

struct ParticleReset {
  bool KeepPaths = false;
  bool ClearScenes = false;
  bool ClearEvents = false;
  bool KeepActivePath = false;
  bool KeepActiveScene = false;
  bool ResetAppearance = false;
};

using ParticleFn = std::function<void(Engine&, Character&)>;

class ParticlePool {
 public:
  std::vector<std::string> Symbols;
  int MaxSize = 0;
  Coord coord{0, 0};
  std::vector<Character*> Particles;

  base::Status Preallocate(Engine& engine, int count);
  int Len() const { return int(Particles.size()); }
  int AvailableCount() const { return int(available_.size()); }
  Character* Acquire(Engine& engine, const std::string& symbol, const ParticleReset& reset);
  Character* Emit(Engine& engine, Coord origin, const std::string& symbol, bool visible,
                  const ParticleReset& reset, const ParticleFn& onEmit);
  void Reclaim(Engine& engine, Character& c, bool hide, bool deactivate);
  void ReclaimOnEvent(Character& c, Event event, Caller from, bool hide, bool deactivate);
  void Extend(const std::vector<Character*>& particles);

 private:
  friend base::Result<std::unique_ptr<ParticlePool>> NewParticlePool(std::vector<std::string>, int,
                                                                     ParticleFn);
  Character* create(Engine& engine, const std::string& symbol);
  void resetParticle(Character& c, const ParticleReset& r);
  void push(Character* c);

  std::vector<Character*> available_;
  // Which characters, by index, wait in available_: reclaiming one allocates nothing.
  std::vector<bool> inPool_;
  ParticleFn initializer_;
};

base::Result<std::unique_ptr<ParticlePool>> NewParticlePool(std::vector<std::string> symbols,
                                                            int maxSize, ParticleFn initializer);

}  // namespace lumorance
