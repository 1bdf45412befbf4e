#pragma once
#include <memory>
#include <string>

class Material;
class Mesh;
class SpatialNode;

/// Loads glTF 2.0 models (binary .glb or text .gltf) into the renderer's own types: a node
/// tree whose mesh nodes are `MeshInstance3D`s, one mesh per glTF mesh with one surface per
/// triangle primitive (positions, normals, tangents, colours, two UV sets, indices) and one
/// material per glTF material (base colour, metallic, roughness, emission, alpha mode,
/// double-sidedness; textures are not read).
///
/// glTF's front faces are counter-clockwise; the renderer's are clockwise, so every triangle's
/// winding is reversed on the way in. Colours arrive in linear light and become sRGB. Node
/// transforms are kept as they are, so a node mirrored by a negative scale shows its back faces.
class GltfLoader {
 public:
  /// A model by its asset path without extension ("assets/gear/helmet"): `path`.glb, else
  /// `path`.gltf, looked for under the search root, beside the executable and one folder up
  /// (test and benchmark programs live in subfolders of the build). Null, with the reason in
  /// `error`, when no file loads.
  static std::unique_ptr<SpatialNode> load(const std::string& path, std::string* error = nullptr);
  /// A model from one file; the root node is named after the file's stem.
  static std::unique_ptr<SpatialNode> load_file(const std::string& file, std::string* error = nullptr);
  /// A folder searched first by `load` ("" for none).
  static void set_search_root(const std::string& dir);
};
