#pragma once
#include <mutex>
#include <string>
#include <vector>

/// The settings files found damaged during the run and not yet shown to the player. Each report
/// is said at once in one line on stderr; the main menu takes the list when it is next built and
/// shows one notice per file, so a damaged file is never set aside without a word.
class DamagedFiles {
 public:
  struct Report {
    std::string path;     ///< the file as the game names it
    std::string why;      ///< what was wrong with it ("2 lines could not be read")
    std::string kept_as;  ///< where the damaged file is kept now; "" when it stayed in place
    std::string error;    ///< why it could not be kept aside ("" when it was)
  };

  /// Prints the report's line and keeps it for the menu.
  static void report(const Report& r);
  /// The line `report` prints, without its end of line.
  static std::string line(const Report& r);
  /// Every report not taken yet, oldest first; the list is empty afterwards.
  static std::vector<Report> take();

 private:
  static inline std::mutex _mutex;
  static inline std::vector<Report> _pending;
};
