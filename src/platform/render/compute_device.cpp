#include "platform/render/compute_device.h"

#include "platform/render/shader.h"

ComputeRid ComputeDevice::load_program(const std::string& path, std::string* error) {
  std::shared_ptr<Shader> source = Shader::load(path, error);
  if (!source) return 0;
  return build_program(*source, error);
}
