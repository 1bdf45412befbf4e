// The map editor's changes to the map: placing, taking away, undo, the size, NEW, the name,
// the files, and leaving for a test run or the menu.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "game/core/gun.h"
#include "game/core/view_paths.h"
#include "game/health/blood.h"
#include "game/modes/custom_level.h"
#include "game/modes/map_editor.h"
#include "game/modes/map_pieces.h"
#include "game/modes/map_store.h"
#include "platform/physics/physics_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/vbox_container.h"

namespace {
// The format must hold exactly one %d; a text longer than 95 bytes is cut.
std::string with_number(const char* format, int n) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// The format must contain %s, or replace throws. The text goes in as it is, so a percent sign in a
// map name is never read as a format.
std::string with_text(const char* format, const std::string& s) {
  std::string out(format);
  return out.replace(out.find("%s"), 2, s);
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The first `n` code points of a UTF-8 text.
std::string first_chars(const std::string& s, size_t n) {
  // Bytes of the form 10xxxxxx continue a code point, so the inner loop runs to the next lead byte
  // and the cut never splits a character: the first 1 of the bytes C3 84 42 is C3 84.
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return s.substr(0, i);
}

// Takes the preview's colliders off every layer and draws its meshes in the preview material.
void make_ghostly(Node* node, const std::shared_ptr<Material>& mat) {
  // On layer 0 the preview is missed by the pointer rays of spot_at and piece_at; otherwise it
  // would be hit itself and climb on its own top.
  if (auto* body = dynamic_cast<PhysicsBody*>(node)) {
    body->set_collision_layer(0);
    body->set_collision_mask(0);
  }
  if (auto* mesh = dynamic_cast<MeshInstance3D*>(node)) {
    mesh->set_material_override(mat);
    mesh->set_cast_shadow(false);
  }
  for (const auto& c : node->children()) make_ghostly(c.get(), mat);
}
}  // namespace

// ---------------------------------------------------------------- pieces

void MapEditor::place(const glm::vec3& spot) {
  if (int(map_.pieces.size()) >= MapPieces::MAX_PIECES) {
    _say(with_number(FULL, MapPieces::MAX_PIECES));
    return;
  }
  const float reach = MapPieces::half_of(map_) - EDGE_MARGIN;
  if (std::abs(spot.x) > reach || std::abs(spot.z) > reach || spot.y > MapPieces::MAX_Y) return;
  // Pushed before _remove_kind, so a single undo takes the new piece away and brings back the one
  // it replaced.
  _push_undo(UndoStep::Scope::PIECES);
  // A map holds at most one piece of each of these two kinds: placing another moves it.
  if (selected_ == "player" || selected_ == "point") _remove_kind(selected_);
  PieceRecord piece{selected_, glm::dvec3(spot), rot_, std::nullopt};
  if (selected_ == "gun") piece.k = gun_kind_;
  map_.pieces.push_back(piece);
  // Both lists must grow and shrink together, because an index into one is used for the other.
  level_->pieces_nodes.push_back(level_->build_piece(piece));
  dirty_ = true;
}

void MapEditor::_remove_kind(const std::string& kind) {
  // Runs from the end so that an erase shifts only entries already visited; testing i before the
  // decrement stops the unsigned counter at 0. It pushes no undo step, which is left to the
  // caller.
  for (size_t i = map_.pieces.size(); i-- > 0;) {
    if (map_.pieces[i].t != kind) continue;
    for (const Handle<Node>& n : level_->pieces_nodes[i])
      if (Node* node = n.get()) level_->remove_child(node);
    level_->pieces_nodes.erase(level_->pieces_nodes.begin() + long(i));
    map_.pieces.erase(map_.pieces.begin() + long(i));
  }
}

void MapEditor::remove_piece(size_t index) {
  if (index >= map_.pieces.size() || index >= level_->pieces_nodes.size()) return;
  _push_undo(UndoStep::Scope::PIECES);
  for (const Handle<Node>& n : level_->pieces_nodes[index])
    if (Node* node = n.get()) level_->remove_child(node);
  level_->pieces_nodes.erase(level_->pieces_nodes.begin() + long(index));
  map_.pieces.erase(map_.pieces.begin() + long(index));
  dirty_ = true;
}

// ---------------------------------------------------------------- undo and the map as a whole

void MapEditor::_push_undo(UndoStep::Scope scope) {
  // At UNDO_MAX the oldest step is dropped to make room. The record is copied as it stands, so
  // call this before changing map_.
  if (undo_.size() >= UNDO_MAX) undo_.erase(undo_.begin());
  undo_.push_back({map_, scope});
}

void MapEditor::undo() {
  if (undo_.empty()) {
    _say(NOTHING_TO_UNDO);
    return;
  }
  const UndoStep step = std::move(undo_.back());
  undo_.pop_back();
  // The pieces come back for every scope, as a smaller size may have dropped some. Size and name
  // return only where the step changed them, so undoing a placement leaves a later name alone.
  map_.pieces = step.before.pieces;
  if (step.scope != UndoStep::Scope::PIECES) map_.size = step.before.size;
  if (step.scope == UndoStep::Scope::WHOLE) map_.name = step.before.name;
  dirty_ = true;
  rebuild();
  if (step.scope != UndoStep::Scope::PIECES) _show_name_and_size();
  _say(UNDONE);
}

void MapEditor::rebuild() {
  if (CustomLevel* old = level_.get()) remove_child(old);
  auto level = std::make_unique<CustomLevel>(map_, true);
  level->set_name("Level");
  level_ = add_child(std::move(level));
  // The level's record may hold fewer pieces than the one passed in. Taking it over keeps map_ in
  // step with pieces_nodes; indices from before a rebuild may no longer fit.
  map_ = level_->map();
  _clamp_focus();
}

void MapEditor::set_size(int size) {
  if (size == map_.size || size < 0 || size >= int(MapPieces::SIZES.size())) {
    _show_name_and_size();  // the chip pressed again stays the one shown
    return;
  }
  _push_undo(UndoStep::Scope::SIZE);
  // Counted before rebuild, which drops what lies outside the new walls: 40 before and 37 after
  // reports 3 gone.
  const size_t before = map_.pieces.size();
  map_.size = size;
  rebuild();
  dirty_ = true;
  const int gone = int(before - map_.pieces.size());
  std::string text = MapPieces::SIZE_NAMES[size_t(size)];
  if (gone > 0) text += with_number(DROPPED, gone);
  _say(text);
  _show_name_and_size();
}

void MapEditor::new_map() {
  _push_undo(UndoStep::Scope::WHOLE);
  map_ = MapPieces::blank();
  rebuild();
  // A blank map has nothing to lose, so back() leaves without a warning. The replaced map can
  // still be had through undo, which sets dirty_ again.
  dirty_ = false;
  _say(NEW_DONE);
  _show_name_and_size();
}

// ---------------------------------------------------------------- the name and the files

std::string MapEditor::taken_name() const {
  // The cut comes last, so the limit counts the characters of the trimmed, upper-case text.
  const std::string name = first_chars(TextCase::upper(trimmed(name_field_->text())), MapPieces::NAME_CHARS);
  return name.empty() ? UNTITLED : name;
}

void MapEditor::_take_name() {
  map_.name = taken_name();
}

void MapEditor::save() {
  _take_name();
  // An empty result means failure; dirty_ then stays as it was, so unsaved work still brings the
  // warning in back().
  if (MapStore::save_map(map_).empty()) {
    _say(SAVE_FAILED);
    return;
  }
  dirty_ = false;
  _say(with_text(SAVED, map_.name));
}

void MapEditor::load(const std::string& id) {
  // Read before anything changes: a failed load leaves the map, the undo steps and the open page
  // as they were.
  const std::optional<MapRecord> loaded = MapStore::load_map(id);
  if (!loaded) {
    _say(LOAD_FAILED);
    return;
  }
  _push_undo(UndoStep::Scope::WHOLE);
  map_ = *loaded;
  rebuild();
  dirty_ = false;
  // Needs the loaded map in map_ already, since the framing depends on its size.
  frame_camera();
  close_maps();
  _say(with_text(LOADED, map_.name));
  _show_name_and_size();
}

void MapEditor::press_delete(const std::string& id) {
  // One id is armed at a time: pressing DEL on map A and then on map B disarms A, so deleting
  // takes two presses in a row on the same map.
  if (armed_ != id) {
    armed_ = id;
  } else {
    armed_.clear();
    MapStore::delete_map(id);
    // The file this map would save to is gone: the map on screen is its only copy now.
    if (std::filesystem::path(id).filename().string() == MapStore::file_name(taken_name())) dirty_ = true;
  }
  // Several presses before the deferred call runs share one rebuild. It is deferred because the
  // press comes from a button in the very list being rebuilt.
  if (list_pending_) return;
  list_pending_ = true;
  scene()->call_deferred([this] { _rebuild_list(); }, this);
}

// ---------------------------------------------------------------- tools

void MapEditor::select(const std::string& kind) {
  if (!MapPieces::kind(kind)) return;
  selected_ = kind;
  erase_ = false;
  _show_tools();
  _build_ghost();
}

void MapEditor::turn() {
  // Steps through 0 to 3 and back to 0. Pieces already placed hold their own copy of the value and
  // don't turn.
  rot_ = (rot_ + 1) % 4;
  _build_ghost();
}

void MapEditor::toggle_erase() {
  erase_ = !erase_;
  _show_tools();
}

void MapEditor::next_gun() {
  gun_kind_ = (gun_kind_ + 1) % Gun::COUNT;
  _show_tools();
  _build_ghost();
}

void MapEditor::_build_ghost() {
  if (SpatialNode* old = ghost_.get()) remove_child(old);
  MapRecord one{.name = "", .size = 2, .pieces = {}};
  // The piece sits at the origin of its own one-piece level, so moving that level to a spot puts
  // the piece exactly there. Using CustomLevel makes the preview the same shape as what place()
  // builds.
  PieceRecord piece{selected_, glm::dvec3(0.0), rot_, std::nullopt};
  if (selected_ == "gun") piece.k = gun_kind_;
  one.pieces.push_back(piece);
  auto ghost = std::make_unique<CustomLevel>(one, true);
  ghost->shell = false;
  ghost->set_name("Ghost");
  // Stays hidden until _update_ghost finds a spot for it.
  ghost->hide();
  CustomLevel* g = add_child(std::move(ghost));
  make_ghostly(g, ghost_mat_);
  ghost_ = g;
}

void MapEditor::open_maps() {
  // A DEL armed on an earlier visit must not turn the first press of this one into a deletion.
  armed_.clear();
  page_ = Page::MAPS;
  main_page_->hide();
  maps_page_->show();
  _rebuild_list();
}

void MapEditor::close_maps() {
  page_ = Page::MAIN;
  maps_page_->hide();
  main_page_->show();
}

// ---------------------------------------------------------------- leaving

void MapEditor::test() {
  if (leaving_) return;
  // Set at once, so a second press while the view change is under way can't leave twice.
  // exit_to_menu shares the flag.
  leaving_ = true;
  _take_name();
  // Copied after the name is taken, so the draft carries what was typed in the field even without
  // a save.
  draft = map_;
  testing = true;
  if (start_test) start_test(map_);
  scene()->set_time_scale(1.0);
  Blood::get().clear(false);
  scene()->change_view(ViewPaths::MAIN);
}

void MapEditor::back() {
  // An empty map leaves without a warning. Otherwise the first call only warns, and a second one
  // while warning_ still stands goes through.
  if (dirty_ && !warning_ && !map_.pieces.empty()) {
    _say(UNSAVED);
    warning_ = true;
    return;
  }
  exit_to_menu();
}

void MapEditor::exit_to_menu() {
  if (leaving_ || !scene()) return;
  leaving_ = true;
  _take_name();
  draft = map_;
  scene()->set_time_scale(1.0);
  Blood::get().clear(false);
  scene()->change_view(ViewPaths::MENU);
}
