// zemro-probe: runs a scripted headless session and prints what happens as JSON lines.
//
//   zemro-probe [--seed N] SCRIPT.json
//
// Exit 0 after a run, 2 for a bad command line or a bad script (one line on stderr, nothing
// run), 1 when the session could not be built.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "platform/storage/atomic_file.h"
#include "platform/system/system.h"
#include "probe_output.h"
#include "probe_pose_rig.h"
#include "probe_script.h"
#include "probe_session.h"

namespace {
constexpr int EXIT_BAD_SCRIPT = 2;
constexpr const char* USAGE = "usage: zemro-probe [--seed N] SCRIPT.json";
// The largest script read: far above a script of thousands of steps (a few hundred KiB), far
// below what would exhaust the memory of a machine before the parse refused it.
constexpr size_t MAX_SCRIPT_BYTES = size_t(16) << 20;

struct Options {
  std::string script_path;
  std::optional<int64_t> seed;
};

// "" when the command line is sound.
std::string read_options(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed") {
      if (i + 1 >= argc) return "--seed needs a number";
      out.seed = System::parse_seed(argv[++i]);
      if (!out.seed) return std::string("--seed takes a whole number, got \"") + argv[i] + "\"";
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option \"" + arg + "\"";
    } else if (out.script_path.empty()) {
      out.script_path = arg;
    } else {
      return "one script at a time";
    }
  }
  if (out.script_path.empty()) return "no script given";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::string problem = read_options(argc, argv, options); !problem.empty()) {
    std::fprintf(stderr, "zemro-probe: %s (%s)\n", problem.c_str(), USAGE);
    return EXIT_BAD_SCRIPT;
  }
  // The game's own reader: regular files only (a FIFO would block, a device never end) and
  // no larger than the limit.
  std::string text;
  if (const std::string why = AtomicFile::read_at_most(options.script_path, MAX_SCRIPT_BYTES, text);
      !why.empty()) {
    std::fprintf(stderr, "zemro-probe: cannot read the script \"%s\": %s\n", options.script_path.c_str(),
                 why.c_str());
    return EXIT_BAD_SCRIPT;
  }
  ProbeScript script;
  if (const std::string problem = ProbeScript::read(text, script); !problem.empty()) {
    std::fprintf(stderr, "zemro-probe: %s\n", problem.c_str());
    return EXIT_BAD_SCRIPT;
  }
  if (options.seed) script.seed = *options.seed;

  // A session without a display or a sound device, seeded before anything draws a number.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // SDL would otherwise turn SIGINT and SIGTERM into quit events that a headless run never
  // reads, and a long run could not be stopped.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  setenv("TEST_SEED", std::to_string(script.seed).c_str(), 1);

  ProbeOutput out(std::cout);
  ProbeSession session(script, out);
  if (const std::string problem = session.build(); !problem.empty()) {
    std::fprintf(stderr, "zemro-probe: cannot build the session: %s\n", problem.c_str());
    return 1;
  }
  ProbePoseRig::hook_console(session);
  session.run();
  return 0;
}
