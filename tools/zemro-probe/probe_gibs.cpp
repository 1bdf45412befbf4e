// The gib steps: box chunks thrown into the arena, and a count of the session's gibs.
#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "game/core/game.h"
#include "game/health/gib.h"
#include "game/modes/level.h"
#include "game/shell/main.h"
#include "platform/random/rng.h"
#include "platform/render/material.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
// Chunks of this many metres lie side by side along +x.
constexpr float GIB_SPACING = 0.15f;
// A chunk's mass: water-dense, never under the least mass of a cut piece.
constexpr float GIB_DENSITY = 1000.0f;  // kg/m^3
// At the spacing above, a full row of 1000 chunks ends 999 * 0.15 = 149.85 m from "at".
constexpr int64_t MOST_GIBS = 1000;
constexpr float MOST_GIB_SIZE_M = 10.0f;
constexpr float MOST_GIB_SPEED = 1000.0f;  // m/s

// Seeded once, on the first call; later chunks and later steps carry on the same sequence instead
// of restarting it.
Rng& gib_rng() {
  static Rng rng = [] {
    Rng r;
    Game::get().randomize_rng(r);
    return r;
  }();
  return rng;
}

// Walks n and its whole subtree, adding to the counters, so the caller must zero them. A gib that
// is both kept and vanishing counts as vanishing alone.
void count_in(const Node* n, int& vanishing, int& kept) {
  if (auto* g = dynamic_cast<const Gib*>(n)) {
    vanishing += g->_vanishing;
    kept += g->keep && !g->_vanishing;
  }
  for (const auto& c : n->children()) count_in(c.get(), vanishing, kept);
}
}  // namespace

std::string ProbeSteps::MakeGib::read(const nlohmann::json& v, ReadContext&, MakeGib& out) {
  StepReader r(v);
  r.vec3("at", out.at, true, MAX_COORD_M);
  // Written as "not all above zero" so that a NaN axis is refused too; run() multiplies the three
  // into a mass.
  if (r.vec3("size", out.size, false, MOST_GIB_SIZE_M) &&
      !(out.size.x > 0.0f && out.size.y > 0.0f && out.size.z > 0.0f && std::isfinite(out.size.x) &&
        std::isfinite(out.size.y) && std::isfinite(out.size.z)))
    r.fail("field \"size\" must be three positive numbers, got " + StepReader::shown(v["size"]));
  r.vec3("vel", out.vel, false, MOST_GIB_SPEED);
  // Read at 64 bits and narrowed only once whole() has accepted the value within 1 to 1000.
  int64_t count = out.count;
  if (r.whole("count", count, false, 1, MOST_GIBS)) out.count = int(count);
  r.flag("kept", out.kept, false);
  return r.finish();
}

void ProbeSteps::MakeGib::run(ProbeSession& s) const {
  static const auto skin = Material::lit(glm::vec4(RagdollBody::SKIN_COLOR, 1.0f), 0.55f);
  static const auto flesh = Material::lit(Gib::CUT_COLOR, 0.35f);
  Node* arena = s.main()->level;
  if (!arena) return;
  // A cube of 0.1 m gives 0.001 m^3 * 1000 = 1 kg; the floor takes over for slivers.
  const float mass = std::max(size.x * size.y * size.z * GIB_DENSITY, Gib::CUT_MIN_MASS);
  for (int k = 0; k < count; ++k) {
    auto g = std::make_unique<Gib>();
    g->setup(size, skin, flesh, nullptr, {0, 1, 0}, gib_rng());
    g->set_mass(mass);
    g->keep = kept;
    g->set_position(at + glm::vec3(GIB_SPACING * float(k), 0.0f, 0.0f));
    // The arena owns the chunk from here on, so the velocity is set through the pointer
    // add_child() returns.
    arena->add_child(std::move(g))->set_linear_velocity(vel);
  }
}

// Takes {} or true; false and an object with fields are both refused.
std::string ProbeSteps::CountGibs::read(const nlohmann::json& v, ReadContext&, CountGibs&) {
  if (v.is_object() && v.empty()) return "";
  if (v.is_boolean() && v.get<bool>()) return "";
  return "takes {} (no fields), got " + StepReader::shown(v);
}

void ProbeSteps::CountGibs::run(ProbeSession& s) const {
  int vanishing = 0, kept = 0;
  count_in(s.main(), vanishing, kept);
  int loose = 0;
  // A handle may outlive its gib, so it is tested before _vanishing is read.
  for (const Handle<Gib>& h : Gib::loose()) loose += h && !h->_vanishing;
  ProbeOutput::Record r;
  r["loose"] = loose;
  r["vanishing"] = vanishing;
  r["kept"] = kept;
  s.out().report(s.time(), "gibs", r);
}
