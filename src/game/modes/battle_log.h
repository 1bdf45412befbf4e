#pragma once
#include <string>
#include <vector>

/// The battle's log at the top right: each line lives LIFE s of real time and fades over its
/// last second; more than MAX_LINES pushes the oldest out at once. A line that goes leaves its
/// text's room to the next one, so a fight's stream of events allocates nothing once the log
/// has been full.
class BattleLog {
 public:
  BattleLog();

  static constexpr float LIFE = 6.0f;
  static constexpr size_t MAX_LINES = 7;
  /// s: the fade at the end of a line's life.
  static constexpr float FADE = 1.0f;
  /// Characters each line has room for from the start: the longest event lines (a tag, the
  /// organs a round met and its calibre) run to about a hundred.
  static constexpr size_t LINE_ROOM = 128;

  struct Line {
    std::string text;
    float life;
  };

  void add(const std::string& text);
  /// Ages every line by `real_dt` and drops the spent ones.
  void age(float real_dt);
  const std::vector<Line>& lines() const { return _lines; }
  /// A line's opacity: its life held within 0..1.
  static float opacity(const Line& line);

 private:
  std::vector<Line> _lines;
  std::vector<std::string> _spare;  ///< texts of lines gone, kept for their room
};
