/*
 * Drives the overlay through whole scene steps and reads back what it built: label text, label
 * nodes, strip counts and mesh vertices. The scene tests set ragdoll state directly, partly
 * through `RagdollInspector`, step the scene, then compare. The overlay shows nothing until
 * `toggle()`, and a change in state appears in its output after the next step. The geometry tests
 * call the static strip and clipping functions with no scene at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/ai_debug.h"
#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/render/label_3d.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

using I = RagdollInspector;
using Mode = RagdollSenses::Mode;

// A fresh scene with a floor and a hidden overlay. `Game` outlives each scene, so the constructor
// resets it first; otherwise danger zones set by one test could reach the next.
struct OverlayScene {
  Scene scene;
  AiDebug* overlay = nullptr;

  OverlayScene() {
    Game::get().reset();
    add_floor_slab(*scene.root(), {40, 40});
    overlay = scene.root()->make_child<AiDebug>();
  }

  template <class T = ActiveRagdoll>
  T* spawn(const glm::vec3& at) {
    // The position is set before the body joins the tree, so it enters the scene already in place.
    // The scene then owns the body; the returned pointer is only borrowed.
    auto body = std::make_unique<T>();
    body->set_position(at);
    T* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    return b;
  }

  std::string text_of(const Object* r) const {
    const Label3D* l = overlay->label_of(r);
    // A missing label gives a readable text, so a comparison fails with a message instead of
    // reading through null.
    return l ? l->text : "(no label)";
  }

  // Counts the label nodes really under the overlay, whereas `label_count()` is the overlay's own
  // figure. Checking both catches a label that was forgotten but never freed.
  int labels_in_tree() const {
    int n = 0;
    for (const std::unique_ptr<Node>& c : overlay->children())
      if (dynamic_cast<const Label3D*>(c.get())) ++n;
    return n;
  }

  // The alpha of every vertex of the rings (drawn after the first transparent strip and the
  // ragdolls' lines; here there are none of the latter).
  std::vector<float> ring_alphas() const {
    std::vector<float> a;
    const auto& colors = overlay->mesh().surface(0).arrays.colors;
    // Each strip is two triangles, six vertices, so starting at 6 skips the transparent first
    // strip. Surface 0 exists only while the overlay is shown and has been stepped.
    for (size_t i = 6; i < colors.size(); ++i) a.push_back(colors[i].w);
    return a;
  }
};

TEST(AiDebugSim, StartsHiddenAndOffAndOnAgainStartsWithNoLabels) {
  OverlayScene s;
  ActiveRagdoll* a = s.spawn({0, 0, 0});
  s.spawn({3, 0, 0});
  s.scene.step_many(3);
  EXPECT_FALSE(s.overlay->visible());
  EXPECT_EQ(s.overlay->label_count(), 0u);
  EXPECT_EQ(s.overlay->mesh().surface_count(), 0);

  s.overlay->toggle();
  s.scene.step();
  EXPECT_EQ(s.overlay->label_count(), 2u);
  const Label3D* first = s.overlay->label_of(a);
  ASSERT_NE(first, nullptr);
  s.scene.step();
  EXPECT_EQ(s.overlay->label_of(a), first) << "a label is made once and reused";
  EXPECT_NEAR(first->global_position().y, a->head_position().y + AiDebug::LABEL_RISE, 0.05f);
  EXPECT_TRUE(first->billboard && first->no_depth_test && first->fixed_size);
  EXPECT_FLOAT_EQ(first->pixel_size, 0.0008f);
  EXPECT_EQ(first->font_size, 20);
  EXPECT_EQ(first->outline_size, 6);
  EXPECT_EQ(first->render_priority, 11);
  EXPECT_TRUE(first->one_picture);
  EXPECT_FLOAT_EQ(first->min_screen_font_px, AiDebug::LABEL_MIN_SCREEN_PX);

  s.overlay->toggle();
  // The count and the mesh are empty as soon as `toggle()` returns, with no step between. The
  // nodes themselves are counted only after two more steps.
  EXPECT_EQ(s.overlay->label_count(), 0u);
  EXPECT_EQ(s.overlay->mesh().surface_count(), 0);
  s.scene.step_many(2);
  EXPECT_EQ(s.labels_in_tree(), 0) << "hiding frees every label";
  EXPECT_EQ(s.overlay->mesh().surface_count(), 0) << "nothing is drawn while hidden";

  s.overlay->toggle();
  s.scene.step();
  EXPECT_EQ(s.overlay->label_count(), 2u);
  EXPECT_EQ(s.labels_in_tree(), 2);
}

TEST(AiDebugSim, AFreedRagdollLosesItsLabelInTheNextFrame) {
  OverlayScene s;
  ActiveRagdoll* a = s.spawn({0, 0, 0});
  ActiveRagdoll* b = s.spawn({3, 0, 0});
  s.overlay->toggle();
  s.scene.step();
  ASSERT_EQ(s.overlay->label_count(), 2u);
  b->free_later();
  s.scene.step();
  s.scene.step();
  EXPECT_EQ(s.overlay->label_count(), 1u);
  EXPECT_NE(s.overlay->label_of(a), nullptr);
  EXPECT_EQ(s.labels_in_tree(), 1);
}

TEST(AiDebugSim, ADeadRagdollShowsTwoLinesAndNoStrips) {
  OverlayScene s;
  ActiveRagdoll* d = s.spawn({0, 0, 0});
  s.overlay->toggle();
  // This step gives the body its label while it still lives, so the next one tests the change to
  // the dead form.
  s.scene.step();
  d->set_specimen_id(4);
  // What would draw a route and a glance for a living body.
  d->set_goal({5, 0, 5});
  I::glance_t(*d) = 2.0f;
  I::glance_at(*d) = {3, 1, 0};
  I::state(*d) = RagdollBody::State::DEAD;
  s.scene.step();
  const std::string text = s.text_of(d);
  // Comparing the whole string also proves that no third or fourth line follows. The id 4 is
  // padded to two digits.
  EXPECT_EQ(text, "#04 " + d->personality_name() + "\nDEAD / " +
                      std::string(RagdollSenses::MODE_NAMES[size_t(d->mode)]));
  EXPECT_EQ(s.overlay->segments(), 1) << "only the transparent first strip";
}

TEST(AiDebugSim, LabelsShowTheModeWithItsPhaseAndTheGun) {
  OverlayScene s;
  ActiveRagdoll* forming = s.spawn({0, 0, 0});
  ActiveRagdoll* closing = s.spawn({3, 0, 0});
  ActiveRagdoll* hider = s.spawn({-3, 0, 0});
  s.overlay->toggle();
  s.scene.step();
  // Unarmed hunters would give the hunt up at their next think step: their minds stay still.
  forming->ai_enabled = false;
  closing->ai_enabled = false;
  forming->mode = Mode::HUNT;
  closing->mode = Mode::HUNT;
  // Only this body gets a radius, so its label reads `HUNT:6.0m` while the other one, in the same
  // mode, reads `HUNT:ring`.
  I::hunt_radius(*closing) = 6.0f;
  hider->mode = Mode::COVER;
  WeaponPickup* g = hider->arm(Gun::RIFLE, true);
  ASSERT_NE(g, nullptr);
  g->ammo = 12;
  I::fear(*hider) = 0.456f;
  I::alert(*hider) = 3.25f;
  s.scene.step();
  // Takes the text between the first and second newline. With only one newline `b` is npos and
  // `substr` stops at the end; with none, `a + 1` wraps to 0 and the whole text comes back, `(no
  // label)` included.
  auto second_line = [](const std::string& t) {
    const size_t a = t.find('\n'), b = t.find('\n', a + 1);
    return t.substr(a + 1, b - a - 1);
  };
  EXPECT_NE(second_line(s.text_of(forming)).find(" / HUNT:ring"), std::string::npos) << s.text_of(forming);
  EXPECT_NE(second_line(s.text_of(closing)).find(" / HUNT:6.0m"), std::string::npos) << s.text_of(closing);
  const std::string hid = s.text_of(hider);
  EXPECT_NE(second_line(hid).find(" / COVER [Rifle 12]"), std::string::npos) << hid;
  // The think step moves fear and alert on; the line reads them as they are now.
  char want[64];
  // Fear is shown as a rounded whole percentage: 0.456 would read 46%.
  std::snprintf(want, sizeof want, "fear %d%%  alert %.1f", int(std::lround(hider->fear() * 100.0f)),
                double(hider->alert()));
  EXPECT_NE(hid.find(want), std::string::npos) << hid;
}

TEST(AiDebugSim, TheFourthLineJoinsBleedingAndAidLinks) {
  OverlayScene s;
  ActiveRagdoll* helper = s.spawn({0, 0, 0});
  ActiveRagdoll* cas = s.spawn({2, 0, 0});
  s.overlay->toggle();
  s.scene.step();
  helper->set_specimen_id(3);
  cas->set_specimen_id(7);
  // The link is set by hand on both bodies, because each label shows its own side of it: the
  // helper's names the casualty, the casualty's names the helper.
  helper->_aid = cas;
  cas->aided_by = helper;
  I::open_wound(*cas, RagdollBody::CHEST, cas->part(RagdollBody::CHEST), {0, 0, -0.1f}, {0, 0, -1}, 5.0f,
                false);
  s.scene.step();
  const std::string helper_text = s.text_of(helper);
  EXPECT_EQ(helper_text.substr(helper_text.rfind('\n') + 1), "-> #07");
  const std::string cas_text = s.text_of(cas);
  char want[64];
  // The rate is read after the step, so the expected text follows the body's current bleeding. Two
  // spaces join the parts of the line.
  std::snprintf(want, sizeof want, "bleed %.1f ml/s  helped by #03", double(cas->bleed_rate()));
  EXPECT_EQ(cas_text.substr(cas_text.rfind('\n') + 1), want);
}

TEST(AiDebugSim, DangerRingsFadeWithTheirZoneButNeverBelowTheFloor) {
  OverlayScene s;
  s.overlay->toggle();
  struct Row {
    float life, max_life, alpha;
  };
  // Alpha is life over max life: 15 / 20 gives 0.75. 0.5 / 20 would give 0.025 and is raised to
  // the floor of 0.15. A max life of 0 has no ratio and draws at full alpha.
  for (const Row& row : {Row{15.0f, 20.0f, 0.75f}, Row{0.5f, 20.0f, 0.15f}, Row{5.0f, 0.0f, 1.0f}}) {
    SCOPED_TRACE(row.life);
    DangerZone z;
    z.pos = {2, 0, 2};
    z.radius = 3.0f;
    z.life = row.life;
    z.max_life = row.max_life;
    // Replaces the whole list, so each row leaves exactly one ring to count.
    Game::get().danger_zones = {z};
    s.scene.step();
    EXPECT_EQ(s.overlay->rings(), 1);
    EXPECT_EQ(s.overlay->segments(), 1 + AiDebug::RING_SEGMENTS);
    // The zone's clock runs a tick before the frame: within 0.01 of the figure.
    const std::vector<float> alphas = s.ring_alphas();
    ASSERT_EQ(alphas.size(), size_t(6 * AiDebug::RING_SEGMENTS));
    for (float a : alphas) EXPECT_NEAR(a, row.alpha, 0.01f);
  }
}

TEST(AiDebugGeometry, StripsFaceTheEyeAndVanishEndOn) {
  std::array<glm::vec3, 6> c;
  const glm::vec3 eye{0, 10, 0};
  ASSERT_TRUE(AiDebug::strip({0, 0, 0}, {2, 0, 0}, eye, 0.03f, c));
  // The side runs across the segment and across the view, half the width each way.
  const glm::vec3 side = c[1] - c[0];
  // The segment runs along x and the eye looks down y, so the side must lie along z, with its full
  // length equal to the width.
  EXPECT_NEAR(glm::length(side), 0.03f, 1e-6f);
  EXPECT_NEAR(std::abs(side.z), 0.03f, 1e-6f);
  // The two triangles share the diagonal from corner 0 to corner 2, which is why those corners
  // appear twice.
  EXPECT_EQ(c[3], c[0]);
  EXPECT_EQ(c[4], c[2]);

  // Here the segment points straight at the eye, so no direction is across both it and the view.
  // In the next case the eye is the segment's midpoint, which fails for the same reason.
  EXPECT_FALSE(AiDebug::strip({0, 1, 0}, {0, 5, 0}, eye, 0.03f, c)) << "seen end-on";
  EXPECT_FALSE(AiDebug::strip({0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.03f, c)) << "eye on the segment";
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // A NaN or infinite end must be refused, or it would put unusable vertices into the mesh.
  EXPECT_FALSE(AiDebug::strip({nan, 0, 0}, {1, 0, 0}, eye, 0.03f, c));
  EXPECT_FALSE(AiDebug::strip({0, 0, 0}, {inf, 0, 0}, eye, 0.03f, c));
}

}  // namespace

namespace {

// An end within reach of the eye is pulled back along its segment; a segment wholly that close
// draws nothing.
TEST(AiDebugGeometry, SegmentsEndShortOfTheEye) {
  const glm::vec3 eye{0, 0, 0};
  const float r = AiDebug::NEAR_EYE;
  struct Row {
    glm::vec3 a, b;
    bool kept;
  };
  // The last row needs `NEAR_EYE` to be above 0.54, the distance of its farther end (0, 0.5, 0.2);
  // with a smaller reach part of that segment would be kept.
  const Row rows[] = {
      {{5, 0, 0}, {0.2f, 0.1f, 0}, true},      // ends at the eye: pulled back
      {{0, 0.3f, 0.2f}, {0, 6, 2}, true},      // starts at the eye: pulled back
      {{4, 1, 0}, {-4, 1.5f, 0}, true},        // passes by, ends far: as it is
      {{0.3f, 0, 0}, {0, 0.5f, 0.2f}, false},  // wholly within reach
  };
  for (const Row& row : rows) {
    // `clear_of_eye` moves the ends in place, so it works on copies and the row keeps the
    // originals to compare with.
    glm::vec3 a = row.a, b = row.b;
    ASSERT_EQ(AiDebug::clear_of_eye(a, b, eye), row.kept);
    if (!row.kept) continue;
    for (const glm::vec3& p : {a, b}) {
      EXPECT_GE(glm::length(p - eye), r - 1e-4f);
      // Still on the segment it was given.
      EXPECT_NEAR(glm::length(glm::cross(p - row.a, row.b - row.a)), 0.0f, 1e-4f);
    }
    // An end that was already far enough must come back exactly as given, hence no tolerance.
    if (glm::length(row.a - eye) >= r) EXPECT_EQ(a, row.a);
    if (glm::length(row.b - eye) >= r) EXPECT_EQ(b, row.b);
  }
}

// A threat line that ends at the eye (the player is the threat) keeps its few centimetres on
// screen instead of widening over it.
TEST(AiDebugSim, AThreatLineToTheEyeEndsShortOfIt) {
  OverlayScene s;
  ActiveRagdoll* r = s.spawn({3, 0, 0});
  s.scene.step_many(3);
  // Stops the body's own processing, so the alert and threat values written below are still there
  // when the overlay reads them.
  r->set_process_mode(ProcessMode::DISABLED);
  I::alert(*r) = 2.0f;
  // The player's chest, just under and beside the eye.
  I::last_threat_pos(*r) = AiDebug::NO_CAMERA_EYE + glm::vec3(0.3f, -0.3f, 0.0f);
  I::threat_memory_t(*r) = 1e6f;
  s.overlay->toggle();
  s.scene.step();
  ASSERT_GE(s.overlay->segments(), 2) << "the threat line is drawn";
  const std::vector<glm::vec3>& p = s.overlay->mesh().surface(0).arrays.positions;
  float nearest = 1e9f;
  for (size_t i = 6; i < p.size(); ++i)
    nearest = std::min(nearest, glm::length(p[i] - AiDebug::NO_CAMERA_EYE));
  // Corners lie half a width off the line's centre, so one `WIDTH` of slack is allowed.
  EXPECT_GT(nearest, AiDebug::NEAR_EYE - AiDebug::WIDTH);
}

}  // namespace
