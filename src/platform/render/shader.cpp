#include "platform/render/shader.h"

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
}  // namespace

void Shader::set_search_root(const std::string& dir) {
  search_root() = dir;
}

std::shared_ptr<Shader> Shader::load(const std::string& path, std::string* error) {
  auto it = cache().find(path);
  if (it != cache().end()) return it->second;
  const std::string file = path + ".glsl";
  // Beside the executable, then one folder up (test and benchmark programs live in subfolders
  // of the build, the copied shaders at its top).
  std::string roots[3] = {search_root(), System::executable_dir(), System::executable_dir() + "/.."};
  std::string text;
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    if (read_file(root + "/" + file, text)) {
      auto s = from_source(std::move(text), path);
      cache()[path] = s;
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
