// The arm_pose and arm_presets steps, and the hand pose in the player's "arms" sample.
#include "probe_arm_poses.h"

#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/render/mesh_instance_3d.h"
#include "probe_arm_rig.h"
#include "probe_pose_rig.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;
using Json = nlohmann::json;

// Ends in "got " because both refusals in ArmPresetsStep::parse append the offending value as
// StepReader shows it.
constexpr const char* FORMS =
    "takes \"read\", \"load\", {\"save_preset\": ...}, {\"delete_preset\": ...} or {\"use\": ...}, got ";
// The key prefix of the "with" entries that change the aim record.
constexpr std::string_view AIM_PREFIX = "aim.";

// A gun by index or name, as its name.
bool read_gun_name(StepReader& r, std::string& out) {
  // -1 stands for "no gun read": a missing or refused field leaves it there, `out` is not touched
  // and the result is false. The two parse functions below ignore that result and go on with an
  // empty gun name.
  int gun = -1;
  if (const Json* g = r.raw("gun")) ProbeSteps::read_gun(r, *g, "gun", gun);
  if (gun >= 0) out = std::string(Gun::name_of(Gun::Id(gun)));
  return gun >= 0;
}

// Each "with" entry sets a key of the record, or removes it for null; "aim.KEY" acts inside the
// aim record.
void change(Json& record, const Json& with) {
  // A plain nlohmann object iterates in key order, so "aim" comes before any "aim.KEY". With
  // {"aim": null, "aim.KEY": 1} the old aim record is removed first and a new one is then built
  // that holds just KEY.
  for (const auto& [key, value] : with.items()) {
    Json* target = &record;
    std::string field = key;
    if (key.starts_with(AIM_PREFIX)) {
      field = key.substr(AIM_PREFIX.size());
      // operator[] adds a null "aim" when the key is absent, and anything that is not an object is
      // replaced by an empty one. Even a removal inside a missing aim record therefore leaves an
      // empty "aim" object behind.
      if (!record["aim"].is_object()) record["aim"] = Json::object();
      target = &record["aim"];
    }
    // Null is the removal mark, so this route cannot store a null in the record. Erasing a key
    // that is not there changes nothing.
    if (value.is_null())
      target->erase(field);
    else
      (*target)[field] = value;
  }
}

// The pose a save_preset step hands over: the gun's built-in pose or a stored record, changed
// key by key; "" when it reads as a whole pose.
std::string read_pose(StepReader& r, const std::string& gun, ArmPose& out) {
  const Json* given = r.raw("pose");
  const Json* with = r.raw("with", false);
  // "" here means that this function has no problem of its own to add, not that a pose was read;
  // `out` keeps its old content.
  if (!given || gun.empty()) return "";
  Json record;
  if (*given == "table") {
    const std::optional<Gun::Id> id = Gun::parse(gun);
    const ArmPose* table = id ? ArmPoses::find(*id) : nullptr;
    if (!table) return "the gun has no built-in pose";
    // Going through text gives a plain Json copy whatever JSON type to_json returns, so the
    // changes below edit this copy and not the built-in table.
    record = Json::parse(table->to_json().dump());
  } else if (given->is_object()) {
    record = *given;
  } else {
    return "field \"pose\" must be \"table\" or a record, got " + StepReader::shown(*given);
  }
  if (with && !with->is_object()) return "field \"with\" must be an object, got " + StepReader::shown(*with);
  // The changes go in before the check for a whole pose. A partial record can thus be completed by
  // "with", and a null for a key the pose needs makes the step fail below.
  if (with) change(record, *with);
  std::string why;
  const std::optional<ArmPose> pose = ArmPose::from_json(record, &why);
  if (!pose) return "the pose is not whole: " + why;
  out = *pose;
  return "";
}

// The rotation goes out as euler() gives it, in radians; the arm_rig step converts its own "rot"
// to degrees, so the two are not directly comparable.
Record transform_record(const Transform3D& xf) {
  return {{"pos", ProbeOutput::vec(xf.origin)}, {"rot", ProbeOutput::vec(xf.basis.euler())}};
}

// The melee weapon wins over the gun index while it is on. Null means that no model is held, and
// add_arms_sample then leaves "at" and "rot" out of the hands.
const SpatialNode* model_in_hand(const Player& p, const PlayerArms& a) {
  if (p.melee_on()) return p.melee() ? p.melee()->model.get() : nullptr;
  return Guns::is_valid(p.current()) ? a.weapon_models[size_t(p.current())] : nullptr;
}
}  // namespace

void ProbeArmPoses::add_arms_sample(const Player& p, Record& arms) {
  const PlayerArms* a = p.view();
  if (!a || !a->arms) return;
  using Source = PlayerArms::PoseSource;
  // Empty when the current index is no valid gun; the lookup in the active presets then searches
  // for an empty name.
  const std::string gun = Guns::is_valid(p.current()) ? std::string(Gun::name_of(Gun::Id(p.current()))) : "";
  Record pose;
  switch (a->pose_from) {
    case Source::PRESET: {
      // find is used because operator[] on the map would add an entry for the gun while merely
      // sampling. If the gun has no active preset, the source still reads "preset" and the name is
      // null.
      const auto it = ArmPresets::active.find(gun);
      pose = {{"source", "preset"}, {"name", it == ArmPresets::active.end() ? Record() : Record(it->second)}};
      break;
    }
    case Source::TABLE:
      pose = {{"source", "table"}, {"name", gun}};
      break;
    case Source::NONE:
      pose = {{"source", "none"}, {"name", nullptr}};
      break;
  }
  arms["pose"] = pose;
  arms["rig"] = transform_record(a->arms->transform());
  const SpatialNode* model = model_in_hand(p, *a);
  Record hands;
  for (int side = 0; side < 2; ++side) {
    const SpatialNode* h = a->arms->_hands[size_t(side)];
    // The rig's own record comes first, and the keys that depend on the node and the held model
    // are added to it.
    Record hand = ProbeArmRig::hand(*a->arms, side);
    hand["shown"] = h->is_visible();
    if (model) {
      // The inverse of the model's transform takes the hand into the model's frame, so a movement
      // shared by both cancels out. With an unturned model at (1, 0, 0) and a hand at (1, 0, 2),
      // "at" is (0, 0, 2).
      const Transform3D xf = model->global_transform().affine_inverse() * h->global_transform();
      hand["at"] = ProbeOutput::vec(xf.origin);
      hand["rot"] = ProbeOutput::vec(xf.basis.euler());
    }
    hands[side == 0 ? "r" : "l"] = hand;
  }
  arms["hands"] = hands;
  arms["calibrate"] = ProbePoseRig::calibrate_sample(*a->arms);
}

std::string ProbeArmPoses::ArmPoseStep::parse(const Json& v, ArmPoseStep& out) {
  StepReader r(v);
  read_gun_name(r, out.gun);
  std::string source = "table";
  r.text("source", source, false);
  if (r.ok() && source != "table" && source != "active")
    r.fail("field \"source\" must be \"table\" or \"active\", got " + StepReader::shown(source));
  out.active = source == "active";
  return r.finish();
}

void ProbeArmPoses::ArmPoseStep::run(ProbeSession& s) const {
  const std::optional<Gun::Id> id = Gun::parse(gun);
  // The active pose is looked up by name, the built-in one by gun id, so an unparsable name gives
  // no table pose. A null pointer prints as a null "entry".
  const ArmPose* p = active ? ArmPresets::pose_for(gun) : id ? ArmPoses::find(*id) : nullptr;
  Record info = {{"gun", gun}, {"source", active ? "active" : "table"}};
  info["entry"] = p ? Record(ArmPoses::entry(gun, *p)) : Record();
  s.out().report(s.time(), "arm_pose", info);
}

std::string ProbeArmPoses::ArmPresetsStep::parse(const Json& v, ArmPresetsStep& out) {
  if (v == "read" || v == "load") {
    out.op = v == "read" ? Op::READ : Op::LOAD;
    return "";
  }
  // Exactly one key is allowed, so a step does one operation and begin() below is that operation.
  if (!v.is_object() || v.size() != 1) return FORMS + StepReader::shown(v);
  const std::string key = v.begin().key();
  if (key == "save_preset")
    out.op = Op::SAVE_PRESET;
  else if (key == "delete_preset")
    out.op = Op::DELETE_PRESET;
  else if (key == "use")
    out.op = Op::USE;
  else
    return FORMS + StepReader::shown(v);
  StepReader r(v.begin().value());
  read_gun_name(r, out.gun);
  r.text("name", out.name);
  std::string problem;
  if (out.op == Op::SAVE_PRESET) problem = read_pose(r, out.gun, out.pose);
  // The pose problem is handed to the reader, so finish() is the single source of the message and
  // the operation's name is put before it once.
  if (!problem.empty()) r.fail(problem);
  problem = r.finish();
  return problem.empty() ? "" : key + ": " + problem;
}

void ProbeArmPoses::ArmPresetsStep::run(ProbeSession& s) const {
  // Stays empty for READ and LOAD; the other operations put the store's answer here. The store is
  // listed after the switch, so the printed presets and active names already show the operation's
  // effect.
  std::string result;
  switch (op) {
    case Op::READ:
      break;
    case Op::LOAD:
      ArmPresets::load_saved();
      break;
    case Op::SAVE_PRESET:
      result = ArmPresets::save_preset(gun, name, pose);
      break;
    case Op::DELETE_PRESET:
      result = ArmPresets::delete_preset(gun, name);
      break;
    case Op::USE:
      result = ArmPresets::use(gun, name);
      break;
  }
  // The six guns first, then any other gun name the file carried along.
  Record presets = Record::object();
  const auto list = [&](const std::string& g) {
    // Starting from an array makes a gun without presets print as [] and not as null.
    Record names = Record::array();
    for (const ArmPresets::Preset& p : ArmPresets::presets_for(g)) names.push_back(p.name);
    presets[g] = names;
  };
  for (std::string_view g : Gun::NAMES) list(std::string(g));
  for (const auto& [g, stored] : ArmPresets::presets)
    if (!Gun::parse(g)) list(g);
  Record active = Record::object();
  for (const auto& [g, n] : ArmPresets::active) active[g] = n;
  s.out().report(s.time(), "arm_presets", {{"result", result}, {"presets", presets}, {"active", active}});
}
