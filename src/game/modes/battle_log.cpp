#include "game/modes/battle_log.h"

#include <algorithm>

void BattleLog::add(const std::string& text) {
  _lines.push_back({text, LIFE});
  if (_lines.size() > MAX_LINES) _lines.erase(_lines.begin());
}

void BattleLog::age(float real_dt) {
  for (Line& l : _lines) l.life -= real_dt;
  _lines.erase(std::remove_if(_lines.begin(), _lines.end(), [](const Line& l) { return l.life <= 0.0f; }),
               _lines.end());
}

float BattleLog::opacity(const Line& line) {
  return std::clamp(line.life / FADE, 0.0f, 1.0f);
}
