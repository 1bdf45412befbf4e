/*
 * Holds the driven body and the corpse by handle, so a freed one reads as none, while the arms are
 * owned outright.
 */
#include "game/player/player_embodiment.h"

#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "platform/math/math_util.h"

PlayerEmbodiment::PlayerEmbodiment() = default;

// Defaulted here, where PlayerArms is complete, as unique_ptr needs to delete it.
PlayerEmbodiment::~PlayerEmbodiment() = default;

PlayerBody* PlayerEmbodiment::body() const {
  return _body.get();
}

PlayerBody* PlayerEmbodiment::corpse() const {
  return _corpse.get();
}

void PlayerEmbodiment::drive(PlayerBody* body) {
  _body = body;
}

void PlayerEmbodiment::keep_corpse(PlayerBody* body) {
  _corpse = body;
}

PlayerArms* PlayerEmbodiment::take_arms(std::unique_ptr<PlayerArms> arms) {
  _arms = std::move(arms);
  return _arms.get();
}

void PlayerEmbodiment::drop_arms() {
  _arms.reset();
}

std::optional<glm::vec3> PlayerEmbodiment::keep_spot(const glm::vec3& at, bool swinging) {
  // Checked before the line below, so a body carried off mid-swing gets its new spot in the same
  // call: 0.5 m sideways moves it, 0.3 m keeps the old one.
  if (_held_spot && glm::length(horizontal(at - *_held_spot)) > SWING_SPOT_LOST) _held_spot.reset();
  if (!_held_spot && swinging) _held_spot = at;
  return _held_spot;
}
