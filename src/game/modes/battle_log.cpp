/*
 * Keeps a short list of timed texts, oldest first, and recycles their string buffers. add() takes
 * a buffer from _spare or, when the list is full, reuses that of the oldest line. age() returns
 * the buffers of expired lines to _spare.
 */
#include "game/modes/battle_log.h"

#include <algorithm>
#include <utility>

BattleLog::BattleLog() {
  _lines.reserve(MAX_LINES);
  _spare.reserve(MAX_LINES);
  for (size_t i = 0; i < MAX_LINES; ++i) _spare.emplace_back().reserve(LINE_ROOM);
}

void BattleLog::add(const std::string& text) {
  if (_lines.size() >= MAX_LINES) {
    // The oldest line goes at once; its room takes the new text at the end.
    std::rotate(_lines.begin(), _lines.begin() + 1, _lines.end());
  } else if (!_spare.empty()) {
    _lines.push_back({std::move(_spare.back()), LIFE});
    _spare.pop_back();
  } else {
    _lines.push_back({std::string(), LIFE});
  }
  _lines.back().text.assign(text);
  _lines.back().life = LIFE;
}

void BattleLog::age(float real_dt) {
  for (Line& l : _lines) l.life -= real_dt;
  size_t kept = 0;
  for (size_t i = 0; i < _lines.size(); ++i) {
    if (_lines[i].life > 0.0f) {
      // Survivors slide down in order, which keeps the oldest in front for add() to rotate out.
      // The test avoids moving a line onto itself.
      if (kept != i) _lines[kept] = std::move(_lines[i]);
      ++kept;
    } else if (_spare.size() < MAX_LINES) {
      _spare.push_back(std::move(_lines[i].text));
    }
  }
  _lines.resize(kept);
}

float BattleLog::opacity(const Line& line) {
  // A line with 3 s left is fully opaque, one with 0.25 s left has opacity 0.25.
  return std::clamp(line.life / FADE, 0.0f, 1.0f);
}
