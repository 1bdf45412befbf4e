/*
 * Builds a shader program from two sources and sets its uniforms by name. A rebuild replaces the
 * old program only after the new one has linked, so a failed `build` leaves the previous one
 * usable. The `set` overloads write to whichever program is bound, so `use` has to come first;
 * `bind_sampler` binds the program itself and leaves it bound.
 */
#include "platform/render/gl/gl_program.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

namespace {
// On success `out` holds a shader the caller must delete; on failure it is 0 and the log is
// returned, prefixed with the stage.
std::string compile(GLenum stage, const std::string& header, const std::string& body, GLuint& out) {
  out = glCreateShader(stage);
  const char* parts[2] = {header.c_str(), body.c_str()};
  glShaderSource(out, 2, parts, nullptr);
  glCompileShader(out);
  GLint ok = 0;
  glGetShaderiv(out, GL_COMPILE_STATUS, &ok);
  if (ok) return "";
  GLint len = 0;
  glGetShaderiv(out, GL_INFO_LOG_LENGTH, &len);
  // The length GL reports includes the ending null and is 0 when there is no log, hence the
  // minimum of one byte.
  std::string log(size_t(len > 1 ? len : 1), '\0');
  glGetShaderInfoLog(out, len, nullptr, log.data());
  glDeleteShader(out);
  out = 0;
  return std::string(stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + log;
}
}  // namespace

GlProgram::~GlProgram() {
  if (id_) glDeleteProgram(id_);
}

std::string GlProgram::build(const std::string& header, const std::string& vertex,
                             const std::string& fragment) {
  GLuint vs = 0, fs = 0;
  std::string err = compile(GL_VERTEX_SHADER, header, vertex, vs);
  if (!err.empty()) return err;
  err = compile(GL_FRAGMENT_SHADER, header, fragment, fs);
  if (!err.empty()) {
    glDeleteShader(vs);
    return err;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // GL only marks attached shaders for deletion, so they live on until the program itself is
  // deleted, also when linking failed.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::string log(size_t(len > 1 ? len : 1), '\0');
    glGetProgramInfoLog(p, len, nullptr, log.data());
    glDeleteProgram(p);
    return "link: " + log;
  }
  if (id_) glDeleteProgram(id_);
  id_ = p;
  // Locations belong to one linked program and may differ in the next.
  locations_.clear();
  return "";
}

void GlProgram::use() const {
  glUseProgram(id_);
}

int GlProgram::location(std::string_view name) {
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  std::string key(name);  // the GL wants the name ended by a null
  const int loc = glGetUniformLocation(id_, key.c_str());
  // A missing name is stored as -1 too, so GL is asked about it only once.
  locations_.emplace(std::move(key), loc);
  return loc;
}

void GlProgram::bind_block(const char* block, unsigned binding) {
  const GLuint index = glGetUniformBlockIndex(id_, block);
  // The linker may drop a block the shaders do not use, which is then not found.
  if (index != GL_INVALID_INDEX) glUniformBlockBinding(id_, index, binding);
}

void GlProgram::bind_sampler(const char* name, int unit) {
  const int loc = location(name);
  if (loc < 0) return;
  glUseProgram(id_);
  glUniform1i(loc, unit);
}

void GlProgram::set(std::string_view name, float v) {
  const int l = location(name);
  if (l >= 0) glUniform1f(l, v);
}
void GlProgram::set(std::string_view name, const std::vector<float>& v) {
  const int l = location(name);
  if (l >= 0 && !v.empty()) glUniform1fv(l, GLsizei(v.size()), v.data());
}
void GlProgram::set(std::string_view name, int v) {
  const int l = location(name);
  if (l >= 0) glUniform1i(l, v);
}
void GlProgram::set(std::string_view name, const glm::vec2& v) {
  const int l = location(name);
  if (l >= 0) glUniform2fv(l, 1, glm::value_ptr(v));
}
void GlProgram::set(std::string_view name, const glm::vec3& v) {
  const int l = location(name);
  if (l >= 0) glUniform3fv(l, 1, glm::value_ptr(v));
}
void GlProgram::set(std::string_view name, const glm::vec4& v) {
  const int l = location(name);
  if (l >= 0) glUniform4fv(l, 1, glm::value_ptr(v));
}
void GlProgram::set(std::string_view name, const glm::mat4& v) {
  const int l = location(name);
  // glm stores matrices by column, as GL expects, so no transpose is needed.
  if (l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(v));
}
