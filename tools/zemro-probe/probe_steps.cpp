// The step table and every step's reader.
#include "probe_steps.h"

#include <cmath>

#include "body_fields.h"
#include "game/body/ragdoll_body.h"
#include "platform/scene/scene.h"
#include "probe_lan_host.h"
#include "probe_night.h"
#include "probe_player_body.h"
#include "step_reader.h"

namespace {
// Checks JSON step entries, turns them into typed records and dispatches those records to their
// handlers. `ProbeSteps::read` takes an object with one key, finds the row of that kind and lets
// its reader fill `Step::args`; `run` later looks up the same row and hands the record to its
// handler. Entries have to be read in script order, because the readers share a `ReadContext`: a
// spawn adds its name there, and later steps are checked against it. A reader answers with a
// problem text, and an empty text means that the step is sound.
constexpr double TICK_S = Scene::TICK;

// A name an earlier spawn step gave.
bool known(StepReader& r, const ProbeSteps::ReadContext& cx, const std::string& name) {
  // A hosted match names its remotes and bots itself, as they come.
  if (!r.ok() || cx.names.count(name) || ProbeLanHost::is_match_name(name) ||
      ProbeNight::is_pumpkin_name(name))
    return r.ok();
  // Reached only while the reader has no problem yet, so an unknown name is never reported on top
  // of an earlier fault in the same step.
  return r.fail("no earlier step spawned \"" + name + "\"");
}

// The `&&` skips the name check when "who" itself could not be read. Callers may ignore the
// result, since a problem stays in `r` and comes out through `finish`.
bool read_who(StepReader& r, const ProbeSteps::ReadContext& cx, std::string& out) {
  return r.text("who", out) && known(r, cx, out);
}
}  // namespace

// Built once, on the first call, and kept for the life of the program, so pointers to its rows
// stay valid. Each `row<T>` ties a script name to `T::read` and `T::run`. The order here sets only
// the order of `kind_names`; it need not match `Args`, because the handler picks its record by
// type. That does require each row's type to be exactly one alternative of `Args`.
const std::vector<ProbeSteps::Kind>& ProbeSteps::table() {
  static const std::vector<Kind> kinds = {
      row<Spawn>("spawn"),
      row<Sample>("sample"),
      row<Goal>("goal"),
      row<Wait>("wait"),
      row<Push>("push"),
      row<ShoveOff>("shove_off"),
      row<Set>("set"),
      row<Face>("face"),
      row<Wound>("wound"),
      row<Organs>("organs"),
      row<GunInfo>("gun_info"),
      row<Store>("store"),
      row<Bench>("bench"),
      row<MakeGib>("gib"),
      row<CountGibs>("gibs"),
      row<Spray>("spray"),
      row<Splat>("splat"),
      row<BloodClear>("blood_clear"),
      row<BloodStats>("blood_stats"),
      row<Shoot>("shoot"),
      row<Blade>("blade"),
      row<Blow>("blow"),
      row<Blast>("blast"),
      row<Chart>("chart"),
      row<TimeScale>("time_scale"),
      row<Box>("box"),
      row<Gun>("gun"),
      row<Fire>("fire"),
      row<Tear>("tear"),
      row<Pour>("pour"),
      row<Film>("film"),
      row<ProbePlayer::PlacePlayer>("place_player"),
      row<ProbePlayer::Look>("look"),
      row<ProbePlayer::Hold>("hold"),
      row<ProbePlayer::Release>("release"),
      row<ProbePlayer::Tap>("tap"),
      row<ProbePlayer::Click>("click"),
      row<ProbePlayer::Pointer>("pointer"),
      row<KatanaInfo>("katana_info"),
      row<Props>("props"),
      row<Wielder>("wielder"),
      row<Swing>("swing"),
      row<Throw>("throw"),
      row<Plant>("plant"),
      row<Joints>("joints"),
      row<ArsenalStep>("arsenal"),
      row<ProbePlayerCombat::SetPlayer>("set_player"),
      row<ProbePlayerCombat::Zones>("zones"),
      row<ProbePlayerBody::Possess>("possess"),
      row<ProbeTouch::Touch>("touch"),
      row<ProbeTouch::TouchDrag>("touch_drag"),
      row<ProbeTouch::TouchEditor>("touch_editor"),
      row<ProbeTouch::TouchLayoutStep>("touch_layout"),
      row<ProbeTouch::BattleTouchStep>("battle_touch"),
      row<ProbeTouch::Actions>("actions"),
      row<ProbePlayerBody::ReleaseBody>("release_body"),
      row<ProbePlayerBody::ArmsView>("arms_view"),
      row<ProbeCover::CoverBox>("cover"),
      row<ProbeCover::Query>("query"),
      row<ProbeCover::Queries>("queries"),
      row<ProbeMaps::Maps>("maps"),
      row<ProbeMaps::LevelStep>("level"),
      row<ProbeLan::Status>("lan_status"),
      row<ProbeLan::Entities>("entities"),
      row<ProbeLan::Listen>("lan_listen"),
      row<ProbeLan::Leave>("lan_leave"),
      row<ProbeLan::Peer>("peer"),
      row<ProbeLan::PeerSend>("peer_send"),
      row<ProbeLan::PeerRaw>("peer_raw"),
      row<ProbeLan::PeerClose>("peer_close"),
      row<ProbeLan::PeerLog>("peer_log"),
      row<ProbeLan::PeerInput>("peer_input"),
      row<ProbeLan::Respawn>("lan_respawn"),
      row<ProbeLan::PeerStream>("peer_stream"),
      row<ProbeLan::Copies>("copies"),
      row<ProbeEditor::EditorStep>("editor"),
      row<ProbeEditor::PressStep>("press"),
      row<ProbeMenu::Ui>("ui"),
      row<ProbeLanPage::Step>("lan_page"),
      row<ProbeArmPoses::ArmPoseStep>("arm_pose"),
      row<ProbeArmPoses::ArmPresetsStep>("arm_presets"),
      row<ProbeArmRig::ArmRigStep>("arm_rig"),
      row<ProbeBlade::Spawner>("spawner"),
      row<ProbePoseRig::PoseRigStep>("pose_rig"),
      row<ProbePoseRig::KeyStep>("key"),
      row<ProbePoseRig::CalibrateStep>("calibrate"),
      row<ProbeBattle::Step>("battle"),
      row<ProbeNight::Free>("free"),
      row<ProbeOverlay::Overlay>("overlay"),
      row<ProbeNight::Night>("night"),
      row<ProbeArmBench::Step>("arm_bench"),
      row<ProbeMind::PlayerFire>("player_fire"),
      row<ProbeMind::HeardShot>("heard_shot"),
      row<ProbeMind::NearMiss>("near_miss"),
      row<ProbeMind::Point>("point"),
      row<ProbeMind::Drop>("drop"),
      row<ProbeMind::OrderStep>("order"),
      row<ProbeMind::ObjectiveStep>("objective"),
  };
  return kinds;
}

// A linear search that compares the text of the names. The result points into the static table, so
// the caller neither owns nor frees it.
const ProbeSteps::Kind* ProbeSteps::find(std::string_view name) {
  for (const Kind& k : table())
    if (name == k.name) return &k;
  return nullptr;
}

// The separator goes before each name but the first, which gives "spawn, sample, goal" with no
// comma at either end.
std::string ProbeSteps::kind_names() {
  std::string out;
  for (const Kind& k : table()) out += (out.empty() ? "" : ", ") + std::string(k.name);
  return out;
}

// The size check comes first because the code below takes the first key as the kind. `out` may be
// partly filled when a problem is returned: the index and kind are set before the reader runs, and
// the row moves its record into `args` even if reading failed. Use `out` only after an empty
// result.
std::string ProbeSteps::read(const nlohmann::json& entry, int index, ReadContext& cx, Step& out) {
  if (!entry.is_object() || entry.size() != 1)
    return "must be an object with one key, the step's kind, got " + StepReader::shown(entry);
  const std::string& kind = entry.begin().key();
  const Kind* k = find(kind);
  if (!k) return "unknown step kind \"" + kind + "\" (known: " + kind_names() + ")";
  out.index = index;
  out.kind = kind;
  const std::string problem = k->read(entry.begin().value(), cx, out.args);
  // Puts the kind in front of the reader's text, so a negative wait reads "wait: must be at least
  // 0 s, got ...".
  return problem.empty() ? "" : kind + ": " + problem;
}

// Needs a step that `read` accepted. The lookup is not tested for null, and the handler's
// `std::get` throws if `args` holds another type than the one `kind` names.
void ProbeSteps::run(ProbeSession& s, const Step& step) {
  find(step.kind)->run(s, step.args);
}

// ---- the readers ---------------------------------------------------------------------------

std::string ProbeSteps::Spawn::read(const nlohmann::json& v, ReadContext& cx, Spawn& out) {
  StepReader r(v);
  if (r.text("as", out.as)) {
    // An empty name is refused because the session's name lookups return "" for a body or object
    // without a script name.
    if (out.as.empty()) {
      r.fail("field \"as\" must not be empty");
    } else if (cx.names.count(out.as) || cx.objects.count(out.as)) {
      // Bodies and objects share one set of names, so a body cannot take the name of an earlier
      // box or gun either.
      r.fail("an earlier step spawned \"" + out.as + "\" already");
    }
  }
  // `bodies` counts the spawns accepted so far: with a limit of 2, the third spawn finds 2 >= 2
  // and fails.
  if (r.ok() && cx.bodies >= cx.max_bodies)
    r.fail("a body past the script's limit of " + std::to_string(cx.max_bodies) +
           " (the field \"max_bodies\" of the script raises it, up to " + std::to_string(MAX_BODIES_LIMIT) +
           ")");
  r.vec3("pos", out.pos, true, MAX_COORD_M);
  r.number("yaw", out.yaw, false);
  r.flag("geared", out.geared, false);
  r.flag("player_body", out.player_body, false);
  int64_t team = -1;
  // Read into a wide integer first and narrowed only once the range -1 to 1 has been checked.
  if (r.whole("team", team, false, -1, 1)) out.team = int(team);
  // Two kinds of null meet here: a null pointer means the field is absent and the default,
  // watching the player, stays; a JSON null means the body watches nothing.
  if (const nlohmann::json* target = r.raw("target", false)) {
    if (target->is_null())
      out.target_player = false;
    else if (*target != "player")
      r.fail("field \"target\" must be \"player\" or null, got " + StepReader::shown(*target));
  }
  if (const nlohmann::json* kit = r.raw("kit", false)) {
    if (kit->is_object())
      out.kit = *kit;
    else
      r.fail("field \"kit\" must be an object, got " + StepReader::shown(*kit));
  }
  std::string problem = r.finish();
  // The name and the count are recorded only once the whole step is sound, so a refused spawn
  // neither takes a name nor uses up the body limit.
  if (problem.empty()) {
    cx.names.insert(out.as);
    ++cx.bodies;
  }
  return problem;
}

std::string ProbeSteps::Sample::read(const nlohmann::json& v, ReadContext& cx, Sample& out) {
  StepReader r(v);
  r.flag("arena_guns", out.arena_guns, false);
  // "who" may be left out only when the arena's guns are asked for. "player" and names of objects
  // are accepted here, and other names must pass as bodies.
  if (r.names("who", out.who, !out.arena_guns))
    for (const std::string& n : out.who)
      if (n != "player" && !cx.objects.count(n)) known(r, cx, n);
  std::vector<std::string> parts;
  if (r.has("parts") && r.names("parts", parts))
    for (const std::string& n : parts) {
      const int p = RagdollBody::part_index(n);
      if (p < 0)
        r.fail("field \"parts\": no part named \"" + n + "\"");
      else
        out.parts.push_back(p);
    }
  // "every" takes a number or the word "frame", so the raw value is looked at before the number is
  // read. If the field is absent, the pointer stays null and the number read below, which requires
  // it, deals with that.
  const nlohmann::json* every = r.has("every") ? r.raw("every") : nullptr;
  if (every && every->is_string() && every->get<std::string>() == "frame") {
    // A negative period is the mark for "after every frame"; the number branch has 0 as its lower
    // bound, so the two cannot be confused. There, 0.005 s is refused as shorter than a tick of
    // about 0.0083 s, while 0.01 s passes.
    out.every = -1.0;
  } else if (r.number("every", out.every, true, 0.0) && out.every > 0.0 && out.every < TICK_S)
    r.fail("field \"every\" must be 0 (once) or at least one tick (1/120 s), got " +
           StepReader::shown(v["every"]));
  return r.finish();
}

// Speed and stop distance are optional and keep the record's defaults of 0.9 m/s and 0.5 m when
// left out.
std::string ProbeSteps::Goal::read(const nlohmann::json& v, ReadContext& cx, Goal& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  r.vec3("pos", out.pos, true, MAX_COORD_M);
  r.number("speed", out.speed, false, 0.0f);
  r.number("stop", out.stop, false, 0.0f);
  return r.finish();
}

// The value is a bare number, not an object with fields, so no `StepReader` is used and each check
// returns its own message.
std::string ProbeSteps::Wait::read(const nlohmann::json& v, ReadContext&, Wait& out) {
  if (!v.is_number()) return "takes a number of seconds, got " + StepReader::shown(v);
  out.seconds = v.get<double>();
  // Written as a negated comparison so that a NaN, which fails every comparison, is refused too.
  if (!(out.seconds >= 0.0)) return "must be at least 0 s, got " + StepReader::shown(v);
  if (!(out.seconds <= MAX_WAIT_S))
    return "must be at most one simulated day (86400 s), got " + StepReader::shown(v);
  return "";
}

std::string ProbeSteps::ShoveOff::read(const nlohmann::json& v, ReadContext& cx, ShoveOff& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  if (r.vec3("dir", out.dir)) {
    // A tilted direction is refused, not flattened, so y has to be exactly 0.
    if (out.dir.y != 0.0f) {
      r.fail("field \"dir\" must be horizontal (its y 0)");
    } else if (glm::length(out.dir) < 1e-6f) {
      // Caught before the normalising below, which would divide by a length of zero or nearly
      // zero.
      r.fail("field \"dir\" must not be zero");
    } else {
      // Only the heading counts, not the length given: [3, 0, 4] becomes [0.6, 0, 0.8].
      out.dir = glm::normalize(out.dir);
    }
  }
  return r.finish();
}

std::string ProbeSteps::Push::read(const nlohmann::json& v, ReadContext& cx, Push& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  std::string part;
  if (r.text("part", part)) {
    // `part_index` gives a negative number for an unknown name, so the sign is tested before the
    // index can be used.
    out.part = RagdollBody::part_index(part);
    if (out.part < 0) r.fail("no part is named \"" + part + "\"");
  }
  // The limit holds for the length of the vector, not for each axis: [6000, 0, 8000] is exactly
  // 10000 long and passes, while [8000, 0, 8000] is about 11314 long and fails.
  if (r.vec3("impulse", out.impulse) && !(glm::length(out.impulse) <= MAX_IMPULSE))
    r.fail("field \"impulse\" must be at most 10000 N s long, got " + StepReader::shown(v["impulse"]));
  return r.finish();
}

std::string ProbeSteps::Set::read(const nlohmann::json& v, ReadContext& cx, Set& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  // Stays null when the field name is missing or unknown. The value is then stored but not
  // checked, as there is no field to check it against.
  const BodyFields::Field* field = nullptr;
  if (r.text("field", out.field)) {
    field = BodyFields::find(out.field);
    if (!field) r.fail("no field \"" + out.field + "\" may be set (known: " + BodyFields::names() + ")");
  }
  if (const nlohmann::json* value = r.raw("value")) {
    out.value = *value;
    if (field) {
      // What counts as a valid value depends on the field, so the check is left to `BodyFields`,
      // and its message is passed on as it is.
      const std::string problem = BodyFields::check(*field, out.value);
      if (!problem.empty()) r.fail(problem);
    }
  }
  return r.finish();
}

std::string ProbeSteps::Face::read(const nlohmann::json& v, ReadContext& cx, Face& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  r.number("yaw", out.yaw);
  return r.finish();
}

std::string ProbeSteps::Wound::read(const nlohmann::json& v, ReadContext& cx, Wound& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  std::string part;
  if (r.text("part", part)) {
    out.part = RagdollBody::part_index(part);
    if (out.part < 0) r.fail("no part is named \"" + part + "\"");
  }
  // The rate is required and capped at a body's whole blood per second; the point and the normal
  // keep the record's defaults when left out.
  r.number("rate", out.rate, true, 0.0f, MAX_WOUND_RATE);
  r.flag("arterial", out.arterial, false);
  r.vec3("at", out.at, false);
  r.vec3("normal", out.normal, false);
  return r.finish();
}

namespace {

// On an unknown name `out` is left negative, so the index may be used only if the step as a whole
// was accepted.
bool read_part(StepReader& r, int& out) {
  std::string part;
  if (!r.text("part", part)) return false;
  out = RagdollBody::part_index(part);
  if (out < 0) return r.fail("no part is named \"" + part + "\"");
  return true;
}

// Checks that a direction has some length but does not normalise it: `out` keeps the length the
// script gave.
bool read_dir(StepReader& r, const char* key, glm::vec3& out, bool required = true) {
  if (!r.vec3(key, out, required, ProbeSteps::MAX_COORD_M)) return false;
  if (!(glm::length(out) > 1e-6f)) return r.fail(std::string("field \"") + key + "\" must not be zero");
  return true;
}

}  // namespace

std::string ProbeSteps::Shoot::read(const nlohmann::json& v, ReadContext& cx, Shoot& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  read_part(r, out.part);
  // The name is looked up while reading, so a misspelt calibre is reported before the session
  // runs. Left out, it stays "9mm".
  if (r.text("cal", out.cal, false) && !ProbeSteps::caliber(out.cal))
    r.fail("no calibre is named \"" + out.cal + "\"");
  r.vec3("at", out.at, false, MAX_COORD_M);
  read_dir(r, "dir", out.dir);
  r.flag("local", out.local, false);
  // The presence of "point" selects the exact hit, and "normal" then becomes required; without
  // "point" the normal is not read here.
  out.has_point = r.has("point");
  if (out.has_point) {
    r.vec3("point", out.point, true, MAX_COORD_M);
    read_dir(r, "normal", out.normal);
  }
  return r.finish();
}

std::string ProbeSteps::Blade::read(const nlohmann::json& v, ReadContext& cx, Blade& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  read_part(r, out.part);
  r.vec3("at", out.at, false, MAX_COORD_M);
  read_dir(r, "dir", out.dir);
  r.vec3("plane", out.plane, true, MAX_COORD_M);
  // Recorded apart from the vector, so the handler can tell a given normal from one left at its
  // zero default.
  out.has_normal = r.has("normal");
  if (out.has_normal) read_dir(r, "normal", out.normal);
  r.flag("local", out.local, false);
  return r.finish();
}

std::string ProbeSteps::Blow::read(const nlohmann::json& v, ReadContext& cx, Blow& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  read_part(r, out.part);
  if (r.vec3("impulse", out.impulse) && !(glm::length(out.impulse) <= MAX_IMPULSE))
    r.fail("field \"impulse\" must be at most 10000 N s long, got " + StepReader::shown(v["impulse"]));
  r.vec3("at", out.at, false, MAX_COORD_M);
  return r.finish();
}

std::string ProbeSteps::Blast::read(const nlohmann::json& v, ReadContext& cx, Blast& out) {
  StepReader r(v);
  // Accepts one name or a list. A single name is stored as a list of one, so the handler has one
  // form to deal with.
  if (r.has("who") && v["who"].is_string()) {
    std::string one;
    if (r.text("who", one)) {
      known(r, cx, one);
      out.who = {one};
    }
  } else if (r.names("who", out.who)) {
    for (const std::string& n : out.who) known(r, cx, n);
  }
  r.vec3("origin", out.origin, true, MAX_COORD_M);
  r.number("k", out.k, true, 0.0f, 1.0f);
  r.number("tear", out.tear, false, 0.0f, 100.0f);
  return r.finish();
}

// Matches the `name` held in each record, not the constant's identifier. The pointer refers to the
// shared record, so the caller must not free it; null means that none of the listed calibres has
// that name.
const CaliberRecord* ProbeSteps::caliber(std::string_view name) {
  for (const CaliberRecord* c : {&Calibers::NINE_MM, &Calibers::RIFLE, &Calibers::FIVE_FOUR_FIVE,
                                 &Calibers::FIVE_FIVE_SIX, &Calibers::BUCK, &Calibers::SHRAPNEL})
    if (c->name == name) return c;
  return nullptr;
}

std::string ProbeSteps::Organs::read(const nlohmann::json& v, ReadContext& cx, Organs& out) {
  StepReader r(v);
  read_who(r, cx, out.who);
  return r.finish();
}
