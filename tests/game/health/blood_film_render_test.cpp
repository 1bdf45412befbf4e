// The blood film on the GL compute device: the terrain from an arena's box colliders, pours
// refused or spread over the floor cells, and the liquid stepped and read back off-screen.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/health/blood_film.h"
#include "game/modes/level.h"
#include "platform/math/basis.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/compute_device.h"
#include "platform/render/gpu_image.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/render/render_fixture.h"
#include "platform/render/render_world.h"

namespace {
// Passes everything on to the real device and notes, with the film's step count at the time,
// each list's passes and each read asked for.
class Recorder : public ComputeDevice {
 public:
  struct Pass {
    int mode;
    float dt;
    std::array<uint32_t, 3> groups;
  };
  explicit Recorder(ComputeDevice* real) : real_(real) {}

  const BloodFilm* film = nullptr;
  std::map<uint64_t, std::vector<Pass>> lists;  // by step
  std::map<size_t, std::set<uint64_t>> reads;   // bytes read, by the steps they were asked at

  ComputeRid build_program(const Shader& source, std::string* error) override {
    return real_->build_program(source, error);
  }
  ComputeRid create_image(int w, int h, StorageFormat f) override { return real_->create_image(w, h, f); }
  ComputeRid create_buffer(size_t bytes) override { return real_->create_buffer(bytes); }
  std::string upload_image(ComputeRid i, std::span<const uint8_t> b) override {
    return real_->upload_image(i, b);
  }
  std::string copy_image(ComputeRid a, ComputeRid b) override { return real_->copy_image(a, b); }
  std::string clear_image(ComputeRid i) override { return real_->clear_image(i); }
  std::string upload_buffer(ComputeRid b, size_t o, std::span<const uint8_t> bytes) override {
    return real_->upload_buffer(b, o, bytes);
  }
  std::string zero_buffer(ComputeRid b, size_t o, size_t bytes) override {
    return real_->zero_buffer(b, o, bytes);
  }
  std::string submit(const ComputeList& list) override {
    std::vector<Pass>& passes = lists[film->steps()];
    for (const ComputeList::Dispatch& d : list.dispatches()) {
      Pass p{};
      std::memcpy(&p.mode, d.push.data(), 4);
      std::memcpy(&p.dt, d.push.data() + 12, 4);
      p.groups = {d.groups[0], d.groups[1], d.groups[2]};
      passes.push_back(p);
    }
    return real_->submit(list);
  }
  std::string read_buffer(ComputeRid b, size_t o, size_t bytes, const Object* owner, uint64_t token,
                          ReadDone done) override {
    reads[bytes].insert(film->steps());
    return real_->read_buffer(b, o, bytes, owner, token, std::move(done));
  }
  std::string read_image(ComputeRid i, const Object* owner, uint64_t token, ReadDone done) override {
    return real_->read_image(i, owner, token, std::move(done));
  }
  void poll() override { real_->poll(); }
  size_t pending_reads() const override { return real_->pending_reads(); }
  std::shared_ptr<GpuImage> image_texture(ComputeRid i) override { return real_->image_texture(i); }
  std::string free(ComputeRid r) override { return real_->free(r); }
  bool exists(ComputeRid r) const override { return real_->exists(r); }

 private:
  ComputeDevice* real_;
};

// A floor slab whose top is at y = 0, a 1.5 m block, a 0.3 m step, a pillar into the ceiling,
// a ceiling slab at 3.3 m over open floor and a tilted ramp over open space.
class FilmRender : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    arena_ = root()->make_child<SpatialNode>("Arena");
    box({30, 1, 30}, {0, -0.5f, 0});
    box({2, 1.5f, 2}, {5, 0.75f, 5});
    box({2, 0.3f, 2}, {-5, 0.15f, -5});
    box({1, 6, 1}, {0, 3, 8});
    box({2, 0.2f, 2}, {8, 3.4f, -8});
    box({2, 0.2f, 4}, {20, 1, 0}, {0.3f, 0, 0});
    film_ = arena_->make_child<BloodFilm>(arena_);
  }

  void box(const glm::vec3& size, const glm::vec3& pos, const glm::vec3& rot = {}) {
    auto* body = arena_->make_child<StaticBody>("Box");
    body->set_collision_layer(Level::L_WORLD);
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    body->set_transform(Transform3D(Basis::from_euler(rot), pos));
  }

  // The film's depths after stepping until the read comes back.
  std::vector<float> depths() {
    std::vector<float> out;
    film_->read_depth([&](std::vector<float> d) { out = std::move(d); });
    for (int f = 0; f < 6 && out.empty(); ++f) {
      draw();
      scene_->step();
    }
    return out;
  }
  float total_ml(const std::vector<float>& d) {
    return std::accumulate(d.begin(), d.end(), 0.0f) / BloodFilm::ML_TO_MM;
  }
  int index(const glm::vec3& p) {
    const int x = int(std::floor((p.x - film_->origin().x) / BloodFilm::CELL));
    const int y = int(std::floor((p.z - film_->origin().y) / BloodFilm::CELL));
    return y * film_->n() + x;
  }

  // A frozen body part at `at` with its look on render layer 2, as a ragdoll's foot.
  RigidBody* part(const glm::vec3& at) {
    auto* body = root()->make_child<RigidBody>("Foot");
    body->set_frozen(true);
    body->set_position(at);
    auto* look = body->make_child<MeshInstance3D>(
        "Look", PrimitiveMesh::make(PrimitiveMesh::box(FOOT * 2.0f), Material::lit({0.2f, 0.2f, 0.25f, 1})));
    look->set_layers(2);
    return body;
  }
  static constexpr glm::vec3 FOOT{0.05f, 0.03f, 0.12f};

  SpatialNode* arena_ = nullptr;
  BloodFilm* film_ = nullptr;
};
}  // namespace

TEST_F(FilmRender, TerrainComesFromTheArenaBoxes) {
  EXPECT_EQ(Blood::get().film.get(), film_);
  ASSERT_TRUE(film_->pour({0, 0, 0}, 0.0f));
  EXPECT_EQ(film_->n(), 920);
  EXPECT_EQ(film_->origin(), glm::vec2(-23, -23));
  struct Case {
    const char* what;
    glm::vec3 at;
    float ground;
  } cases[] = {
      {"floor", {0, 0, 0}, 0.0f},
      {"block", {5, 1.5f, 5}, 1.5f},
      {"step", {-5, 0.3f, -5}, 0.3f},
      {"pillar", {0, 0, 8}, BloodFilm::WALL},
      {"under a slab at 3.3 m", {8, 0, -8}, 0.0f},
      {"off the grid", {40, 0, 0}, BloodFilm::WALL},
      {"ramp over open space", {20, 1, 0}, BloodFilm::WALL},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(film_->ground_at(c.at), c.ground) << c.what;
}

TEST_F(FilmRender, PoursAreRefusedOffTheFloorAndKeptOffSteps) {
  EXPECT_FALSE(film_->pour({0, 0.1f, 0}, 10.0f));
  EXPECT_TRUE(film_->pour({0, 0.05f, 0}, 10.0f));
  EXPECT_FALSE(film_->pour({0, 0, 8}, 10.0f));
  EXPECT_FALSE(film_->pour({0, NAN, 0}, 10.0f));
  EXPECT_FALSE(film_->pour({0, 0, 0}, INFINITY));
  // The default pour: weights 1, 0.5 and 1 - sqrt(2)/2 over the 3 x 3 block.
  const float sum = 1.0f + 4 * 0.5f + 4 * (1.0f - std::sqrt(2.0f) / 2.0f);
  const float per_mm = 10.0f * BloodFilm::ML_TO_MM / sum;
  EXPECT_NEAR(film_->pending().at(index({0.025f, 0, 0.025f})), per_mm, 1e-4f);
  EXPECT_NEAR(film_->pending().at(index({0.075f, 0, 0.025f})), 0.5f * per_mm, 1e-4f);
  EXPECT_NEAR(film_->pending().at(index({0.075f, 0, 0.075f})), 0.2929f * per_mm, 1e-4f);
  // At the foot of the 0.3 m step (its edge at x = -4) the step's cells stay dry.
  ASSERT_TRUE(film_->pour({-3.975f, 0, -5}, 10.0f));
  EXPECT_EQ(film_->pending().count(index({-4.025f, 0, -5})), 0u);
  EXPECT_EQ(film_->pending().count(index({-3.925f, 0, -5})), 1u);
}

TEST_F(FilmRender, APourSpreadsAndKeepsItsBlood) {
  ASSERT_TRUE(film_->pour({0, 0, 0}, 100.0f));
  scene_->step();
  const std::vector<float> first = depths();
  ASSERT_EQ(first.size(), size_t(920 * 920));
  EXPECT_NEAR(total_ml(first), 100.0f, 1.0f);
  for (int i = 0; i < 120; ++i) scene_->step();
  const std::vector<float> later = depths();
  // The film keeps its blood: half a millilitre in a second is far less than a leak of 1 % a
  // second would lose.
  EXPECT_NEAR(total_ml(later), 100.0f, 0.5f);
  for (float d : later) ASSERT_TRUE(std::isfinite(d));
  // Spread beyond the 3 x 3 block it was poured on, thinner at the centre.
  EXPECT_GT(later[size_t(index({0.125f, 0, 0.025f}))], 0.0f);
  EXPECT_LT(later[size_t(index({0.025f, 0, 0.025f}))], first[size_t(index({0.025f, 0, 0.025f}))]);

  film_->clear();
  EXPECT_NEAR(total_ml(depths()), 0.0f, 1e-3f);
}

TEST_F(FilmRender, LeavingTheSceneResetsTheBloodFilm) {
  ASSERT_TRUE(film_->pour({0, 0, 0}, 10.0f));
  EXPECT_EQ(film_->state(), BloodFilm::State::LIVE);
  arena_->free_later();
  scene_->step();
  EXPECT_EQ(Blood::get().film.get(), nullptr);
}

// Drawn over a floor with the film's surface material, the pool shows red where it lies and
// nothing elsewhere.
TEST_F(FilmRender, TheSurfaceShowsThePoolOnTheFloor) {
  env_->ambient_energy = 1.0f;
  env_->clear_color = {0, 0, 0};
  add_sun({-1.2f, 0.3f, 0});
  add_box({6, 0.1f, 6}, {0, -0.05f, 0}, Material::lit({0.6f, 0.6f, 0.6f, 1}));
  ASSERT_TRUE(film_->pour({0, 0, 0}, 200.0f, 0.15f));
  for (int i = 0; i < 10; ++i) scene_->step();
  ASSERT_TRUE(film_->surface_material());
  add_box({6, 0.1f, 6}, {0, -0.05f, 0}, film_->surface_material());
  add_camera({0, 3, 0.01f}, {0, 0, 0}, 40.0f);
  const Pixels p = draw();
  dump(p, "film_surface");
  EXPECT_TRUE(renderer_->shader_errors().empty());
  const glm::ivec4 pool = p.at(W / 2, H / 2), dry = p.at(W / 2 + 60, H / 2);
  EXPECT_GT(pool.x, pool.y + 20);
  EXPECT_NEAR(dry.x, dry.y, 4);
}

// Smears are refused when too slow, too high or past the tick's 64; the 257th sliding part
// takes the first one's slot; a smear lays its feed into the film.
TEST_F(FilmRender, SmearsQueueWithinTheirLimitsAndLayTheirFeed) {
  const glm::vec3 a{-0.1f, 0.03f, 0}, b{0.1f, 0.03f, 0};
  EXPECT_FALSE(film_->smear(ObjectId{uint32_t(1), 1}, a, b, 0.02f, {0.14f, 0, 0}, 0, 0.01f));
  EXPECT_FALSE(film_->smear(ObjectId{uint32_t(1), 1}, a + glm::vec3(0, 0.1f, 0), b + glm::vec3(0, 0.1f, 0),
                            0.02f, {1, 0, 0}, 0, 0.01f));
  EXPECT_FALSE(film_->smear(ObjectId{uint32_t(1), 1}, a, b, 0.02f, {NAN, 0, 0}, 0, 0.01f));
  EXPECT_TRUE(film_->smear(ObjectId{uint32_t(1), 1}, a, b, 0.02f, {0.15f, 0, 0}, 20.0f, 0.01f));
  // The others slide a metre away, so they take up none of the first one's blood.
  const glm::vec3 away{0, 0, 1};
  for (uint32_t id = 2; id <= 64; ++id)
    EXPECT_TRUE(film_->smear(ObjectId{uint32_t(id), 1}, a + away, b + away, 0.02f, {1, 0, 0}, 0, 0.01f));
  EXPECT_FALSE(film_->smear(ObjectId{uint32_t(65), 1}, a, b, 0.02f, {1, 0, 0}, 0, 0.01f));
  scene_->step();
  EXPECT_NEAR(total_ml(depths()), 20.0f, 0.5f);

  for (uint32_t id = 65; id <= 256; ++id) {
    if ((id - 1) % 64 == 0) scene_->step();
    ASSERT_TRUE(film_->smear(ObjectId{uint32_t(id), 1}, a, b, 0.02f, {1, 0, 0}, 0, 0.01f));
  }
  scene_->step();
  ASSERT_TRUE(film_->smear(ObjectId{uint32_t(257), 1}, a, b, 0.02f, {1, 0, 0}, 0, 0.01f));
  EXPECT_EQ(film_->smear_slot(ObjectId{uint32_t(257), 1}), 0);
  EXPECT_EQ(film_->smear_slot(ObjectId{uint32_t(1), 1}), -1);
  EXPECT_EQ(film_->smear_slot(ObjectId{uint32_t(2), 1}), 1);
}

// The flow passes cover only where the film may be wet and a margin: the film they leave is the
// same, to the bit, as one flowed over the whole grid, through a pool on the floor, blood
// running over the block's edge, a smear and a clear; once dry they run no flow at all.
TEST_F(FilmRender, TheWetRegionFlowsAsTheWholeGridDoes) {
  auto* whole = arena_->make_child<BloodFilm>(arena_);
  whole->set_whole_grid(true);
  const auto both = [&](const auto& f) {
    f(film_);
    f(whole);
  };
  both([](BloodFilm* f) { ASSERT_TRUE(f->pour({0, 0, 0}, 200.0f, 0.15f)); });
  for (int i = 0; i < 40; ++i) scene_->step();
  both([](BloodFilm* f) { ASSERT_TRUE(f->pour({5.9f, 1.5f, 5}, 150.0f)); });
  both([](BloodFilm* f) {
    ASSERT_TRUE(f->smear(ObjectId{uint32_t(1), 1}, {-0.3f, 0.02f, 0.2f}, {0.3f, 0.02f, 0.2f}, 0.03f,
                         {1, 0, 0}, 5.0f, 1.0f / 120.0f));
  });
  for (int i = 0; i < 160; ++i) scene_->step();
  const glm::ivec4 region = film_->flow_region();
  EXPECT_LT(region.z - region.x, 300) << "the region spans a fraction of the grid";

  std::vector<float> part, all;
  film_->read_depth([&](std::vector<float> d) { part = std::move(d); });
  whole->read_depth([&](std::vector<float> d) { all = std::move(d); });
  for (int f = 0; f < 6 && (part.empty() || all.empty()); ++f) scene_->step();
  ASSERT_EQ(part.size(), size_t(920 * 920));
  ASSERT_EQ(all.size(), part.size());
  int differ = 0;
  for (size_t i = 0; i < all.size(); ++i) differ += all[i] != part[i];
  EXPECT_EQ(differ, 0);
  EXPECT_GT(total_ml(all), 300.0f);
  EXPECT_GT(all[size_t(index({6.1f, 0, 5}))], 0.0f) << "blood ran off the block";

  both([](BloodFilm* f) { f->clear(); });
  for (int i = 0; i < 3 * BloodFilm::SPILL_EVERY; ++i) scene_->step();
  EXPECT_GT(film_->flow_region().x, film_->flow_region().z) << "a dry film runs no flow";
}

// A foot standing a second in a 2 s-old 200 ml pool reads its sole wet, takes blood up from the
// film and is dressed with the stain overlay, which x-ray hides and a clear leaves on; a foot
// beside the pool stays dry and bare.
TEST_F(FilmRender, AFootInAPoolSoaksAndIsStained) {
  RigidBody* foot = part({0, FOOT.y, 0});
  RigidBody* dry = part({2, FOOT.y, 0});
  film_->soak(foot, Transform3D(), FOOT, 1.0f / 30.0f);
  EXPECT_FALSE(film_->soaking());
  ASSERT_TRUE(film_->pour({0, 0, 0}, 200.0f, 0.15f));
  ASSERT_TRUE(film_->soaking());
  EXPECT_EQ(film_->stain_slot(foot->id()), -1) << "a soak before the film was live";
  film_->soak(foot, Transform3D(), {NAN, 0, 0}, 1.0f / 30.0f);
  film_->soak(foot, Transform3D(), FOOT, INFINITY);
  EXPECT_EQ(film_->stain_slot(foot->id()), -1) << "a soak of a non-finite box or step";
  for (int i = 0; i < 240; ++i) scene_->step();
  const float before = total_ml(depths());
  for (int i = 0; i < 120; ++i) {
    if (i % 4 == 0)
      for (RigidBody* p : {foot, dry}) film_->soak(p, Transform3D(), FOOT, 1.0f / 30.0f);
    scene_->step();
  }
  const std::vector<float> wet = film_->dipped(foot), bare = film_->dipped(dry);
  ASSERT_EQ(wet.size(), 6u);
  ASSERT_EQ(bare.size(), 6u);
  EXPECT_GT(wet[1], 0.05f) << "the sole";
  EXPECT_LT(wet[0], 0.05f) << "the top";
  for (float d : bare) EXPECT_EQ(d, 0.0f);
  EXPECT_LT(total_ml(depths()), before - 0.5f) << "the foot took blood up";

  auto* look = static_cast<MeshInstance3D*>(foot->children().front().get());
  ASSERT_TRUE(look->overlay_material());
  EXPECT_EQ(look->overlay_material()->shader, film_->stain_shader());
  EXPECT_FALSE(static_cast<MeshInstance3D*>(dry->children().front().get())->overlay_material());
  const auto hidden = [&] { return std::get<int>(look->overlay_material()->uniforms().at("hidden")); };
  EXPECT_EQ(hidden(), 0);
  // Seen from the side, the foot's lower half is stained dark red, its upper half keeps its look;
  // under x-ray the stain gives way.
  env_->ambient_energy = 1.0f;
  add_sun({-0.6f, 0.3f, 0});
  add_camera({0, FOOT.y, 0.4f}, {0, FOOT.y, 0}, 30.0f);
  const auto red = [](const glm::ivec4& c) { return c.x - c.y; };
  const Pixels shown = draw();
  dump(shown, "film_stained_foot");
  EXPECT_TRUE(renderer_->shader_errors().empty());
  const glm::ivec4 low = shown.at(W / 2, H / 2 + 12), high = shown.at(W / 2, H / 2 - 12);
  EXPECT_GT(red(low), red(high) + 20);
  Game::get().set_xray(true);
  EXPECT_EQ(hidden(), 1);
  EXPECT_NEAR(red(draw().at(W / 2, H / 2 + 12)), red(high), 6);
  Game::get().set_xray(false);
  EXPECT_EQ(hidden(), 0);

  film_->clear();
  scene_->step();
  EXPECT_NEAR(total_ml(depths()), 0.0f, 1e-3f);
  EXPECT_TRUE(look->overlay_material());
  EXPECT_TRUE(film_->dressed(film_->stain_slot(foot->id())));
}

// With all 1,024 stain slots owned a new part takes an undressed slot before a dressed one and,
// among those, the one soaked longest ago; the part it belonged to loses it. A gone part's slot
// counts as free.
TEST_F(FilmRender, StainSlotsGoToTheLongestUnsoakedUndressedPart) {
  ASSERT_TRUE(film_->pour({0, 0, 0}, 200.0f, 0.15f));
  std::vector<RigidBody*> parts;
  for (int i = 0; i < BloodFilm::MAX_STAINS; ++i)
    parts.push_back(part(i == 1 ? glm::vec3(0, FOOT.y, 0) : glm::vec3(-10, FOOT.y, float(i % 30) - 15.0f)));
  const auto soak = [&](RigidBody* p) { film_->soak(p, Transform3D(), FOOT, 1.0f / 120.0f); };
  for (int i = 0; i < BloodFilm::MAX_STAINS; ++i) {
    if (i == BloodFilm::MAX_SOAKERS) scene_->step();
    soak(parts[size_t(i)]);
  }
  for (int i = 0; i < BloodFilm::MAX_STAINS; ++i) ASSERT_EQ(film_->stain_slot(parts[size_t(i)]->id()), i);
  scene_->step();
  // Part 1 stands in the pool until a stain read dresses it; part 0 soaks last.
  for (int i = 0; i < 2 * BloodFilm::STAINED_EVERY + 2 && !film_->dressed(1); ++i) {
    scene_->step();
    soak(parts[1]);
  }
  ASSERT_TRUE(film_->dressed(1));
  soak(parts[0]);
  RigidBody* late = part({-12, FOOT.y, 0});
  soak(late);
  EXPECT_EQ(film_->stain_slot(late->id()), 2);
  EXPECT_EQ(film_->stain_slot(parts[2]->id()), -1);
  EXPECT_EQ(film_->stain_slot(parts[1]->id()), 1);
  // The slot of a part that is gone is free again, dressed or not.
  parts[1]->free_later();
  scene_->step();
  RigidBody* later = part({-12, FOOT.y, 1});
  soak(later);
  EXPECT_EQ(film_->stain_slot(later->id()), 1);
  EXPECT_FALSE(film_->dressed(1));
}

// Each step's list runs its passes in the table's order with their group counts; stains are
// read at steps 0, 16, 32 while a slot is owned, spills after steps 4, 8, 12, and the stains
// dry at steps 0, 60 and 120 over the time gathered since the last drying, on the atlas rows
// that hold owned slots.
TEST_F(FilmRender, EachStepRunsItsPassesInOrderAndReadsOnSchedule) {
  Recorder rec(renderer_->compute());
  rec.film = film_;
  RenderWorld::set_compute_device(&rec);
  RigidBody* foot = part({0, FOOT.y, 0});
  ASSERT_TRUE(film_->pour({0, 0, 0}, 100.0f));
  film_->soak(foot, Transform3D(), FOOT, 1.0f / 30.0f);
  for (int i = 0; i < 130; ++i) {
    if (i == 2) {
      ASSERT_TRUE(film_->smear(ObjectId{uint32_t(1), 1}, {-0.1f, 0.02f, 0}, {0.1f, 0.02f, 0}, 0.02f,
                               {1, 0, 0}, 1.0f, 1.0f / 120.0f));
    }
    scene_->step();
  }
  RenderWorld::set_compute_device(renderer_->compute());

  const auto modes = [&](uint64_t step) {
    std::vector<int> out;
    for (const Recorder::Pass& p : rec.lists[step]) out.push_back(p.mode);
    return out;
  };
  EXPECT_EQ(modes(0), (std::vector<int>{0, 1, 2, 5, 6, 7}));
  const std::vector<Recorder::Pass>& first = rec.lists[0];
  EXPECT_EQ(first[0].groups, (std::array<uint32_t, 3>{1, 1, 1})) << "nine items";
  EXPECT_EQ(first[3].groups, (std::array<uint32_t, 3>{3, 2, 1})) << "one soaker";
  EXPECT_EQ(first[4].groups, (std::array<uint32_t, 3>{72, 2, 1})) << "the atlas row of slot 0";
  EXPECT_FLOAT_EQ(first[4].dt, 1.0f / 120.0f);
  EXPECT_EQ(modes(2), (std::vector<int>{3, 4, 1, 2}));
  EXPECT_EQ(rec.lists[2][1].groups, (std::array<uint32_t, 3>{4, 1, 1}));
  EXPECT_EQ(modes(1), (std::vector<int>{1, 2}));

  std::set<uint64_t> drying;
  for (const auto& [step, passes] : rec.lists)
    for (const Recorder::Pass& p : passes)
      if (p.mode == 6) {
        drying.insert(step);
        if (step > 0) {
          EXPECT_NEAR(p.dt, 0.5f, 1e-5f) << "step " << step;
        }
      }
  EXPECT_EQ(drying, (std::set<uint64_t>{0, 60, 120}));
  std::set<uint64_t> stains, spills;
  for (uint64_t s = 0; s < 130; s += 16) stains.insert(s);
  for (uint64_t s = 4; s <= 130; s += 4) spills.insert(s);
  EXPECT_EQ(rec.reads[32768], stains);
  EXPECT_EQ(rec.reads[4112], spills);
}

// A part sliding through a pool takes blood up into its load and lays it down where it slides
// on: a dry patch a metre away gets blood no wound fed, and no blood is made on the way.
TEST_F(FilmRender, ASlidingPartCarriesBloodOutOfAPool) {
  ASSERT_TRUE(film_->pour({0, 0, 0}, 100.0f, 0.15f));
  for (int i = 0; i < 60; ++i) scene_->step();
  const ObjectId body{uint32_t(7), 1};
  const auto slide = [&](float x, float z) {
    for (int i = 0; i < 24; ++i) {
      ASSERT_TRUE(film_->smear(body, {x - 0.1f, 0.02f, z}, {x + 0.1f, 0.02f, z}, 0.03f, {1, 0, 0}, 0.0f,
                               1.0f / 120.0f));
      scene_->step();
    }
  };
  slide(0, 0);
  const float after_pool = total_ml(depths());
  EXPECT_LT(after_pool, 99.0f) << "the part took blood up";
  slide(0, 1);
  const std::vector<float> d = depths();
  EXPECT_GT(d[size_t(index({0.025f, 0, 1.025f}))], 0.0f);
  EXPECT_GT(total_ml(d), after_pool);
  EXPECT_LE(total_ml(d), 100.0f);
}
