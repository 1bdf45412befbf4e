/*
 * Runs the probe through the shell inside a temporary folder: the script goes into a file, both
 * output streams are redirected to files, and these are read back before the folder is removed.
 */
#include "support/probe_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

std::string ProbeProcess::path() {
  const char* build = std::getenv("ZEMRO_BUILD_DIR");
  return std::string(build ? build : ".") + "/zemro-probe";
}

int ProbeProcess::run(const std::string& script, std::vector<nlohmann::json>& out,
                      const std::string& user_data) {
  // The folder doubles as the user data home unless the caller named one; that one is set for the
  // child command alone.
  TempDir dir(user_data.empty());
  const std::string file = dir.file("script.json");
  // The unnamed stream closes at the end of the statement, so the script is on disk before the
  // probe starts.
  std::ofstream(file) << script;
  const std::string home = user_data.empty() ? "" : "XDG_DATA_HOME='" + user_data + "' ";
  const std::string cmd = home + "'" + path() + "' --seed 1 '" + file + "' > '" + dir.file("out") + "' 2> '" +
                          dir.file("err") + "'";
  const int status = std::system(cmd.c_str());
  std::ifstream in(dir.file("out"));
  // With exceptions off, a line that is not JSON becomes a discarded value instead of throwing.
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line, nullptr, false));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProbeProcess::Result ProbeProcess::run_script(const std::string& script) {
  TempDir dir;
  std::ofstream(dir.file("s.json")) << script;
  const std::string cmd =
      "'" + path() + "' '" + dir.file("s.json") + "' > '" + dir.file("out") + "' 2> '" + dir.file("err") + "'";
  const int status = std::system(cmd.c_str());
  Result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream out(dir.file("out"));
  for (std::string line; std::getline(out, line);) r.out.push_back(nlohmann::json::parse(line, nullptr, false));
  std::ifstream err(dir.file("err"));
  // Reading up to a NUL takes the whole text, line breaks included.
  std::getline(err, r.err, '\0');
  return r;
}
