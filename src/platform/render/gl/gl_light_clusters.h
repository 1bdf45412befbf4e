#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

/// Clustered forward lighting for omni and spot lights. The view is cut into tiles of TILE_PX
/// pixels and SLICES depth slices (the first up to SLICE_NEAR metres, the rest spaced
/// logarithmically out to SLICE_FAR, the last taking everything beyond). Each frame the CPU
/// lists, per cluster, the lights whose sphere of reach touches the cluster's box (nearest light
/// first, at most MAX_PER_CLUSTER), so a pixel loops only over the lights of its own cluster:
/// the cost of a light grows with the screen area it reaches, not with the number of objects or
/// lights in view. A software rasteriser runs a light's whole body for every pixel of a cluster
/// that lists it, reached or not: a cluster lists only the lights whose sphere meets its own
/// box, not every cluster under the sphere's screen rectangle, and the slices are thin enough
/// (a fifth deeper each) that a lamp's sphere does not fill the depth of the ground behind it.
/// The light data, the clusters and the index lists reach the programs as buffer textures,
/// which both feature levels have (no compute needed).
class GlLightClusters {
 public:
  static constexpr int TILE_PX = 64;
  static constexpr int SLICES = 32;
  static constexpr int MAX_LIGHTS = 256;
  static constexpr int MAX_PER_CLUSTER = 64;
  static constexpr float SLICE_NEAR = 1.0f;
  static constexpr float SLICE_FAR = 250.0f;

  /// One light as the programs read it (four texels).
  struct Light {
    glm::vec4 position;   ///< xyz world, w range
    glm::vec4 color;      ///< linear colour times energy, w distance attenuation exponent
    glm::vec4 direction;  ///< xyz the way it shines, w cos of the cone (-2: omni)
    glm::vec4 params;     ///< x cone attenuation, y first shadow layer (-1 none), z shadow opacity
  };

  GlLightClusters();
  ~GlLightClusters();
  GlLightClusters(const GlLightClusters&) = delete;
  GlLightClusters& operator=(const GlLightClusters&) = delete;

  void clear() { lights_.clear(); }
  /// Adds a light (ignored past MAX_LIGHTS); give them nearest first.
  void add(const Light& light);
  int light_count() const { return int(lights_.size()); }
  /// Sorts the lights into the clusters of a view of `size` pixels and uploads everything.
  void build(const glm::mat4& view, const glm::mat4& projection, glm::ivec2 size, float near);
  /// Binds the light data, the clusters and the index lists to three texture units.
  void bind(int data_unit, int cluster_unit, int index_unit) const;
  /// x tiles across, y tiles up, z slices, w tile size in pixels.
  glm::vec4 grid() const;
  /// x 1 / SLICE_NEAR, y slices per unit of log depth beyond SLICE_NEAR.
  glm::vec4 depth_params() const;
  /// Index entries written in the last build (all clusters together).
  int index_count() const { return int(indices_.size()); }
  /// The slice a view depth (m) falls in, as the programs compute it.
  static int slice_of(float depth);
  /// The lights (by the order added) the last build listed for a pixel (window coordinates,
  /// y up) at a view depth (m): the list a program shading that pixel loops over.
  std::vector<int> lights_at(glm::vec2 pixel, float depth) const;

 private:
  struct Range {
    int x0, x1, y0, y1, z0, z1;
  };
  bool range_of(const Light& light, const glm::mat4& view, const glm::mat4& projection, float near,
                Range& out) const;
  /// Calls `hit(cluster)` for each cluster of the light's range whose view-space box the light's
  /// sphere meets.
  template <typename Hit>
  void for_each_touched(const Light& light, const Range& r, const glm::mat4& view,
                        const glm::mat4& projection, Hit&& hit) const;
  void upload();

  glm::ivec2 size_{1, 1};
  glm::ivec2 tiles_{1, 1};
  std::vector<Light> lights_;
  std::vector<Range> ranges_;
  std::vector<uint32_t> clusters_;  // pairs: first index, count
  std::vector<uint16_t> indices_;
  std::vector<uint32_t> cursor_;
  unsigned buffers_[3] = {0, 0, 0};
  unsigned textures_[3] = {0, 0, 0};
};
