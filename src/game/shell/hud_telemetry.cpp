// The telemetry panel: which ragdoll it follows and the lines it shows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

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
// The panel's text is written in place into one string kept from frame to frame: the focused
// ragdoll's lines are rewritten every frame, and nothing along the way takes storage of its own.
template <class Json>
double num(const Json& rec, const char* key) {
  // A field that is missing or not a number reads as 0, so a partial record still fills every
  // line.
  auto it = rec.find(key);
  return it != rec.end() && it->is_number() ? it->template get<double>() : 0.0;
}

// The view points into the record's own string, so it holds only while the record is left
// unchanged. A missing or non-text field gives an empty view.
template <class Json>
std::string_view text(const Json& rec, const char* key) {
  auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? std::string_view(it->template get_ref<const std::string&>())
                                            : std::string_view();
}

// The text entries of a list field, in order, each handed to `each`; anything else is left out.
template <class Json, class Each>
void for_texts(const Json& rec, const char* key, Each&& each) {
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_array()) return;
  for (const auto& v : *it)
    if (v.is_string()) each(std::string_view(v.template get_ref<const std::string&>()));
}

// Counts with the same text-only filter as the wound list below, so the "+N more" figure matches
// what was left out.
template <class Json>
size_t text_count(const Json& rec, const char* key) {
  size_t n = 0;
  for_texts(rec, key, [&n](std::string_view) { ++n; });
  return n;
}

// Replaces whatever out held. The limit most_wounds must not be negative, since it is converted to
// size_t, where -1 would become a huge number and list every wound.
template <class Json>
void write_telemetry(std::string& out, const Json& rec, bool dead, int most_wounds) {
  char buf[200];
  out = "HUMANOID TELEMETRY";
  // The break comes before each line, so the finished text has none at its end.
  auto line = [&out](std::string_view a, std::string_view b = {}) {
    out += '\n';
    out += a;
    out += b;
  };
  // The default name covers only a missing key; a personality that is present but not text leaves
  // the brackets empty.
  const std::string_view personality = rec.contains("personality") ? text(rec, "personality") : "ZEMRO";
  const std::string_view state = text(rec, "state");
  // A string_view need not end in a zero byte, so the lengths are passed along with the text.
  // Output beyond the buffer is cut off.
  std::snprintf(buf, sizeof buf, "#%02d [%.*s]  /  %.*s", int(num(rec, "id")), int(personality.size()),
                personality.data(), int(state.size()), state.data());
  line(buf);
  std::snprintf(buf, sizeof buf, "BLOOD %3.0f%%   SHOCK %3.0f%%   EFFORT %3.0f%%   FEAR %3.0f%%",
                num(rec, "blood"), num(rec, "shock"), num(rec, "effort"), num(rec, "fear"));
  line(buf);
  std::snprintf(buf, sizeof buf, "OXYGEN %3.0f%%   BLEED %4.1f ml/s   WARINESS %3.0f%%   ADRENALINE %3.0f%%",
                num(rec, "oxygen"), num(rec, "bleed"), num(rec, "suspicion"), num(rec, "adrenaline"));
  line(buf);
  // A missing or non-numeric leg stays at 0, and entries after the second are ignored.
  double legs[2] = {0, 0};
  if (auto it = rec.find("legs"); it != rec.end() && it->is_array())
    for (size_t i = 0; i < 2 && i < it->size(); ++i)
      if ((*it)[i].is_number()) legs[i] = (*it)[i].template get<double>();
  // Unlike num and text, value() falls back only when the key is missing; a value of another type
  // throws, so this field has to be a boolean.
  const bool paralysed = rec.value("paralyzed", false);
  std::snprintf(buf, sizeof buf, "LEG SUPPORT  L %3.0f%%  R %3.0f%%%s", legs[0], legs[1],
                paralysed ? "  (PARALYSED)" : "");
  line(buf);

  if (const std::string_view gun = text(rec, "gun"); !gun.empty()) line("ARMED: ", gun);
  // Hits "head" and "arm" give one line, "LAST HIT: head, arm"; an empty list gives no line at
  // all.
  bool first_hit = true;
  for_texts(rec, "last_hit", [&](std::string_view h) {
    if (first_hit) {
      line("LAST HIT: ", h);
      first_hit = false;
    } else {
      out += ", ";
      out += h;
    }
  });
  // The newest wounds first, as many as the panel lists.
  const size_t wounds = text_count(rec, "wounds");
  // With 7 wounds and a limit of 5, shown is 5: the loop lists the last five from the back, and
  // the line after it reads "+2 more". When shown is above 0 the field is known to be an array, so
  // the iterator is valid.
  const size_t shown = std::min(wounds, size_t(most_wounds));
  if (auto it = rec.find("wounds"); shown > 0) {
    size_t listed = 0;
    for (auto w = it->rbegin(); w != it->rend() && listed < shown; ++w) {
      if (!w->is_string()) continue;
      line("  ", w->template get_ref<const std::string&>());
      ++listed;
    }
  }
  if (wounds > shown) {
    std::snprintf(buf, sizeof buf, "  +%d more", int(wounds - shown));
    line(buf);
  }
  if (dead) line("CAUSE OF DEATH: ", text(rec, "cause"));
}
}  // namespace

// The ragdoll in view wins, then one the player hit recently; with neither, the old focus stays
// until its time runs out. Real time is subtracted even in a call that has just refilled it.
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
  // The handle is resolved again on each call, and a null result hides the panel whatever time is
  // left.
  if (!f || _focus_t <= 0) {
    _telemetry_panel->hide();
    return;
  }
  f->telemetry_into(_telemetry_record);
  write_telemetry(_telemetry_text, _telemetry_record, f->is_dead(), TELEMETRY_WOUNDS);
  // Comparing first spares the label a new text when the lines have not changed.
  if (_telemetry->text() != _telemetry_text) _telemetry->set_text(_telemetry_text);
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
  // The camera looks along its negative z axis, so subtracting the scaled axis puts the end point
  // FOCUS_RAY ahead.
  q.to = eye.origin - eye.basis.z() * FOCUS_RAY;
  q.mask = FOCUS_MASK;
  // Leaves out the player's own bodies, which could otherwise stop the ray at its start.
  q.exclude = own;
  RayHit hit;
  if (!world->intersect_ray(q, hit)) return nullptr;
  return hit.body->meta_object<ActiveRagdoll>("ragdoll");
}

// Runs the same writer as the panel but into a fresh string; the two JSON types are distinct,
// hence an overload for each.
std::string Hud::telemetry_text(const nlohmann::json& rec, bool dead) {
  std::string out;
  write_telemetry(out, rec, dead, TELEMETRY_WOUNDS);
  return out;
}

std::string Hud::telemetry_text(const nlohmann::ordered_json& rec, bool dead) {
  std::string out;
  write_telemetry(out, rec, dead, TELEMETRY_WOUNDS);
  return out;
}
