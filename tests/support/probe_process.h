#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

/// Runs the built zemro-probe on a script, as the probe's own tests do.
class ProbeProcess {
 public:
  /// The probe in the build folder named by ZEMRO_BUILD_DIR (else the current one).
  static std::string path();
  /// Runs `script` with seed 1 and appends each line of its stdout, parsed, to `out`. Returns
  /// the probe's exit code, -1 when it did not exit normally. The probe's user data home is a
  /// fresh folder, or `user_data` when given (so that runs can share one).
  static int run(const std::string& script, std::vector<nlohmann::json>& out,
                 const std::string& user_data = "");

  /// What one run gave: the exit code (-1 when it did not exit normally), every line of stdout
  /// parsed, and stderr as it was.
  struct Result {
    int code = -1;
    std::vector<nlohmann::json> out;
    std::string err;
  };
  /// Runs `script` with the seed it names itself (none on the command line).
  static Result run_script(const std::string& script);
};
