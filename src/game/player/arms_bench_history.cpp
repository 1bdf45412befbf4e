// The pose screen's history and presets: one undo history per gun whose steps are the
// differences between commits, the resets back to the pose a gun was first shown in, and the
// saving, choosing and deleting of the gun's presets.
#include <algorithm>

#include "game/player/arm_pose_editor.h"
#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/arms_bench.h"
#include "game/player/workbench.h"
#include "game/weapons/guns.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"

namespace {
const std::string& gun_name(int i) {
  // The index must be a valid row of the weapons table. The name comes back by reference and also
  // serves as the key for histories and presets.
  return Guns::WEAPONS[size_t(i)].name;
}
}  // namespace

// ---- the history ---------------------------------------------------------------------------

std::string ArmsBench::_key(const ArmPose& p) const {
  // Poses are compared through this text, so two poses count as equal when their entries read the
  // same.
  return ArmPoses::entry(gun_name(tab), p);
}

ArmsBench::History& ArmsBench::_h() {
  // Indexing the map creates an empty history on a gun's first use; `history()` looks the gun up
  // without adding one.
  return _hist[gun_name(tab)];
}

const ArmsBench::History* ArmsBench::history() const {
  const auto it = _hist.find(gun_name(tab));
  return it == _hist.end() ? nullptr : &it->second;
}

bool ArmsBench::can_undo() const {
  const History* h = history();
  return h && !h->undo.empty();
}

bool ArmsBench::can_redo() const {
  const History* h = history();
  return h && !h->redo.empty();
}

bool ArmsBench::_has_history() const {
  const History* h = history();
  // A history can exist before its first commit, so the committed pose itself is tested too.
  return h && h->last;
}

// Turns whatever changed since the last commit into one undo step. Callers commit before and after
// a change, so a pending edit and the change itself become separate steps.
void ArmsBench::_commit() {
  if (!_ed || _ed->_laying > 0 || !_ed->_model) return;
  const ArmPose now = _ed->_values();
  History& h = _h();
  // The first commit records no step: it fixes the base that resets return to and the text that
  // counts as saved.
  if (!h.last) {
    h.last = now;
    h.base = now;
    h.saved = _key(now);
  } else if (_key(now) != _key(*h.last)) {
    // The step stores the pose before the change. With A committed and B in the editor, A goes
    // onto the undo list and B becomes `last`.
    h.undo.push_back(*h.last);
    if (int(h.undo.size()) > UNDO_MAX) h.undo.erase(h.undo.begin());
    h.last = now;
    // A new change starts another branch, so the undone poses no longer follow from it.
    h.redo.clear();
  }
  _sync_history();
}

void ArmsBench::undo() {
  // An edit still uncommitted becomes a step first, so undo takes back that edit and redo can
  // restore it.
  _commit();
  if (!_ed || !can_undo()) return;
  History& h = _h();
  h.redo.push_back(*h.last);
  const ArmPose p = h.undo.back();
  h.undo.pop_back();
  _put(p);
  // Reading the values back keeps `last` equal to what the editor now holds; otherwise the next
  // commit could record the undo itself as a change.
  h.last = _ed->_values();
  _sync();
}

void ArmsBench::redo() {
  _commit();
  if (!_ed || !can_redo()) return;
  History& h = _h();
  h.undo.push_back(*h.last);
  const ArmPose p = h.redo.back();
  h.redo.pop_back();
  _put(p);
  h.last = _ed->_values();
  _sync();
}

std::string ArmsBench::save_text() const {
  const History* h = history();
  const bool marked = _ed && h && h->last && _key(*h->last) != h->saved;
  return marked ? SAVE_MARKED : SAVE;
}

// ---- resets --------------------------------------------------------------------------------

void ArmsBench::reset_joint() {
  _commit();
  if (!_has_history()) return;
  const History& h = _h();
  nlohmann::ordered_json copy = h.last->to_json();
  const nlohmann::ordered_json base = h.base->to_json();
  const JointKeys& row = KEYS[size_t(_sel)];
  const bool aimed = _ed->aimed();
  // An aimed joint without keys of its own uses the hip key names, still inside the aim record.
  const auto& keys = aimed && !row.aimed.empty() ? row.aimed : row.hip;
  // The aimed stance's keys live in the aim record, of the copy and of the base alike.
  nlohmann::ordered_json& target = aimed ? copy["aim"] : copy;
  const nlohmann::ordered_json* source = aimed ? (base.contains("aim") ? &base["aim"] : nullptr) : &base;
  // Indexing a missing "aim" yields null, not an object, so a pose without an aim record is left
  // alone.
  if (!target.is_object()) return;
  for (const std::string_view key : keys) {
    const std::string k(key);
    if (source && source->contains(k)) {
      target[k] = (*source)[k];
    } else {
      // A key the base never had is removed, not set to some value.
      target.erase(k);
    }
  }
  if (const std::optional<ArmPose> p = ArmPose::from_json(copy)) _put(*p);
  _commit();
  _sync();
}

void ArmsBench::reset_pose() {
  _commit();
  if (!_has_history()) return;
  _put(*_h().base);
  _commit();
  _sync();
}

void ArmsBench::_start_over() {
  _commit();
  if (!_ed) return;
  _ed->_kept.erase(gun_name(tab));
  _ed->_load();
  _commit();
  _sync();
}

// ---- presets -------------------------------------------------------------------------------

std::string ArmsBench::_free_name() const {
  for (int n = 1;; ++n) {
    const std::string name = "POSE " + std::to_string(n);
    if (!ArmPresets::has_preset(gun_name(tab), name)) return name;
  }
}

std::string ArmsBench::save_as(std::string_view typed) {
  // 1.
  _commit();
  if (!_ed) return "";
  // 2.
  const std::string& gun = gun_name(tab);
  // An empty cleaned name means saving over the active preset if it still exists, else under the
  // first free "POSE n".
  std::string name = Workbench::clean_name(typed);
  if (name.empty()) {
    const auto it = ArmPresets::active.find(gun);
    name =
        it != ArmPresets::active.end() && ArmPresets::has_preset(gun, it->second) ? it->second : _free_name();
  }
  // 3.
  const ArmPose pose = _ed->_values();
  const std::string why = ArmPresets::save_preset(gun, name, pose);
  // 4. A write that failed leaves the preset stored and lit for this run, but it is no save.
  if (why.empty()) _h().saved = _key(pose);
  // 5., 6.
  _sync_history();
  _note = why.empty() ? "\"" + name + "\" SAVED - THE GAME HOLDS THE " + TextCase::upper(gun) + " SO" : why;
  return why;
}

void ArmsBench::use(std::string_view name) {
  const std::string& gun = gun_name(tab);
  ArmPresets::use(gun, name);
  const ArmPose* chosen = name.empty() ? nullptr : ArmPresets::pose(gun, name);
  // An empty or unknown name drops the kept pose and reloads the editor.
  if (!chosen) {
    _start_over();
  } else {
    _commit();
    _put(ArmPose(*chosen));
    _commit();
  }
  // The chosen pose counts as saved, so the save button carries no mark until the next change.
  if (_ed) _h().saved = _key(_ed->_values());
  _note.clear();
  _sync_history();
}

void ArmsBench::_delete(std::string_view name) {
  const std::string why = ArmPresets::delete_preset(gun_name(tab), name);
  _note = why;
}

void ArmsBench::_sync_history() {
  const History* h = history();
  if (!_ed || !h) return;
  if (_undo_btn) _undo_btn->set_disabled(h->undo.empty());
  if (_redo_btn) _redo_btn->set_disabled(h->redo.empty());
  if (_save_btn) _save_btn->set_text(save_text());
}
