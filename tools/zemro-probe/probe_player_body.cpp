// The player's driven body in the probe.
#include "probe_player_body.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/ragdoll_senses.h"
#include "game/modes/kit_panel.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/shell/main.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {

int kit_gun(const nlohmann::json& kit) {
  const auto it = kit.is_object() ? kit.find("weapon") : kit.end();
  return it != kit.end() && StepReader::whole_within(*it, 0, INT_MAX) ? it->get<int>() : -1;
}

}  // namespace

PlayerBody* ProbePlayerBody::driven(ProbeSession& s) {
  Main* m = s.main();
  return m && m->player ? m->player->body() : nullptr;
}

ActiveRagdoll* ProbePlayerBody::spawn(Main& main, const glm::vec3& pos, float yaw, bool geared,
                                      const nlohmann::json& kit) {
  auto made = PlayerBody::as_zemro();
  made->set_position(pos);
  made->set_rotation({0.0f, yaw, 0.0f});
  made->view_yaw = yaw;
  made->set_walk_target(Handle<SpatialNode>(main.player));
  Outfit outfit = made->outfit();
  outfit.vest = outfit.helmet = geared;
  made->set_outfit(outfit);
  if (kit.is_object() && !kit.empty()) KitPanel::dress(made.get(), kit);
  made->add_to_group("npc");
  PlayerBody* b = main.add_child(std::move(made));
  if (const int gun = kit_gun(kit); Guns::is_valid(gun)) {
    const auto build = kit.find("build");
    KitPanel::arm(b, gun, true, build != kit.end() && build->is_object() ? *build : nlohmann::json());
  }
  return b;
}

namespace {

const char* katana_state(const Player& p) {
  return KatanaHold::grip_name(p.katana().grip()).data();
}

}  // namespace

void ProbePlayerBody::watch(ProbeSession& s, Player& p) {
  static std::vector<ObjectId> watched;
  if (std::find(watched.begin(), watched.end(), p.id()) != watched.end()) return;
  watched.push_back(p.id());
  auto last = std::make_shared<std::string>("none");
  Handle<Player> h(&p);
  ProbeSession* session = &s;
  s.every(Scene::TICK, [session, h, last] {
    const Player* pl = h.get();
    if (!pl) return;
    const std::string now = katana_state(*pl);
    if (now == *last) return;
    *last = now;
    ProbeOutput::Record r;
    r["katana"] = {{"state", now}};
    session->out().report(session->time(), "player", r);
  });
}

void ProbePlayerBody::add_player_sample(const Player& p, ProbeOutput::Record& r) {
  const PlayerBody* b = p.body();
  if (!b) {
    r["body"] = nullptr;
    return;
  }
  ProbeOutput::Record o;
  o["state"] = ProbeSession::state_name(b->state());
  if (const RigidBody* pelvis = b->part(RagdollBody::PELVIS))
    o["pelvis"] = ProbeOutput::vec(pelvis->global_position());
  o["facing"] = ProbeOutput::value(b->facing());
  o["eye"] = ProbeOutput::vec(b->eye_point());
  const WeaponPickup* g = b->gun.get();
  o["gun"] = g ? nlohmann::json(g->weapon().name) : nlohmann::json(nullptr);
  o["rounds"] = g ? nlohmann::json(g->ammo) : nlohmann::json(nullptr);
  o["katana"] = katana_state(p);
  add_motion(*b, o);
  r["body"] = o;
}

namespace {

const char* lie_name(RagdollBody::LieSide s) {
  switch (s) {
    case RagdollBody::LieSide::BACK:
      return "back";
    case RagdollBody::LieSide::FRONT:
      return "front";
    case RagdollBody::LieSide::SIDE:
      return "side";
    case RagdollBody::LieSide::NONE:
      break;
  }
  return "";
}

}  // namespace

void ProbePlayerBody::add_motion(const PlayerBody& b, ProbeOutput::Record& o) {
  o["air_t"] = ProbeOutput::value(b.air_time());
  o["jump_cd"] = ProbeOutput::value(b.jump_cooldown());
  o["lie"] = lie_name(b.lie_side());
  o["lie_want"] = PlayerBody::lie_wish_name(b.lie_want());
  o["roll_sgn"] = b.roll_sign();
  o["up_asked"] = ProbeOutput::value(b.up_asked());
  o["crouch_w"] = ProbeOutput::value(b.crouch_weight());
  const glm::vec2 look = b.look_goal();
  o["look"] = {ProbeOutput::value(look.x), ProbeOutput::value(look.y)};
  o["twist_max"] = ProbeOutput::value(b.balancing().twist_max());
}

void ProbePlayerBody::add_body_sample(const ActiveRagdoll& b, ProbeOutput::Record& r) {
  const auto* pb = dynamic_cast<const PlayerBody*>(&b);
  if (!pb) return;
  r["head_hidden"] = pb->head_hidden();
  r["driven"] = pb->driven;
  r["ai_enabled"] = pb->ai_enabled;
}

std::string ProbePlayerBody::Possess::parse(const nlohmann::json& v, Possess& out) {
  StepReader r(v);
  r.text("who", out.who);
  return r.finish();
}

void ProbePlayerBody::Possess::run(ProbeSession& s) const {
  Main* m = s.main();
  ActiveRagdoll* b = s.body(who);
  if (m && m->player && b) m->player->possess(b);
}

void ProbePlayerBody::ReleaseBody::run(ProbeSession& s) const {
  if (Main* m = s.main(); m && m->player) m->player->release_body();
}

std::string ProbePlayerBody::ArmsView::parse(const nlohmann::json& v, ArmsView& out) {
  StepReader r(v);
  r.flag("on", out.on);
  return r.finish();
}

void ProbePlayerBody::ArmsView::run(ProbeSession& s) const {
  if (Main* m = s.main(); m && m->player) m->player->set_arms_view(on);
}
