#include "platform/render/shader.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/system/system.h"

namespace {
std::unordered_map<std::string, std::shared_ptr<Shader>>& cache() {
  static std::unordered_map<std::string, std::shared_ptr<Shader>> c;
  return c;
}
std::string& search_root() {
  static std::string root;
  return root;
}

bool read_file(const std::string& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// `text` with `lines` put before it, after its `#version` line when it starts with one, and a
// `#line` that gives the file's next line its own number again.
std::string with_lines_before(const std::string& text, const std::string& lines) {
  if (lines.empty()) return text;
  size_t at = 0;
  int next_line = 1;
  if (text.rfind("#version", 0) == 0) {
    const size_t eol = text.find('\n');
    at = eol == std::string::npos ? text.size() : eol + 1;
    next_line = 2;
  }
  std::string head = text.substr(0, at);
  if (!head.empty() && head.back() != '\n') head += '\n';
  return head + lines + "#line " + std::to_string(next_line) + "\n" + text.substr(at);
}
}  // namespace

Shader::Define Shader::define(std::string name, int value) {
  return {std::move(name), std::to_string(value)};
}

Shader::Define Shader::define(std::string name, float value) {
  // The shortest text that reads back as the same float; GLSL needs a point or an exponent to
  // read it as a float at all.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, ec == std::errc() ? end : buf);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return {std::move(name), std::move(text)};
}

std::string Shader::define_lines(const std::vector<Define>& defines) {
  std::string lines;
  for (const Define& d : defines) lines += "#define " + d.name + " " + d.value + "\n";
  return lines;
}

void Shader::set_search_root(const std::string& dir) {
  search_root() = dir;
}

std::shared_ptr<Shader> Shader::load(const std::string& path, std::string* error) {
  return load(path, {}, error);
}

std::shared_ptr<Shader> Shader::load(const std::string& path, const std::vector<Define>& defines,
                                     std::string* error) {
  const std::string lines = define_lines(defines);
  const std::string key = lines.empty() ? path : path + "\n" + lines;
  auto it = cache().find(key);
  if (it != cache().end()) return it->second;
  const std::string file = path + ".glsl";
  // Beside the executable, then one folder up (test and benchmark programs live in subfolders
  // of the build, the copied shaders at its top).
  std::string roots[3] = {search_root(), System::executable_dir(), System::executable_dir() + "/.."};
  std::string text;
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    if (read_file(root + "/" + file, text)) {
      auto s = from_source(with_lines_before(text, lines), path);
      cache()[key] = s;
      return s;
    }
  }
  if (error) *error = "no shader file " + file;
  return nullptr;
}

std::shared_ptr<Shader> Shader::from_source(std::string source, std::string name) {
  auto s = std::make_shared<Shader>();
  s->has_vertex_ = source.find("void vertex(") != std::string::npos;
  s->source_ = std::move(source);
  s->name_ = std::move(name);
  return s;
}
