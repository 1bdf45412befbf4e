/*
 * Simulates a one-shot burst of particles on the CPU. The start call draws each particle's random
 * values once, and advance then carries the particles through birth, motion and death from those
 * stored values. Both share the burst's age and the end time fixed at start; once the age reaches
 * that end, the burst stops its own frame updates and emits its signal. While in the tree, the
 * node is listed in the world's RenderWorld.
 */
#include "platform/render/particle_burst.h"

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/random/rng.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

namespace {
bool finite(float v) {
  return std::isfinite(v);
}
bool finite(const glm::vec4& v) {
  return is_finite(glm::vec3(v)) && std::isfinite(v.w);
}

// A direction drawn evenly over the cap of half-angle `spread_rad` around the unit `axis`.
glm::vec3 cone_direction(const glm::vec3& axis, float spread_rad, Rng& rng) {
  // Crossing the axis with a nearly parallel vector would give almost zero length to normalize, so
  // a steep axis such as (0, 1, 0) takes X as its reference.
  const glm::vec3 ref = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 u = glm::normalize(glm::cross(axis, ref));
  const glm::vec3 w = glm::cross(axis, u);
  // Equal steps of the cosine cover equal areas of a sphere, so drawing the cosine evenly avoids
  // crowding at the axis. At 180 degrees it runs from 1 to -1, the whole sphere.
  const float cos_theta = 1.0f - rng.randf() * (1.0f - std::cos(spread_rad));
  const float sin_theta = std::sqrt(std::max(1.0f - cos_theta * cos_theta, 0.0f));
  const float phi = rng.randf() * kTau;
  return glm::normalize(axis * cos_theta + (u * std::cos(phi) + w * std::sin(phi)) * sin_theta);
}
}  // namespace

ParticleBurst::ParticleBurst(std::string name) : SpatialNode(std::move(name)) {}

bool ParticleBurst::settings_valid() const {
  const float numbers[] = {explosiveness, lifetime,    quad_size, spread,    speed_min,      speed_max,
                           damping_min,   damping_max, scale_min, scale_max, scale_at_birth, scale_at_death};
  // A NaN passes through std::clamp unchanged, so it has to be caught here before it spreads into
  // the positions.
  for (float v : numbers)
    if (!finite(v)) return false;
  return amount >= 0 && lifetime >= 0.0f && is_finite(direction) && is_finite(gravity) &&
         finite(color_at_birth) && finite(color_at_death) && global_transform().is_finite();
}

// Restarting a running burst drops its particles without emitting finished for the cut-off run.
void ParticleBurst::start(Rng& rng) {
  particles_.clear();
  age_s_ = 0.0;
  end_s_ = 0.0;
  live_ = 0;
  bounds_ = Aabb();
  running_ = true;
  finished_ = false;
  set_frame_updating(true);
  // Leaves running_ set and end_s_ at 0, so the next advance with a positive dt finishes the
  // burst.
  if (!settings_valid() || amount == 0 || lifetime <= 0.0f) return;
  const int n = std::min(amount, MAX_AMOUNT);
  const glm::vec3 axis = safe_normalized(direction, {0, 1, 0});
  const float spread_rad = deg_to_rad(std::clamp(spread, 0.0f, 180.0f));
  // With lifetime 2 and explosiveness 0.5 the births span 1 s; four particles are then born at 0,
  // 0.25, 0.5 and 0.75 s.
  const float spread_births = lifetime * (1.0f - std::clamp(explosiveness, 0.0f, 1.0f));
  particles_.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    Particle& p = particles_[size_t(i)];
    p.velocity = cone_direction(axis, spread_rad, rng) * rng.randf_range(speed_min, speed_max);
    p.damping = std::max(rng.randf_range(damping_min, damping_max), 0.0f);
    p.scale = rng.randf_range(scale_min, scale_max);
    p.birth_s = spread_births * float(i) / float(n);
    end_s_ = std::max(end_s_, double(p.birth_s) + double(lifetime));
  }
  // Places the particles born at time 0 and fills the bounds at once; a zero step cannot finish
  // the burst.
  advance(0.0);
}

void ParticleBurst::advance(double dt) {
  if (!running_) return;
  const double from = age_s_;
  age_s_ += std::max(dt, 0.0);
  const glm::vec3 origin = global_position();
  live_ = 0;
  glm::vec3 lo(0.0f), hi(0.0f);
  for (Particle& p : particles_) {
    const double birth = p.birth_s, death = birth + lifetime;
    // The test uses the step's start for death, so a particle that dies during this step still
    // gets its last motion.
    if (age_s_ < birth || from >= death) {
      p.alive = false;
      continue;
    }
    // Born during this step: starts where the node is now, with its share of the step.
    double begin = from;
    // The alive test keeps a particle placed exactly at its birth time from being moved back to
    // the node on the next step.
    if (!p.alive && from <= birth) {
      p.position = origin;
      begin = birth;
    }
    double left = std::min(age_s_, death) - begin;
    // A 0.04 s share runs as two steps of 1/60 s and one of about 0.0067 s; the threshold ignores
    // rounding remainders.
    while (left > 1e-9) {
      const double step = std::min(left, double(MAX_STEP_S));
      integrate(p, float(step));
      left -= step;
    }
    p.alive = age_s_ < death;
    if (!p.alive) continue;
    refresh(p);
    const glm::vec3 half(p.size * 0.5f);
    lo = live_ == 0 ? p.position - half : glm::min(lo, p.position - half);
    hi = live_ == 0 ? p.position + half : glm::max(hi, p.position + half);
    ++live_;
  }
  bounds_ = live_ > 0 ? Aabb::from_min_max(lo, hi) : Aabb();
  // The state is settled before the signal goes out, so a handler may call start again without its
  // new run being overwritten.
  if (age_s_ >= end_s_ && dt > 0.0) {
    running_ = false;
    finished_ = true;
    live_ = 0;
    set_frame_updating(false);
    finished.emit();
  }
}

// Gravity, then the speed falls by the damping; the position follows the mean of the velocity
// at both ends of the step, which is exact for a constant pull or a constant braking.
void ParticleBurst::integrate(Particle& p, float dt) const {
  const glm::vec3 v0 = p.velocity;
  glm::vec3 v1 = v0 + gravity * dt;
  const float loss = p.damping * dt;
  if (loss > 0.0f) {
    const float speed = glm::length(v1);
    // Also catches a speed of 0, which would otherwise be a divisor below.
    if (speed <= loss) {
      // Comes to rest within the step, after the share of it its speed lasted.
      const float share = std::min(glm::length(v0) / loss, 1.0f);
      p.position += v0 * (0.5f * share * dt);
      p.velocity = glm::vec3(0.0f);
      return;
    }
    v1 *= (speed - loss) / speed;
  }
  p.position += (v0 + v1) * (0.5f * dt);
  p.velocity = v1;
}

void ParticleBurst::refresh(Particle& p) const {
  const float t = std::clamp(float((age_s_ - p.birth_s) / lifetime), 0.0f, 1.0f);
  p.size = quad_size * p.scale * lerpf(scale_at_birth, scale_at_death, t);
  p.color = glm::mix(color_at_birth, color_at_death, t);
}

void ParticleBurst::frame_update(double dt) {
  advance(dt);
}

void ParticleBurst::on_enter_tree() {
  world_ = &world3d()->service<RenderWorld>();
  world_->add_particle_burst(this);
}

void ParticleBurst::on_exit_tree() {
  if (world_) world_->remove_particle_burst(this);
  world_ = nullptr;
}
