// The telemetry panel: which ragdoll it follows and the lines it shows.
#include <cstdio>

#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/world3d.h"
#include "platform/ui/label.h"
#include "platform/ui/panel_container.h"

namespace {
double num(const nlohmann::json& rec, const char* key) {
  auto it = rec.find(key);
  return it != rec.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string text(const nlohmann::json& rec, const char* key) {
  auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The text entries of a list field, in order; anything else is left out.
std::vector<std::string> texts(const nlohmann::json& rec, const char* key) {
  std::vector<std::string> out;
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace

void Hud::_update_focus(double real_dt) {
  const Player* p = _main ? _main->player : nullptr;
  if (ActiveRagdoll* seen = _looked_at()) {
    focus = seen;
    _focus_t = FOCUS_S;
  } else if (p && p->last_target().get() && p->last_target_t() < FOCUS_HIT_S) {
    focus = Handle<ActiveRagdoll>(p->last_target().id());
    _focus_t = FOCUS_S;
  }
  _focus_t -= real_dt;
  ActiveRagdoll* f = focus.get();
  if (!f || _focus_t <= 0) {
    _telemetry_panel->hide();
    return;
  }
  _telemetry->set_text(telemetry_text(f->telemetry(), f->is_dead()));
  _telemetry_panel->show();
}

ActiveRagdoll* Hud::_looked_at() const {
  const Player* p = _main ? _main->player : nullptr;
  if (!p || !p->cam() || !p->cam()->is_inside_tree()) return nullptr;
  PhysicsWorld* world = p->cam()->world3d()->find_service<PhysicsWorld>();
  if (!world) return nullptr;
  const Transform3D& eye = p->cam()->global_transform();
  const std::vector<const PhysicsBody*>& own = p->own_rids();
  RayQuery q;
  q.from = eye.origin;
  q.to = eye.origin - eye.basis.z() * FOCUS_RAY;
  q.mask = FOCUS_MASK;
  q.exclude = own;
  RayHit hit;
  if (!world->intersect_ray(q, hit)) return nullptr;
  return hit.body->meta_object<ActiveRagdoll>("ragdoll");
}

std::string Hud::telemetry_text(const nlohmann::json& rec, bool dead) {
  char buf[200];
  std::string out = "HUMANOID TELEMETRY";
  auto line = [&out](const std::string& l) { out += '\n' + l; };

  const std::string personality = rec.contains("personality") ? text(rec, "personality") : "ZEMRO";
  const std::string state = text(rec, "state");
  std::snprintf(buf, sizeof buf, "#%02d [%s]  /  %s", int(num(rec, "id")), personality.c_str(),
                state.c_str());
  line(buf);
  std::snprintf(buf, sizeof buf, "BLOOD %3.0f%%   SHOCK %3.0f%%   EFFORT %3.0f%%   FEAR %3.0f%%",
                num(rec, "blood"), num(rec, "shock"), num(rec, "effort"), num(rec, "fear"));
  line(buf);
  std::snprintf(buf, sizeof buf, "OXYGEN %3.0f%%   BLEED %4.1f ml/s   WARINESS %3.0f%%   ADRENALINE %3.0f%%",
                num(rec, "oxygen"), num(rec, "bleed"), num(rec, "suspicion"), num(rec, "adrenaline"));
  line(buf);
  double legs[2] = {0, 0};
  if (auto it = rec.find("legs"); it != rec.end() && it->is_array())
    for (size_t i = 0; i < 2 && i < it->size(); ++i)
      if ((*it)[i].is_number()) legs[i] = (*it)[i].get<double>();
  const bool paralysed = rec.value("paralyzed", false);
  std::snprintf(buf, sizeof buf, "LEG SUPPORT  L %3.0f%%  R %3.0f%%%s", legs[0], legs[1],
                paralysed ? "  (PARALYSED)" : "");
  line(buf);

  if (const std::string gun = text(rec, "gun"); !gun.empty()) line("ARMED: " + gun);
  if (const std::vector<std::string> hits = texts(rec, "last_hit"); !hits.empty()) {
    std::string joined;
    for (const std::string& h : hits) joined += (joined.empty() ? "" : ", ") + h;
    line("LAST HIT: " + joined);
  }
  const std::vector<std::string> wounds = texts(rec, "wounds");
  const size_t shown = std::min(wounds.size(), size_t(TELEMETRY_WOUNDS));
  for (size_t i = 0; i < shown; ++i) line("  " + wounds[wounds.size() - 1 - i]);
  if (wounds.size() > shown) {
    std::snprintf(buf, sizeof buf, "  +%d more", int(wounds.size() - shown));
    line(buf);
  }
  if (dead) line("CAUSE OF DEATH: " + text(rec, "cause"));
  return out;
}
