/*
 * Forces a ragdoll into a chosen condition, mostly through RagdollInspector, and checks the JSON
 * record that telemetry() returns for it. TelemetryScene supplies a reset Game, a floor and
 * spawned bodies; the case table pairs a function that changes a body with one that checks its
 * record. The record is read straight after the change, with no scene step between, so the
 * simulation cannot move the forced values first. The same cases also run telemetry_into over one
 * reused record, which must end equal to a fresh one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

using S = RagdollBody::State;
using I = RagdollInspector;
using Json = nlohmann::ordered_json;

struct TelemetryScene {
  Scene scene;

  TelemetryScene() {
    Game::get().reset();
    add_floor_slab(*scene.root(), {40, 40});
  }

  // Position and outfit are set while the body is still owned here; add_child then takes
  // ownership, and the returned pointer lasts no longer than the scene's hold on the body.
  ActiveRagdoll* spawn(const glm::vec3& at, bool vest = false) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    Outfit o;
    o.vest = vest;
    body->set_outfit(o);
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    return b;
  }
};

// Throws if the key is missing or an entry is not text, so a malformed list fails the test instead
// of reading as empty.
std::vector<std::string> lines(const Json& t) {
  return t.at("wounds").get<std::vector<std::string>>();
}

bool has_line(const Json& t, const std::string& line) {
  const std::vector<std::string> w = lines(t);
  return std::find(w.begin(), w.end(), line) != w.end();
}

TEST(ActiveRagdollTelemetry, KeysComeInTheirOrderAndReadUnformatted) {
  TelemetryScene s;
  ActiveRagdoll* b = s.spawn({0, 0, 0});
  I::fear(*b) = 0.25f;
  I::suspicion(*b) = 0.5f;
  const Json t = b->telemetry();
  std::vector<std::string> keys;
  // ordered_json iterates in insertion order, so the comparison below fails on a moved key as well
  // as on a missing one.
  for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> want{"id",     "personality", "state",      "blood", "oxygen", "shock",
                                      "effort", "bleed",       "adrenaline", "legs",  "wounds", "last_hit",
                                      "cause",  "paralyzed",   "suspicion",  "fear",  "gun"};
  EXPECT_EQ(keys, want);
  // Fractions become percentages but stay numbers: 0.25 reads 25.0. Both inputs are exact in
  // binary, so no tolerance is needed.
  EXPECT_DOUBLE_EQ(t["fear"].get<double>(), 25.0);
  EXPECT_DOUBLE_EQ(t["suspicion"].get<double>(), 50.0);
  EXPECT_EQ(t["gun"], "");
  EXPECT_TRUE(t["last_hit"].is_array());
  EXPECT_EQ(t["state"], "STANDING");
}

// One body per case, set up through the inspector, and what its readout must say.
struct Case {
  const char* what;
  std::function<void(TelemetryScene&, ActiveRagdoll&)> set_up;
  std::function<void(const Json&)> check;
};

TEST(ActiveRagdollTelemetry, ReadsWhatEachBodyIsDoing) {
  const std::vector<Case> cases{
      {"a staggering body catches itself",
       [](TelemetryScene&, ActiveRagdoll& b) { I::state(b) = S::STAGGER; },
       [](const Json& t) { EXPECT_EQ(t["state"], "WALKING / CATCHING ITSELF"); }},
      {"a body down and out",
       [](TelemetryScene&, ActiveRagdoll& b) {
         I::state(b) = S::DOWN;
         I::conscious(b) = false;
       },
       [](const Json& t) { EXPECT_EQ(t["state"], "UNCONSCIOUS"); }},
      {"a helper dragging specimen 7, and its casualty helped by specimen 3",
       [](TelemetryScene& s, ActiveRagdoll& b) {
         b.set_specimen_id(3);
         ActiveRagdoll* cas = s.spawn({2, 0, 0});
         cas->set_specimen_id(7);
         I::state(*cas) = S::DOWN;
         b.mode = RagdollSenses::Mode::AID;
         b._aid = cas;
         b._aid_phase = RagdollSenses::AidPhase::DRAG;
         // The link is set from both ends by hand, since each body's readout names the other. The
         // casualty's own line is checked here because the check below receives the helper's
         // record alone.
         cas->aided_by = &b;
         EXPECT_EQ(cas->telemetry()["state"], "DOWN / HELPED BY #03");
       },
       [](const Json& t) { EXPECT_EQ(t["state"], "DRAGGING #07"); }},
      {"a helper by a dead casualty checks on it",
       [](TelemetryScene& s, ActiveRagdoll& b) {
         ActiveRagdoll* cas = s.spawn({2, 0, 0});
         cas->set_specimen_id(12);
         I::state(*cas) = S::DEAD;
         b.mode = RagdollSenses::Mode::AID;
         b._aid = cas;
         b._aid_phase = RagdollSenses::AidPhase::KNEEL;
       },
       [](const Json& t) { EXPECT_EQ(t["state"], "CHECKING ON #12"); }},
      {"a cracked front plate and a broken back plate",
       [](TelemetryScene&, ActiveRagdoll& b) {
         // Needs the vest that the loop below gives each body; a share of 0.4 reads as 40%, and 0
         // as broken.
         I::plates(b).front = 0.4f;
         I::plates(b).back = 0.0f;
       },
       [](const Json& t) {
         EXPECT_TRUE(has_line(t, "FRONT PLATE - CRACKED 40%")) << t["wounds"].dump();
         EXPECT_TRUE(has_line(t, "BACK PLATE - BROKEN")) << t["wounds"].dump();
       }},
      {"a slow wound counts in the bleed but gets no line",
       [](TelemetryScene&, ActiveRagdoll& b) {
         I::open_wound(b, RagdollBody::CHEST, b.part(RagdollBody::CHEST), {0, 0, -0.1f}, {0, 0, -1}, 0.3f,
                       false);
         // Both rates add up, 0.3 + 2.0 = 2.3, yet the faster wound alone gets a line.
         I::open_wound(b, RagdollBody::PELVIS, b.part(RagdollBody::PELVIS), {0, 0, -0.1f}, {0, 0, -1}, 2.0f,
                       false);
       },
       [](const Json& t) {
         EXPECT_NEAR(t["bleed"].get<double>(), 2.3, 1e-5);
         ASSERT_EQ(lines(t).size(), 1u) << t["wounds"].dump();
         EXPECT_NE(lines(t)[0].find("BLEED"), std::string::npos);
       }},
      {"a Sniper after one shot",
       [](TelemetryScene&, ActiveRagdoll& b) {
         WeaponPickup* g = b.arm(Gun::SNIPER, true);
         ASSERT_NE(g, nullptr);
         g->ammo -= 1;
       },
       [](const Json& t) { EXPECT_EQ(t["gun"], "Sniper 4+10"); }},
      {"a paralysed body stands on nothing",
       [](TelemetryScene&, ActiveRagdoll& b) { I::paralyzed(b) = true; },
       [](const Json& t) {
         EXPECT_EQ(t["legs"], Json::array({0.0, 0.0}));
       }},
      {"a leg shot below nothing reads 0, the other its share",
       [](TelemetryScene&, ActiveRagdoll& b) {
         // A negative share is held at 0 instead of reading -50; 0.625 reads 62.5.
         I::leg_hp(b)[Side::L] = -0.5f;
         I::leg_hp(b)[Side::R] = 0.625f;
       },
       [](const Json& t) {
         EXPECT_DOUBLE_EQ(t["legs"][0].get<double>(), 0.0);
         EXPECT_DOUBLE_EQ(t["legs"][1].get<double>(), 62.5);
       }},
  };
  // One record kept across the cases, as the HUD keeps it, written over by each body in turn: it
  // starts as a LAN host's shorter readout and holds each case's lists before the next.
  Json kept = {{"state", "DEAD"}, {"id", 4}, {"wounds", Json::array({"A", "B", "C", "D"})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelemetryScene s;
    ActiveRagdoll* b = s.spawn({0, 0, 0}, true);
    // The step comes before set_up: run after it, it could change the forced state before the
    // readout.
    s.scene.step();
    c.set_up(s, *b);
    const Json fresh = b->telemetry();
    c.check(fresh);
    b->telemetry_into(kept);
    // Equality of ordered_json covers key order too. The record starts with "state" before "id"
    // and with four wounds, so telemetry_into has to restore the order and drop surplus entries,
    // not just assign values.
    EXPECT_EQ(kept, fresh) << kept.dump();
  }
}

TEST(ActiveRagdollTelemetry, PlatesAreListedOnlyForAVest) {
  TelemetryScene s;
  ActiveRagdoll* b = s.spawn({0, 0, 0}, false);
  I::plates(*b).front = 0.4f;
  EXPECT_TRUE(lines(b->telemetry()).empty());
}

}  // namespace
