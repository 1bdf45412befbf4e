#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "game/core/layers.h"
#include "platform/math/transform3d.h"
#include "platform/render/compute_list.h"
#include "platform/scene/handle.h"
#include "platform/scene/object.h"
#include "platform/scene/spatial_node.h"

class ComputeDevice;
class Image;
class Material;
class MeshInstance3D;
class Node;
class RigidBody;
class Shader;

/// Spilled blood as a thin liquid film on an arena's floor: a height-field grid of 5 cm cells
/// whose liquid lives on the GPU and is advanced by one chain of compute passes per physics
/// tick. It registers itself with the blood service while in the scene; without a GPU compute
/// device it stays off and every pour is refused.
class BloodFilm : public SpatialNode {
 public:
  static constexpr float CELL = 0.05f;  ///< side of a film cell (m)
  static constexpr float TOP =
      3.2f;  ///< boxes whose underside is above are ignored; reaching above are walls
  static constexpr float WALL = 1000.0f;      ///< terrain height of a cell without floor
  static constexpr float ON_SURFACE = 0.08f;  ///< how far a pour may lie from the cell's floor (m)
  static constexpr float ML_TO_MM = 0.4f;     ///< film depth in mm that 1 ml gives on one cell
  static constexpr float STICK = 1.2f;
  static constexpr float FLOW = 60.0f;
  static constexpr float DAMP = 0.85f;
  static constexpr float DRY = 1.0f / 400.0f;
  static constexpr int MAX_ITEMS = 16384;       ///< pour items per step
  static constexpr int LAYER = Layers::R_FILM;  ///< render layer value of the film surface copies
  static constexpr int MAX_CONTACTS = 64;
  static constexpr int MAX_SLOTS = 256;
  static constexpr float SLIDING = 0.15f;   ///< least horizontal speed of a smear (m/s)
  static constexpr float TOUCHING = 0.05f;  ///< how far above the floor a smear may be (m)
  static constexpr int MAX_SPILL = 256;     ///< spill records per read-back
  static constexpr int SPILL_EVERY = 4;     ///< steps between spill read-backs
  /// Tiles a side of the wet-region masks the spill read-back brings (one bit of a word each).
  static constexpr int WET_TILES = 32;
  static constexpr std::array<glm::ivec2, 4> WAYS = {glm::ivec2(-1, 0), glm::ivec2(1, 0), glm::ivec2(0, -1),
                                                     glm::ivec2(0, 1)};
  static constexpr int STAIN_G = 6;         ///< texels a side of one face's square in a stain tile
  static constexpr int STAIN_SLOTS_X = 32;  ///< stain tiles along a row of the atlas
  static constexpr int MAX_STAINS = 1024;
  static constexpr int MAX_SOAKERS = 512;
  static constexpr int STAINED_EVERY = 16;
  static constexpr int DRY_EVERY = 60;  ///< steps between stain-drying passes

  /// Where the film goes through its life.
  enum class State { IDLE, FAILED, SET_UP, LIVE, GONE };

  /// The film of `arena`: its box colliders are the floor, and a `Level` gives its half size
  /// (else the hall's).
  explicit BloodFilm(SpatialNode* arena = nullptr);
  ~BloodFilm() override;

  /// Spreads `ml` over the floor cells around `pos`; false when the point is not on the film.
  virtual bool pour(const glm::vec3& pos, float ml, float radius = CELL);
  /// A sliding body part carrying blood along the segment a-b; false when refused.
  virtual bool smear(ObjectId body, const glm::vec3& a, const glm::vec3& b, float r, const glm::vec3& vel,
                     float feed_ml, float dt);
  /// Queues the part's block box (`box` in the part's frame, half extents `half`) to take up the
  /// film's blood under it this step, giving the part a stain slot when it has none. Nothing
  /// before the film is live or past `MAX_SOAKERS` a tick.
  virtual void soak(RigidBody* body, const Transform3D& box, const glm::vec3& half, float dt);
  /// Whether soaking and stains work (the film is live on the GPU).
  virtual bool soaking() const;
  /// The latest dip amounts of the six faces of the part's box (face 1 its minus-y face, the sole
  /// of a foot standing flat); more than 0.05 is wet. Empty without a stain slot or before live.
  virtual std::vector<float> dipped(const RigidBody* body) const;
  /// Drops the queued pours and, once live, empties the film on the GPU.
  virtual void clear();
  /// Whether the film can run (a GPU compute device is offered).
  virtual bool available() const;
  /// The floor height of the cell under `pos` (m); `WALL` off the grid or before set-up.
  virtual float ground_at(const glm::vec3& pos) const;

  State state() const { return state_; }
  /// Cells per side of the grid (0 before set-up).
  int n() const { return n_; }
  /// World x and z of the grid's corner.
  glm::vec2 origin() const { return origin_; }
  /// Steps executed on the GPU so far.
  uint64_t steps() const { return steps_; }
  /// Depth to add per cell index (mm) still waiting for a step.
  const std::unordered_map<int, float>& pending() const { return pending_; }
  /// The material of the film's surface copies (null before going live).
  const std::shared_ptr<Material>& surface_material() const { return surface_; }
  /// The film's copies of the arena's floor and block meshes.
  const std::vector<Handle<MeshInstance3D>>& copies() const { return copies_; }
  /// The smear slot of a body part, or -1.
  int smear_slot(ObjectId body) const;
  /// The stain slot of a body part, or -1.
  int stain_slot(ObjectId body) const;
  /// Whether the part holding stain slot `slot` shows its stain overlay.
  bool dressed(int slot) const;
  /// The shader of the stain overlays (null before going live).
  const std::shared_ptr<Shader>& stain_shader() const { return stain_shader_; }
  /// Reads the film depth of every cell (mm, index y n + x) back; `done` runs later on the main
  /// thread. For tests and the probe; the game never calls it.
  void read_depth(std::function<void(std::vector<float>)> done);
  /// The cells the flow passes covered on the last step: x0, y0, x1, y1 inclusive, x0 > x1 when
  /// nothing was wet and the passes were skipped.
  glm::ivec4 flow_region() const { return {flowed_.x0, flowed_.y0, flowed_.x1, flowed_.y1}; }
  /// Makes the flow passes cover the whole grid every step, as a reference for the wet region.
  void set_whole_grid(bool on) { whole_grid_ = on; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void tick(double dt) override;

 private:
  struct Resources {
    ComputeRid program = 0, state = 0, flux = 0, terrain = 0, items = 0, contacts = 0, loads = 0, spill = 0,
               atlas = 0, soakers = 0, stained = 0, next_atlas = 0;
  };

  // Sizes of the records the GPU buffers hold, as the compute program lays them out.
  static constexpr size_t CONTACT_FLOATS = 12;  // a smear contact
  static constexpr size_t SOAKER_FLOATS = 20;   // a soaking part's box
  static constexpr size_t FLAGS_BYTES = 32;     // a stain slot's flags: stained, six dips, pad

  // A rectangle of cells, inclusive; empty when x0 > x1.
  struct Region {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1 || y0 > y1; }
    void add(const Region& o);
    Region grown(int by, int n) const;
  };

  // A stain slot: the part owning it (none when free), the step it last soaked, its block box in
  // its own frame as taken at its first soak, and whether it shows its stain overlay.
  struct Stain {
    ObjectId owner;
    uint64_t soaked = 0;
    Transform3D box;
    glm::vec3 half{0.0f};
    bool dressed = false;
  };

  bool _ensure();
  void _build_terrain();
  void _lay_tilted(const glm::mat4& to_world, const glm::vec3& half);
  void _init_gpu();
  void _gpu_up();
  void _step(const std::vector<float>& items, const std::vector<float>& contacts,
             const std::vector<int>& fresh, const std::vector<float>& soakers,
             const std::vector<int>& fresh_stains, std::vector<ObjectId> owners, float dt, float dt_dry,
             const Region& added);
  int _take_stain_slot(ObjectId body);
  int _stain_rows() const;
  void _on_stained(std::span<const uint8_t> bytes, const std::vector<ObjectId>& owners);
  void _dress(int slot);
  void _undress(int slot);
  void _on_xray(bool on);
  void _spilled(std::span<const uint8_t> bytes, float dt, uint64_t step);
  void _learn_wet(uint32_t columns, uint32_t rows, uint64_t step);
  void _free_gpu();
  void _collect_floors(Node* node, const std::vector<std::shared_ptr<Material>>& looks,
                       std::vector<MeshInstance3D*>& out) const;
  ComputeDevice* _device() const;

  SpatialNode* arena_ = nullptr;
  State state_ = State::IDLE;
  int n_ = 0;
  glm::vec2 origin_{0.0f};
  std::vector<float> terrain_;
  std::unordered_map<int, float> pending_;
  std::vector<int> pending_order_;  // cells in the order they were first poured into
  std::vector<float> contacts_;     // this tick's FilmContact records, CONTACT_FLOATS each
  std::unordered_map<ObjectId, int> smear_slots_;
  std::vector<ObjectId> slot_order_;  // bodies in the order they were given smear slots
  std::vector<int> fresh_slots_;      // smear slots given out this tick
  float dry_time_ = 0.0f;
  uint64_t steps_ = 0;
  std::vector<Stain> stains_;                      // MAX_STAINS once live
  std::unordered_map<ObjectId, int> stain_slots_;  // part to its stain slot
  std::vector<int> fresh_stains_;                  // stain slots given out this tick
  std::vector<float> soakers_;                     // this tick's FilmSoaker records, SOAKER_FLOATS each
  std::vector<float> dipped_;                      // 6 per stain slot
  std::shared_ptr<Shader> stain_shader_;
  std::shared_ptr<Image> stain_texture_;
  Resources gpu_;
  std::shared_ptr<Material> surface_;
  std::shared_ptr<Image> terrain_image_;
  std::vector<Handle<MeshInstance3D>> copies_;
  ComputeList list_;
  // Where the film may hold liquid or outflow after the last step. The flow moves blood by at
  // most one cell a step, so each step covers this grown by one cell plus what the step adds;
  // the spill read-backs bring it back down to the tiles the GPU found wet.
  Region wet_;
  Region flowed_;
  std::deque<std::pair<uint64_t, Region>> added_;  // per step since `known_from_`: what it added
  uint64_t known_from_ = 0;                        // reads of steps before this cannot be replayed
  bool whole_grid_ = false;
};
