/*
 * Keeps characters for reuse as particles, so that an effect that emits many need not add a new
 * one each time. Acquire takes one from available_, or creates one while MaxSize allows; Emit also
 * places and activates it; Reclaim puts it back. Particles lists the pool's characters and
 * available_ the idle ones, with inPool_ marking that idle set by character index.
 */
#include "lumorance/particles.h"

#include <algorithm>

namespace lumorance {

const base::Error ErrNoParticleSymbols("lumorance: a particle pool needs at least one symbol");
const base::Error ErrParticleCountAboveMax(
    "lumorance: cannot preallocate more particles than the pool's maximum");

base::Result<std::unique_ptr<ParticlePool>> NewParticlePool(std::vector<std::string> symbols,
                                                            int maxSize, ParticleFn initializer) {
  if (symbols.empty()) return base::Err(ErrNoParticleSymbols);
  auto p = std::make_unique<ParticlePool>();
  p->Symbols = std::move(symbols);
  p->MaxSize = maxSize;
  p->initializer_ = std::move(initializer);
  return p;
}

Character* ParticlePool::create(Engine& engine, const std::string& symbol) {
  // Naming a symbol also skips the random draw, which changes what later draws give.
  std::string s = symbol.empty() ? engine.rng.Choice(Symbols) : symbol;
  Character* c = engine.terminal.AddCharacter(std::move(s), coord);
  if (initializer_) initializer_(engine, *c);
  Particles.push_back(c);
  return c;
}

void ParticlePool::push(Character* c) {
  const size_t i = size_t(c->index);
  // Growth at least doubles: size 4 goes to 10 for index 9, and then to 20 for index 10.
  if (inPool_.size() <= i) inPool_.resize(std::max(i + 1, inPool_.size() * 2), false);
  // A particle reclaimed twice is queued once; otherwise two Acquire calls could return the same
  // character.
  if (inPool_[i]) return;
  inPool_[i] = true;
  available_.push_back(c);
}

base::Status ParticlePool::Preallocate(Engine& engine, int count) {
  if (MaxSize > 0 && count > MaxSize) return base::Err(ErrParticleCountAboveMax);
  for (int i = 0; i < count; i++) push(create(engine, ""));
  return base::Ok();
}

void ParticlePool::resetParticle(Character& c, const ParticleReset& r) {
  if (!r.KeepActivePath) c.motion.DeactivatePath("");
  if (!r.KeepActiveScene) {
    c.animation.clearActive();
  }
  // ClearPaths drops the active path as well, so KeepActivePath has an effect only together with
  // KeepPaths.
  if (!r.KeepPaths) c.motion.ClearPaths();
  if (r.ClearScenes) c.animation.ClearScenes();
  if (r.ClearEvents) c.ClearEvents();
  if (r.ResetAppearance) c.animation.SetAppearance(c.InputSymbol, {}, c.UsesInputColors);
}

Character* ParticlePool::Acquire(Engine& engine, const std::string& symbol,
                                 const ParticleReset& reset) {
  if (!available_.empty()) {
    Character* c = available_.back();
    available_.pop_back();
    inPool_[size_t(c->index)] = false;
    resetParticle(*c, reset);
    if (!symbol.empty()) {
      c->InputSymbol = symbol;
      c->animation.SetAppearance(symbol, {}, c->UsesInputColors);
    }
    return c;
  }
  // A MaxSize of 0 or less means no limit. At the limit with none idle, the caller gets null.
  if (MaxSize > 0 && int(Particles.size()) >= MaxSize) return nullptr;
  Character* c = create(engine, symbol);
  // The reset follows the initializer, so paths made there are lost unless KeepPaths is set.
  resetParticle(*c, reset);
  return c;
}

Character* ParticlePool::Emit(Engine& engine, Coord origin, const std::string& symbol, bool visible,
                              const ParticleReset& reset, const ParticleFn& onEmit) {
  Character* c = Acquire(engine, symbol, reset);
  if (!c) return nullptr;
  // The position comes before onEmit, so a path activated there starts at origin.
  c->motion.CurrentCoord = origin;
  if (onEmit) onEmit(engine, *c);
  if (visible != c->IsVisible) engine.terminal.SetCharacterVisibility(*c, visible);
  engine.Activate(*c);
  return c;
}

void ParticlePool::Reclaim(Engine& engine, Character& c, bool hide, bool deactivate) {
  if (hide && c.IsVisible) engine.terminal.SetCharacterVisibility(c, false);
  if (deactivate) {
    c.motion.DeactivatePath("");
    c.animation.clearActive();
  }
  engine.Deactivate(c);
  push(&c);
}

void ParticlePool::ReclaimOnEvent(Character& c, Event event, Caller from, bool hide,
                                  bool deactivate) {
  // The callback holds this pool's address, so the pool must outlive the registration.
  c.RegisterEvent(event, std::move(from), Callback([this, hide, deactivate](Engine& e, Character& ch) {
                    Reclaim(e, ch, hide, deactivate);
                  }));
}

void ParticlePool::Extend(const std::vector<Character*>& particles) {
  for (Character* c : particles) {
    Particles.push_back(c);
    push(c);
  }
}

}  // namespace lumorance
