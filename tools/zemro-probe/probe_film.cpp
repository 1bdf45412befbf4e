// The blood film steps: pours through the blood service and what the film holds.
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>

#include "game/health/blood.h"
#include "game/health/blood_film.h"
#include "game/shell/main.h"
#include "platform/render/compute_device.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "probe_output.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
// How long a read of the film may take to come back (wall time, s).
constexpr double READ_WAIT_S = 20.0;

// The film's depth of every cell, read back now without advancing the session: the GPU is polled
// and the deferred calls run until the read arrives. Empty when it does not.
std::vector<float> read_now(ProbeSession& s, BloodFilm& film) {
  auto got = std::make_shared<std::optional<std::vector<float>>>();
  film.read_depth([got](std::vector<float> depth) { *got = std::move(depth); });
  Scene* scene = s.main()->scene();
  const World3D* world = s.main()->world3d();
  const RenderWorld* render = world ? world->find_service<RenderWorld>() : nullptr;
  ComputeDevice* device = render ? render->compute() : nullptr;
  const auto start = std::chrono::steady_clock::now();
  while (!*got && device && scene) {
    device->poll();
    scene->iterate(0.0);
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > READ_WAIT_S) break;
    if (!*got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got->value_or(std::vector<float>());
}

// The film's cell along one axis under a coordinate, or -1 off the grid: checked as a float
// before it becomes an index.
int cell_along(float v, float origin, int n) {
  const float c = std::floor((v - origin) / BloodFilm::CELL);
  return c >= 0.0f && c < float(n) ? int(c) : -1;
}
}  // namespace

std::string ProbeSteps::Pour::read(const nlohmann::json& v, ReadContext&, Pour& out) {
  StepReader r(v);
  r.vec3("at", out.at, true, MAX_COORD_M);
  r.number("ml", out.ml, true, -100000.0f, 100000.0f);
  r.number("radius", out.radius, false, 0.0f, 10.0f);
  return r.finish();
}

void ProbeSteps::Pour::run(ProbeSession& s) const {
  const bool accepted = Blood::get().pour(at, ml, radius);
  s.out().report(s.time(), "pour", ProbeOutput::Record(accepted));
}

std::string ProbeSteps::Film::read(const nlohmann::json& v, ReadContext&, Film& out) {
  StepReader r(v);
  r.vec3("at", out.at, true, MAX_COORD_M);
  return r.finish();
}

void ProbeSteps::Film::run(ProbeSession& s) const {
  BloodFilm* film = Blood::get().film.get();
  if (!film) {
    s.out().report(s.time(), "film", ProbeOutput::Record(nullptr));
    return;
  }
  ProbeOutput::Record rec = ProbeOutput::Record::object();
  rec["n"] = film->n();
  rec["origin"] = ProbeOutput::Record::array(
      {ProbeOutput::value(film->origin().x), ProbeOutput::value(film->origin().y)});
  rec["ready"] = film->soaking();
  rec["ground"] = ProbeOutput::value(film->ground_at(at));
  const std::vector<float> depth = film->soaking() ? read_now(s, *film) : std::vector<float>();
  if (depth.size() == size_t(film->n()) * size_t(film->n()) && film->n() > 0) {
    const int x = cell_along(at.x, film->origin().x, film->n());
    const int y = cell_along(at.z, film->origin().y, film->n());
    const bool on_grid = x >= 0 && y >= 0;
    rec["depth_mm"] =
        on_grid ? ProbeOutput::Record(ProbeOutput::value(depth[size_t(y) * size_t(film->n()) + size_t(x)]))
                : ProbeOutput::Record(nullptr);
    double total = 0.0;
    for (float d : depth) total += double(d);
    rec["total_ml"] = ProbeOutput::value(total / double(BloodFilm::ML_TO_MM));
  } else {
    rec["depth_mm"] = nullptr;
    rec["total_ml"] = nullptr;
  }
  s.out().report(s.time(), "film", rec);
}
