// The gun_info step: what the catalogue, the parts rules and the model builder make of a gun.
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/spatial_node.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

// Counts the descendants of n but not n itself; a null node counts as 0, so callers can pass a
// lookup that found nothing.
size_t meshes_under(const Node* n) {
  if (!n) return 0;
  size_t count = 0;
  for (const auto& c : n->children())
    count += (dynamic_cast<const MeshInstance3D*>(c.get()) ? 1 : 0) + meshes_under(c.get());
  return count;
}

}  // namespace

// The output is reset to -1 before anything is read, so after a refusal it holds no gun, and
// read_fitted_build() can tell by the sign that there is nothing to check a build against.
bool ProbeSteps::read_gun(StepReader& r, const nlohmann::json& v, const char* key, int& out) {
  out = -1;
  // A whole number is taken as it stands, never narrowed: 4294967296 is no gun, not gun 0.
  if (StepReader::whole_within(v, 0, Guns::COUNT - 1)) {
    out = v.get<int>();
  } else if (v.is_string()) {
    if (const std::optional<::Gun::Id> gun = ::Gun::parse(v.get<std::string>())) out = *gun;
  }
  if (Guns::is_valid(out)) return true;
  out = -1;
  return r.fail("field \"" + std::string(key) + "\" must be a gun index 0 to 5 or a gun's name, got " +
                StepReader::shown(v));
}

// Reads the shape of a build only: {"slot": "id"} or [["slot", "id"]]. Whether the slots and ids
// suit a gun is left to read_fitted_build(). Entries are set as they are met, so after a refusal
// the output may hold those before the bad one.
bool ProbeSteps::read_build(StepReader& r, const nlohmann::json& v, GunBuild& out) {
  // No gun has more slots than there are kinds of slot; a larger build is refused before it
  // is read.
  constexpr size_t MOST = GunParts::SLOT_ORDER.size();
  if ((v.is_object() || v.is_array()) && v.size() > MOST)
    return r.fail("field \"build\" has " + std::to_string(v.size()) + " entries; a gun has at most " +
                  std::to_string(MOST) + " slots");
  if (v.is_object()) {
    for (const auto& [slot, id] : v.items()) {
      if (!id.is_string())
        return r.fail("field \"build\" must map slots to texts, got " + StepReader::shown(v));
      out.set(slot, id.get<std::string>());
    }
    return true;
  }
  if (v.is_array()) {
    for (const nlohmann::json& e : v) {
      if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string())
        return r.fail("field \"build\" as a list takes [slot, id] pairs of texts, got " +
                      StepReader::shown(e));
      out.set(e[0].get<std::string>(), e[1].get<std::string>());
    }
    return true;
  }
  return r.fail("field \"build\" must be an object or a list of [slot, id] pairs, got " +
                StepReader::shown(v));
}

// The gun has to be read before its build. A gun below 0 returns false without adding a message of
// its own.
bool ProbeSteps::read_fitted_build(StepReader& r, const nlohmann::json& v, int gun, GunBuild& out) {
  if (!read_build(r, v, out) || gun < 0) return false;
  // A build from outside goes through the one check of the catalogue.
  const std::string problem = Guns::check(gun, out);
  return problem.empty() || r.fail("field \"build\": " + problem);
}

std::string ProbeSteps::GunInfo::read(const nlohmann::json& v, ReadContext&, GunInfo& out) {
  StepReader r(v);
  if (const nlohmann::json* gun = r.raw("gun")) read_gun(r, *gun, "gun", out.gun);
  // The build is read without the catalogue check, so one that breaks the parts rules still
  // reaches run(), which lists what is wrong with it under "problems".
  if (const nlohmann::json* build = r.raw("build", false)) read_build(r, *build, out.build);
  r.flag("hands", out.hands, false);
  // The nested object gets a reader of its own; its message is passed on with the field's name in
  // front. ask_clash lets run() tell a question that was not asked, reported as null, from one
  // with an answer.
  if (const nlohmann::json* clash = r.raw("clash", false)) {
    StepReader c(*clash);
    c.text("slot", out.clash_slot);
    c.text("id", out.clash_id);
    const std::string problem = c.finish();
    if (!problem.empty()) r.fail("field \"clash\": " + problem);
    out.ask_clash = true;
  }
  return r.finish();
}

void ProbeSteps::GunInfo::run(ProbeSession& s) const {
  const WeaponRecord& w = Guns::weapon(gun, build);
  const std::string& name = Guns::WEAPONS[size_t(gun)].name;
  const auto model = Guns::build_model(w, hands);
  Record info;
  info["record"] = w.to_json();
  info["problems"] = GunParts::problems(name, build);
  info["clash"] = ask_clash ? Record(GunParts::clash(name, build, clash_slot, clash_id)) : Record();
  // This is the position relative to the node's parent, while "mag_hold" and the hands are given
  // as global positions.
  info["muzzle"] = ProbeOutput::vec(model->get_node_as<SpatialNode>("Muzzle")->position());
  Record boxes = Record::array();
  for (const auto& [size, centre] : Guns::boxes(w))
    boxes.push_back({ProbeOutput::vec(size), ProbeOutput::vec(centre)});
  info["boxes"] = boxes;
  const Node* look = model->get_node("Model");
  // Meshes under "Mag" are added to those under "Model", but without a "Model" node the total is 0
  // whatever the magazine holds.
  info["blocks"] = meshes_under(look) + (look ? meshes_under(model->get_node("Mag")) : 0);
  const auto* hold = model->get_node_as<SpatialNode>("Mag/MagHold");
  info["mag_hold"] = hold ? ProbeOutput::vec(hold->global_position()) : Record();
  Record hand_list = Record::array();
  // The model keeps its hands as object ids in its metadata. Without such a list the result is an
  // empty array, and an id that no longer leads to a spatial node is passed over.
  if (const auto* ids = std::get_if<std::vector<ObjectId>>(&model->get_meta("hands"))) {
    for (const ObjectId& id : *ids) {
      const auto* hand = dynamic_cast<const SpatialNode*>(Object::from_id(id));
      if (!hand) continue;
      const auto* kind = std::get_if<std::string>(&hand->get_meta("kind"));
      hand_list.push_back({{"kind", kind ? *kind : ""}, {"pos", ProbeOutput::vec(hand->global_position())}});
    }
  }
  info["hands"] = hand_list;
  Record points = Record::object();
  for (const auto& [slot, p] : Guns::slot_points(w)) points[slot] = ProbeOutput::vec(p);
  info["slot_points"] = points;
  Record names = Record::object();
  // Goes through the slots the gun offers rather than the entries of the build, so a slot the
  // build does not mention is listed as well.
  for (const auto& [slot, rec] : GunParts::slots(name))
    names[slot] = GunParts::part_name(name, slot, build.get(slot));
  info["part_names"] = names;
  s.out().report(s.time(), "gun_info", info);
}
