#pragma once

/// The map editor. For now only the flag of a test run that the session reads.
class MapEditor {
 public:
  /// The session is a test run started from the map editor.
  inline static bool testing = false;
};
