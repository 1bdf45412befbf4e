#pragma once
#include <memory>
#include <string>
#include <vector>

/// A custom surface program: GLSL that declares its own uniforms and defines
/// `void surface(inout Surface s)`, which may change the surface's albedo, alpha, roughness,
/// metallic, emission and normal before lighting (inputs: world position, the position in the
/// mesh's own space `local`, UVs, vertex colour, `TIME` in seconds). Projected decals are
/// blended into the albedo after it. An optional
/// `void vertex(inout vec3 position, inout vec3 normal)` moves vertices in the mesh's own space;
/// with it the file is compiled into the vertex stage too, so fragment-only code (derivatives)
/// goes inside `#ifdef FRAGMENT_STAGE`. Loaded by path
/// ("shaders/blood_stain" reads shaders/blood_stain.glsl beside the executable); the renderer
/// compiles it on first use.
///
/// A number that C++ code and a program share is typed once, in C++, and handed to the program
/// as a `#define` put before the file's text when it is loaded.
class Shader {
 public:
  /// One `#define` line put before a program's own text.
  struct Define {
    std::string name;
    std::string value;  ///< GLSL text, such as "256" or "0.4"
  };
  /// An integer define.
  static Define define(std::string name, int value);
  /// A float define, written as a GLSL float literal that reads back as exactly `value`
  /// (which must be finite).
  static Define define(std::string name, float value);
  /// The `#define` lines of `defines`, in their order.
  static std::string define_lines(const std::vector<Define>& defines);

  /// The program at `path`, cached for the run. Null with `error` set when the file is missing.
  static std::shared_ptr<Shader> load(const std::string& path, std::string* error = nullptr);
  /// The program at `path` with `defines` put before its text (after a leading `#version` line;
  /// a `#line` after them keeps messages naming the file's own lines), cached for the run per
  /// path and defines.
  static std::shared_ptr<Shader> load(const std::string& path, const std::vector<Define>& defines,
                                      std::string* error = nullptr);
  /// A program from source text (`name` is used in error messages).
  static std::shared_ptr<Shader> from_source(std::string source, std::string name = "inline");
  /// Where `load` looks for shader files first; "" means beside the executable.
  static void set_search_root(const std::string& dir);

  const std::string& source() const { return source_; }
  const std::string& name() const { return name_; }
  bool has_vertex() const { return has_vertex_; }
  /// Compile or link errors of the last attempt, "" when it built.
  const std::string& error() const { return error_; }
  void set_error(std::string e) const { error_ = std::move(e); }

 private:
  std::string source_;
  std::string name_;
  bool has_vertex_ = false;
  mutable std::string error_;
};
