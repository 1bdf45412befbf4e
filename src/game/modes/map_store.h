#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/modes/map_entry.h"
#include "game/modes/map_record.h"

/// The maps the game knows, by id: "" the default hall, the two built-ins, and the user's maps,
/// one tab-indented JSON file each in the folder "maps" of the user data folder. Nothing is
/// cached: every call reads the folder or the file again, so a map saved or deleted is seen at
/// once everywhere. Class-level functions only; never instanced.
///
/// Ids come back from "sandbox.cfg", "battle.cfg" and "lan.cfg", which anyone can edit, so a
/// file id is trusted only when it names a plain ".json" file right inside the maps folder:
/// any other id loads as no map and deletes nothing.
class MapStore {
 public:
  static constexpr const char* DIR = "maps";
  static constexpr const char* EXTENSION = ".json";
  static constexpr const char* BUILTIN_PREFIX = "builtin:";
  static constexpr std::array<const char*, 2> BUILTIN_IDS{"builtin:arena", "builtin:warehouse"};
  /// What an id shows as when it plays the default hall.
  static constexpr const char* HALL_NAME = "THE HALL";
  /// Bytes a map file may have: a clean map of 400 pieces is under 100 KB, so anything near
  /// this is not a map, and is not read into memory.
  static constexpr uintmax_t MAX_FILE_BYTES = uintmax_t(1) << 20;

  /// The maps folder (it may not exist yet).
  static std::string dir();
  /// The two built-ins by their own names, then every user map that loads, by name in
  /// character-code order.
  static std::vector<MapEntry> list();
  /// The cleaned map of an id; nothing for "", an unknown built-in id, an id outside the maps
  /// folder, or a file that is missing or does not load (the reason on stderr).
  static std::optional<MapRecord> load_map(const std::string& id);
  /// The name to show: the map's, or "THE HALL" for "" and for any id that does not load.
  static std::string name_of(const std::string& id);
  /// Writes the cleaned record to the file its name gives (replacing one of the same file
  /// name); its id, or "" when it could not be written (the reason on stderr).
  static std::string save_map(const MapRecord& record);
  /// Removes a user map's file; built-ins and ids outside the maps folder are left alone.
  static void delete_map(const std::string& id);
  /// The file name for a map name: "MY MAP" gives "my_map.json".
  static std::string file_name(const std::string& name);
  /// The built-in record of one of `BUILTIN_IDS` as the game ships it; nothing otherwise.
  static std::optional<MapRecord> builtin(const std::string& id);

 private:
  /// The file name of an id that names a map file of the maps folder, else "".
  static std::string _file_of(const std::string& id);
  static MapRecord _arena();
  static MapRecord _warehouse();
};
