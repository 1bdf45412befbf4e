#pragma once
#include <glm/glm.hpp>
#include <string>

class ModelBuilder;

/// Writes one model as a glTF binary file: a root node holding one mesh node with one
/// triangle surface (positions, normals, UVs, indices) and one metallic-roughness material.
class GlbFile {
 public:
  struct Look {
    std::string name;
    glm::vec3 srgb;  ///< base colour as seen on screen, 0..1
    float roughness;
    float metallic;
  };

  /// "" on success, else why the file could not be written.
  static std::string write(const std::string& path, const std::string& model_name, const ModelBuilder& model,
                           const Look& look);
};
