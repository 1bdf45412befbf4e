#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

class GlDecalAtlas;
class Image;
class ProjectedDecal;
class RenderWorld;

/// Projected decals for forward shading, sorted into screen clusters as the lights are: the
/// view is cut into tiles of TILE_PX pixels (larger where the driver's buffer textures are
/// small) and SLICES depth slices (the first up to SLICE_NEAR metres, the rest spaced
/// logarithmically out to SLICE_FAR). Each frame the CPU lists, per cluster, the decals whose
/// box may reach into it, in the order they apply (sort order, then creation), and each shaded
/// pixel blends the decals of its own cluster into its albedo before lighting.
///
/// Why clusters: nothing is built per receiver (decals land on whatever moves into them, and a
/// new mark costs no clipping), the forward pass needs no normal or layer targets, and both
/// feature levels have buffer and array textures. A pixel pays for the decals listed in its
/// cluster, so the tiles are much finer than the lights' (on the hall with 3,000 small marks,
/// the lights' 64 px x 16 slices made the frame 2.0x as costly as without marks; 16 px x 64
/// slices, 1.3x).
class GlDecalClusters {
 public:
  static constexpr int TILE_PX = 16;
  static constexpr int SLICES = 64;
  static constexpr float SLICE_NEAR = 1.0f;
  static constexpr float SLICE_FAR = 250.0f;
  /// Decals in view beyond this many are left out (the last in applying order).
  static constexpr int MAX_DECALS = 16384;
  static constexpr int MAX_PER_CLUSTER = 255;
  /// The render layers decals can reach: the first 24, whose bits a float holds exactly (the
  /// masks travel as float values, never as raw bits, which some drivers would not keep).
  static constexpr uint32_t LAYER_BITS = 0x00FFFFFFu;
  /// Texels of one decal in the data buffer.
  static constexpr int TEXELS = 5;

  GlDecalClusters();
  ~GlDecalClusters();
  GlDecalClusters(const GlDecalClusters&) = delete;
  GlDecalClusters& operator=(const GlDecalClusters&) = delete;

  /// Gathers the drawable decals of `world` at their transforms `fraction` of a tick on, sorts
  /// them into the clusters of a view of `size` pixels and uploads everything. Returns how many
  /// decals reach the view.
  int build(const RenderWorld& world, double fraction, const glm::mat4& view, const glm::mat4& projection,
            glm::ivec2 size, float near, uint64_t frame);
  /// Puts `image` into the atlas now (a look to come), holding its layer through `frame`.
  void prepare(const Image& image, uint64_t frame);
  /// Binds the decal data, the cluster lists and the images to three texture units.
  void bind(int data_unit, int cluster_unit, int atlas_unit) const;
  /// The cluster table's extent: x tiles across, y tiles up (of the screen rectangle that
  /// `screen_reach` gives, its first tile the table's first), z slices, w tile size in pixels.
  glm::vec4 grid() const;
  /// x 1 / SLICE_NEAR, y slices per unit of log depth beyond SLICE_NEAR.
  glm::vec4 depth_params() const;
  /// The pixels (x0, y0 inclusive, x1, y1 exclusive) of the tiles holding every cluster some
  /// decal reaches; pixels outside it take no decal. Empty without decals in view.
  glm::vec4 screen_reach() const;
  int decal_count() const { return count_; }
  /// The cull masks of the decals in view, together: layers outside it take none this frame.
  uint32_t layers_reached() const { return layers_reached_ & LAYER_BITS; }
  /// Whether a decal in view may mark a surface on `layers` inside the world box lo..hi (with
  /// more than MAX_TESTED decals in view, every box counts as reached).
  bool reaches(const glm::vec3& lo, const glm::vec3& hi, uint32_t layers) const;
  static constexpr int MAX_TESTED = 1024;

 private:
  struct Candidate {
    const ProjectedDecal* decal;
    glm::mat3 axes;  // half the box along each of its axes, world space
    glm::vec3 centre;
  };
  struct Range {
    int x0, x1, y0, y1, z0, z1;
  };
  bool range_of(const Candidate& c, const glm::mat4& view, const glm::mat4& projection, float near,
                Range& out) const;
  void upload();

  std::unique_ptr<GlDecalAtlas> atlas_;
  glm::ivec2 size_{1, 1};
  glm::ivec2 tiles_{1, 1};
  int tile_px_ = TILE_PX;
  int count_ = 0;
  uint32_t layers_reached_ = 0;
  glm::ivec4 reach_{0};           // tiles x0, y0, x1, y1 (inclusive), x1 < x0 when none
  glm::ivec2 table_tiles_{1, 1};  // the tiles of reach_ across and up
  size_t cluster_count_ = 0;
  int max_texels_ = 65536;
  std::vector<Candidate> candidates_;
  std::vector<Range> ranges_;
  std::vector<glm::vec4> data_;
  std::vector<glm::vec4> bounds_;  // per decal in view: world box centre and cull mask, half size
  std::vector<uint32_t> cells_;    // per cluster (first entry << 8) | count, then the entries
  std::vector<uint32_t> cursor_;
  std::vector<uint32_t> touched_;  // clusters some decal reaches, in the order first reached
  unsigned buffers_[2] = {0, 0};
  unsigned textures_[2] = {0, 0};
};
