#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>

/// The ten tissue kinds of body parts: a part's name without its side. Pose tables and the look
/// blocks are keyed by them.
enum class Tissue : uint8_t { PELVIS, ABDOMEN, CHEST, HEAD, UPPERARM, FOREARM, HAND, THIGH, SHIN, FOOT };
inline constexpr int TISSUE_COUNT = 10;

/// One pose of the body: per tissue kind the joint target of that part relative to its parent as
/// Euler angles (x, y, z, rad), written for the trunk, the head and the right side; a left part
/// reads its right twin's entry and is mirrored later. A kind without an entry targets zero, and
/// blends that apply only to "the parts in a table" skip it.
struct PoseTable {
  struct Cell {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool set = false;

    constexpr Cell() = default;
    constexpr Cell(float x_, float z_) : x(x_), z(z_), set(true) {}
    constexpr Cell(float x_, float y_, float z_) : x(x_), y(y_), z(z_), set(true) {}
  };

  const char* name = "";
  std::array<Cell, TISSUE_COUNT> cells{};  // the pelvis has no joint: its cell stays empty

  constexpr PoseTable() = default;
  /// Cells in the column order of the pose tables.
  constexpr PoseTable(const char* name_, Cell abdomen, Cell chest, Cell head, Cell upperarm, Cell forearm,
                      Cell hand, Cell thigh, Cell shin, Cell foot)
      : name(name_), cells{Cell{}, abdomen, chest, head, upperarm, forearm, hand, thigh, shin, foot} {}

  constexpr bool has(Tissue kind) const { return cells[size_t(kind)].set; }
  /// The entry of a kind, zero without one.
  constexpr glm::vec3 at(Tissue kind) const {
    const Cell& c = cells[size_t(kind)];
    return {c.x, c.y, c.z};
  }
  void set(Tissue kind, const glm::vec3& e) { cells[size_t(kind)] = Cell(e.x, e.y, e.z); }
  void clear() { cells = {}; }
  bool empty() const {
    for (const Cell& c : cells)
      if (c.set) return false;
    return true;
  }
};
