#pragma once
#include <string>

/// A temporary folder for one test, removed with everything in it when the object goes.
/// With `as_user_data` it also becomes the user data home (XDG_DATA_HOME) while it lives.
class TempDir {
 public:
  explicit TempDir(bool as_user_data = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string old_xdg_;
  bool had_xdg_ = false;
  bool as_user_data_;
};
