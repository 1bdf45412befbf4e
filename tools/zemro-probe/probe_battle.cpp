// The battle's probe step: driving the setup and reading the battle's state.
#include "probe_battle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/modes/battle.h"
#include "game/modes/battle_setup_panel.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/render/camera_3d.h"
#include "platform/render/label_3d.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/spatial_node.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "probe_output.h"
#include "probe_session.h"

namespace {

using Record = ProbeOutput::Record;

bool finite_point(const nlohmann::json& v, glm::vec3& out) {
  if (!v.is_array() || v.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>())) return false;
    out[int(i)] = v[i].get<float>();
  }
  return true;
}

const char* phase_name(Battle::Phase p) {
  switch (p) {
    case Battle::Phase::SETUP:
      return "SETUP";
    case Battle::Phase::FIGHT:
      return "FIGHT";
    case Battle::Phase::OVER:
      return "OVER";
  }
  return "";
}

Record records_of(const Battle& b) {
  Record out = Record::array();
  const std::vector<ActiveRagdoll*> zemros = b.zemros();
  for (size_t i = 0; i < b.specs().size(); ++i) {
    Record r = Record::parse(b.specs()[i].dump());
    const ActiveRagdoll* z = i < zemros.size() ? zemros[i] : nullptr;
    const WeaponPickup* g = z ? z->gun.get() : nullptr;
    r["gun"] = g ? Record(g->weapon().name) : Record();
    r["rounds"] = g ? Record(g->ammo) : Record();
    r["spare"] = g ? Record(g->reserve) : Record();
    r["tag"] = z ? Record(z->tag()) : Record();
    out.push_back(r);
  }
  return out;
}

}  // namespace

std::string ProbeBattle::Step::parse(const nlohmann::json& v, Step& out) {
  const char* usage =
      "\"battle\" must be \"toggle_point\", \"clear\", \"repeat\", \"start\", \"read\" or one of {\"team\"}, "
      "{\"place\": {\"at\"}}, {\"point\"}, {\"remove\"}";
  if (v.is_string()) {
    out.what = v.get<std::string>();
    for (const char* w : {"toggle_point", "clear", "repeat", "start", "read"})
      if (out.what == w) return "";
    return usage;
  }
  if (!v.is_object() || v.size() != 1) return usage;
  // The one key and its value, read off an iterator of `v` itself (the items() view is a
  // temporary, and a reference into it would not outlive this line).
  const auto only = v.begin();
  const std::string key = only.key();
  const nlohmann::json& value = only.value();
  out.what = key;
  if (key == "team") {
    if (!value.is_number_integer() || (value.get<int64_t>() != 0 && value.get<int64_t>() != 1))
      return "\"team\" must be 0 or 1";
    out.team = value.get<int>();
    return "";
  }
  if (key == "place") {
    if (!value.is_object() || !value.contains("at") || !finite_point(value["at"], out.at))
      return "\"place\" must be {\"at\": [x, y, z]} with finite numbers";
    return "";
  }
  if (key == "point") {
    if (!finite_point(value, out.at)) return "\"point\" must be [x, y, z] with finite numbers";
    return "";
  }
  if (key == "remove") {
    if (!value.is_number_integer() || value.get<int64_t>() < 0) return "\"remove\" must be a slot number, 0 or more";
    out.slot = value.get<int>();
    return "";
  }
  return usage;
}

void ProbeBattle::Step::run(ProbeSession& s) const {
  Main* main = s.main();
  Battle* b = main ? main->battle : nullptr;
  if (!b) {
    std::fprintf(stderr, "zemro-probe: battle: this session runs no battle (script key \"battle\")\n");
    std::exit(1);
  }
  if (what == "team") {
    b->_pick_team(team);
  } else if (what == "place") {
    b->_try_place(at);
  } else if (what == "point") {
    b->_try_place_point(at);
  } else if (what == "toggle_point") {
    b->_toggle_point();
  } else if (what == "remove") {
    const std::vector<ActiveRagdoll*> z = b->zemros();
    if (size_t(slot) < z.size()) b->_remove(z[size_t(slot)]);
  } else if (what == "clear") {
    b->_clear_all();
  } else if (what == "repeat") {
    b->_repeat_last();
  } else if (what == "start") {
    b->_start_fight();
  }
  Record o;
  o["phase"] = phase_name(b->phase());
  o["control"] = ProbeOutput::value(b->control());
  o["on_point"] = {b->on_point()[0], b->on_point()[1]};
  o["fit"] = {b->fit()[0].size(), b->fit()[1].size()};
  o["fight_t"] = ProbeOutput::value(b->fight_t());
  o["out_t"] = {ProbeOutput::value(b->out_t()[0]), ProbeOutput::value(b->out_t()[1])};
  o["labels"] = {b->labels()[0], b->labels()[1]};
  o["point"] = ProbeOutput::vec(b->point());
  o["records"] = records_of(*b);
  if (const Camera3D* cam = b->camera())
    o["camera"] = {{"pos", ProbeOutput::vec(cam->global_position())},
                   {"yaw", ProbeOutput::value(b->yaw())},
                   {"pitch", ProbeOutput::value(b->pitch())}};
  o["help"] = b->help_line() ? b->help_line()->text() : "";
  if (const BattleSetupPanel* p = b->setup_panel())
    o["setup"] = {{"shown", p->is_visible()},
                  {"team", b->sel_team()},
                  {"count", p->count_line()->text()},
                  {"start_enabled", !p->start_button()->is_disabled()},
                  {"repeat_shown", p->repeat_button()->is_visible()},
                  {"placing_point", b->placing_point()}};
  if (const Label3D* l = b->marker_label())
    o["marker"] = {{"shown", b->marker()->is_visible()}, {"text", l->text}, {"pos", ProbeOutput::vec(b->marker()->global_position())}};
  if (const MeshInstance3D* g = b->ghost()) {
    const MeshInstance3D* shown = b->point_ghost()->is_visible() ? b->point_ghost() : g;
    o["ghost"] = {{"shown", shown->is_visible()},
                  {"kind", shown == g ? "fighter" : "point"},
                  {"pos", ProbeOutput::vec(shown->global_position())}};
  }
  Record log = Record::array();
  for (const BattleLog::Line& l : b->log().lines()) log.push_back(l.text);
  o["log"] = log;
  s.out().report(s.time(), "battle", o);
}
