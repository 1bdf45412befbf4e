/*
 * Simulates blood lying on the arena floor as a grid of cells on the GPU, with a height map built
 * on the CPU that decides where it may lie. Pours and smears only queue work; the tick drains the
 * queues and hands them to one step, which uploads them and submits an ordered list of compute
 * passes. GPU resources are built on the first pour or smear with finite input, and a film that
 * has failed or left the tree after setup refuses further work. Spills, stains and the wet area
 * are read back later than the step they describe, so recent additions are logged to bring a late
 * answer up to date.
 */
#include "game/health/blood_film.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/core/arena.h"
#include "game/core/game.h"
#include "game/core/layers.h"
#include "game/health/blood.h"
#include "platform/math/transform3d.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/render/compute_device.h"
#include "platform/render/gpu_image.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/render_world.h"
#include "platform/render/shader.h"
#include "platform/scene/world3d.h"

namespace {
// The 48 bytes every dispatch carries.
struct FilmPush {
  // Picks the pass: 0 adds poured items, 3 handles one smear contact, 4 follows the contacts over
  // the slots, 1 and 2 are the flow, 5 soaks stains, 6 and 7 dry the atlas.
  int32_t mode;
  int32_t n;
  // Its meaning depends on the mode: a number of entries for items, slots and soakers, but the
  // index of the one contact to handle in mode 3.
  int32_t count;
  float dt;
  float flow;
  float damp;
  float stick;
  float dry;
  float cell;
  int32_t region;  // flow passes: the corner cell of the region they cover, x | y << 16
  float origin_x;
  float origin_z;
};
// Twelve 4-byte fields without padding. A field added here has to be matched in the compute
// program, which reads the same bytes.
static_assert(sizeof(FilmPush) == 48);

constexpr size_t ITEM_BYTES = 16;
constexpr size_t LOAD_BYTES = 16;
constexpr size_t SPILL_HEADER = 16;
constexpr size_t SPILL_BYTES = 16;
// Each stain slot owns a block of tiles 3 wide and 2 high, each tile STAIN_G texels a side.
constexpr int ATLAS_W = BloodFilm::STAIN_SLOTS_X * 3 * BloodFilm::STAIN_G;
// Whole-number division: MAX_STAINS has to be a multiple of STAIN_SLOTS_X, or the slots of a
// part-filled last row would have no tiles.
constexpr int ATLAS_H = (BloodFilm::MAX_STAINS / BloodFilm::STAIN_SLOTS_X) * 2 * BloodFilm::STAIN_G;

// Resource bindings of the compute program.
enum Binding {
  B_STATE = 0,
  B_FLUX,
  B_TERRAIN,
  B_ITEMS,
  B_CONTACTS,
  B_LOADS,
  // Number 6 is skipped, and the names below count on from 7. Inserting one in the middle shifts
  // the later bindings away from those in the program.
  B_SPILL = 7,
  B_ATLAS,
  B_SOAKERS,
  B_STAINED,
  B_NEXT_ATLAS
};

// A coordinate in cells held to just past the grid's edges before it becomes an index (a NaN
// at the low edge): a contact or a spill whose position lies far off the floor, such as a
// replayed smear with ends kilometres apart, cannot overflow the conversion.
float on_grid(float cells, int n) {
  // Written as a negated test because a comparison with NaN is false, which sends NaN to -1 as
  // well.
  if (!(cells >= -1.0f)) return -1.0f;
  return std::min(cells, float(n) + 1.0f);
}

uint32_t group_count(int count, int size) {
  // Rounds up so that a part-filled group still runs: 65 items in groups of 64 need 2.
  return uint32_t((count + size - 1) / size);
}

// The film's numbers that its programs share, given to them as defines.
std::vector<Shader::Define> shader_defines() {
  return {Shader::define("WALL", BloodFilm::WALL),
          Shader::define("ML_TO_MM", BloodFilm::ML_TO_MM),
          Shader::define("MAX_SPILL", BloodFilm::MAX_SPILL),
          Shader::define("MAX_SLOTS", BloodFilm::MAX_SLOTS),
          Shader::define("MAX_STAINS", BloodFilm::MAX_STAINS),
          Shader::define("STAIN_G", BloodFilm::STAIN_G),
          Shader::define("STAIN_SLOTS_X", BloodFilm::STAIN_SLOTS_X),
          Shader::define("WET_TILES", BloodFilm::WET_TILES)};
}

// Steps whose additions are kept for replaying a late read of the wet tiles.
constexpr size_t KEPT_STEPS = 64;
}  // namespace

void BloodFilm::Region::add(const Region& o) {
  if (o.empty()) return;
  if (empty()) {
    *this = o;
    return;
  }
  // Bounds are inclusive and the result is the enclosing box, so dry cells between two far pours
  // are covered too: {2,2,3,3} with {10,2,10,2} gives {2,2,10,3}.
  x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0), x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
}

BloodFilm::Region BloodFilm::Region::grown(int by, int n) const {
  // Growing must not turn a dry film into a wet one, so an empty region stays empty.
  if (empty()) return *this;
  return {std::max(0, x0 - by), std::max(0, y0 - by), std::min(n - 1, x1 + by), std::min(n - 1, y1 + by)};
}

BloodFilm::BloodFilm(SpatialNode* arena) : SpatialNode("BloodFilm"), arena_(arena) {}

BloodFilm::~BloodFilm() = default;

// Looks the device up afresh on each call and gives null without a world, a renderer or compute
// support. _init_gpu does not test for null; it relies on _ensure having done so.
ComputeDevice* BloodFilm::_device() const {
  const World3D* world = world3d();
  const RenderWorld* render = world ? world->find_service<RenderWorld>() : nullptr;
  return render ? render->compute() : nullptr;
}

bool BloodFilm::available() const {
  return _device() != nullptr;
}

// ---- the scene ----------------------------------------------------------------------------

void BloodFilm::on_enter_tree() {
  SpatialNode::on_enter_tree();
  // Registering here is what lets landing drops find the film. No GPU work happens yet.
  Blood::get().film = this;
  Game::get().xray_changed.connect(this, [this](bool on) { _on_xray(on); });
  set_ticking(true);
}

void BloodFilm::on_exit_tree() {
  Blood& blood = Blood::get();
  // Another film may have registered itself since, and its entry must stay.
  if (blood.film == this) blood.film.reset();
  // The copies are children of the arena's floors, not of this node, so they have to be freed by
  // hand. The handle test skips those already gone with their floor.
  for (Handle<MeshInstance3D>& copy : copies_)
    if (copy) copy->free_later();
  copies_.clear();
  // The material lets go of the state texture before _free_gpu frees the image behind it.
  if (surface_) surface_->set_uniform("film", std::shared_ptr<Image>());
  for (size_t s = 0; s < stains_.size(); ++s)
    if (stains_[s].dressed) _undress(int(s));
  _free_gpu();
  // A film that never set up stays IDLE and can still do so if it enters a tree again. GONE also
  // makes late read callbacks such as _spilled return early.
  if (state_ != State::IDLE && state_ != State::FAILED) state_ = State::GONE;
  SpatialNode::on_exit_tree();
}

// ---- setting up ---------------------------------------------------------------------------

bool BloodFilm::_ensure() {
  if (state_ == State::SET_UP || state_ == State::LIVE) return true;
  // FAILED and GONE end here, so setup is not tried again on each later pour.
  if (state_ != State::IDLE || !is_inside_tree()) return false;
  if (!_device()) {
    state_ = State::FAILED;
    return false;
  }
  // Has to come first: it sets n_ and the heights that _init_gpu uses to size and fill its images.
  _build_terrain();
  // Set before _init_gpu, because _gpu_up goes on to LIVE only from SET_UP.
  state_ = State::SET_UP;
  _init_gpu();
  // The state is read again since _init_gpu may have changed it to FAILED or, through _gpu_up, to
  // LIVE.
  return state_ == State::SET_UP || state_ == State::LIVE;
}

void BloodFilm::_build_terrain() {
  const auto* level = dynamic_cast<const Arena*>(arena_);
  const float half = level ? level->half_size() : Arena::HALF;
  // The small allowance absorbs rounding: a quotient of 400.00003 gives 400 cells, not 401.
  n_ = int(std::ceil(2.0f * half / CELL - 1e-4f));
  // The grid's low corner in the arena's frame; origin_.y holds a z coordinate.
  origin_ = {-half, -half};
  // Cells start closed, so ground with no box under it refuses blood.
  terrain_.assign(size_t(n_) * size_t(n_), WALL);
  if (!arena_) return;

  struct Straight {
    glm::vec3 c, h;
  };
  std::vector<Straight> straight;
  std::vector<std::pair<glm::mat4, glm::vec3>> tilted;
  for (const auto& child : arena_->children()) {
    auto* body = dynamic_cast<StaticBody*>(child.get());
    if (!body || !(body->collision_layer() & Layers::WORLD)) continue;
    for (const auto& grand : body->children()) {
      auto* shape = dynamic_cast<CollisionShape*>(grand.get());
      auto* box = shape ? dynamic_cast<BoxShape*>(shape->shape().get()) : nullptr;
      if (!box) continue;
      const Transform3D t = arena_->global_transform().affine_inverse() * shape->global_transform();
      const glm::vec3 h = box->size() * 0.5f;
      const glm::mat3 b = t.orthonormalized().basis.m;
      // Only a box with its axes along the arena's takes the rectangle route. One turned by a
      // quarter turn counts as tilted too and goes through the general line test.
      bool identity = true;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) identity = identity && std::abs(b[i][j] - (i == j ? 1.0f : 0.0f)) < 1e-4f;
      if (identity) {
        straight.push_back({t.origin, h});
      } else {
        glm::mat4 m(1.0f);
        for (int i = 0; i < 3; ++i) m[i] = glm::vec4(b[i], 0.0f);
        m[3] = glm::vec4(t.origin, 1.0f);
        tilted.emplace_back(m, h);
      }
    }
  }
  // Increasing height, walls last: the highest surface over a cell wins.
  std::stable_sort(straight.begin(), straight.end(), [](const Straight& a, const Straight& b) {
    const float ha = a.c.y + a.h.y, hb = b.c.y + b.h.y;
    const bool wa = ha > TOP, wb = hb > TOP;
    if (wa != wb) return wb;
    return ha < hb;
  });
  for (const Straight& s : straight) {
    const float lo = s.c.y - s.h.y, hi = s.c.y + s.h.y;
    // A box that begins above TOP hangs overhead and leaves the floor below it open.
    if (lo > TOP) continue;
    // Covers the cells whose centres lie in the box. Edges at 2.4 and 5.4 cells give x0 = 2 and x1
    // = 5, so cells 2 to 4 are filled; the centre of cell 5, at 5.5, is outside.
    const int x0 = std::max(0, int(std::floor((s.c.x - s.h.x - origin_.x) / CELL + 0.5f)));
    const int x1 = std::min(n_, int(std::floor((s.c.x + s.h.x - origin_.x) / CELL + 0.5f)));
    const int y0 = std::max(0, int(std::floor((s.c.z - s.h.z - origin_.y) / CELL + 0.5f)));
    const int y1 = std::min(n_, int(std::floor((s.c.z + s.h.z - origin_.y) / CELL + 0.5f)));
    const float height = hi > TOP ? WALL : hi;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) terrain_[size_t(y) * size_t(n_) + size_t(x)] = height;
  }
  // Tilted boxes come after the straight ones because _lay_tilted compares with the height already
  // in the cell.
  for (const auto& [m, h] : tilted) _lay_tilted(m, h);
}

// Runs a vertical line through each cell centre under the box and clips it against the three pairs
// of faces. The height where the line leaves the box is the surface there.
void BloodFilm::_lay_tilted(const glm::mat4& to_world, const glm::vec3& half) {
  glm::vec3 lo_w(1e9f), hi_w(-1e9f);
  for (int k = 0; k < 8; ++k) {
    const glm::vec3 corner((k & 1) ? half.x : -half.x, (k & 2) ? half.y : -half.y,
                           (k & 4) ? half.z : -half.z);
    const glm::vec3 w = glm::vec3(to_world * glm::vec4(corner, 1.0f));
    lo_w = glm::min(lo_w, w);
    hi_w = glm::max(hi_w, w);
  }
  const glm::mat3 rot(to_world);
  const glm::vec3 centre(to_world[3]);
  // The transpose is the inverse only for a pure rotation, which holds because _build_terrain
  // builds the matrix from an orthonormal basis.
  const glm::mat3 inv = glm::transpose(rot);
  const glm::vec3 dir = inv * glm::vec3(0, 1, 0);  // the vertical in the box's frame
  // Clamping can leave border cells in range for a box wholly off the grid; the line test then
  // misses for them.
  const int x0 = std::clamp(int(std::floor((lo_w.x - origin_.x) / CELL)), 0, n_ - 1);
  const int x1 = std::clamp(int(std::ceil((hi_w.x - origin_.x) / CELL)), 0, n_ - 1);
  const int y0 = std::clamp(int(std::floor((lo_w.z - origin_.y) / CELL)), 0, n_ - 1);
  const int y1 = std::clamp(int(std::ceil((hi_w.z - origin_.y) / CELL)), 0, n_ - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const glm::vec3 p(origin_.x + (float(x) + 0.5f) * CELL, 0.0f, origin_.y + (float(y) + 0.5f) * CELL);
      const glm::vec3 q = inv * (p - centre);  // the line is q + t dir, t the world height
      float t0 = -1e9f, t1 = 1e9f;
      bool miss = false;
      for (int a = 0; a < 3 && !miss; ++a) {
        // The line runs parallel to this pair of faces: it lies between them all the way or misses
        // the box, and dividing by dir[a] would blow up.
        if (std::abs(dir[a]) < 1e-6f) {
          miss = std::abs(q[a]) > half[a];
          continue;
        }
        // Heights at which the line crosses the two faces. With dir = 1, half = 0.1 and q = -2
        // they are 1.9 and 2.1, the box's bottom and top.
        float ta = (-half[a] - q[a]) / dir[a], tb = (half[a] - q[a]) / dir[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        miss = t0 > t1;
      }
      if (miss || t0 > TOP) continue;
      float& cell = terrain_[size_t(y) * size_t(n_) + size_t(x)];
      // A cell that reads WALL stays closed, whatever tilted box crosses it.
      if (cell >= WALL) continue;
      // Only ever raises the cell, so a ramp's buried part does not lower the floor above it.
      cell = t1 > TOP ? WALL : std::max(cell, t1);
    }
}

void BloodFilm::_init_gpu() {
  ComputeDevice* device = _device();
  std::string err;
  // Loaded before any image or buffer is made, so a failure here leaves nothing else to release.
  gpu_.program = device->load_program("shaders/blood_film", shader_defines(), &err);
  if (!gpu_.program) {
    std::fprintf(stderr, "blood film: %s\n", err.c_str());
    _free_gpu();
    state_ = State::FAILED;
    return;
  }
  gpu_.state = device->create_image(n_, n_, StorageFormat::RGBA32F);
  gpu_.flux = device->create_image(n_, n_, StorageFormat::RGBA32F);
  gpu_.terrain = device->create_image(n_, n_, StorageFormat::R32F);
  device->upload_image(gpu_.terrain, std::span(reinterpret_cast<const uint8_t*>(terrain_.data()),
                                               terrain_.size() * sizeof(float)));
  // Sized for the limits that tick keeps for items and smear keeps for contacts; the uploads in
  // _step do not check them again.
  gpu_.items = device->create_buffer(MAX_ITEMS * ITEM_BYTES);
  gpu_.contacts = device->create_buffer(MAX_CONTACTS * CONTACT_FLOATS * sizeof(float));
  gpu_.loads = device->create_buffer(MAX_SLOTS * LOAD_BYTES);
  gpu_.spill = device->create_buffer(SPILL_HEADER + MAX_SPILL * SPILL_BYTES);
  gpu_.atlas = device->create_image(ATLAS_W, ATLAS_H, StorageFormat::RGBA32F);
  gpu_.soakers = device->create_buffer(MAX_SOAKERS * SOAKER_FLOATS * sizeof(float));
  gpu_.stained = device->create_buffer(MAX_STAINS * FLAGS_BYTES);
  gpu_.next_atlas = device->create_image(ATLAS_W, ATLAS_H, StorageFormat::RGBA32F);
  _gpu_up();
}

void BloodFilm::_gpu_up() {
  if (!is_inside_tree() || state_ != State::SET_UP) return;
  state_ = State::LIVE;
  ComputeDevice* device = _device();
  terrain_image_ = std::make_shared<Image>(n_, n_, ImageFormat::RF);
  std::memcpy(terrain_image_->data(), terrain_.data(), terrain_.size() * sizeof(float));
  // Heights are wanted exactly per cell: blending across a border would mix WALL with the floor
  // beside it.
  terrain_image_->mipmaps = false;
  terrain_image_->filter = false;
  std::string err;
  surface_ = Material::lit({0.3f, 0.01f, 0.02f, 1.0f}, 0.2f);
  surface_->transparency = Transparency::ALPHA;
  surface_->render_priority = 1;
  surface_->shader = Shader::load("shaders/blood_film", shader_defines(), &err);
  if (!surface_->shader) std::fprintf(stderr, "blood film: %s\n", err.c_str());
  stain_texture_ = std::shared_ptr<Image>(device->image_texture(gpu_.atlas));
  stain_shader_ = Shader::load("shaders/blood_stain", shader_defines(), &err);
  if (!stain_shader_) std::fprintf(stderr, "blood film: %s\n", err.c_str());
  stains_.assign(size_t(MAX_STAINS), Stain{});
  dipped_.assign(size_t(MAX_STAINS) * 6, 0.0f);
  surface_->set_uniform("film", std::shared_ptr<Image>(device->image_texture(gpu_.state)));
  surface_->set_uniform("terrain", terrain_image_);
  surface_->set_uniform("origin", origin_);
  surface_->set_uniform("cell", CELL);
  surface_->set_uniform("n", n_);
  const auto* level = dynamic_cast<const Arena*>(arena_);
  // Without the surface shader or an Arena no copies are made, but the film is already LIVE and
  // goes on simulating unseen.
  if (!level || !surface_->shader) return;
  std::vector<MeshInstance3D*> floors;
  // The floors are gathered before any copy is made, since adding children during the walk would
  // change the lists being walked.
  _collect_floors(arena_, level->film_materials(), floors);
  for (MeshInstance3D* floor : floors) {
    auto* copy = floor->make_child<MeshInstance3D>("BloodFilmSurface", floor->mesh());
    copy->set_material_override(surface_);
    copy->set_layers(uint32_t(LAYER));
    copy->set_cast_shadow(false);
    copies_.emplace_back(copy);
  }
}

void BloodFilm::_collect_floors(Node* node, const std::vector<std::shared_ptr<Material>>& looks,
                                std::vector<MeshInstance3D*>& out) const {
  for (const auto& child : node->children()) {
    auto* mesh = dynamic_cast<MeshInstance3D*>(child.get());
    // A floor is a mesh on the first render layer whose override is one of the arena's film
    // materials; the very same material object must match, not an equal one.
    if (mesh && (mesh->layers() & 1u) && mesh->material_override() &&
        std::find(looks.begin(), looks.end(), mesh->material_override()) != looks.end())
      out.push_back(mesh);
    _collect_floors(child.get(), looks, out);
  }
}

void BloodFilm::_free_gpu() {
  ComputeDevice* device = _device();
  if (device) {
    for (ComputeRid r : {gpu_.program, gpu_.items, gpu_.contacts, gpu_.loads, gpu_.spill, gpu_.atlas,
                         gpu_.next_atlas, gpu_.soakers, gpu_.stained, gpu_.terrain, gpu_.flux, gpu_.state})
      if (r) device->free(r);
  }
  // Dropping the handles means a second call finds nothing to free.
  gpu_ = {};
}

// ---- the operations -----------------------------------------------------------------------

float BloodFilm::ground_at(const glm::vec3& pos) const {
  // n_ is 0 until the terrain is built, so before the first pour or smear the answer is WALL
  // everywhere.
  if (n_ == 0 || !std::isfinite(pos.x) || !std::isfinite(pos.z)) return WALL;
  // Floor rather than a plain cast: -0.3 becomes -1 and is rejected, where truncation would give
  // cell 0.
  const int cx = int(std::floor(on_grid((pos.x - origin_.x) / CELL, n_)));
  const int cy = int(std::floor(on_grid((pos.z - origin_.y) / CELL, n_)));
  if (cx < 0 || cy < 0 || cx >= n_ || cy >= n_) return WALL;
  return terrain_[size_t(cy) * size_t(n_) + size_t(cx)];
}

// Returns whether the film takes blood at this spot. The amount is only queued, and reaches the
// GPU in a later tick.
bool BloodFilm::pour(const glm::vec3& pos, float ml, float radius) {
  if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z) || !std::isfinite(ml) ||
      !std::isfinite(radius))
    return false;
  if (!_ensure()) return false;
  const int cx = int(std::floor(on_grid((pos.x - origin_.x) / CELL, n_)));
  const int cy = int(std::floor(on_grid((pos.z - origin_.y) / CELL, n_)));
  if (cx < 0 || cy < 0 || cx >= n_ || cy >= n_) return false;
  const float ground = terrain_[size_t(cy) * size_t(n_) + size_t(cx)];
  // The point must lie near this cell's own surface, so a pour on something well above the floor
  // is refused.
  if (ground >= WALL || std::abs(pos.y - ground) > ON_SURFACE) return false;
  // A zero or negative amount still answers true for a valid spot, but queues nothing.
  if (ml <= 0.0f) return true;
  // Capped before the conversion to int so that a huge radius cannot overflow it; a negative one
  // becomes 0, the centre cell alone.
  const int r = std::max(0, int(std::min(radius / CELL, 1000.0f)));
  struct Kept {
    int index;
    float weight;
  };
  std::vector<Kept> kept;
  float sum = 0.0f;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const float d = std::sqrt(float(dx * dx + dy * dy));
      const int x = cx + dx, y = cy + dy;
      if (d > float(r) + 0.5f || x < 0 || y < 0 || x >= n_ || y >= n_) continue;
      const int index = y * n_ + x;
      // Leaves out cells at another level, so blood poured on a ledge does not appear on the
      // ground below.
      if (std::abs(terrain_[size_t(index)] - ground) > ON_SURFACE) continue;
      // For r = 1 the centre weighs 1, the sides 0.5 and the corners about 0.29, a sum of about
      // 4.17, so the centre gets some 24 percent. The centre cell is always kept, so the sum
      // cannot be zero.
      const float w = 1.0f - d / float(r + 1);
      kept.push_back({index, w});
      sum += w;
    }
  for (const Kept& k : kept) {
    auto [it, fresh] = pending_.try_emplace(k.index, 0.0f);
    // Pours into a waiting cell add up in one entry, and the cell keeps its first place in the
    // queue.
    if (fresh) pending_order_.push_back(k.index);
    it->second += ml * ML_TO_MM * k.weight / sum;
  }
  return true;
}

bool BloodFilm::smear(ObjectId body, const glm::vec3& a, const glm::vec3& b, float r, const glm::vec3& vel,
                      float feed_ml, float dt) {
  const auto finite = [](const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  if (!finite(a) || !finite(b) || !finite(vel) || !std::isfinite(r) || !std::isfinite(feed_ml) ||
      !std::isfinite(dt))
    return false;
  if (!_ensure()) return false;
  // Only sideways speed counts: a body dropping straight down or resting does not smear.
  if (std::hypot(vel.x, vel.z) < SLIDING) return false;
  // contacts_ is measured in floats. Once the tick's share is full, further contacts are refused
  // until tick empties it.
  if (contacts_.size() >= size_t(MAX_CONTACTS) * CONTACT_FLOATS) return false;
  const glm::vec3 mid = (a + b) * 0.5f;
  const float ground = ground_at(mid);
  if (ground >= WALL) return false;
  // Clearance of the capsule's lowest point: ends at 0.30 and 0.12 with r = 0.1 over ground 0
  // leave 0.02.
  const float lowest = std::min(a.y, b.y) - r - ground;
  if (lowest > TOUCHING || lowest < -ON_SURFACE) return false;

  auto found = smear_slots_.find(body);
  int slot = 0;
  if (found != smear_slots_.end()) {
    slot = found->second;
  } else {
    if (slot_order_.size() < size_t(MAX_SLOTS)) {
      // Slots are never handed back without being given out again at once, so the list's length is
      // the next unused number.
      slot = int(slot_order_.size());
    } else {
      // First given, first taken: the body that got its slot longest ago loses it.
      const ObjectId oldest = slot_order_.front();
      slot_order_.erase(slot_order_.begin());
      slot = smear_slots_.at(oldest);
      smear_slots_.erase(oldest);
    }
    smear_slots_[body] = slot;
    slot_order_.push_back(body);
    // Tells _step to zero the slot's load, or the new body would start with the blood of the one
    // before.
    fresh_slots_.push_back(slot);
  }
  // Layout shared with the compute program: ends in cells, sideways velocity, radius in cells,
  // slot, feed, dt, radius in metres, filler. tick and _step read entries 0 to 3 and 6, so moving
  // those breaks their boxes.
  contacts_.insert(contacts_.end(),
                   {(a.x - origin_.x) / CELL, (a.z - origin_.y) / CELL, (b.x - origin_.x) / CELL,
                    (b.z - origin_.y) / CELL, vel.x, vel.z, std::max(r, 0.0f) / CELL, float(slot),
                    std::max(feed_ml, 0.0f), dt, std::max(r, 0.0f), 0.0f});
  return true;
}

int BloodFilm::smear_slot(ObjectId body) const {
  const auto it = smear_slots_.find(body);
  return it == smear_slots_.end() ? -1 : it->second;
}

void BloodFilm::clear() {
  pending_.clear();
  pending_order_.clear();
  contacts_.clear();
  if (state_ != State::LIVE) return;
  ComputeDevice* device = _device();
  if (!device) return;
  // Reads asked before now still show the old blood.
  wet_ = {};
  added_.clear();
  // With steps_ at 40 this becomes 41, so _learn_wet turns away a read from step 40 or before.
  known_from_ = steps_ + 1;
  device->clear_image(gpu_.state);
  device->clear_image(gpu_.flux);
  // Bodies lose the blood they carry as well, or they would smear it back onto the cleared floor.
  device->zero_buffer(gpu_.loads, 0, MAX_SLOTS * LOAD_BYTES);
}

// The callback runs once the read completes, and not at all if the film is not LIVE or has no
// device.
void BloodFilm::read_depth(std::function<void(std::vector<float>)> done) {
  ComputeDevice* device = _device();
  if (state_ != State::LIVE || !device) return;
  device->read_image(gpu_.state, this, 0, [done = std::move(done)](std::span<const uint8_t> bytes, uint64_t) {
    std::vector<float> depth(bytes.size() / 16);
    // Each cell is four floats, 16 bytes, and its depth is the first.
    for (size_t i = 0; i < depth.size(); ++i) std::memcpy(&depth[i], bytes.data() + i * 16, 4);
    done(std::move(depth));
  });
}

// ---- the physics tick ---------------------------------------------------------------------

void BloodFilm::tick(double dt) {
  if (state_ != State::LIVE) return;
  // Pending cells in the order they were first poured into, at most MAX_ITEMS a step.
  const size_t take = std::min(pending_order_.size(), size_t(MAX_ITEMS));
  std::vector<float> items;
  items.reserve(take * 4);
  Region added;
  for (size_t i = 0; i < take; ++i) {
    const int index = pending_order_[i];
    const auto it = pending_.find(index);
    // Undoes the index made in pour: with n_ = 200, index 1205 is x = 5, y = 6.
    const int x = index % n_, y = index / n_;
    added.add({x, y, x, y});
    items.insert(items.end(), {float(x), float(y), it->second, 0.0f});
    pending_.erase(it);
  }
  pending_order_.erase(pending_order_.begin(), pending_order_.begin() + std::ptrdiff_t(take));

  // Drying runs only every DRY_EVERY steps, but with the whole time since the last run, so its
  // pace does not depend on that interval.
  dry_time_ += float(dt);
  float dt_dry = 0.0f;
  if (steps_ % DRY_EVERY == 0) {
    dt_dry = dry_time_;
    dry_time_ = 0.0f;
  }
  for (size_t k = 0; k + CONTACT_FLOATS <= contacts_.size(); k += CONTACT_FLOATS) {
    const float* c = &contacts_[k];
    // The same margin as the dispatch box in _step. If it were smaller, smeared blood could lie
    // outside the region that flows.
    const float r = std::max(c[6], 0.75f) + 1.5f;
    added.add({int(std::floor(on_grid(std::min(c[0], c[2]) - r, n_))),
               int(std::floor(on_grid(std::min(c[1], c[3]) - r, n_))),
               int(std::ceil(on_grid(std::max(c[0], c[2]) + r, n_))),
               int(std::ceil(on_grid(std::max(c[1], c[3]) + r, n_)))});
  }
  std::vector<float> contacts = std::move(contacts_);
  std::vector<int> fresh = std::move(fresh_slots_);
  std::vector<float> soakers = std::move(soakers_);
  std::vector<int> fresh_stains = std::move(fresh_stains_);
  // A moved-from vector has no promised contents, so each queue is cleared before new work is
  // added.
  contacts_.clear();
  fresh_slots_.clear();
  soakers_.clear();
  fresh_stains_.clear();
  std::vector<ObjectId> owners;
  if (steps_ % STAINED_EVERY == 0 &&
      std::any_of(stains_.begin(), stains_.end(), [](const Stain& s) { return !s.owner.is_null(); })) {
    owners.reserve(stains_.size());
    // Taken now because a slot may change hands before the read arrives; the flags belong to
    // whoever owned it at this step.
    for (const Stain& stain : stains_) owners.push_back(stain.owner);
  }
  _step(items, contacts, fresh, soakers, fresh_stains, std::move(owners), float(dt), dt_dry,
        added.grown(0, n_));
}

// Uploads and zeroing come before the list is submitted, and the passes go in a fixed order:
// pours, smears, flow, soaking, drying. What is added this step can thus flow in the same step.
void BloodFilm::_step(const std::vector<float>& items, const std::vector<float>& contacts,
                      const std::vector<int>& fresh, const std::vector<float>& soakers,
                      const std::vector<int>& fresh_stains, std::vector<ObjectId> owners, float dt,
                      float dt_dry, const Region& added) {
  ComputeDevice* device = _device();
  if (!device) return;
  const int count = int(items.size() / 4);
  if (count > 0)
    device->upload_buffer(
        gpu_.items, 0,
        std::span(reinterpret_cast<const uint8_t*>(items.data()), items.size() * sizeof(float)));

  for (int slot : fresh) device->zero_buffer(gpu_.loads, size_t(slot) * LOAD_BYTES, LOAD_BYTES);
  for (int slot : fresh_stains) device->zero_buffer(gpu_.stained, size_t(slot) * FLAGS_BYTES, FLAGS_BYTES);
  const int n_soakers = int(soakers.size() / SOAKER_FLOATS);
  if (n_soakers > 0)
    device->upload_buffer(
        gpu_.soakers, 0,
        std::span(reinterpret_cast<const uint8_t*>(soakers.data()), soakers.size() * sizeof(float)));
  if (!contacts.empty())
    device->upload_buffer(
        gpu_.contacts, 0,
        std::span(reinterpret_cast<const uint8_t*>(contacts.data()), contacts.size() * sizeof(float)));

  list_.clear();
  list_.set_program(gpu_.program);
  list_.bind(B_STATE, gpu_.state);
  list_.bind(B_FLUX, gpu_.flux);
  list_.bind(B_TERRAIN, gpu_.terrain);
  list_.bind(B_ITEMS, gpu_.items);
  list_.bind(B_CONTACTS, gpu_.contacts);
  list_.bind(B_LOADS, gpu_.loads);
  list_.bind(B_SPILL, gpu_.spill);
  list_.bind(B_ATLAS, gpu_.atlas);
  list_.bind(B_SOAKERS, gpu_.soakers);
  list_.bind(B_STAINED, gpu_.stained);
  list_.bind(B_NEXT_ATLAS, gpu_.next_atlas);
  // The flow covers what may be wet and one cell around it (where blood may arrive), or
  // nothing at all when the film is dry.
  Region flow = wet_;
  flow.add(added);
  flow = whole_grid_ ? Region{0, 0, n_ - 1, n_ - 1} : flow.grown(1, n_);
  const auto push = [&](int mode, int n_count, float step_dt) {
    return FilmPush{mode, n_, n_count, step_dt, FLOW, DAMP, STICK, DRY, CELL, 0, origin_.x, origin_.y};
  };
  if (count > 0) list_.dispatch(push(0, count, dt), group_count(count, 64));
  const int n_contacts = int(contacts.size() / CONTACT_FLOATS);
  for (int k = 0; k < n_contacts; ++k) {
    const float* c = &contacts[size_t(k) * CONTACT_FLOATS];
    // The segment's box widened by the radius (at least the 0.75 cells a smear always wets) and
    // 1.5 cells on each side.
    const float r = std::max(c[6], 0.75f);
    const float w = std::abs(c[0] - c[2]) + 2.0f * r + 3.0f, h = std::abs(c[1] - c[3]) + 2.0f * r + 3.0f;
    // Groups cover 8 by 8 cells: a segment 4 cells long in x with r = 1 is 4 + 2 + 3 = 9 cells
    // wide and takes 2 groups.
    list_.dispatch(push(3, k, dt), uint32_t(std::ceil(w / 8.0f)), uint32_t(std::ceil(h / 8.0f)));
  }
  if (n_contacts > 0) list_.dispatch(push(4, MAX_SLOTS, dt), 4);
  if (!flow.empty()) {
    FilmPush pass = push(1, count, dt);
    // Packs the corner into one int: x0 = 5 and y0 = 2 give 131077. The clipping in grown keeps
    // both from being negative, which would spoil the packing.
    pass.region = flow.x0 | (flow.y0 << 16);
    // Bounds are inclusive, hence the + 1: cells 5 to 20 are 16 cells, 2 groups.
    const uint32_t gx = group_count(flow.x1 - flow.x0 + 1, 8), gy = group_count(flow.y1 - flow.y0 + 1, 8);
    list_.dispatch(pass, gx, gy);
    pass.mode = 2;
    list_.dispatch(pass, gx, gy);
  }
  // One layer of groups per soaker, each covering a slot's block of 3 by 2 tiles.
  if (n_soakers > 0)
    list_.dispatch(push(5, n_soakers, dt), group_count(3 * STAIN_G, 8), group_count(2 * STAIN_G, 8),
                   uint32_t(n_soakers));
  // Drying covers the atlas rows up to the last owned slot's: the tiles of free slots are never
  // shown, and a new owner's first soak starts its tile afresh.
  const int rows = _stain_rows();
  if (dt_dry > 0.0f && rows > 0) {
    const uint32_t gy = group_count(rows * 2 * STAIN_G, 8);
    list_.dispatch(push(6, 0, dt_dry), group_count(ATLAS_W, 8), gy);
    list_.dispatch(push(7, 0, dt_dry), group_count(ATLAS_W, 8), gy);
  }
  if (!list_.dispatches().empty()) device->submit(list_);
  // The bound spreads by a cell a step and does not shrink here; _learn_wet is what tightens it.
  wet_ = flow;
  flowed_ = flow;
  if (!owners.empty()) {
    device->read_buffer(gpu_.stained, 0, MAX_STAINS * FLAGS_BYTES, this, 0,
                        [this, owners = std::move(owners)](std::span<const uint8_t> bytes, uint64_t) {
                          _on_stained(bytes, owners);
                        });
    // Comes after the read is asked for, so the next read shows only what was stained since this
    // one.
    device->zero_buffer(gpu_.stained, 0, MAX_STAINS * FLAGS_BYTES);
  }

  ++steps_;
  // Logged after the count goes up, so an entry's number is the step whose additions it holds.
  added_.emplace_back(steps_, added);
  if (added_.size() > KEPT_STEPS) {
    // A read from the dropped step already includes its additions, so it can still be replayed; an
    // older one cannot.
    known_from_ = added_.front().first;
    added_.pop_front();
  }
  if (steps_ % SPILL_EVERY == 0) {
    const float read_dt = 4.0f * dt;
    // Copied for the callback, since steps_ will have moved on by the time it runs.
    const uint64_t step = steps_;
    device->read_buffer(
        gpu_.spill, 0, SPILL_HEADER + MAX_SPILL * SPILL_BYTES, this, 0,
        [this, read_dt, step](std::span<const uint8_t> bytes, uint64_t) { _spilled(bytes, read_dt, step); });
    // Zeroing the header resets the count and the tile masks. Old records can stay, as those past
    // the count are not read.
    device->zero_buffer(gpu_.spill, 0, SPILL_HEADER);
  }
}

// The tiles the GPU found wet over the steps up to `step`, grown again by the steps run since
// and what they added: a tighter bound than the one kept step by step.
void BloodFilm::_learn_wet(uint32_t columns, uint32_t rows, uint64_t step) {
  if (step < known_from_ || step > steps_) return;
  const int tile = (n_ + WET_TILES - 1) / WET_TILES;
  Region wet;
  if (columns != 0 && rows != 0) {
    // Each mask bit stands for one strip of tile cells. With tile = 7 and bits 2 and 4 set, the
    // range is 2 * 7 = 14 to 5 * 7 - 1 = 34.
    wet = {std::countr_zero(columns) * tile, std::countr_zero(rows) * tile,
           std::min(n_ - 1, (32 - std::countl_zero(columns)) * tile - 1),
           std::min(n_ - 1, (32 - std::countl_zero(rows)) * tile - 1)};
  }
  while (!added_.empty() && added_.front().first <= step) added_.pop_front();
  known_from_ = step;
  for (const auto& [at, added] : added_) {
    // Repeats the add and grow of _step for each later step, so blood that arrived or spread since
    // the read stays inside the bound.
    wet.add(added);
    wet = wet.grown(1, n_);
  }
  wet_ = wet;
}

// Drips over ledges: a few of the spill records become shown-only drops just past the edge.
void BloodFilm::_spilled(std::span<const uint8_t> bytes, float dt, uint64_t step) {
  if (state_ != State::LIVE || bytes.size() < SPILL_HEADER) return;
  uint32_t count = 0, columns = 0, rows = 0;
  std::memcpy(&count, bytes.data(), 4);
  std::memcpy(&columns, bytes.data() + 4, 4);
  std::memcpy(&rows, bytes.data() + 8, 4);
  _learn_wet(columns, rows, step);
  // The count is held to the buffer's capacity and to the bytes received, so no record is read
  // past the end.
  const size_t records =
      std::min<size_t>({count, size_t(MAX_SPILL), (bytes.size() - SPILL_HEADER) / SPILL_BYTES});
  Rng& rng = Rng::global();
  int drops = 0;
  for (size_t i = 0; i < records && drops < 24; ++i) {
    float rec[4];
    std::memcpy(rec, bytes.data() + SPILL_HEADER + i * SPILL_BYTES, sizeof(rec));
    if (!std::isfinite(rec[0]) || !std::isfinite(rec[1]) || !std::isfinite(rec[2])) continue;
    // Also rejects NaN, and keeps the cast below within the four entries of WAYS.
    if (!(rec[3] >= 0.0f && rec[3] < 4.0f)) continue;  // one of the four ways
    const int way_index = int(rec[3]);
    const float ml = rec[2] * dt / ML_TO_MM;
    // Drops are drawn by chance in proportion to the volume: 0.06 ml gives one in five.
    if (rng.randf() >= ml / 0.3f) continue;
    const glm::vec2 way(WAYS[size_t(way_index)]);
    const int cx = std::clamp(int(on_grid(rec[0], n_)), 0, n_ - 1);
    const int cy = std::clamp(int(on_grid(rec[1], n_)), 0, n_ - 1);
    const float along = rng.randf_range(-0.5f, 0.5f) * CELL;
    // Places the drop 0.05 cells past the edge: from cell 10 going +x it is at 11.05, where the
    // edge is at 11.
    glm::vec3 at(origin_.x + (rec[0] + 0.5f + 0.55f * way.x) * CELL, 0.0f,
                 origin_.y + (rec[1] + 0.5f + 0.55f * way.y) * CELL);
    // The random shift runs along the edge, never across it, so the drop is not moved back over
    // the ledge.
    at.x += way.y != 0.0f ? along : 0.0f;
    at.z += way.x != 0.0f ? along : 0.0f;
    // Starts 1 cm below the surface the blood ran from, under the lip.
    at.y = terrain_[size_t(cy) * size_t(n_) + size_t(cx)] - 0.01f;
    Blood::get().spray(at, glm::vec3(0.3f * way.x, -1.0f, 0.3f * way.y), 1, 0.4f, 0.15f,
                       rng.randf_range(0.012f, 0.02f), false);
    ++drops;
  }
}
