#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// A linked vertex and fragment program with its uniform locations looked up by name once.
class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  /// Compiles and links; `header` (version line, defines) goes before each stage. "" on success.
  std::string build(const std::string& header, const std::string& vertex, const std::string& fragment);
  bool is_valid() const { return id_ != 0; }
  unsigned id() const { return id_; }
  void use() const;
  /// Location of a uniform, -1 when the program has none of that name.
  int location(std::string_view name);
  /// Attaches a uniform block of the program to a binding point (nothing when absent).
  void bind_block(const char* block, unsigned binding);
  /// Points a sampler uniform at a texture unit (nothing when absent).
  void bind_sampler(const char* name, int unit);

  void set(std::string_view name, float v);
  void set(std::string_view name, int v);
  void set(std::string_view name, const glm::vec2& v);
  void set(std::string_view name, const glm::vec3& v);
  void set(std::string_view name, const glm::vec4& v);
  void set(std::string_view name, const glm::mat4& v);
  /// A float array uniform from its first element.
  void set(std::string_view name, const std::vector<float>& v);

 private:
  unsigned id_ = 0;
  /// Looked up with the caller's view, so that a name written in the code is neither copied
  /// nor allocated when a uniform is set every frame.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> locations_;
};
