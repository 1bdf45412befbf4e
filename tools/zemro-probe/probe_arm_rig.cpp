// The arm_rig step and the rig's part of the player's "arms" sample.
#include "probe_arm_rig.h"

#include "game/core/weapon_record.h"
#include "game/player/arm_poses.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;
using Json = nlohmann::json;

// The array is created up front so that a length of zero still prints as [].
Record list(const float* v, size_t n) {
  Record out = Record::array();
  for (size_t k = 0; k < n; ++k) out.push_back(ProbeOutput::value(v[k]));
  return out;
}
// A hand's contact fits: how many found geometry, the frame of the last and how it lay.
Record fit(const ViewArms::FitStats& f) {
  return {{"fits", f.fits},
          {"frame", f.frame},
          {"yaw", ProbeOutput::value(f.yaw)},
          {"tilt", ProbeOutput::value(f.tilt)},
          {"wrap", f.wrap},
          {"thumb_shape", {ProbeOutput::value(f.bone), ProbeOutput::value(f.tip)}}};
}
}  // namespace

// Reads what the rig last laid and moves nothing, so the player's sample and the arm_rig step can
// share it. Both callers add "shown", "at" and "rot" themselves, since those need the hand's node
// and a model. The thumb's turn is converted to degrees here, while the other angles go out in the
// unit the rig keeps.
Record ProbeArmRig::hand(const ViewArms& rig, int i) {
  const ViewArms::Laid& l = rig.laid(i);
  const ViewArms::Joints& j = l.joints;
  Record joints = Record::array();
  for (const auto& finger : j.angles) joints.push_back(list(finger.data(), finger.size()));
  return {{"shoulder", ProbeOutput::vec(l.shoulder)},
          {"elbow", ProbeOutput::vec(l.elbow)},
          {"wrist", ProbeOutput::vec(l.wrist)},
          {"joints", joints},
          {"folds", list(j.folds.data(), j.folds.size())},
          {"thumb", ProbeOutput::vec(glm::degrees(Basis(j.thumb).euler()))},
          {"tip", ProbeOutput::value(Basis(j.shape.tip).euler().y)},
          {"spreads", list(j.spreads.data(), j.spreads.size())},
          {"fit", fit(rig.fit_stats(i))}};
}

std::string ProbeArmRig::ArmRigStep::parse(const Json& v, ArmRigStep& out) {
  StepReader r(v);
  if (const Json* m = r.raw("model")) {
    // The katana is tested first because it is not looked up as a gun; its -1 makes run() build
    // the melee model. For anything else the message below is used only if read_gun has not
    // already reported a problem of its own.
    if (*m == "katana")
      out.gun = -1;
    else if (!ProbeSteps::read_gun(r, *m, "model", out.gun) && r.ok())
      r.fail("field \"model\" must be a gun or \"katana\", got " + StepReader::shown(*m));
  }
  if (const Json* p = r.raw("pose", false)) {
    if (p->is_object()) {
      std::string why;
      // from_json gives an empty optional for an incomplete record and puts the reason in `why`.
      // When it succeeds, run() takes `record` ahead of the text in `pose`.
      out.record = ArmPose::from_json(*p, &why);
      out.pose = "record";
      if (!out.record) r.fail("field \"pose\" is not a whole pose: " + why);
    } else if (*p == "table" || *p == "none") {
      out.pose = p->get<std::string>();
    } else {
      r.fail("field \"pose\" must be \"table\", \"none\" or a record, got " + StepReader::shown(*p));
    }
  }
  r.number("aim", out.aim, false, 0.0f, 1.0f);
  r.number("mag_k", out.mag_k, false, 0.0f, 1.0f);
  r.number("delta", out.delta, false, 0.0f, 10.0f);
  // The reader works on a 64-bit number, which starts from the default so that a missing field
  // keeps it. The limit of MAX_FRAMES, 3600, makes the cast back to int lossless.
  int64_t frames = out.frames;
  r.whole("frames", frames, false, 1, MAX_FRAMES);
  out.frames = int(frames);
  r.flag("seed", out.seed, false);
  // Can be decided only once both fields are read. A full record is still accepted for the katana,
  // since it needs no lookup by gun.
  if (r.ok() && out.pose == "table" && out.gun < 0) r.fail("the katana has no pose in the table");
  return r.finish();
}

void ProbeArmRig::ArmRigStep::run(ProbeSession& s) const {
  // The rig and the model hang from a node of their own, out of the session's tree.
  SpatialNode root("ArmRig");
  auto* rig = root.make_child<ViewArms>();
  const WeaponRecord* w = gun >= 0 ? &Guns::weapon(gun, {}) : nullptr;
  SpatialNode* model = root.add_child(w ? Guns::build_model(*w, true) : Melee::build_model(0, true));
  // A given record wins, then the table pose of a gun. "none", or a gun without a table pose,
  // leaves the pointer null, and the rig is laid without a pose.
  const ArmPose* p = record ? &*record : pose == "table" && w ? ArmPoses::find(w->id) : nullptr;
  // A katana rests where the first-person view holds it still.
  if (w)
    model->set_transform(Transform3D(Basis::from_euler({0.0f, w->hip_turn.value_or(0.0f), 0.0f}),
                                     w->hip.value_or(WeaponRecord::DEFAULT_HIP)));
  else
    model->set_transform(Melee::idle(Melee::IDLE_ARMS));
  const std::string name = w ? w->name : std::string(Melee::WEAPONS[0].name);
  // Each pass hands over the same model, aim and delta, so any difference between a run of 1 frame
  // and one of 60 comes from what the rig carries from call to call.
  for (int f = 0; f < frames; ++f) rig->pose(model, mag_k, delta, aim, name, p);
  Record out;
  for (int i = 0; i < 2; ++i) {
    Record h = hand(*rig, i);
    // This is the rig's own verdict on the hand; the player's sample reports the visibility of the
    // hand's node under the same key.
    h["shown"] = rig->laid(i).shown;
    // Hand relative to model: moving both together does not change the printed place or turn.
    const Transform3D in_model =
        model->global_transform().affine_inverse() * rig->_hands[size_t(i)]->global_transform();
    h["at"] = ProbeOutput::vec(in_model.origin);
    h["rot"] = ProbeOutput::vec(glm::degrees(in_model.basis.euler()));
    out[i == 0 ? "r" : "l"] = h;
  }
  if (seed) {
    const glm::vec3 hip = w ? w->hip.value_or(WeaponRecord::DEFAULT_HIP) : glm::vec3(0.0f);
    // The hip turn is kept in radians, as from_euler takes it above, but _seed is given degrees:
    // 0.5 rad goes in as about 28.6. The katana has no weapon record and passes zero for both
    // place and turn.
    const glm::vec3 turn{0.0f, w ? glm::degrees(w->hip_turn.value_or(0.0f)) : 0.0f, 0.0f};
    out["seed"] = ArmPoses::entry(name, rig->_seed(hip, turn));
  } else {
    // The key is written even without a seed, so the printed record has the same keys either way.
    out["seed"] = nullptr;
  }
  s.out().report(s.time(), "arm_rig", out);
}
