/*
 * Reads map steps from a script's JSON and carries them out against the map store and the arena
 * the session runs. A step is first parsed into a plain struct, where an empty string means
 * success and any other text is the problem; its run method later acts on the session and prints
 * one record stamped with the session's time. Map records written inline pass through
 * MapPieces::clean before they are built from or saved, while a map named by id is taken as the
 * store loads it.
 */
#include "probe_maps.h"

#include <cmath>

#include "game/modes/cemetery.h"
#include "game/modes/level.h"
#include "game/modes/map_pieces.h"
#include "game/modes/map_store.h"
#include "game/shell/main.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/world3d.h"
#include "probe_output.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

// One non-finite component turns the whole point into null, because JSON has no way to write NaN
// or infinity.
Record vec_or_null(const glm::vec3& v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return nullptr;
  return ProbeOutput::vec(v);
}

Record vec_list(const std::vector<glm::vec3>& points) {
  Record out = Record::array();
  for (const glm::vec3& p : points) out.push_back(ProbeOutput::vec(p));
  return out;
}

Record entry_record(const MapEntry& e) {
  return {{"id", e.id}, {"name", e.name}, {"builtin", e.builtin}};
}

// A map that does not load prints as {}, so the result of "load" is an object either way.
Record record_or_empty(const std::optional<MapRecord>& m) {
  return m ? m->to_json() : Record::object();
}

// takes_record decides both what parse accepts as the value and which field it fills: an object
// goes to record, a text to text.
struct OpName {
  const char* key;
  ProbeMaps::Maps::Op op;
  bool takes_record;
};
// "list" has no row because it is a bare string, handled before this table is searched. An op
// without a row here is answered with OPS_TEXT.
constexpr OpName OPS[] = {
    {"load", ProbeMaps::Maps::Op::LOAD, false},  {"name_of", ProbeMaps::Maps::Op::NAME_OF, false},
    {"save", ProbeMaps::Maps::Op::SAVE, true},   {"delete", ProbeMaps::Maps::Op::DELETE, false},
    {"clean", ProbeMaps::Maps::Op::CLEAN, true}, {"file_name", ProbeMaps::Maps::Op::FILE_NAME, false},
};
constexpr const char* OPS_TEXT =
    "\"list\", {\"load\": id}, {\"name_of\": id}, {\"save\": record}, {\"delete\": id}, {\"clean\": record} "
    "or {\"file_name\": text}";
}  // namespace

void ProbeMaps::read_script_key(StepReader& r, std::optional<nlohmann::json>& out) {
  const nlohmann::json* map = r.raw("map", false);
  // An absent key is no error: out keeps its value and the script simply names no map.
  if (!map) return;
  // Only the JSON type is checked here; whether an id loads is found out in resolve.
  if (!map->is_string() && !map->is_object()) {
    r.fail("field \"map\" must be a map id or a map record, got " + StepReader::shown(*map));
    return;
  }
  out = *map;
}

// The map must be a text or an object, as read_script_key ensures, since get<std::string>() throws
// on other types. The record is written only on success.
std::string ProbeMaps::resolve(const nlohmann::json& map, nlohmann::json& record) {
  if (map.is_object()) {
    record = nlohmann::json(MapPieces::clean(map).to_json());
    return "";
  }
  const std::string id = map.get<std::string>();
  const std::optional<MapRecord> loaded = MapStore::load_map(id);
  if (!loaded) return "the map \"" + id + "\" does not load";
  record = nlohmann::json(loaded->to_json());
  return "";
}

// ---- maps ------------------------------------------------------------------------------------

std::string ProbeMaps::Maps::parse(const nlohmann::json& v, Maps& out) {
  if (v.is_string() && v.get<std::string>() == "list") {
    out.op = Op::LIST;
    return "";
  }
  // Exactly one key is required, so begin() below is the whole step. {"load": "a", "delete": "b"}
  // is refused instead of running one of the two, and {} never reaches begin().
  if (!v.is_object() || v.size() != 1)
    return std::string("takes ") + OPS_TEXT + ", got " + StepReader::shown(v);
  const std::string key = v.begin().key();
  const nlohmann::json& value = v.begin().value();
  for (const OpName& o : OPS) {
    if (key != o.key) continue;
    out.op = o.op;
    if (o.takes_record) {
      if (!value.is_object()) return key + ": must be a map record, got " + StepReader::shown(value);
      out.record = value;
    } else {
      if (!value.is_string()) return key + ": must be text, got " + StepReader::shown(value);
      out.text = value.get<std::string>();
    }
    return "";
  }
  // Reached by an object whose single key matches no row, such as {"copy": "a"}.
  return std::string("takes ") + OPS_TEXT + ", got " + StepReader::shown(v);
}

void ProbeMaps::Maps::run(ProbeSession& s) const {
  // Starts as null and stays so for DELETE, which therefore prints "result": null.
  Record result;
  switch (op) {
    case Op::LIST:
      result = Record::array();
      for (const MapEntry& e : MapStore::list()) result.push_back(entry_record(e));
      break;
    case Op::LOAD:
      result = record_or_empty(MapStore::load_map(text));
      break;
    case Op::NAME_OF:
      result = MapStore::name_of(text);
      break;
    case Op::SAVE:
      // Prints what save_map returns, not the cleaned record; the "clean" op shows that record
      // without saving it.
      result = MapStore::save_map(MapPieces::clean(record));
      break;
    case Op::DELETE:
      MapStore::delete_map(text);
      break;
    case Op::CLEAN:
      result = MapPieces::clean(record).to_json();
      break;
    case Op::FILE_NAME:
      result = MapStore::file_name(text);
      break;
  }
  Record r = Record::object();
  r["result"] = result;
  s.out().report(s.time(), "maps", r);
}

// ---- level -----------------------------------------------------------------------------------

std::string ProbeMaps::LevelStep::parse(const nlohmann::json& v, LevelStep& out) {
  StepReader r(v);
  if (const nlohmann::json* path = r.raw("path", false)) {
    // The path gets a reader of its own so that its problems can be passed on with the prefix
    // "path: ".
    StepReader p(*path);
    p.vec3("from", out.from, true, ProbeSteps::MAX_COORD_M);
    p.vec3("to", out.to, true, ProbeSteps::MAX_COORD_M);
    if (const std::string problem = p.finish(); !problem.empty()) r.fail("path: " + problem);
    out.has_path = true;
  }
  return r.finish();
}

void ProbeMaps::LevelStep::run(ProbeSession& s) const {
  const Level* level = s.main() ? s.main()->level : nullptr;
  // Without a running game or a level the step prints nothing.
  if (!level) return;
  Record r = Record::object();
  r["half"] = ProbeOutput::value(level->half_size());
  r["player_spawn"] = ProbeOutput::vec(level->player_spawn);
  r["battle_point"] = vec_or_null(level->battle_point());
  r["spawn_points"] = vec_list(level->spawn_points);
  r["high_spots"] = vec_list(level->high_spots());
  Record drops = Record::array();
  for (const DropPoint& d : level->drop_points)
    drops.push_back({{"pos", ProbeOutput::vec(d.pos)}, {"dir", ProbeOutput::vec(d.dir)}});
  r["drop_points"] = drops;
  Record guns = Record::array();
  for (const WeaponPoint& w : level->weapon_points)
    guns.push_back({{"pos", ProbeOutput::vec(w.pos)}, {"gun", w.gun}, {"yaw", ProbeOutput::value(w.yaw)}});
  r["weapon_points"] = guns;
  Record rigid = Record::array();
  int cover = 0;
  // Looks at the level's direct children only, so a body nested deeper is neither listed nor
  // counted. One child can be both a rigid body and cover.
  for (const auto& c : level->children()) {
    if (auto* body = dynamic_cast<const RigidBody*>(c.get()))
      rigid.push_back({{"name", body->name()}, {"pos", ProbeOutput::vec(body->global_position())}});
    if (c->is_in_group("cover")) ++cover;
  }
  r["rigid"] = rigid;
  r["cover"] = cover;
  // "rise_points", "lights" and "props" are printed for a cemetery alone; other arenas leave the
  // keys out.
  if (const auto* cemetery = dynamic_cast<const Cemetery*>(level)) {
    r["rise_points"] = vec_list(cemetery->rise_points);
    Record lights = Record::array();
    for (const Cemetery::Flame& f : cemetery->flames()) {
      const OmniLight3D* l = f.light.get();
      // A flame whose light is gone is skipped, so the list can be shorter than flames().
      if (!l) continue;
      lights.push_back({{"pos", ProbeOutput::vec(l->global_position())},
                        {"base", ProbeOutput::value(f.base)},
                        {"energy", ProbeOutput::value(l->energy)}});
    }
    r["lights"] = lights;
    Record props = Record::object();
    for (const auto& [name, list] : cemetery->props()) props[name] = list.size();
    r["props"] = props;
  }
  const NavMap& walk = level->world3d()->service<NavService>().map();
  r["nav"] = {{"polygons", walk.polygon_count()}, {"area", ProbeOutput::value(walk.area())}};
  if (has_path) {
    const std::vector<glm::vec3> points = walk.path(from, to);
    // Sums the straight pieces between neighbouring points: (0,0,0), (3,0,0), (3,0,4) gives 3 + 4
    // = 7. Starting at index 1 leaves an empty or one-point path at length 0.
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) length += glm::distance(points[i - 1], points[i]);
    r["path"] = {{"points", vec_list(points)}, {"length", ProbeOutput::value(length)}};
  }
  s.out().report(s.time(), "level", r);
}
