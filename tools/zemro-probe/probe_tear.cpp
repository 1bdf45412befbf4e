// The tear step: tissue torn off one part of a body, as rounds and blasts tear it.
#include <cmath>

#include "game/ragdoll/active_ragdoll.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {

// The most tissue one step may tear: far above what any hit of the game tears.
constexpr float MOST_TEAR = 100000.0f;

// How far a part has gone, as the tear record shows it.
const char* stage_of(const ActiveRagdoll& b, int part) {
  if (b.blown_apart(part)) return "blown";
  if (b.cut(part)) return "severed";
  if (b.hanging(part)) return "hanging";
  if (b.joint_torn(part)) return "torn";
  return "whole";
}

}  // namespace

std::string ProbeSteps::Tear::read(const nlohmann::json& v, ReadContext& cx, Tear& out) {
  StepReader r(v);
  if (r.text("who", out.who) && !cx.names.count(out.who))
    r.fail("no earlier step spawned \"" + out.who + "\"");
  std::string part;
  if (r.text("part", part)) {
    out.part = RagdollBody::part_index(part);
    if (out.part < 0) r.fail("no part is named \"" + part + "\"");
  }
  r.number("amount", out.amount, true, 0.0f, MOST_TEAR);
  out.has_from = r.has("from");
  if (out.has_from) r.vec3("from", out.from, true, MAX_COORD_M);
  return r.finish();
}

void ProbeSteps::Tear::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  b->_tear(part, amount, has_from ? from : glm::vec3(NAN));
  ProbeOutput::Record r = ProbeOutput::Record::object();
  r["who"] = who;
  r["part"] = RagdollBody::PART_NAMES[size_t(part)];
  r["integrity"] = ProbeOutput::value(b->tissue_integrity()[size_t(part)]);
  r["stage"] = stage_of(*b, part);
  s.out().report(s.time(), "tear", r);
}
