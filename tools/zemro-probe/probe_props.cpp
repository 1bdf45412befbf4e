// The night props step: what a prop's mesh holds, as the cemetery and the worn pumpkin get it.
#include <cstring>
#include <set>

#include "game/body/halloween_props.h"
#include "platform/render/mesh.h"
#include "probe_output.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
// FNV-1a over the raw bytes of the vertex data: equal meshes hash alike on every run.
uint64_t hash_bytes(uint64_t h, const void* data, size_t n) {
  // The hash so far comes in as h, so one value can run on through many arrays; zero bytes leave
  // it as it was.
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::string finish_of(const std::shared_ptr<Material>& m) {
  // Compares pointers, not material contents, so a surface gets a finish name only when it holds
  // the very object that HalloweenProps::material returns for it.
  for (const HalloweenProps::Finish& f : HalloweenProps::FINISH)
    if (HalloweenProps::material(f.name) == m) return std::string(f.name);
  return "";
}
}  // namespace

std::string ProbeSteps::Props::read(const nlohmann::json& v, ReadContext&, Props& out) {
  StepReader r(v);
  r.text("mesh", out.mesh);
  return r.finish();
}

void ProbeSteps::Props::run(ProbeSession& s) const {
  // Static, so it outlives the step: a mesh shown by an earlier props step is remembered by its
  // address.
  static std::set<const Mesh*> seen;
  const std::shared_ptr<Mesh> m = HalloweenProps::mesh(mesh);
  uint64_t h = 1469598103934665603ull;
  ProbeOutput::Record surfaces = ProbeOutput::Record::array();
  for (int i = 0; i < m->surface_count(); ++i) {
    const SurfaceArrays& a = m->surface(i).arrays;
    h = hash_bytes(h, a.positions.data(), a.positions.size() * sizeof(glm::vec3));
    h = hash_bytes(h, a.normals.data(), a.normals.size() * sizeof(glm::vec3));
    h = hash_bytes(h, a.colors.data(), a.colors.size() * sizeof(glm::vec4));
    ProbeOutput::Record row;
    row["finish"] = finish_of(m->surface_material(i));
    // Positions are counted as a plain triangle list, three to a triangle: 36 positions give 12.
    row["triangles"] = int(a.positions.size() / 3);
    surfaces.push_back(row);
  }
  ProbeOutput::Record r;
  r["name"] = mesh;
  r["surfaces"] = surfaces;
  const Aabb box = m->aabb();
  r["aabb"] = ProbeOutput::Record::array({ProbeOutput::vec(box.position), ProbeOutput::vec(box.end())});
  // Sixteen hex digits for 64 bits, plus the closing zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  r["hash"] = hex;
  // False the first time a mesh object is reported, true when a later step is handed the same
  // object again.
  r["same"] = !seen.insert(m.get()).second;
  s.out().report(s.time(), "props", r);
}
