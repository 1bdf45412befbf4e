#pragma once
#include <glm/glm.hpp>
#include <string>
#include <unordered_map>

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
  int location(const std::string& name);
  /// Attaches a uniform block of the program to a binding point (nothing when absent).
  void bind_block(const char* block, unsigned binding);
  /// Points a sampler uniform at a texture unit (nothing when absent).
  void bind_sampler(const char* name, int unit);

  void set(const std::string& name, float v);
  void set(const std::string& name, int v);
  void set(const std::string& name, const glm::vec2& v);
  void set(const std::string& name, const glm::vec3& v);
  void set(const std::string& name, const glm::vec4& v);
  void set(const std::string& name, const glm::mat4& v);

 private:
  unsigned id_ = 0;
  std::unordered_map<std::string, int> locations_;
};
