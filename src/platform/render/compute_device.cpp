/*
 * Loads a shader's source and hands it to the backend's build_program; a source that fails to load
 * returns 0 before any build is tried.
 */
#include "platform/render/compute_device.h"

#include "platform/render/shader.h"

ComputeRid ComputeDevice::load_program(const std::string& path, std::string* error) {
  return load_program(path, {}, error);
}

ComputeRid ComputeDevice::load_program(const std::string& path, const std::vector<Shader::Define>& defines,
                                       std::string* error) {
  std::shared_ptr<Shader> source = Shader::load(path, defines, error);
  if (!source) return 0;
  return build_program(*source, error);
}
