/*
 * Turns a cleaned map record into level nodes in a fixed order: the shell if wanted, the pieces in
 * record order, then, in play only, the spawn and battle points. The wall positions and the later
 * search for open floor share one half side, taken from the record at construction, and the editor
 * can reuse the piece step on a built level.
 */
#include "game/modes/custom_level.h"

#include "game/modes/map_pieces.h"
#include "platform/math/math_util.h"
#include "platform/scene/node.h"

namespace {
constexpr float FLOOR_THICK = 1.0f;  // m, its top at y = 0
constexpr float WALL_THICK = 0.5f;   // m, centred on the lines x, z = +-h
constexpr float POST_SIDE = 0.6f;    // m, the corner posts, standing just inside the walls
constexpr float POST_INSET = 0.3f;
// The two names on the walls: 1 cm off the inner faces, high over the play.
constexpr float LABEL_INSET = 0.26f;
constexpr float LABEL_H = 5.4f;
constexpr float NAME_SIZE = 1.4f;
constexpr float TITLE_SIZE = 1.0f;
constexpr const char* TITLE = "ZEMRO SANDBOX";
}  // namespace

CustomLevel::CustomLevel() : CustomLevel(MapPieces::blank()) {}

// half_ is measured from the cleaned map_, not from the argument, so map_ must stay declared
// before half_ in the class.
CustomLevel::CustomLevel(const MapRecord& map, bool editing)
    : map_(MapPieces::clean(map)), editing_(editing), half_(MapPieces::half_of(map_)) {
  set_name("Level");
}

std::vector<glm::vec3> CustomLevel::high_spots() const {
  std::vector<glm::vec3> spots;
  for (const PieceRecord& p : map_.pieces) {
    if (spots.size() == HIGH_SPOTS) break;
    if (p.t == "platform") spots.push_back(MapPieces::pos(p) + glm::vec3(0, HIGH_SPOT_RISE, 0));
  }
  return spots;
}

void CustomLevel::_build_geometry() {
  if (shell) _build_shell();
  // One entry is pushed even for a piece that adds no node, so index i here matches
  // map_.pieces[i].
  for (const PieceRecord& piece : map_.pieces) pieces_nodes.push_back(build_piece(piece));
  if (!editing_) _place_points();
}

void CustomLevel::_build_shell() {
  const float h = half_, side = 2.0f * h;
  box({side, FLOOR_THICK, side}, {0, -FLOOR_THICK * 0.5f, 0}, _floor_mat);
  const float mid = WALL_H * 0.5f;
  box({side, WALL_H, WALL_THICK}, {0, mid, -h}, _wall_mat);
  box({side, WALL_H, WALL_THICK}, {0, mid, h}, _wall_mat);
  box({WALL_THICK, WALL_H, side}, {-h, mid, 0}, _wall_mat);
  box({WALL_THICK, WALL_H, side}, {h, mid, 0}, _wall_mat);
  const float c = h - POST_INSET;
  for (const float x : {-c, c})
    for (const float z : {-c, c}) box({POST_SIDE, WALL_H, POST_SIDE}, {x, mid, z}, _dark_mat);
  // Half a turn makes the name on the +z wall face inward; the one on the -z wall faces +z
  // unturned.
  label(map_.name, {0, LABEL_H, h - LABEL_INSET}, kPi, NAME_SIZE);
  label(TITLE, {0, LABEL_H, -h + LABEL_INSET}, 0.0f, TITLE_SIZE);
}

std::vector<Handle<Node>> CustomLevel::build_piece(const PieceRecord& piece) {
  const size_t first = child_count();
  _build_kind(piece);
  std::vector<Handle<Node>> nodes;
  for (size_t i = first; i < child_count(); ++i) nodes.emplace_back(child(i));
  return nodes;
}
