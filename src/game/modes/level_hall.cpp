// The default hall: a closed 46 x 46 m test hall with 7 m walls, an impact pit, drop-test
// blocks, a tower, cover pieces, a ramp platform, props and world guns.
#include <cmath>
#include <cstdio>

#include "game/core/arena.h"
#include "game/modes/level.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/material.h"

namespace {
const WeaponPoint kHallWeapons[] = {
    {{-7.5f, 0, 3.6f}, 0, 0.4f},    {{14.5f, 0, 11.0f}, 0, 2.1f},  {{-3.0f, 0, 0.6f}, 1, -0.3f},
    {{3.5f, 0, -6.3f}, 1, 1.2f},    {{-12.6f, 0, -2.0f}, 2, 2.6f}, {{15.0f, 0, 3.0f}, 2, -1.1f},
    {{-10.0f, 0, -10.5f}, 3, 0.9f}, {{11.0f, 0, -9.0f}, 3, -2.4f}, {{-1.8f, 0, 0.9f}, 4, 0.5f},
    {{4.7f, 0, -6.0f}, 4, -1.6f},
};
// Where the wall labels stand: just off the inner faces of the 0.5 m walls.
constexpr float ON_WALL = Arena::HALF - 0.26f;

const glm::vec3 kHallSpawns[] = {{-6, 0, 6}, {4, 0, 8},   {-2, 0, -4}, {6, 0, -6},   {-12, 0, 2},
                                 {1, 0, 12}, {-8, 0, -8}, {16, 0, 10}, {-16, 0, 12}, {9, 0, 13}};

// "1 M", "1.5 M": heights without a fraction when whole.
std::string metres_label(float h) {
  char buf[16];
  if (std::floor(h) == h) {
    std::snprintf(buf, sizeof buf, "%d M", int(h));
  } else {
    std::snprintf(buf, sizeof buf, "%g M", double(h));
  }
  return buf;
}
}  // namespace

void Level::_build_geometry() {
  weapon_points.assign(std::begin(kHallWeapons), std::end(kHallWeapons));
  _build_hall_floor();
  _build_hall_walls();
  _build_hall_drop_blocks();
  _build_hall_tower();
  _build_hall_cover();
  _build_hall_platform();
  _build_hall_props();
}

void Level::_fill_spawn_points() {
  for (const glm::vec3& p : kHallSpawns) spawn_points.push_back(p + glm::vec3(0, 0.02f, 0));
}

void Level::_build_hall_floor() {
  // Colliders around the 6 x 6 m pit (x 7..13, z 0..6), 1 m thick with the top at 0.
  box({30, 1, 46}, {-8, -0.5f, 0}, _floor_mat, {}, false, false);
  box({10, 1, 46}, {18, -0.5f, 0}, _floor_mat, {}, false, false);
  box({6, 1, 23}, {10, -0.5f, -11.5f}, _floor_mat, {}, false, false);
  box({6, 1, 17}, {10, -0.5f, 14.5f}, _floor_mat, {}, false, false);
  // Looks stop 0.3 m short of the hole, where the pit walls' tops are.
  look({29.7f, 1, 46}, {-8.15f, -0.5f, 0}, _floor_mat);
  look({9.7f, 1, 46}, {18.15f, -0.5f, 0}, _floor_mat);
  look({6.6f, 1, 22.7f}, {10, -0.5f, -11.65f}, _floor_mat);
  look({6.6f, 1, 16.7f}, {10, -0.5f, 14.65f}, _floor_mat);
  box({6, 0.5f, 6}, {10, -3.25f, 3}, _floor_mat);
  box({6, 3, 0.3f}, {10, -1.5f, -0.15f}, _block_mat, {}, false, false);
  look({6.6f, 3, 0.3f}, {10, -1.5f, -0.15f}, _block_mat);
  box({6, 3, 0.3f}, {10, -1.5f, 6.15f}, _block_mat, {}, false, false);
  look({6.6f, 3, 0.3f}, {10, -1.5f, 6.15f}, _block_mat);
  box({0.3f, 3, 6}, {6.85f, -1.5f, 3}, _block_mat);
  box({0.3f, 3, 6}, {13.15f, -1.5f, 3}, _block_mat);
  // The ramp out of the pit (about 30 degrees). Its foot stands 0.9 m off the north wall and its top
  // meets the south rim: a walker of the navigation map (0.4 m radius) needs room in front of the
  // foot, since the ramp's sides are ledges once it rises past a step, and a gap at the top would
  // cut the ramp off from the floor.
  ramp({7.7f, -3, 0.9f}, {7.7f, 0, 6.0f}, 1.2f);
  trim({7, 0, 0}, {13, 0, 0}, 0.12f);
  trim({7, 0, 6}, {13, 0, 6}, 0.12f);
  trim({7, 0, 0}, {7, 0, 6}, 0.12f);
  trim({13, 0, 0}, {13, 0, 6}, 0.12f);
  label("VERTICAL IMPACT TEST SITE", {10, -1.2f, 0.01f}, 0.0f, 0.55f);
  label("3 M", {12.99f, -0.6f, 3}, -kHalfPi, 1.2f);
  drop_points.push_back({{10, 0.05f, 6.5f}, {0, 0, -1}});
}

void Level::_build_hall_walls() {
  // 0.5 m walls centred on the hall's edges and 0.6 m pillars in its corners.
  constexpr float H = HALF, TALL = WALL_H, MID = 0.5f * WALL_H;
  constexpr float CORNER = H - 0.3f;
  box({2 * H, TALL, 0.5f}, {0, MID, -H}, _wall_mat);
  box({2 * H, TALL, 0.5f}, {0, MID, H}, _wall_mat);
  box({0.5f, TALL, 2 * H}, {-H, MID, 0}, _wall_mat);
  box({0.5f, TALL, 2 * H}, {H, MID, 0}, _wall_mat);
  for (const glm::vec2 c : {glm::vec2(-CORNER, -CORNER), glm::vec2(-CORNER, CORNER),
                            glm::vec2(CORNER, -CORNER), glm::vec2(CORNER, CORNER)})
    box({0.6f, TALL, 0.6f}, {c.x, MID, c.y}, _dark_mat);
  for (const glm::vec2 c : {glm::vec2(-2, -12), glm::vec2(4, -12), glm::vec2(-6, 12), glm::vec2(18, -3)})
    box({0.7f, TALL, 0.7f}, {c.x, MID, c.y}, _dark_mat);
  label("ZEMRO SANDBOX", {0, 5.6f, ON_WALL}, kPi, 1.6f);
  label("ACTIVE RAGDOLL", {0, 4.9f, ON_WALL}, kPi, 1.0f);
  label("ZEMRO SANDBOX", {-ON_WALL, 5.4f, 4}, kHalfPi, 1.0f);
}

void Level::_build_hall_drop_blocks() {
  const float heights[] = {1.0f, 1.5f, 2.0f, 3.0f};
  const float xs[] = {-17, -13, -9, -5};
  for (int i = 0; i < 4; ++i) {
    const float h = heights[i], x = xs[i];
    box({4, h, 4}, {x, h * 0.5f, -17}, _block_mat);
    label(metres_label(h), {x, h - 0.4f, -14.99f}, 0.0f, 1.1f);
    trim({x - 2, h, -15}, {x + 2, h, -15});
    drop_points.push_back({{x, h + 0.05f, -15.6f}, {0, 0, 1}});
  }
  ramp({-2.35f, 0, -9}, {-2.35f, 3, -16.5f}, 1.3f);
  label("DROP TEST", {-11, 5.0f, -ON_WALL}, 0.0f, 1.4f);
}

void Level::_build_hall_tower() {
  box({4, 0.3f, 4}, {15, 5.85f, -15}, _block_mat);
  for (const glm::vec2 d :
       {glm::vec2(-1.8f, -1.8f), glm::vec2(-1.8f, 1.8f), glm::vec2(1.8f, -1.8f), glm::vec2(1.8f, 1.8f)}) {
    box({0.35f, 6, 0.35f}, {15 + d.x, 3, -15 + d.y}, _dark_mat, {}, false, false);
    look({0.35f, 5.7f, 0.35f}, {15 + d.x, 2.85f, -15 + d.y}, _dark_mat);
  }
  railing({13, 6, -13}, {17, 6, -13});
  railing({13, 6, -17}, {13, 6, -13});
  railing({17, 6, -17}, {17, 6, -15.1f});
  trim({13, 6, -13}, {17, 6, -13});
  box({3.2f, 1.2f, 0.2f}, {15, 5.0f, -13.0f}, _block_mat)->set_name("TowerSign");
  label("6 M", {15, 5.0f, -12.88f}, 0.0f, 1.6f);
  ramp({20.5f, 0, 0}, {20.5f, 6, -11}, 1.4f);
  box({1.4f, 0.3f, 4.6f}, {20.5f, 5.85f, -13.3f}, _block_mat);
  box({3.4f, 0.3f, 1.4f}, {18.4f, 5.85f, -14.3f}, _block_mat);
  railing({21.2f, 6, -11}, {21.2f, 6, -15.6f});
  drop_points.push_back({{15, 6.1f, -16.5f}, {0, 0, -1}});
}

void Level::_build_hall_cover() {
  struct Piece {
    glm::vec3 pos, size;
    const char* text;
  };
  const Piece pieces[] = {
      {{-9, 0, 5}, {3, 1.2f, 0.6f}, "COVER / 01"}, {{-1, 0, 2}, {0.6f, 1.2f, 3}, "COVER / 02"},
      {{5, 0, -5}, {3, 1.2f, 0.6f}, "COVER / 03"}, {{-14, 0, -4}, {1.2f, 2.4f, 1.2f}, nullptr},
      {{1, 0, -9}, {1.2f, 2.4f, 1.2f}, nullptr},   {{-5, 0, 10}, {1.2f, 2.4f, 1.2f}, nullptr},
  };
  for (const Piece& p : pieces) {
    const glm::vec3 centre = p.pos + glm::vec3(0, p.size.y * 0.5f, 0);
    box(p.size, centre, _block_mat, {}, true);
    const float top = p.pos.y + p.size.y, front = p.pos.z + p.size.z * 0.5f;
    trim({p.pos.x - p.size.x * 0.5f, top, front}, {p.pos.x + p.size.x * 0.5f, top, front}, 0.05f);
    if (!p.text) continue;
    if (p.size.x > p.size.z) {
      label(p.text, {centre.x, centre.y + 0.1f, front + 0.01f}, 0.0f, 0.5f);
    } else {
      label(p.text, {p.pos.x + p.size.x * 0.5f + 0.01f, centre.y + 0.1f, centre.z}, kHalfPi, 0.5f);
    }
  }
}

void Level::_build_hall_platform() {
  box({5, 2.5f, 5}, {-17.5f, 1.25f, 15.5f}, _block_mat);
  ramp({-17.5f, 0, 5.6f}, {-17.5f, 2.5f, 13.0f}, 5.0f);
  trim({-20, 2.5f, 13}, {-15, 2.5f, 13});
  label("2.5 M", {-14.99f, 1.6f, 15.5f}, kHalfPi, 0.9f);
  drop_points.push_back({{-16.0f, 2.55f, 15.5f}, {1, 0, 0}});
}

void Level::_build_hall_props() {
  const auto crate = Material::lit({0.95f, 0.4f, 0.12f, 1.0f}, 0.55f);
  const auto barrel = Material::lit({0.3f, 0.33f, 0.37f, 1.0f}, 0.45f, 0.5f);
  for (const glm::vec3 p : {glm::vec3(-20, 0.3f, -9), glm::vec3(-19.4f, 0.3f, -9.2f),
                            glm::vec3(-19.7f, 0.9f, -9.1f), glm::vec3(12, 0.3f, 14), glm::vec3(3, 0.3f, -18)})
    _prop_box(glm::vec3(0.6f), p, 12.0f, crate);
  for (const float x : {19.0f, 19.7f, 20.4f}) _prop_barrel({x, 0.46f, 15}, barrel);
  _prop_box({1.4f, 0.08f, 0.7f}, {6, 0.85f, 12}, 5.0f, _rail_mat);
}
