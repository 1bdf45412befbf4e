// The two maps the game ships, piece by piece in building order.
#include "game/modes/map_store.h"

namespace {
struct Row {
  const char* t;
  double x, z;
  int r = 0;
  int k = -1;  ///< the gun of a gun marker
  double y = 0.0;
};

MapRecord record(const char* name, int size, std::initializer_list<Row> rows) {
  MapRecord m;
  m.name = name;
  m.size = size;
  for (const Row& row : rows) {
    PieceRecord p;
    p.t = row.t;
    p.p = {row.x, row.y, row.z};
    p.r = row.r;
    if (row.k >= 0) p.k = row.k;
    m.pieces.push_back(p);
  }
  return m;
}
}  // namespace

// A central platform climbed by a ramp from each side (the high ends meet its edges at z = 2
// and -2), four low walls around it, two turned low walls and two pillars on the x axis, a block
// near each corner, crates and barrels in the corners and the start on the +z side. No ragdoll,
// gun or battle point markers: those are laid out from the open floor.
MapRecord MapStore::_arena() {
  return record("ARENA", 0,
                {
                    {"platform", 0, 0},    {"ramp", 0, 5},      {"ramp", 0, -5, 2},  {"low", -6, -4},
                    {"low", -6, 4},        {"low", 6, -4},      {"low", 6, 4},       {"low", -9, 0, 1},
                    {"low", 9, 0, 1},      {"pillar", -4.5, 0}, {"pillar", 4.5, 0},  {"block", -10, -9},
                    {"block", -10, 9},     {"block", 10, -9},   {"block", 10, 9},    {"crate", -12, -12},
                    {"crate", -12.5, -11}, {"crate", 12, 12.5}, {"barrel", 12, -12}, {"barrel", 12.7, -12},
                    {"player", 0, 12},
                });
}

// Two closed 8 m rooms, one over x and z from -12 to -4 (doorways in its +z side at x = -10
// and its +x side at z = -6), one from 4 to 12 (doorways in its -z side at x = 6 and its -x
// side at z = 10); two platforms in opposite corners, each climbed by a ramp whose high end
// meets its outer edge; the AK-74 in the first room, the M4A1 in the second, the sniper rifle on
// the first platform.
MapRecord MapStore::_warehouse() {
  return record("WAREHOUSE", 1,
                {
                    {"wall", -10, -12},    {"wall", -6, -12},     {"door", -10, -4},
                    {"wall", -6, -4},      {"wall", -12, -10, 1}, {"wall", -12, -6, 1},
                    {"wall", -4, -10, 1},  {"door", -4, -6, 1},   {"door", 6, 4},
                    {"wall", 10, 4},       {"wall", 6, 12},       {"wall", 10, 12},
                    {"door", 4, 10, 1},    {"wall", 4, 6, 1},     {"wall", 12, 6, 1},
                    {"wall", 12, 10, 1},   {"platform", 14, -14}, {"ramp", 19, -14, 1},
                    {"platform", -14, 14}, {"ramp", -19, 14, 3},  {"low", 0, 0},
                    {"low", -3, 6, 1},     {"low", 3, -6, 1},     {"low", -16, 0},
                    {"low", 16, 2},        {"low", 0, 16},        {"low", 0, -17},
                    {"block", -8, 18},     {"block", 10, -4},     {"pillar", -2, -12},
                    {"pillar", 4, -12},    {"pillar", -6, 12},    {"crate", -19, -19},
                    {"crate", -18.5, -18}, {"crate", 19, 19},     {"crate", 18, 18.5},
                    {"barrel", 8, -18},    {"barrel", 8.7, -18},  {"barrel", 9.4, -18},
                    {"gun", -8, -8, 0, 4}, {"gun", 8, 8, 0, 5},   {"gun", 14, -14, 0, 3, 2.5},
                    {"gun", -16, 4, 0, 0}, {"gun", 16, -2, 0, 2}, {"gun", 0, -3, 0, 1},
                    {"player", 0, 20},
                });
}
