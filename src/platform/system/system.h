#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

/// The operating system as the game sees it: environment, clocks, where the program lives,
/// the browser and the clipboard.
class System {
 public:
  /// An environment variable, or "" when unset.
  static std::string env(const std::string& name);
  static bool has_env(const std::string& name);
  /// TEST_SEED as a number when it is set and valid.
  static std::optional<int64_t> test_seed();
  /// Parses a seed: decimal digits with an optional leading sign, within the 64-bit range.
  static std::optional<int64_t> parse_seed(const std::string& text);
  /// Milliseconds and microseconds on a steady clock since the program started.
  static int64_t ticks_msec();
  static int64_t ticks_usec();
  /// The folder holding the executable (with no trailing separator).
  static std::string executable_dir();
  /// Whether this is a released build of the game.
  static bool is_release_build();
  /// Opens an http(s) address in the system browser, never through a shell. "" on success.
  static std::string open_url(const std::string& url);
  /// Opens a file that ships with the game (a path relative to the executable's folder, such
  /// as "assets/privacy_policy.html") in the system browser, never through a shell. "" on
  /// success, else why not.
  static std::string open_local_file(const std::string& relative_path);
  /// The file:// address of `relative_path` inside `base`, or "" when it is not a regular file
  /// that lies inside `base` once every link is resolved (absolute paths, ".." that climbs out
  /// and links pointing outside are all refused).
  static std::string file_url_under(const std::string& base, const std::string& relative_path);
  /// The clipboard (the system's when a window system is up, else one kept in the process).
  static void set_clipboard(const std::string& text);
  static std::string clipboard();
  /// Keeps up to `bytes` of freed memory at the top of the heap for the next allocations instead
  /// of handing it back to the system at each free (where the C library allows it).
  static void keep_freed_heap(size_t bytes);
};
