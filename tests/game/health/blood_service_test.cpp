/*
 * Drives the blood service through its public calls and checks the decals, airborne drops,
 * particle bursts, film pours and announcements that result. The service is a singleton shared by
 * the tests, so the fixture sets the level, empties it and reseeds it before each test, then
 * detaches the hook and empties it again. A fake film and a list filled by the network hook record
 * what the service sends out. Spawning takes effect at once, while drops land and freed nodes go
 * away when the scene is stepped, so many tests act, step, then look again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "game/health/blood_film.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/image.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/particle_burst.h"
#include "platform/render/projected_decal.h"
#include "platform/scene/scene.h"
#include "support/watchdog.h"

namespace {

using json = nlohmann::json;
const glm::vec3 UP{0.0f, 1.0f, 0.0f};
// A fixed seed makes start offsets, drop sizes and the choice of wall runs repeat from run to run,
// so the tolerances below give the same verdict each time.
constexpr uint64_t TEST_RNG_SEED = 30;

// Numbers rounded to single precision, so announced floats compare with written ones.
json as_float(const json& j) {
  // A literal 0.1 is a double, while 0.1f widened to double is 0.10000000149, so the two would
  // compare unequal. Integers fail this check and pass through untouched, which keeps counts and
  // ids exact.
  if (j.is_number_float()) return double(j.get<float>());
  if (!j.is_array() && !j.is_object()) return j;
  // Starting from a copy keeps the shape and any object keys; the loop then replaces the values in
  // place, going down through nested arrays.
  json out = j;
  for (auto& e : out) e = as_float(e);
  return out;
}

// A film that takes every pour and smear and remembers them.
class FakeFilm : public BloodFilm {
 public:
  struct Pour {
    glm::vec3 pos;
    float ml, radius;
  };
  // Accepts whatever arrives, so when a test sees a pour refused, the service refused it before
  // the film was asked. The amounts are stored as received, after any limit the service put on
  // them.
  bool pour(const glm::vec3& pos, float ml, float radius) override {
    pours.push_back({pos, ml, radius});
    return true;
  }
  bool smear(ObjectId, const glm::vec3&, const glm::vec3&, float, const glm::vec3&, float, float) override {
    ++smears;
    return true;
  }
  void clear() override { ++clears; }
  // With this answer constant, has_film() can turn false through the blood level while the film is
  // still in the scene.
  bool available() const override { return true; }
  std::vector<Pour> pours;
  int smears = 0;
  int clears = 0;
};

// A fresh scene with the service at blood level "HIGH", announcing to a list.
struct BloodTest : ::testing::Test {
  Scene scene;
  Blood& blood = Blood::get();
  std::vector<std::pair<std::string, json>> sent;

  void SetUp() override {
    GameSettings::blood = GameSettings::BLOOD_HIGH;
    blood.clear(false);
    blood.reseed(TEST_RNG_SEED);
    blood.node();
    // Appends in call order, which the order test depends on. The lambda holds the fixture's
    // address, so it must not outlive the test.
    Game::get().net_hook = [this](const std::string& kind, const json& args) {
      sent.emplace_back(kind, args);
    };
  }
  void TearDown() override {
    // Removed before the fixture is destroyed, since a later announcement would otherwise write
    // into a list that no longer exists.
    Game::get().net_hook = nullptr;
    blood.clear(false);
    GameSettings::blood = 1;
  }

  // The film is only added to the scene; nothing hands it to the service, which finds it by
  // itself. The scene owns it, so the returned pointer is good until the film is freed.
  FakeFilm* add_film() { return scene.root()->make_child<FakeFilm>(); }
  // The box is 1 m thick and centred at y = -0.5, which puts its top face at y = 0, the height the
  // drops are aimed at.
  StaticBody* floor() {
    auto body = std::make_unique<StaticBody>();
    body->set_transform(Transform3D(glm::vec3(0.0f, -0.5f, 0.0f)));
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(20.0f, 1.0f, 20.0f)));
    return scene.root()->add_child(std::move(body));
  }
  // A cube 0.5 m on a side: at y = 0.25 it rests on the floor with its top at y = 0.5. It is
  // frozen so that stepping the scene does not let it fall away from its marks.
  RigidBody* prop(const glm::vec3& at) {
    auto body = std::make_unique<RigidBody>();
    body->set_transform(Transform3D(at));
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.5f)));
    body->set_collision_layer(8);
    body->set_frozen(true);
    return scene.root()->add_child(std::move(body));
  }
  // Leaves out handles that read null and decals already queued for deletion, because a freed
  // decal can stay reachable until the next step.
  std::vector<ProjectedDecal*> live_decals() const {
    std::vector<ProjectedDecal*> out;
    for (const auto& h : blood.decals())
      if (ProjectedDecal* d = h.get(); d && !d->is_queued_for_deletion()) out.push_back(d);
    return out;
  }
  // Relies on the service keeping its decals oldest first. With no live decal the answer is null,
  // and after a merge it is the existing decal that grew, not a new one.
  ProjectedDecal* newest() const { return live_decals().empty() ? nullptr : live_decals().back(); }
  int count_kind(const std::string& kind) const {
    int n = 0;
    for (const auto& e : sent) n += e.first == kind ? 1 : 0;
    return n;
  }
};

TEST_F(BloodTest, EveryKindIsAnnouncedWithItsArgumentsInOrder) {
  RigidBody* body = prop(glm::vec3(5.0f, 0.25f, 5.0f));
  const json b = Blood::object_arg(body);
  const json v = {1.0, 2.0, 3.0};
  const glm::vec3 p(1.0f, 2.0f, 3.0f);
  blood.spray(p, UP, 3, 2.0f, 0.5f, 0.03f, false, 0.25f);
  blood.drip(p, 0.01f);
  blood.splat(p, UP, 0.1f, glm::vec3(0.0f), body);
  blood.pool(p, UP, 0.4f, 2.0f);
  Object* pud = blood.puddle(p, UP, 0.3f);
  blood.grow_puddle(pud, 0.5f);
  blood.wound(body, p, UP, 0.05f);
  Object* run = blood.run(body, p, glm::vec3(1, 0, 0), glm::vec3(0, -1, 0), 0.02f, 2);
  blood.set_run_length(run, 0.3f);
  blood.hand_print(p, UP, glm::vec3(0, 0, 1), true, 0.5f, nullptr);
  blood.foot_print(p, UP, glm::vec3(0, 0, 1), false, 0.7f);
  blood.bullet_hole(p, UP, body);
  blood.scorch(p, UP, 2.0f, nullptr);
  blood.mist(p, UP, 12, 2.0f);
  blood.sparks(p, UP);
  // A drip has no kind of its own: it goes out as a spray of one drop straight down, hence two
  // spray rows. The puddle takes id 1 and the run on the body id 2, and the later dsize and dlen
  // rows name their decals by those ids.
  const std::vector<std::pair<std::string, json>> want = {
      {"spray", {v, {0.0, 1.0, 0.0}, 3, 2.0, 0.5, 0.03, false, 0.25}},
      {"spray", {v, {0.0, -1.0, 0.0}, 1, 0.4, 0.3, 0.01, true, 0.65}},
      {"splat", {v, {0.0, 1.0, 0.0}, 0.1, {0.0, 0.0, 0.0}, b}},
      {"pool", {v, {0.0, 1.0, 0.0}, 0.4, 2.0}},
      {"puddle", {v, {0.0, 1.0, 0.0}, 0.3, 1}},
      {"dsize", {1, 0.5}},
      {"wound", {b, v, {0.0, 1.0, 0.0}, 0.05}},
      {"run", {b, v, {1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, 0.02, 2}},
      {"dlen", {2, 0.3}},
      {"hand", {v, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, true, 0.5, nullptr}},
      {"foot", {v, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, false, 0.7}},
      {"hole", {v, {0.0, 1.0, 0.0}, b}},
      {"scorch", {v, {0.0, 1.0, 0.0}, 2.0, nullptr}},
      {"mist", {v, {0.0, 1.0, 0.0}, 12, 2.0}},
      {"sparks", {v, {0.0, 1.0, 0.0}}},
  };
  // Asserted rather than expected, since the loop indexes both lists and would read past the end
  // of a shorter one.
  ASSERT_EQ(sent.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(sent[i].first, want[i].first) << i;
    // Compare as floats: the announcement carries single-precision values.
    EXPECT_EQ(as_float(sent[i].second), as_float(want[i].second)) << sent[i].first;
  }
  // Wall runs, wipes, clears and refused pours stay local; ids go on from where they were.
  sent.clear();
  blood.run(blood.decal_root(), p, glm::vec3(1, 0, 0), glm::vec3(0, -1, 0), 0.02f, 1);
  blood.wipe(p, p, 0.1f);
  EXPECT_FALSE(blood.pour(p, 1.0f));
  blood.clear(true);
  EXPECT_TRUE(sent.empty());
  blood.puddle(p, UP, 0.3f);
  ASSERT_EQ(sent.size(), 1u);
  // Element 3 is the id. The first puddle took 1 and the run on the body 2; the wall run took none
  // and the clear did not restart the count, so this puddle gets 3.
  EXPECT_EQ(sent[0].second[3], 3);
}

TEST_F(BloodTest, PourAndFilmFollowTheBloodLevel) {
  FakeFilm* film = add_film();
  EXPECT_EQ(blood.film.get(), film);
  EXPECT_TRUE(blood.has_film());
  EXPECT_TRUE(blood.pour(glm::vec3(0.0f), 3.0f));
  EXPECT_EQ(count_kind("pour"), 1);
  GameSettings::blood = 1;
  EXPECT_FALSE(blood.pour(glm::vec3(0.0f), 3.0f));
  EXPECT_FALSE(blood.has_film());
  EXPECT_EQ(count_kind("pour"), 1);
  EXPECT_EQ(film->pours.size(), 1u);
  // Deletion waits for the next step, after which the service's handle to the film reads null by
  // itself.
  film->free_later();
  scene.step();
  EXPECT_FALSE(blood.film);
}

TEST_F(BloodTest, SprayStopsAtTheCapButAnnouncesTheFullCount) {
  GameSettings::blood = 0;
  blood.spray(glm::vec3(0, 5, 0), UP, 240, 1.0f, 0.3f);
  sent.clear();
  // With 240 drops in the air and a cap of 250, only 10 of these 50 are added, yet the
  // announcement still says 50.
  blood.spray(glm::vec3(0, 5, 0), UP, 50, 1.0f, 0.3f);
  EXPECT_EQ(blood.drop_count(), 250);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second[2], 50);
}

TEST_F(BloodTest, LandedDropsSplatAndPourOnlyRealBloodOnTheFloor) {
  FakeFilm* film = add_film();
  floor();
  RigidBody* box = prop(glm::vec3(3.0f, 0.25f, 0.0f));
  blood.spray(glm::vec3(0.0f, 0.05f, 0.0f), glm::vec3(0, -1, 0), 1, 1.0f, 0.0f, 0.02f, true, 0.0f);
  // Read before stepping, because the actual size can differ from the 0.02 asked for and the drop
  // is gone once it lands.
  const float size = blood.drop_size(0);
  blood.spray(glm::vec3(1.0f, 0.05f, 0.0f), glm::vec3(0, -1, 0), 1, 1.0f, 0.0f, 0.02f, false, 0.0f);
  blood.spray(glm::vec3(3.0f, 0.55f, 0.0f), glm::vec3(0, -1, 0), 1, 1.0f, 0.0f, 0.02f, true, 0.0f);
  sent.clear();
  // Twelve ticks are 0.1 s. At about 1 m/s the 0.05 m down to the surface takes half of that, so
  // all three drops have landed.
  scene.step_many(12);
  EXPECT_EQ(blood.drop_count(), 0);
  // Only the real drop on the floor pours: 0.628 ml for a 0.02 m drop, by volume.
  ASSERT_EQ(film->pours.size(), 1u);
  // Volume grows with the cube of the size: a drop of 0.022 m would pour 0.628 x 1.331, or about
  // 0.836 ml.
  EXPECT_NEAR(film->pours[0].ml, 0.628f * std::pow(size / 0.02f, 3.0f), 0.002f);
  EXPECT_NEAR(film->pours[0].pos.x, 0.0f, 0.025f);
  const std::vector<ProjectedDecal*> marks = live_decals();
  ASSERT_EQ(marks.size(), 3u);
  int on_box = 0;
  // A splat on a body becomes that body's child, so it moves along with it; the two floor marks
  // have another parent.
  for (ProjectedDecal* d : marks) on_box += d->parent() == box ? 1 : 0;
  EXPECT_EQ(on_box, 1);
  EXPECT_TRUE(sent.empty()) << "landing is not announced";
}

// At 5 m/s a drop covers about 0.042 m in one tick, more than its 0.01 m height plus the 0.02 m it
// may start off its origin. That makes the three low drops land in the very first step.
TEST_F(BloodTest, ARemovedDropsSlotIsTakenByTheLastDropWhichMovesInTheSameTick) {
  floor();
  // Three drops land in the first tick; the three high ones behind them fill their slots.
  for (int i = 0; i < 3; ++i)
    blood.spray(glm::vec3(float(i), 0.01f, 0.0f), glm::vec3(0, -1, 0), 1, 5.0f, 0.0f, 0.02f, true, 0.0f);
  for (int i = 0; i < 3; ++i)
    blood.spray(glm::vec3(float(i), 10.0f, 0.0f), UP, 1, 0.0f, 0.0f, 0.02f, true, 0.0f);
  std::vector<float> before;
  for (int i = 3; i < 6; ++i) before.push_back(blood.drop_position(i).y);
  scene.step();
  ASSERT_EQ(blood.drop_count(), 3);
  // Dropped from rest, each falls at g x one tick; the air slows a drop by far less than 1 % of
  // that in 1/120 s.
  const float free_fall = -9.81f * float(Scene::TICK);
  // One tick of gravity gives about -0.082 m/s. A drop moved into a freed slot but passed over by
  // the update would still read zero, and one updated twice would read double.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(blood.drop_velocity(i).y, free_fall, 0.01f * std::abs(free_fall)) << i;
    EXPECT_LT(blood.drop_position(i).y, 10.0f + 0.03f) << i;
  }
  // Fraction 0.0 asks for the start of the blend between ticks. If it equals the current
  // transform, the slot's earlier position was dropped, and the new drop does not streak across
  // the screen.
  InstancedMesh* mesh = blood.drop_mesh();
  EXPECT_EQ(mesh->visible_count(), 3);
  // A slot taken over is drawn where its new drop is, not blended from the drop that left it.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(mesh->interpolated_instance_transform(i, 0.0).origin, mesh->instance_transform(i).origin) << i;
}

TEST_F(BloodTest, DropsNearTheEyeVanishAndFadeIn) {
  auto* cam = scene.root()->make_child<Camera3D>();
  cam->set_position(glm::vec3(0.0f, 10.0f, 0.0f));
  cam->make_current();
  // 0.1 m above the eye (within the 0.15 m that hides a drop), 0.25 m (halfway through the 0.2 m
  // over which it grows back) and 2 m (full size). A drop starts up to 0.02 m off its origin,
  // which moves the halfway one by up to a tenth of its size.
  blood.spray(glm::vec3(0.0f, 10.1f, 0.0f), UP, 1, 0.0f, 0.0f, 0.02f, true, 0.0f);
  blood.spray(glm::vec3(0.0f, 10.25f, 0.0f), UP, 1, 0.0f, 0.0f, 0.02f, true, 0.0f);
  blood.spray(glm::vec3(0.0f, 12.0f, 0.0f), UP, 1, 0.0f, 0.0f, 0.02f, true, 0.0f);
  scene.step();
  InstancedMesh* mesh = blood.drop_mesh();
  // The width drawn against the drop's own size.
  auto shown = [&](int i) { return glm::length(mesh->instance_transform(i).basis.x()) / blood.drop_size(i); };
  EXPECT_NEAR(shown(0), 0.0f, 1e-6f);
  // The fade runs from 0.15 m to 0.35 m, so 0.25 m gives (0.25 - 0.15) / 0.2 = 0.5. A 0.02 m
  // offset shifts that by 0.1, and the rest of the tolerance is slack.
  EXPECT_NEAR(shown(1), 0.5f, 0.11f);
  EXPECT_NEAR(shown(2), 1.0f, 0.01f);
}

TEST_F(BloodTest, SmallSplatsInOneCellMergeIntoOneGrowingDecal) {
  for (int i = 0; i < 5; ++i) blood.splat(glm::vec3(0.04f, 0.0f, 0.04f), UP, 0.1f);
  ASSERT_EQ(live_decals().size(), 1u);
  // The first splat is 0.1 m wide and the four merged into it add 0.1 m between them, a quarter of
  // a splat each.
  EXPECT_NEAR(newest()->size.x, 0.2f, 1e-5f);
  EXPECT_NEAR(newest()->size.z, 0.2f, 1e-5f);
  // Growth stops past 0.45 m; a big splat, a splat on a body and a freed cell make new decals.
  for (int i = 0; i < 20; ++i) blood.splat(glm::vec3(0.04f, 0.0f, 0.04f), UP, 0.1f);
  // A decal just under 0.45 m may still grow once more by 0.025 m, so the bound allows for that
  // last step.
  EXPECT_LT(live_decals().front()->size.x, 0.45f + 0.026f);
  blood.splat(glm::vec3(0.04f, 0.0f, 0.04f), UP, 0.3f);
  blood.splat(glm::vec3(0.04f, 0.0f, 0.04f), UP, 0.1f, glm::vec3(0.0f), prop(glm::vec3(0, 3, 0)));
  EXPECT_EQ(live_decals().size(), 3u);
  live_decals()[1]->free_later();  // the big splat took the cell over
  // After this step the cell's handle is null, so the next small splat must start a decal instead
  // of merging. Three less the freed one plus the new one is three again; two would mean it had
  // merged.
  scene.step();
  blood.splat(glm::vec3(0.04f, 0.0f, 0.04f), UP, 0.1f);
  EXPECT_EQ(live_decals().size(), 3u);
}

TEST_F(BloodTest, SplatsOnWallsStartRunsHalfTheTimeAndOnFloorsNever) {
  auto runs = [&] {
    int n = 0;
    for (ProjectedDecal* d : live_decals()) n += Blood::decal_kind(*d) == "run" ? 1 : 0;
    return n;
  };
  // The 0.2 m spacing keeps the splats from merging, so there are 200 separate chances for a run.
  for (int i = 0; i < 200; ++i)
    blood.splat(glm::vec3(0.0f, 0.0f, float(i) * 0.2f), glm::vec3(1, 0, 0), 0.12f);
  const int on_wall = runs();
  // Half of 200 is 100 with a standard deviation of about 7, so the band reaches nearly three
  // deviations either way.
  EXPECT_GE(on_wall, 80);
  EXPECT_LE(on_wall, 120);
  blood.clear(false);
  for (int i = 0; i < 200; ++i) blood.splat(glm::vec3(0.0f, 0.0f, float(i) * 0.2f), UP, 0.12f);
  EXPECT_EQ(runs(), 0);
}

TEST_F(BloodTest, RunsLieDownhillFromTheirStart) {
  SpatialNode* root = blood.decal_root();
  auto* d = dynamic_cast<ProjectedDecal*>(
      blood.run(root, glm::vec3(1, 2, 3), glm::vec3(1, 0, 0), glm::vec3(0, -1, 0.2f), 0.03f, 1));
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->size.z, 0.02f, 1e-6f);
  // Lengthening must move the centre as well as the size: the middle goes to half the length
  // downhill, here 0.5 m, so that the start stays where the blood came out.
  blood.set_run_length(d, 1.0f);
  const glm::vec3 z = glm::normalize(glm::vec3(0, -1, 0.2f));
  const Transform3D t = d->global_transform();
  EXPECT_NEAR(glm::distance(t.origin, glm::vec3(1, 2, 3) + z * 0.5f), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(t.basis.z(), z), 0.0f, 1e-5f);  // the wide head at the start
  EXPECT_NEAR(glm::distance(t.basis.y(), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(d->size.z, 1.0f, 1e-6f);
  // Downhill along the normal: nothing changes; a freed run does nothing.
  auto* flat =
      dynamic_cast<ProjectedDecal*>(blood.run(root, glm::vec3(0), UP, glm::vec3(0, -1, 0), 0.03f, 1));
  ASSERT_TRUE(flat);
  const Transform3D before = flat->global_transform();
  blood.set_run_length(flat, 1.0f);
  EXPECT_EQ(flat->global_transform().origin, before.origin);
  // A decal being freed, or gone (its handle reads null), takes no change.
  Handle<ProjectedDecal> gone(d);
  d->free_later();
  blood.set_run_length(d, 2.0f);
  blood.grow_puddle(d, 2.0f);
  EXPECT_NEAR(d->size.z, 1.0f, 1e-6f);
  EXPECT_NEAR(d->size.x, 0.03f, 1e-6f);
  scene.step();
  // The handle now gives null. There is nothing to compare; the test passes if both calls simply
  // return.
  blood.set_run_length(gone.get(), 1.0f);
  blood.grow_puddle(gone.get(), 1.0f);
}

TEST_F(BloodTest, DecalFramesFollowTheirDirections) {
  // A fast glancing hit is a streak whose x runs along the motion.
  blood.splat(glm::vec3(0), UP, 0.1f, glm::vec3(3, -1, 0));
  ProjectedDecal* s = newest();
  // The 0.1 m splat is stretched 1.8 times along the motion. The part of the motion going into the
  // floor does not count, which leaves +x as the streak's direction.
  EXPECT_NEAR(s->size.x, 0.18f, 1e-6f);
  EXPECT_GT(s->global_transform().basis.x().x, 0.99f);
  // Fingers toward `up` and the toe toward `forward`: the texture's first row is at -z.
  blood.hand_print(glm::vec3(2, 0, 0), UP, glm::vec3(0, 0, 1), false);
  EXPECT_LT(newest()->global_transform().basis.z().z, -0.99f);
  blood.foot_print(glm::vec3(3, 0, 0), UP, glm::vec3(1, 0, 0), true, 1.0f);
  EXPECT_LT(newest()->global_transform().basis.z().x, -0.99f);
  // Degenerate inputs: a zero normal lies flat, a tangent along the normal takes a roll.
  for (const auto& [normal, tangent] :
       std::vector<std::pair<glm::vec3, glm::vec3>>{{glm::vec3(0), glm::vec3(0)},
                                                    {glm::vec3(0, 0, 2), glm::vec3(0, 0, 1)},
                                                    {glm::vec3(1, 0, 0), glm::vec3(0)}}) {
    const Basis b = blood._decal_basis(normal, tangent);
    // Mirrors the fallback for a zero normal, which cannot be normalised: up is used instead.
    const glm::vec3 want_y = glm::length(normal) > 0.0f ? glm::normalize(normal) : UP;
    EXPECT_NEAR(glm::distance(b.y(), want_y), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(b.x()), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(b.x(), b.y()), 0.0f, 1e-5f);
    // Requires a right-handed frame; a left-handed one would mirror the texture and turn a left
    // print into a right one.
    EXPECT_NEAR(glm::distance(b.z(), glm::cross(b.x(), b.y())), 0.0f, 1e-5f);
  }
}

TEST_F(BloodTest, FootPrintsTakeTheLevelOfTheirWetness) {
  // Pairs sit on either side of each step, between 0.88 and 0.87, 0.58 and 0.57, 0.33 and 0.32, so
  // a shifted threshold shows up. Level 0 is the wettest.
  const std::pair<float, int> cases[] = {{1.0f, 0},  {0.88f, 0}, {0.87f, 1}, {0.58f, 1},
                                         {0.57f, 2}, {0.33f, 2}, {0.32f, 3}, {0.1f, 3}};
  for (const auto& [wet, level] : cases) {
    blood.foot_print(glm::vec3(wet * 10.0f, 0, 0), UP, glm::vec3(0, 0, 1), false, wet);
    EXPECT_EQ(blood.foot_level_of(*newest()), level) << wet;
  }
}

TEST_F(BloodTest, ClearKeepsOnlyTheMarksOfAttachedPartsOfLivingBodies) {
  auto* alive = scene.root()->make_child<ActiveRagdoll>();
  auto* corpse = scene.root()->make_child<ActiveRagdoll>();
  corpse->set_position(glm::vec3(3, 0, 0));
  RagdollInspector::state(*corpse) = RagdollBody::State::DEAD;
  // Cutting the forearm also detaches the hand beyond it, so the hand's wound must go although the
  // body is alive.
  RagdollInspector::cut(*alive, RagdollBody::L_FOREARM) = true;
  blood.wound(alive->part("chest"), alive->part("chest")->global_position(), glm::vec3(0, 0, -1));
  blood.run(alive->part("chest"), alive->part("chest")->global_position(), glm::vec3(0, 0, -1),
            glm::vec3(0, -1, 0), 0.02f, 2);
  blood.wound(alive->part("l_hand"), alive->part("l_hand")->global_position(), glm::vec3(0, 0, -1));
  blood.wound(corpse->part("chest"), corpse->part("chest")->global_position(), glm::vec3(0, 0, -1));
  blood.splat(glm::vec3(5, 0, 5), UP, 0.1f);
  // Of five marks, the hand's, the corpse's and the floor's go; the wound and the run on the
  // living chest stay, in the order they were made.
  blood.clear(true);
  std::vector<std::string> kept;
  for (ProjectedDecal* d : live_decals()) {
    EXPECT_EQ(d->parent(), alive->part("chest"));
    kept.push_back(Blood::decal_kind(*d));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"wound", "run"}));
  blood.clear(false);
  EXPECT_TRUE(live_decals().empty());
}

TEST_F(BloodTest, TheOldestDecalGoesPastTheCap) {
  const uint64_t serial = blood.serial();
  blood.bullet_hole(glm::vec3(0), UP, nullptr);
  Handle<ProjectedDecal> first = blood.decals().back();
  for (int i = 0; i < 3000; ++i) blood.bullet_hole(glm::vec3(float(i % 50), 0, float(i / 50)), UP, nullptr);
  // One mark plus 3000 more is one past the cap. The oldest leaves the service's list at once, but
  // the node itself lives on until the next step.
  EXPECT_TRUE(first->is_queued_for_deletion());
  EXPECT_EQ(blood.decals().size(), 3000u);
  scene.step();
  // The first mark took the serial read at the start, so the 3001st has that serial plus 3000.
  // Restarting the count on a clear could sort new marks under older ones.
  EXPECT_FALSE(first);
  // Newer decals draw on top; serials go on past a clear.
  EXPECT_EQ(blood.decals().back()->sort_order, int(serial + 3000));
  blood.clear(false);
  blood.bullet_hole(glm::vec3(0), UP, nullptr);
  EXPECT_EQ(blood.decals().back()->sort_order, int(serial + 3001));
}

TEST_F(BloodTest, ASmearWipesTheFloorSplatsItPassesIntoTheFilm) {
  FakeFilm* film = add_film();
  for (int i = 0; i < 3; ++i) blood.splat(glm::vec3(float(i) * 0.3f, 0.0f, 0.0f), UP, 0.1f);
  // This splat lies 0.2 m up, above the path at y = 0.05, so the smear must pass it by even though
  // it is close sideways.
  blood.splat(glm::vec3(0.3f, 0.2f, 0.05f), UP, 0.1f);
  std::vector<float> alpha;
  for (ProjectedDecal* d : live_decals()) alpha.push_back(d->modulate.w);
  RigidBody* part = prop(glm::vec3(0, 3, 0));
  ASSERT_TRUE(blood.smear(part, glm::vec3(-0.1f, 0.05f, 0), glm::vec3(0.7f, 0.05f, 0), 0.05f,
                          glm::vec3(1, 0, 0), 0.0f, float(Scene::TICK)));
  EXPECT_EQ(film->smears, 1);
  EXPECT_EQ(count_kind("smear"), 1);
  ASSERT_EQ(film->pours.size(), 3u);
  // The amount follows the splat's area: 0.1 m squared is 0.01, which gives 0.58 ml for each of
  // the three.
  for (const FakeFilm::Pour& p : film->pours) EXPECT_NEAR(p.ml, 58.0f * 0.01f, 0.0001f);
  scene.step_many(int(0.2 * Scene::TICKS_PER_SECOND));
  const std::vector<ProjectedDecal*> left = live_decals();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NEAR(left[0]->global_position().y, 0.2f, 1e-6f);
  // A second pass finds nothing more to wipe.
  blood.wipe(glm::vec3(-0.1f, 0.05f, 0), glm::vec3(0.7f, 0.05f, 0), 0.05f);
  EXPECT_EQ(film->pours.size(), 3u);
}

// Positions far outside any arena become cell and bin indices within the world's bounds, and a
// smear whose ends lie four million kilometres apart visits only the bins that hold decals: it
// wipes the splat it passes and is done at once.
TEST_F(BloodTest, FarPositionsAndFarApartSmearEndsStayWithinTheWorld) {
  FakeFilm* film = add_film();
  Watchdog guard("a smear with far-apart ends", std::chrono::seconds(60));
  // Converting a float too large for an int is undefined in C++, and 3e9 already exceeds a 32-bit
  // int, so positions must be bounded before they become indices. The three points lie toward
  // different corners, so they do not merge even then.
  for (const glm::vec3& far :
       {glm::vec3(1e30f, 0, 1e30f), glm::vec3(-1e30f, 0, 1e30f), glm::vec3(3e9f, 0, -3e9f)})
    blood.splat(far, UP, 0.1f);
  blood.splat(glm::vec3(0.0f), UP, 0.1f);
  ASSERT_EQ(live_decals().size(), 4u);
  blood.wipe(glm::vec3(-2e12f, 0.05f, 0.0f), glm::vec3(2e12f, 0.05f, 0.0f), 0.05f);
  ASSERT_EQ(film->pours.size(), 1u);
  EXPECT_EQ(film->pours[0].pos, glm::vec3(0.0f));
  // Comparisons with NaN are false, so a plain range check can let such a segment through; it has
  // to be turned away explicitly.
  blood.wipe(glm::vec3(NAN, 0.05f, 0.0f), glm::vec3(0.0f), 0.05f);
  EXPECT_EQ(film->pours.size(), 1u) << "a segment that is not a number wipes nothing";
}

TEST_F(BloodTest, BurstsAreFreedAfterTheirLifetime) {
  blood.mist(glm::vec3(0, 1, 0), glm::vec3(0), 30, 2.0f);
  blood.sparks(glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
  std::vector<ParticleBurst*> bursts;
  for (const auto& c : blood.node()->children())
    if (auto* b = dynamic_cast<ParticleBurst*>(c.get())) bursts.push_back(b);
  // The mist makes one burst and the sparks two, of 10 and 8 particles. Children are listed in the
  // order they were added, which the indices below rely on.
  ASSERT_EQ(bursts.size(), 3u);
  EXPECT_EQ(bursts[0]->amount, 30);
  // The mist was given a zero direction, which falls back to up.
  EXPECT_EQ(bursts[0]->direction, UP);
  EXPECT_EQ(bursts[1]->amount, 10);
  EXPECT_EQ(bursts[2]->amount, 8);
  EXPECT_TRUE(bursts[0]->is_running());
  // A handle is needed because the raw pointers may dangle once stepping frees the bursts. This
  // one must last past 0.85 s and be gone by 0.95 s.
  Handle<ParticleBurst> dust(bursts[2]);
  scene.step_many(int(0.85 * Scene::TICKS_PER_SECOND));
  EXPECT_TRUE(dust);
  scene.step_many(int(0.1 * Scene::TICKS_PER_SECOND));
  EXPECT_FALSE(dust);
}

TEST_F(BloodTest, ReplayBoundsWhatAPeerCanAsk) {
  FakeFilm* film = add_film();
  Game::get().net_hook = nullptr;  // a client
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The zero position also serves as the zero motion argument of the splats below.
  const json at = {0.0, 0.0, 0.0}, up = {0.0, 1.0, 0.0};
  RigidBody* gone = prop(glm::vec3(0, 3, 0));
  const json gone_ref = Blood::object_arg(gone);
  gone->free_later();
  scene.step();
  struct Case {
    const char* kind;
    json args;
  };
  // Each row has one thing wrong: a NaN, a body that is gone, text where a count belongs, an
  // unknown decal id or an unknown kind. The whole message is dropped, so a hole on a vanished
  // body does not end up on the floor instead.
  const Case dropped[] = {
      {"pour", {at, nan, 0.05}},           {"splat", {at, {0.0, nan, 0.0}, 0.1, at, nullptr}},
      {"wound", {gone_ref, at, up, 0.09}}, {"hole", {at, up, gone_ref}},
      {"mist", {at, up, "many", 3.0}},     {"dsize", {99, 0.5}},
      {"nothing", json::array()},
  };
  for (const Case& c : dropped) EXPECT_FALSE(blood.replay(c.kind, c.args)) << c.kind;
  EXPECT_TRUE(film->pours.empty());
  EXPECT_TRUE(live_decals().empty());

  ASSERT_TRUE(blood.replay("pour", {at, 1.0e6, 0.05}));
  ASSERT_EQ(film->pours.size(), 1u);
  // Finite but oversized values are cut down rather than refused: a million ml becomes 500, a 90 m
  // splat 4 m, and 100000 particles 256.
  EXPECT_FLOAT_EQ(film->pours[0].ml, 500.0f);
  ASSERT_TRUE(blood.replay("splat", {at, up, 90.0, at, nullptr}));
  EXPECT_FLOAT_EQ(newest()->size.z, 4.0f);
  ASSERT_TRUE(blood.replay("mist", {at, up, 100000, 3.0}));
  ParticleBurst* mist = nullptr;
  for (const auto& c : blood.node()->children())
    if (auto* b = dynamic_cast<ParticleBurst*>(c.get())) mist = b;
  ASSERT_TRUE(mist);
  EXPECT_EQ(mist->amount, 256);

  // The host's ids reach this side's own decals.
  ASSERT_TRUE(blood.replay("puddle", {at, up, 0.2, 7}));
  ProjectedDecal* pud = newest();
  // The host's id 7 is kept apart from the net_d mark, which a replayed decal does not get; dsize
  // must still find the puddle by that id.
  EXPECT_FALSE(pud->has_meta("net_d"));
  ASSERT_TRUE(blood.replay("dsize", {7, 0.6}));
  EXPECT_FLOAT_EQ(pud->size.x, 0.6f);
  RigidBody* arm = prop(glm::vec3(0, 3, 0));
  ASSERT_TRUE(blood.replay(
      "run", {Blood::object_arg(arm), {0.0, 3.0, 0.26}, {0.0, 0.0, 1.0}, {0.0, -1.0, 0.0}, 0.02, 8}));
  ProjectedDecal* run = newest();
  EXPECT_EQ(run->parent(), arm);
  ASSERT_TRUE(blood.replay("dlen", {8, 0.4}));
  EXPECT_FLOAT_EQ(run->size.z, 0.4f);
}

TEST(BloodTextures, AreMadeToTheirSizesAndShapes) {
  const Blood::Textures& t = Blood::get().textures();
  struct Case {
    const Image* img;
    int w, h;
    ImageFormat format;
    bool mipmaps;
  };
  const Case cases[] = {
      {t.round[0].get(), 128, 128, ImageFormat::RGBA8, true},
      {t.streak[2].get(), 128, 128, ImageFormat::RGBA8, true},
      {t.hole.get(), 64, 64, ImageFormat::RGBA8, true},
      {t.wound.get(), 64, 64, ImageFormat::RGBA8, true},
      {t.run[1].get(), 32, 256, ImageFormat::RGBA8, true},
      {t.hand[1].get(), 64, 64, ImageFormat::RGBA8, true},
      {t.sole[0].get(), 48, 112, ImageFormat::RF, false},
      {t.foot[1][3].get(), 48, 112, ImageFormat::RGBA8, true},
      {t.soft_dot.get(), 32, 32, ImageFormat::RGBA8, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.img);
    EXPECT_EQ(c.img->width(), c.w);
    EXPECT_EQ(c.img->height(), c.h);
    EXPECT_EQ(c.img->format(), c.format);
    EXPECT_EQ(c.img->mipmaps, c.mipmaps);
  }
  auto alpha = [](const Image& img, int x, int y) {
    // Four bytes per pixel with alpha last, so this holds for the RGBA8 images and must not be
    // used on the single-channel float sole.
    return img.data()[(size_t(y) * size_t(img.width()) + size_t(x)) * 4 + 3];
  };
  auto coverage = [&](const Image& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += alpha(img, x, y) > 0 ? 1 : 0;
    return n;
  };
  // Splats are solid in the middle and clear at the corners; holes black in the middle.
  EXPECT_GT(alpha(*t.round[0], 64, 64), 200);
  EXPECT_EQ(alpha(*t.round[0], 0, 0), 0);
  EXPECT_EQ(alpha(*t.hole, 32, 32), 255);
  // The byte at offset 0 of the middle pixel is its red channel.
  EXPECT_EQ(t.hole->data()[(32 * 64 + 32) * 4], 0);
  // A run starts wide and ends in a drop with nothing past it.
  auto row_cover = [&](const Image& img, int y) {
    // Counting only alpha above 128 leaves out soft edges, so the widths compared are those of the
    // solid part.
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += alpha(img, x, y) > 128 ? 1 : 0;
    return n;
  };
  for (const auto& run : t.run) {
    EXPECT_GE(row_cover(*run, 235), 5);  // the drop's widest row
    EXPECT_EQ(row_cover(*run, 255), 0);
    EXPECT_GT(row_cover(*run, 2), row_cover(*run, 100));  // the wide head at the start
  }
  // Wetter prints cover more of the sole.
  for (int side = 0; side < 2; ++side)
    for (int l = 0; l < 3; ++l) EXPECT_GT(coverage(*t.foot[side][l]), coverage(*t.foot[side][l + 1]));
}

}  // namespace
