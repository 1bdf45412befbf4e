#include "game/health/blood.h"

#include <utility>

#include "game/shell/game.h"
#include "game/shell/game_settings.h"
#include "platform/physics/rigid_body.h"

namespace {
// The stand-in keeps no more than this many calls, so a long session does not grow without end.
constexpr size_t MAX_CALLS = 20000;
}  // namespace

Blood& Blood::get() {
  static Blood blood;
  return blood;
}

nlohmann::json Blood::object_arg(const Object* o) {
  if (!o) return nullptr;
  const ObjectId id = o->id();
  return {{"id", {id.index, id.generation}}};
}

void Blood::_note(const char* op, nlohmann::json args, bool announce) {
  Game& game = Game::get();
  if (announce && game.has_net_hook()) game.net_fx(op, args);
  if (recording && calls.size() < MAX_CALLS) calls.push_back({op, std::move(args)});
}

void Blood::spray(const glm::vec3& origin, const glm::vec3& dir, int count, float speed, float spread,
                  float size, bool real, float jitter) {
  _note("spray", {vec_arg(origin), vec_arg(dir), count, speed, spread, size, real, jitter});
}

void Blood::drip(const glm::vec3& origin, float size) {
  spray(origin, glm::vec3(0.0f, -1.0f, 0.0f), 1, 0.4f, 0.3f, size);
}

bool Blood::pour(const glm::vec3& pos, float ml, float radius) {
  // No film takes it: nothing is announced.
  _note("pour", {vec_arg(pos), ml, radius}, false);
  return false;
}

bool Blood::smear(RigidBody* body, const glm::vec3& a, const glm::vec3& e, float r, const glm::vec3& vel,
                  float feed_ml, float dt) {
  _note("smear", {object_arg(body), vec_arg(a), vec_arg(e), r, vec_arg(vel), feed_ml, dt}, false);
  return false;
}

bool Blood::has_film() const {
  return false;
}

void Blood::splat(const glm::vec3& pos, const glm::vec3& normal, float size, const glm::vec3& dir,
                  Object* collider) {
  _note("splat", {vec_arg(pos), vec_arg(normal), size, vec_arg(dir), object_arg(collider)});
}

void Blood::pool(const glm::vec3& pos, const glm::vec3& normal, float final_size, float time) {
  _note("pool", {vec_arg(pos), vec_arg(normal), final_size, time});
}

Object* Blood::puddle(const glm::vec3& pos, const glm::vec3& normal, float size) {
  if (Game::get().has_net_hook())
    _note("puddle", {vec_arg(pos), vec_arg(normal), size, ++_net_serial});
  else
    _note("puddle", {vec_arg(pos), vec_arg(normal), size, nullptr}, false);
  return nullptr;
}

void Blood::grow_puddle(Object* decal, float size) {
  // Only a decal with a network id announces; the stand-in makes none.
  _note("dsize", {object_arg(decal), size}, false);
}

void Blood::wound(RigidBody* body, const glm::vec3& pos, const glm::vec3& normal, float size) {
  _note("wound", {object_arg(body), vec_arg(pos), vec_arg(normal), size});
}

Object* Blood::run(Object* parent, const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& down,
                   float width, int layer) {
  const bool networked = layer == 2 && Game::get().has_net_hook();
  _note("run",
        {object_arg(parent), vec_arg(pos), vec_arg(normal), vec_arg(down), width,
         networked ? nlohmann::json(++_net_serial) : nlohmann::json(nullptr)},
        networked);
  return nullptr;
}

void Blood::set_run_length(Object* decal, float length) {
  _note("dlen", {object_arg(decal), length}, false);
}

void Blood::hand_print(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                       float alpha, Object* carrier) {
  _note("hand", {vec_arg(point), vec_arg(normal), vec_arg(up), left, alpha, object_arg(carrier)});
  prints.push_back({point, normal, up, left, alpha, Handle<Object>(carrier)});
}

void Blood::foot_print(const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& forward, bool left,
                       float wet) {
  _note("foot", {vec_arg(pos), vec_arg(normal), vec_arg(forward), left, wet});
}

void Blood::bullet_hole(const glm::vec3& pos, const glm::vec3& normal, Object* collider) {
  _note("hole", {vec_arg(pos), vec_arg(normal), object_arg(collider)});
}

Object* Blood::scorch(const glm::vec3& pos, const glm::vec3& normal, float size, Object* collider) {
  _note("scorch", {vec_arg(pos), vec_arg(normal), size, object_arg(collider)});
  return nullptr;
}

void Blood::mist(const glm::vec3& pos, const glm::vec3& dir, int amount, float speed) {
  _note("mist", {vec_arg(pos), vec_arg(dir), amount, speed});
}

void Blood::sparks(const glm::vec3& pos, const glm::vec3& normal) {
  _note("sparks", {vec_arg(pos), vec_arg(normal)});
}

void Blood::wipe(const glm::vec3& a, const glm::vec3& b, float r) {
  _note("wipe", {vec_arg(a), vec_arg(b), r}, false);
}

void Blood::clear(bool keep_living) {
  ++clears;
  last_keep_living = keep_living;
  prints.clear();
  _note("clear", {keep_living}, false);
}
