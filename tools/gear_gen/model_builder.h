#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "model_piece.h"

/// Merges bevelled blocks into one indexed triangle list with normals and box-projected UVs,
/// and turns it into the glTF frame: the wearer's front faces +Z (half a turn about the
/// vertical), scaled to the file's unit, triangles counter-clockwise seen from outside.
class ModelBuilder {
 public:
  /// UV repeats per metre of the authored model.
  static constexpr float UV_PER_M = 4.0f;

  /// `file_scale`: file units per metre of the authored model.
  explicit ModelBuilder(float file_scale = 1.0f) : file_scale_(file_scale) {}

  void add(const ModelPiece& piece);
  void add(const std::vector<ModelPiece>& pieces);

  const std::vector<glm::vec3>& positions() const { return positions_; }
  const std::vector<glm::vec3>& normals() const { return normals_; }
  const std::vector<glm::vec2>& uvs() const { return uvs_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  int pieces() const { return pieces_; }

 private:
  uint32_t vertex(const glm::vec3& pos, const glm::vec3& normal, const glm::vec2& uv);

  float file_scale_;
  std::vector<glm::vec3> positions_, normals_;
  std::vector<glm::vec2> uvs_;
  std::vector<uint32_t> indices_;
  int pieces_ = 0;
};
