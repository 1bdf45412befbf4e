#include "probe_arms.h"

#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "platform/physics/rigid_body.h"

using Record = ProbeOutput::Record;

void ProbeArms::add_sample(const Player& p, Record& r) {
  const PlayerArms* a = p.view.get();
  if (!a) return;
  Record arms;
  arms["wall"] = ProbeOutput::value(a->wall);
  arms["wall_want"] = ProbeOutput::value(a->_wall_want);
  arms["wall_up"] = a->_wall_up;
  arms["kick"] = ProbeOutput::value(a->kick);
  arms["crouch"] = ProbeOutput::value(a->crouch);
  arms["bob_t"] = ProbeOutput::value(a->bob_t);
  const RigidBody* g = a->grabbed.get();
  arms["grabbed"] = g ? Record(g->name()) : Record();
  if (p.holder) {
    Record h;
    h["pos"] = ProbeOutput::vec(p.holder->position());
    h["rot"] = ProbeOutput::vec(p.holder->transform().basis.euler());
    arms["holder"] = h;
    arms["visible"] = p.holder->is_visible();
  }
  r["arms"] = arms;
}
