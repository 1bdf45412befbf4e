#pragma once
#include <string>
#include <vector>

/// The user data folder ($XDG_DATA_HOME/zemro-sandbox, else ~/.local/share/zemro-sandbox) and
/// the files the game keeps in it.
class UserData {
 public:
  /// The folder, created when missing. Read from the environment on every call, so tests can
  /// point XDG_DATA_HOME at a temporary folder.
  static std::string folder();
  /// A file in the folder (or a sub-folder such as "maps"); `name` must be a plain name.
  static std::string file(const std::string& name);
  static std::string file(const std::string& subfolder, const std::string& name);
  /// Whether `name` is safe as a file name inside a folder: not empty, no separators, not "." or "..".
  static bool is_plain_name(const std::string& name);
  /// Names of the regular files in a sub-folder that end in `extension` (".json"), sorted.
  static std::vector<std::string> list(const std::string& subfolder, const std::string& extension);
  /// Deletes a file of a sub-folder; false when the name is not plain or nothing was deleted.
  static bool remove(const std::string& subfolder, const std::string& name);
};
