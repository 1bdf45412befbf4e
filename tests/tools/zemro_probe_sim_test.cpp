// Runs the built zemro-probe on small scripts and reads what it prints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

// What one finished child process left behind, filled by run_probe and run_probe_on. The lines are
// stored without their newline, so a vector's size is the number of printed lines, and the tests
// read that size as "exactly one message" or "printed nothing".
struct ProbeRun {
  // Stays outside the 0 to 255 range of real exit codes, so a run that did not exit normally can't
  // be taken for success (0) or for a refused script (2).
  int code = -1;
  std::vector<std::string> out;  // stdout lines
  std::vector<std::string> err;  // stderr lines
};

// Reads a whole captured stream back as lines. A file that cannot be opened gives an empty vector
// rather than an error, so it looks the same as a stream nothing was written to. A final newline
// adds no extra entry: "a\nb\n" gives two lines, while a blank line in the middle counts as an
// empty string.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes the build folder from ZEMRO_BUILD_DIR, or the current folder when the variable is not set,
// so the tests then depend on where they are started. The environment is read again on each call;
// the fixture's check, the shell commands and the direct execl all go through here and so agree on
// one binary.
std::string probe_path() {
  const char* build = std::getenv("ZEMRO_BUILD_DIR");
  return std::string(build ? build : ".") + "/zemro-probe";
}

// Writes the script to a file and runs the probe on it with the extra arguments.
ProbeRun run_probe(const std::string& script, const std::string& args = "") {
  // The script and both captured streams go into this one folder, so it has to stay in scope until
  // lines_of has read them back at the end of the function.
  TempDir dir;
  const std::string path = dir.file("script.json");
  // The stream is a temporary that closes at the end of this statement, so the whole script is on
  // disk before the probe opens it. A named stream still open at the call below could leave the
  // probe reading a cut-off file.
  std::ofstream(path) << script;
  // The paths stand in single quotes so that spaces in them survive the shell; a path holding a
  // single quote itself would break the command. The extra arguments are not quoted, so the shell
  // splits them: "--seed 7" reaches the probe as two words, and an empty string adds none. They
  // come before the script's path.
  const std::string cmd = std::string("'") + probe_path() + "' " + args + " '" + path + "' > '" +
                          dir.file("out") + "' 2> '" + dir.file("err") + "'";
  // Blocks until the command is done and returns a wait status, not an exit code, which is why it
  // is decoded below before anything compares it with 0 or 2.
  const int status = std::system(cmd.c_str());
  ProbeRun r;
  // The status is that of the shell. A probe killed by a signal shows up either as 128 plus the
  // signal's number, such as 139 for signal 11, or as -1 when the shell process itself was
  // replaced by the probe. None of these equals 0 or 2, so a crash fails both kinds of test.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = lines_of(dir.file("out"));
  r.err = lines_of(dir.file("err"));
  return r;
}

// Runs the probe on a path as it stands (a device, a FIFO, a folder).
ProbeRun run_probe_on(const std::string& path) {
  TempDir dir;
  // The path is passed on without being opened or written here: opening a FIFO or reading an
  // endless device in the test itself could block before the probe is even started. Quoting and
  // capture work as in run_probe, without extra arguments.
  const std::string cmd = std::string("'") + probe_path() + "' '" + path + "' > '" + dir.file("out") +
                          "' 2> '" + dir.file("err") + "'";
  const int status = std::system(cmd.c_str());
  ProbeRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = lines_of(dir.file("out"));
  r.err = lines_of(dir.file("err"));
  return r;
}

// Parses each stdout line on its own, with exceptions switched off, and keeps the order of
// printing. A line that is not JSON becomes a discarded value in its place: contains() is false on
// it, so most loops pass over it, while value() throws on anything that is not an object and so
// fails the tests that use it.
std::vector<nlohmann::json> records_of(const ProbeRun& r) {
  std::vector<nlohmann::json> out;
  for (const std::string& line : r.out) out.push_back(nlohmann::json::parse(line, nullptr, false));
  return out;
}

// Fixture shared by the tests below. It holds no state: each test starts its own probe processes
// and judges them by exit code and printed lines, so the tests do not depend on each other's
// order.
class ZemroProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test's body. A missing binary therefore
    // gives one clear message per test instead of a long list of failed expectations about exit
    // codes and empty output.
    if (!std::filesystem::exists(probe_path()))
      FAIL() << "no probe at " << probe_path() << "; build it first";
  }
};

// A spawn and a sample first, so any step that ran would have printed a line.
const std::string kHead =
    R"({"arena": "flat", "specimens": 0, "steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}},)"
    R"( {"sample": {"who": ["a"], "every": 0.5}}, )";

// Checks that a script is judged as a whole before its first step runs. Most cases append a bad
// step to kHead, whose spawn and sample would print a line at time 0, so an empty stdout shows
// that not even the good steps before the bad one were carried out.
TEST_F(ZemroProbe, EachKindOfBadScriptExitsTwoNamingTheStep) {
  struct Case {
    const char* what;
    std::string script;
    std::string message;  // the start of the one stderr line, after the program's name
  };
  // Steps are counted from 0 and kHead holds steps 0 and 1, so the first appended step is step 2;
  // the unknown "jump" follows a good wait and is reported as step 3. Cases about top-level fields
  // bring their own script and expect "script:" instead. The deeply nested case is about 2,000,000
  // characters long, below the 16777216-byte limit tested further down, so it is the depth check
  // that has to answer.
  const Case cases[] = {
      {"not JSON", kHead + R"({"wait": 1.0} ])", "script: not valid JSON"},
      {"unknown kind", kHead + R"({"wait": 1.0}, {"jump": {"who": "a"}}]})",
       "step 3: unknown step kind \"jump\""},
      {"two kinds in one step", kHead + R"({"wait": 1.0, "face": {"who": "a", "yaw": 1}}]})",
       "step 2: must be an object with one key"},
      {"missing field", kHead + R"({"goal": {"who": "a", "speed": 1.0}}]})",
       "step 2: goal: missing field \"pos\""},
      {"wrong type in a vector",
       kHead + R"({"push": {"who": "a", "part": "chest", "impulse": [0, "up", 0]}}]})",
       "step 2: push: field \"impulse\" must be an array of 3 numbers"},
      {"wrong type of a wait", kHead + R"({"wait": "1.0"}]})", "step 2: wait: takes a number of seconds"},
      {"wrong type of a flag", kHead + R"({"spawn": {"as": "b", "pos": [1, 0, 0], "geared": 1}}]})",
       "step 2: spawn: field \"geared\" must be true or false"},
      {"negative wait", kHead + R"({"wait": -1}]})", "step 2: wait: must be at least 0 s"},
      {"unknown field", kHead + R"({"goal": {"who": "a", "pos": [0, 0, -5], "spped": 2}}]})",
       "step 2: goal: unknown field \"spped\""},
      {"body nobody spawned", kHead + R"({"face": {"who": "b", "yaw": 1.0}}]})",
       "step 2: face: no earlier step spawned \"b\""},
      {"name spawned twice", kHead + R"({"spawn": {"as": "a", "pos": [2, 0, 0]}}]})",
       "step 2: spawn: an earlier step spawned \"a\" already"},
      {"unknown part", kHead + R"({"push": {"who": "a", "part": "tail", "impulse": [0, 0, 1]}}]})",
       "step 2: push: no part is named \"tail\""},
      {"unknown set field", kHead + R"({"set": {"who": "a", "field": "legs", "value": 0}}]})",
       "step 2: set: no field \"legs\" may be set"},
      {"per-side value of the wrong shape",
       kHead + R"({"set": {"who": "a", "field": "leg_hp", "value": 0}}]})",
       "step 2: set: \"leg_hp\" takes {\"r\": number, \"l\": number}"},
      {"per-side value out of range",
       kHead + R"({"set": {"who": "a", "field": "leg_hp", "value": {"r": 2}}}]})",
       "step 2: set: \"leg_hp\" sides must be between 0 and 1"},
      {"scalar of the wrong type", kHead + R"({"set": {"who": "a", "field": "conscious", "value": 0}}]})",
       "step 2: set: \"conscious\" takes true or false"},
      {"vertical shove", kHead + R"({"shove_off": {"who": "a", "dir": [0, 1, 0]}}]})",
       "step 2: shove_off: field \"dir\" must be horizontal"},
      {"sampling finer than a tick", kHead + R"({"sample": {"who": "a", "every": 0.001}}]})",
       "step 2: sample: field \"every\" must be 0 (once) or at least one tick"},
      {"gun outside the catalogue", kHead + R"({"gun_info": {"gun": 6}}]})",
       "step 2: gun_info: field \"gun\" must be a gun index 0 to 5 or a gun's name"},
      {"build of numbers", kHead + R"({"gun_info": {"gun": "Rifle", "build": {"mag": 1}}}]})",
       "step 2: gun_info: field \"build\" must map slots to texts"},
      {"clash without an id", kHead + R"({"gun_info": {"gun": 4, "clash": {"slot": "sight"}}}]})",
       "step 2: gun_info: field \"clash\": missing field \"id\""},
      {"store build with problems",
       kHead + R"({"store": {"save_preset": {"gun": "Pistol", "name": "A", "build": {"stock": "none"}}}}]})",
       "step 2: store: save_preset: field \"build\": Pistol: no stock/none"},
      {"gib of no size", kHead + R"({"gib": {"at": [0, 1, 0], "size": [0.1, 0, 0.1]}}]})",
       "step 2: gib: field \"size\" must be three positive numbers"},
      {"no gibs", kHead + R"({"gib": {"at": [0, 1, 0], "count": 0}}]})", "step 2: gib: field \"count\""},
      {"gibs with a field", kHead + R"({"gibs": {"who": "a"}}]})", "step 2: gibs: takes {}"},
      {"bench of an unknown kind", kHead + R"({"bench": {"apply": true}}]})",
       "step 2: bench: takes \"read\""},
      {"arsenal with a text index", kHead + R"({"arsenal": {"select": "2"}}]})",
       "step 2: arsenal: select: takes a whole number"},
      {"arsenal of an unknown kind", kHead + R"({"arsenal": "apply"}]})", "step 2: arsenal: takes \"open\""},
      {"unknown blood level", R"({"blood": "ULTRA", "steps": []})",
       "script: field \"blood\" must be one of \"LOW\", \"MEDIUM\", \"HIGH\""},
      {"negative wound", kHead + R"({"wound": {"who": "a", "part": "chest", "rate": -2}}]})",
       "step 2: wound: field \"rate\" must be between 0"},
      {"organs of nobody", kHead + R"({"organs": {"who": "z"}}]})",
       "step 2: organs: no earlier step spawned \"z\""},
      {"shot of an unknown calibre",
       kHead + R"({"shoot": {"who": "a", "part": "chest", "cal": "9x19", "dir": [0, 0, 1]}}]})",
       "step 2: shoot: no calibre is named \"9x19\""},
      {"shot with no direction", kHead + R"({"shoot": {"who": "a", "part": "chest", "dir": [0, 0, 0]}}]})",
       "step 2: shoot: field \"dir\" must not be zero"},
      {"blade at no part",
       kHead + R"({"blade": {"who": "a", "part": "tail", "dir": [0, 0, 1], "plane": [0, 1, 0]}}]})",
       "step 2: blade: no part is named \"tail\""},
      {"blast stronger than 1", kHead + R"({"blast": {"who": "a", "origin": [0, 1, -2], "k": 2}}]})",
       "step 2: blast: field \"k\""},
      {"negative tear", kHead + R"({"tear": {"who": "a", "part": "r_thigh", "amount": -1}}]})",
       "step 2: tear: field \"amount\" must be between 0"},
      {"tear from nowhere",
       kHead + R"({"tear": {"who": "a", "part": "r_thigh", "amount": 5, "from": [0, "up", 0]}}]})",
       "step 2: tear: field \"from\""},
      {"kit not an object", kHead + R"({"spawn": {"as": "b", "pos": [2, 0, 0], "kit": true}}]})",
       "step 2: spawn: field \"kit\" must be an object"},
      {"box of no size", kHead + R"({"box": {"as": "w", "pos": [0, 1, -3], "size": [4, 0, 1]}}]})",
       "step 2: box: field \"size\" must be above 0 on every axis"},
      {"gun held by nobody", kHead + R"({"gun": {"as": "g", "gun": 1, "held_by": "z"}}]})",
       "step 2: gun: no earlier step spawned \"z\""},
      {"gun named as a body", kHead + R"({"gun": {"as": "a", "gun": 1, "pos": [0, 0, 1]}}]})",
       "step 2: gun: an earlier step spawned \"a\" already"},
      {"fire with a point and a direction",
       kHead + R"({"fire": {"gun": 1, "from": [0, 1, 5], "at": [0, 1, 0], "dir": [0, 0, -1]}}]})",
       "step 2: fire: takes either \"at\" or \"dir\""},
      {"fire at the unplaced player",
       kHead + R"({"fire": {"gun": 1, "from": [0, 1, 5], "at": {"who": "player"}}}]})",
       "step 2: fire: field \"at\": no earlier step made \"player\""},
      {"fire by a turret",
       kHead + R"({"fire": {"gun": 1, "from": [0, 1, 5], "dir": [0, 0, -1], "shooter": "turret"}}]})",
       "step 2: fire: field \"shooter\" must be \"npc\" or \"player\""},
      {"unknown arena", R"({"arena": "moon", "steps": []})",
       "script: field \"arena\" must be \"hall\" or \"flat\""},
      {"fractional specimens", R"({"specimens": 1.5, "steps": []})",
       "script: field \"specimens\" must be a whole number"},
      {"steps not a list", R"({"steps": {"wait": 1}})", "script: field \"steps\" must be a list"},
      {"no steps", R"({"seed": 3})", "script: missing field \"steps\""},
      // Numbers past what a double or the body's floats hold, and values that would run away.
      {"a number past a double", kHead + R"({"wait": 1e400}]})", "script: number out of range"},
      {"a field nested a million deep",
       kHead + R"({"set": {"who": "a", "field": "facing", "value": )" + std::string(1000000, '[') +
           std::string(1000000, ']') + "}}]}",
       "script: nested deeper than 64 levels"},
      {"a facing past a float", kHead + R"({"set": {"who": "a", "field": "facing", "value": 1e300}}]})",
       "step 2: set: \"facing\" must be a finite number"},
      {"a health past a float", kHead + R"({"set": {"who": "a", "field": "health", "value": 1e300}}]})",
       "step 2: set: \"health\" must be at least 0 (and finite)"},
      {"a push of 1e30 N s", kHead + R"({"push": {"who": "a", "part": "chest", "impulse": [0, 1e30, 0]}}]})",
       "step 2: push: field \"impulse\" must be at most 10000 N s long"},
      {"a wait of 1e308 s", kHead + R"({"wait": 1e308}]})",
       "step 2: wait: must be at most one simulated day"},
      {"a spawn 1e20 m away", kHead + R"({"spawn": {"as": "b", "pos": [1e20, 0, 0]}}]})",
       "step 2: spawn: field \"pos\" must lie within 10000 of 0"},
  };
  // A script the probe hung on (or ran for ever) ends the program here instead.
  Watchdog guard("bad probe scripts", std::chrono::seconds(300));
  // The guard above spans the whole loop, not each case, so all the cases together have to finish
  // within its 300 seconds. The trace adds the case's label to a failure, which is otherwise hard
  // to place in so long a table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProbeRun r = run_probe(c.script);
    EXPECT_EQ(r.code, 2);
    // The message is built on failure alone, so front() is not called on the empty vector of a
    // passing case.
    EXPECT_TRUE(r.out.empty()) << "a bad script must run nothing, got: " << r.out.front();
    // Fatal because the next line indexes err[0]. It also leaves the test function, so the cases
    // after a failing one are not tried in that run.
    ASSERT_EQ(r.err.size(), 1u);
    // Searching backwards from position 0 can match at position 0 and nowhere else, which makes
    // this a prefix test. A case may therefore give just the start of a message, as "step 2: gib:
    // field \"count\"" does, and leave the wording after it free to change.
    EXPECT_EQ(r.err[0].rfind("zemro-probe: " + c.message, 0), 0u) << r.err[0];
  }
}

// What the probe refuses before it runs anything: scripts that are not files or too large to
// be one, more bodies than the game holds unless the script raises the limit (and no further
// than its stated most), and values past their bounds that would run away or wrap around.
TEST_F(ZemroProbe, CraftedScriptsAndValuesPastTheirBoundsAreRefused) {
  TempDir dir(false);
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here. The probe has to look at the kind of file before it opens it, or it would hang until the
  // guard below ends the program.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // 17 << 20 is 17825792 spaces, more than the 16777216 bytes allowed. The text around them is a
  // valid script with an empty step list, so its size is the one reason to refuse it.
  std::ofstream(dir.file("huge.json")) << R"({"steps": [)" << std::string(17 << 20, ' ') << "]}";
  std::string spawns;
  // Builds forty spawn steps, b1 to b40, standing 1 m apart along X. Each ends in a comma, so a
  // further step has to follow in every script that uses them. With "a" from kHead they make 41
  // bodies, and after steps 0 and 1 the last of them, b40, is step 41.
  for (int i = 1; i <= 40; ++i)
    spawns +=
        R"({"spawn": {"as": "b)" + std::to_string(i) + R"(", "pos": [)" + std::to_string(i) + ", 0, 0]}}, ";
  struct Case {
    const char* what;
    std::string script;  // the script's text, or a path to run as it stands when it starts with "/"
    std::string message;
  };
  // kHead.substr(1) drops the opening brace, so a script can start with its own brace and a
  // "max_bodies" field and still use the rest of the head. With a limit of 2, "a" and b1 fit and
  // b2 at step 3 is refused. With a limit of 50 all the spawns pass, which shows in the complaint
  // moving on to the bad wait at step 42. The indices 4294967297 and 4294967296 would become 1 and
  // 0, both valid, if cut to 32 bits before the range check.
  const Case cases[] = {
      {"a device", "/dev/zero", "cannot read the script \"/dev/zero\": not a regular file"},
      {"a FIFO", dir.file("fifo"), "cannot read the script \"" + dir.file("fifo") + "\": not a regular file"},
      {"a folder", dir.path(), "cannot read the script \"" + dir.path() + "\": not a regular file"},
      {"a script over 16 MiB", dir.file("huge.json"),
       "cannot read the script \"" + dir.file("huge.json") + "\": larger than 16777216 bytes"},
      {"a 41st body", kHead + spawns + R"({"wait": 1}]})",
       "step 41: spawn: a body past the script's limit of 40"},
      {"a limit of 2 bodies", R"({"max_bodies": 2, )" + kHead.substr(1) + spawns + "{\"wait\": 1}]}",
       "step 3: spawn: a body past the script's limit of 2"},
      {"a raised limit lets the 41st through",
       R"({"max_bodies": 50, )" + kHead.substr(1) + spawns + "{\"wait\": -1}]}",
       "step 42: wait: must be at least 0 s"},
      {"a limit past the most", R"({"max_bodies": 201, "steps": []})",
       "script: field \"max_bodies\" must be between 0 and 200"},
      {"more specimens than the limit", R"({"specimens": 41, "steps": []})",
       "script: field \"specimens\" must be between 0 and 40"},
      {"a wound of 3e38 ml/s", kHead + R"({"wound": {"who": "a", "part": "chest", "rate": 3e38}}]})",
       "step 2: wound: field \"rate\" must be between 0 and 5000"},
      {"a bleed multiplier of 3e38",
       kHead + R"({"set": {"who": "a", "field": "bleed_mult", "value": 3e38}}]})",
       "step 2: set: \"bleed_mult\" must be between 0 and 100"},
      {"a pain multiplier of 1000", kHead + R"({"set": {"who": "a", "field": "pain_mult", "value": 1000}}]})",
       "step 2: set: \"pain_mult\" must be between 0 and 100"},
      {"a tissue multiplier of 1e10",
       kHead + R"({"set": {"who": "a", "field": "tissue_mult", "value": 1e10}}]})",
       "step 2: set: \"tissue_mult\" must be between 0 and 100"},
      {"bench tab 99", kHead + R"({"bench": {"tab": 99}}]})", "step 2: bench: tab: must be between 0 and 5"},
      {"a wheel of a million notches", kHead + R"({"bench": {"wheel": 1000000}}]})",
       "step 2: bench: wheel: must be between -100 and 100"},
      {"a drag of 1e30 px", kHead + R"({"bench": {"drag": [1e30, 0]}}]})",
       "step 2: bench: drag: each of [dx, dy] must lie within 10000 px"},
      {"a pick of an unknown slot", kHead + R"({"bench": {"pick": {"slot": "tail", "id": ""}}}]})",
       "step 2: bench: pick: no gun has a slot \"tail\""},
      {"a pick of an unknown part", kHead + R"({"bench": {"pick": {"slot": "mag", "id": "drum"}}}]})",
       "step 2: bench: pick: no gun has a part \"drum\" in its slot \"mag\""},
      {"arsenal select 99", kHead + R"({"arsenal": {"select": 99}}]})",
       "step 2: arsenal: select: must be between 0 and 5"},
      {"arsenal modify -1", kHead + R"({"arsenal": {"modify": -1}}]})",
       "step 2: arsenal: modify: must be between 0 and 5"},
      {"arsenal select 2^32 + 1", kHead + R"({"arsenal": {"select": 4294967297}}]})",
       "step 2: arsenal: select: must be between 0 and 5"},
      {"gun 2^32", kHead + R"({"gun_info": {"gun": 4294967296}}]})",
       "step 2: gun_info: field \"gun\" must be a gun index 0 to 5"},
      {"a gun with an unknown part",
       kHead + R"({"gun": {"as": "g", "gun": "Rifle", "build": {"mag": "drum"}, "pos": [0, 0, 1]}}]})",
       "step 2: gun: field \"build\": Rifle: no mag/drum"},
      {"a fire with an unknown slot",
       kHead + R"({"fire": {"gun": 0, "build": {"tail": ""}, "from": [0, 1, 5], "dir": [0, 0, -1]}}]})",
       "step 2: fire: field \"build\": Pistol: no tail/"},
      {"a build of more entries than slots",
       kHead +
           R"({"gun_info": {"gun": 0, "build": {"a": "", "b": "", "c": "", "d": "", "e": "", "f": ""}}}]})",
       "step 2: gun_info: field \"build\" has 6 entries; a gun has at most 5 slots"},
      {"a pour 1e30 m away", kHead + R"({"pour": {"at": [1e30, 0, 0], "ml": 5}}]})",
       "step 2: pour: field \"at\" must lie within 10000 of 0"},
  };
  // Ends the program if the probe blocks on the FIFO or keeps reading /dev/zero, which never
  // reports an end of file. The 300 seconds cover all the cases together.
  Watchdog guard("crafted probe scripts", std::chrono::seconds(300));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A leading slash tells a path from script text. This works because the scripts in the table
    // start with a brace, and it needs the temporary folder's path to be absolute; a relative one
    // would be written into a file and run as a script.
    const ProbeRun r = c.script.front() == '/' ? run_probe_on(c.script) : run_probe(c.script);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty()) << "a refused script must run nothing, got: " << r.out.front();
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_EQ(r.err[0].rfind("zemro-probe: " + c.message, 0), 0u) << r.err[0];
  }
}

// A long run ends at once on SIGINT or SIGTERM, as any command-line program does.
TEST_F(ZemroProbe, InterruptAndTerminateEndALongRun) {
  TempDir dir;
  const std::string script = dir.file("long.json");
  // 86400 s is 24 times 3600, one simulated day, which is the longest single wait the probe
  // accepts. The script is thus valid and keeps the probe busy long past the sleep below.
  std::ofstream(script) << R"({"arena": "flat", "specimens": 0, "steps": [{"wait": 86400}]})";
  // Each signal gets a fresh child, as the one before it has ended and been collected by then.
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    // The child is forked directly, not run through run_probe, because the test needs the probe's
    // own process id to signal it. With std::system a shell could stand in between, and the call
    // would not return until the run was over.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child has to leave this block by execl or _exit. Falling out of it would leave a second
    // copy of the test program running the remaining tests.
    if (pid == 0) {
      // The stream is pointed away before execl, which keeps open descriptors, so the probe's
      // records do not mix with the test program's own output.
      std::freopen("/dev/null", "w", stdout);
      // Returns only on failure. The cast matters: the argument list is variadic and has to end in
      // a null pointer of pointer size, which a plain 0 does not promise.
      execl(probe_path().c_str(), "zemro-probe", script.c_str(), static_cast<char*>(nullptr));
      // Ends the child at once, without the exit handlers and buffered output it inherited from
      // the test program. The parent then sees a child that has already ended and stops at the
      // check before the signal.
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // well into the run
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child is still running. Had it ended, this call
    // would have collected it and its id could be taken by another process, so the test must stop
    // here instead of going on to kill().
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the probe ended before the signal";
    kill(pid, sig);
    // A generous guard: a probe that ignored the signal would run for hours.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    // Polls every 50 ms instead of blocking, so a probe that ignores the signal cannot hang the
    // test. When the 60 seconds run out, done is still 0, which is how the next block tells a
    // timeout from an ended child.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
      // SIGKILL cannot be caught or ignored, so the waitpid after it may block without a limit.
      // Both come before FAIL, which returns from the test; otherwise the busy child would outlive
      // it.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the probe ignored the signal";
    }
    // Asks for death by the signal itself. A probe that caught the signal and then called exit,
    // even with code 0, would not pass, since WIFSIGNALED is false for a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
  }
}

// The script is a valid one, so exit code 2 has to come from the arguments. They stand before the
// script's path on the command line, so a bare "--seed" is followed by the path where its number
// should be. The other two give a seed that is no number and an option with an unexpected name.
TEST_F(ZemroProbe, BadCommandLineExitsTwo) {
  const std::string ok = R"({"arena": "flat", "specimens": 0, "steps": []})";
  for (const char* args : {"--seed", "--seed x", "--speed 3"}) {
    SCOPED_TRACE(args);
    const ProbeRun r = run_probe(ok, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.size(), 1u);
  }
}

// Follows the output of the smallest useful run from its first line to its last. The sample step
// in kHead repeats every 0.5 s and the wait lasts 1 s, so lines are due at 0, 0.5 and 1 s, and the
// end line closes the output.
TEST_F(ZemroProbe, OneRagdollWaitingASecondPrintsItsSamplesAndTheEndLine) {
  const ProbeRun r = run_probe(kHead + R"({"wait": 1.0}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> samples;
  nlohmann::json end;
  for (const std::string& line : r.out) {
    // Parses here instead of calling records_of, so that a broken line stops the test and is shown
    // in the message.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    ASSERT_TRUE(j.contains("t")) << line;
    // end stays null until the end line has been stored, so any record after it, a second end line
    // included, fails here.
    EXPECT_TRUE(end.is_null()) << "a line after the end line: " << line;
    if (j.contains("who")) samples.push_back(j);
    if (j.contains("end")) end = j;
  }
  ASSERT_EQ(samples.size(), 3u);  // now, 0.5 s and 1 s
  // The time is compared as 0.5 times the index, which checks both the spacing and the order of
  // the three samples.
  for (size_t i = 0; i < samples.size(); ++i) {
    const nlohmann::json& s = samples[i];
    EXPECT_DOUBLE_EQ(s["t"].get<double>(), 0.5 * double(i));
    EXPECT_EQ(s["who"], "a");
    EXPECT_TRUE(s["state"].is_string());
    ASSERT_TRUE(s["pelvis"].is_array());
    EXPECT_EQ(s["pelvis"].size(), 3u);
    EXPECT_TRUE(s["upright"].is_number());
    EXPECT_TRUE(s["facing"].is_number());
    EXPECT_TRUE(s["speed"].is_number());
    EXPECT_EQ(s["goal"], false);
    EXPECT_EQ(s["stuck"], 0.0);
    // The feet, resting on the floor whose top is at 0.
    EXPECT_NEAR(s["lowest"].get<double>(), 0.04, 0.03);
  }
  // Built standing on the floor: the pelvis starts at its build height.
  EXPECT_NEAR(samples[0]["pelvis"][1].get<double>(), 0.98, 0.01);
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["end"], true);
  EXPECT_DOUBLE_EQ(end["t"].get<double>(), 1.0);
  ASSERT_TRUE(end["bodies"].contains("a"));
  // The last sample and the end line both describe the moment 1 s into the run, with no tick
  // between them, so the two positions have to be equal and not merely close.
  EXPECT_EQ(end["bodies"]["a"]["pelvis"], samples.back()["pelvis"]);
}

// Runs one script twice with the same seed and compares all the printed lines as text. A
// difference in a single digit, or in the order of two lines, fails the test. The push is there to
// set the body moving, so that there is motion to repeat.
TEST_F(ZemroProbe, SeedOverrideIsReportedAndOneSeedRepeatsTheRun) {
  const std::string script =
      kHead + R"({"push": {"who": "a", "part": "chest", "impulse": [0, 0, 30]}},)" + R"( {"wait": 2.0}]})";
  const ProbeRun first = run_probe(script, "--seed 7");
  const ProbeRun again = run_probe(script, "--seed 7");
  ASSERT_EQ(first.code, 0);
  // Two runs that printed nothing would also compare equal, and back() below needs at least one
  // line.
  ASSERT_FALSE(first.out.empty());
  EXPECT_EQ(first.out, again.out);
  const nlohmann::json end = nlohmann::json::parse(first.out.back());
  // The script names no seed of its own, so the 7 can have come from the command line alone.
  EXPECT_EQ(end["seed"], 7);
}

// Counts who is in the world at the end of a short run. The session announces its bodies in the
// first line at time 0 and the end line lists those still there, so the two can be compared: flat
// gives 8 announced plus "a", 9 in all, while the hall announces 2 that are gone by the end and
// leaves "a" alone.
TEST_F(ZemroProbe, TheSessionSpawnsItsOwnBodiesUnlessTheScriptSaysNone) {
  struct Case {
    const char* what;
    const char* head;
    const char* start_line;
    size_t bodies;  // in the end line, "a" included
  };
  const Case cases[] = {
      // Eight on the flat floor's spawn points, and it has no high spots.
      {"flat, as a sandbox session", R"({"arena": "flat", "steps": [)", "Test session started - 8 specimens",
       9},
      // The hall's two high-spot bodies are placed, counted and freed before the first tick.
      {"hall, none", R"({"arena": "hall", "specimens": 0, "steps": [)", "Test session started - 2 specimens",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProbeRun r =
        run_probe(std::string(c.head) + R"({"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"wait": 0.25}]})");
    ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
    const std::vector<nlohmann::json> lines = records_of(r);
    // With at least two lines, front() and back() are different records: the start announcement
    // and the end line.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front()["log"], c.start_line);
    EXPECT_DOUBLE_EQ(lines.front()["t"].get<double>(), 0.0);
    const nlohmann::json& bodies = lines.back()["bodies"];
    EXPECT_EQ(bodies.size(), c.bodies);
    ASSERT_TRUE(bodies.contains("a"));
    // Bodies from the script are keyed by the name the script gave them, those of the session by
    // their tag. The loop checks that the two kinds can be told apart and that each body has a
    // state to report.
    for (const auto& [key, sample] : bodies.items()) {
      if (key != "a") {
        EXPECT_EQ(key.rfind("Zemro #", 0), 0u) << "not keyed by its tag: " << key;
      }
      EXPECT_TRUE(sample["state"].is_string()) << key;
    }
  }
}

// Two bodies stand 3 m apart and each gets different steps, so a step that reached the wrong body
// would show in the other one's sample. Only the waits move the clock: 0.1 s and 0.05 s put the
// sample at 0.15 s.
TEST_F(ZemroProbe, StepsActOnTheBodyTheyName) {
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}},)"
      R"( {"spawn": {"as": "b", "pos": [3, 0, 0]}}, {"wait": 0.1},)"
      R"( {"set": {"who": "a", "field": "leg_hp", "value": {"r": 0, "l": 0}}},)"
      R"( {"face": {"who": "b", "yaw": 1.2}}, {"push": {"who": "b", "part": "pelvis", "impulse": [20, 0, 0]}},)"
      R"( {"wait": 0.05}, {"sample": {"who": ["a", "b"], "every": 0}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  nlohmann::json a, b;
  // The one sample step names both bodies and prints a separate record for each, which are sorted
  // out here by "who". Records without that field, such as the end line, fall to the empty
  // default.
  for (const nlohmann::json& j : records_of(r)) {
    if (j.value("who", "") == "a") a = j;
    if (j.value("who", "") == "b") b = j;
  }
  ASSERT_FALSE(a.is_null());
  ASSERT_FALSE(b.is_null());
  EXPECT_DOUBLE_EQ(a["t"].get<double>(), 0.15);
  // No legs left: the body goes down on the next tick.
  EXPECT_EQ(a["state"], "FALLING");
  EXPECT_DOUBLE_EQ(a["facing"].get<double>(), 0.0);
  // The body's own readout rides along and shows the written field.
  EXPECT_EQ(a["telemetry"]["state"], "FALLING");
  // The step writes leg health as a fraction from 0 to 1, while the readout shows an unhurt leg as
  // 100. The second body was not written to, so its two legs read 100 here.
  EXPECT_EQ(a["telemetry"]["legs"], nlohmann::json::array({0.0, 0.0}));
  EXPECT_EQ(b["telemetry"]["legs"], nlohmann::json::array({100.0, 100.0}));
  EXPECT_NE(b["state"], "FALLING");
  EXPECT_NEAR(b["facing"].get<double>(), 1.2, 1e-4);
  // The impulse moved the pelvis along +X.
  EXPECT_GT(b["pelvis"][0].get<double>(), 3.0);
  // Body "b" was spawned at X = 3 and pushed by 20 N s along X, so it must have moved past 3 and
  // still be moving. The bounds are loose because only 0.05 s pass after the push.
  EXPECT_GT(b["speed"].get<double>(), 0.2);
}

// Drives the saved builds and the workbench by turns. Saving a preset and applying a build are
// separate things here: the preset made inside the workbench outlives the cancel, while the
// rifle's own build stays as it was.
TEST_F(ZemroProbe, StoreAndBenchStepsDriveTheWorkbench) {
  const ProbeRun r =
      run_probe(R"({"arena": "flat", "specimens": 0, "steps": [{"store": "load"},)"
                R"( {"store": {"save_preset": {"gun": "Rifle", "name": "yours", "build": {}}}},)"
                R"( {"bench": {"open": 1}}, {"bench": {"pick": {"slot": "mag", "id": "ext"}}},)"
                R"( {"bench": {"save_as": "long mag"}}, {"bench": "cancel"}, {"store": "read"}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> stores, benches;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("store")) stores.push_back(j["store"]);
    if (j.contains("bench")) benches.push_back(j["bench"]);
  }
  // Each store or bench step prints one record of its kind, so the index is the step's place among
  // its kind: stores are load, save_preset and read; benches are open, pick, save_as and cancel.
  ASSERT_EQ(stores.size(), 3u);
  ASSERT_EQ(benches.size(), 4u);
  EXPECT_EQ(stores[0]["builds"].size(), 6u);
  // A name that cannot be used is an answer in the record, not a script error: the run goes on and
  // still exits with 0. Compare a save_preset with an impossible build, which is refused with code
  // 2 before anything runs.
  EXPECT_EQ(stores[1]["result"], "YOURS IS TAKEN");
  EXPECT_EQ(benches[1]["stats"]["MAGAZINE"], nlohmann::json::array({"45  \u25B2", "green"}));
  EXPECT_EQ(benches[2]["note"], "\"LONG MAG\" SAVED");
  EXPECT_EQ(benches[2]["presets"][0],
            nlohmann::json::parse(R"({"name": "LONG MAG", "pressed": true, "tooltip": "45 RDS"})"));
  EXPECT_FALSE(benches[3]["open"].get<bool>());
  // Read back after the cancel. The preset holds the picked magazine, and the next check finds the
  // rifle's applied build still empty.
  EXPECT_EQ(stores[2]["presets"][0]["build"], nlohmann::json::parse(R"({"mag": "ext"})"));
  EXPECT_EQ(stores[2]["builds"]["Rifle"], nlohmann::json::object());  // cancelled: nothing applied
}

// Choosing a weapon closes the arsenal, so the script opens it again before each further choice
// and before the last reading.
TEST_F(ZemroProbe, ArsenalStepsTakeWeaponsInHand) {
  const ProbeRun r =
      run_probe(R"({"arena": "flat", "specimens": 0, "steps": [{"arsenal": "open"},)"
                R"( {"arsenal": {"select": 2}}, {"arsenal": "open"}, {"arsenal": {"select_melee": 0}},)"
                R"( {"arsenal": "open"}, {"arsenal": "read"}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> reads;
  std::vector<std::string> logs;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("arsenal")) reads.push_back(j["arsenal"]);
    if (j.contains("log")) logs.push_back(j["log"]);
  }
  // One record for each of the six steps, in script order: 0 open, 1 select the shotgun, 2 open, 3
  // select the melee weapon, 4 open, 5 read. The indices used below rely on that order.
  ASSERT_EQ(reads.size(), 6u);
  EXPECT_EQ(reads[0]["tiles"][0], nlohmann::json::parse(R"({"name": "PISTOL", "line": "9MM · SEMI · 12 RDS",
                                                             "in_hand": true, "lit": true, "chip": "IN HAND"})"));
  EXPECT_FALSE(reads[1]["open"].get<bool>());
  EXPECT_EQ(reads[1]["current"], 2);
  EXPECT_EQ(reads[2]["title"], "IN HAND: SHOTGUN");
  // The last reading is taken with the arsenal open again, so it shows what the melee choice left
  // behind: the title and the chip name the katana, in place of the shotgun that record 2 still
  // showed.
  const nlohmann::json& last = reads[5];
  EXPECT_TRUE(last["open"].get<bool>() && last["paused"].get<bool>());
  EXPECT_EQ(last["title"], "IN HAND: KATANA");
  EXPECT_EQ(last["melee"][0]["chip"], "IN HAND");
  EXPECT_TRUE(last["melee_on"].get<bool>());
  // Looks for the whole log line, not for a part of it, so a change in its wording fails here.
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Arsenal: shotgun taken"), logs.end());
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Arsenal: katana taken"), logs.end());
}

TEST_F(ZemroProbe, GibStepsMakeChunksAndCountThemAgainstTheCap) {
  TempDir data;  // the default settings: blood "MEDIUM", 110 loose gibs
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied before setenv runs, because changing the variable may invalidate the text that getenv
  // pointed to. After this line old is used just to tell whether the variable was set at all.
  const std::string saved = old ? old : "";
  // The probe is started as a child of this process and inherits its environment, so setting the
  // variable here is enough to hand it the folder.
  setenv("XDG_DATA_HOME", data.file("").c_str(), 1);
  const ProbeRun r =
      run_probe(R"({"arena": "flat", "specimens": 0, "steps": [)"
                R"( {"gib": {"at": [-9, 0.05, 0], "size": [0.05, 0.05, 0.05], "count": 111}},)"
                R"( {"gib": {"at": [0, 0.05, 3], "kept": true}}, {"gibs": {}}, {"wait": 0.6}, {"gibs": {}},)"
                R"( {"gib": {"at": [0, 1, -3], "vel": [0, 0, -2]}}, {"wait": 0.1}, {"gibs": {}}]})");
  // Put back before the first assertion, because a failed ASSERT returns from the test and would
  // leave the changed folder to the tests that follow. A variable that was not set is removed
  // again instead of being left as an empty text, which is a different state.
  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> counts;
  for (const nlohmann::json& j : records_of(r))
    if (j.contains("gibs")) counts.push_back(j["gibs"]);
  // With a cap of 110, the 111 loose chunks leave 110 loose and 1 on its way out; the kept chunk
  // is counted apart and does not use up the cap. After 0.6 s the vanishing one is gone. One more
  // loose chunk then pushes the count over again, and 0.1 s later one is still vanishing, so the
  // fade lasts longer than 0.1 s and at most 0.6 s.
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0], nlohmann::json::parse(R"({"loose": 110, "vanishing": 1, "kept": 1})"));
  EXPECT_EQ(counts[1], nlohmann::json::parse(R"({"loose": 110, "vanishing": 0, "kept": 1})"));
  EXPECT_EQ(counts[2], nlohmann::json::parse(R"({"loose": 110, "vanishing": 1, "kept": 1})"));
}

// Works the screen as a player would, by cards, pop-up, drag, wheel and keys, and reads the screen
// back after each step. The first half ends in Enter, which applies the draft; the second ends in
// Escape, which drops it.
TEST_F(ZemroProbe, BenchStepsWorkTheScreenAndApply) {
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "steps": [{"bench": {"open": 1}}, {"bench": {"card": "mag"}},)"
      R"( {"bench": {"popup": "ext"}}, {"bench": {"drag": [100, 50]}}, {"bench": {"wheel": 2}},)"
      R"( {"bench": {"key": "Enter"}}, {"bench": {"open": 2}}, {"bench": {"tab": 5}}, {"bench": {"card": "mag"}},)"
      R"( {"bench": {"key": "Escape"}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> benches;
  std::vector<std::string> logs;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("bench")) benches.push_back(j["bench"]);
    if (j.contains("log")) logs.push_back(j["log"]);
  }
  // One record per step, so the index is the step's number: 0 open, 1 card, 2 pop-up choice, 3
  // drag, 4 wheel, 5 Enter, 6 open, 7 tab, 8 card, 9 Escape.
  ASSERT_EQ(benches.size(), 10u);
  EXPECT_TRUE(benches[0]["paused"].get<bool>());
  EXPECT_FALSE(benches[0]["hud"].get<bool>());
  EXPECT_EQ(benches[0]["title"], "RIFLE");
  // Fatal on the size because the first entry is indexed next. At least two entries are needed for
  // a choice: the stock magazine, shown as pressed while nothing else is fitted, and one to change
  // to.
  const nlohmann::json& pop = benches[1]["popup"];
  ASSERT_GE(pop.size(), 2u);
  EXPECT_EQ(pop[0], nlohmann::json::parse(
                        R"j({"id": "", "text": "30 RDS  (STOCK)", "disabled": false, "pressed": true})j"));
  // Choosing an entry closes the pop-up, and the star on the rifle's tab appears while the new
  // part is in the draft but not applied yet.
  EXPECT_TRUE(benches[2]["popup"].empty());
  EXPECT_EQ(benches[2]["tabs"][1], "2 RIFLE *");
  // The card is looked up by its slot, so the order of the cards on the screen may change without
  // breaking the test. The flag stays false when there is no such card, and the message then
  // prints all the cards.
  bool fitted = false;
  for (const nlohmann::json& c : benches[2]["cards"])
    if (c["slot"] == "mag") fitted = c["part"] == "45 RDS" && !c["top"].get<bool>();
  EXPECT_TRUE(fitted) << benches[2]["cards"];
  // The drag of 100 by 50 px turns the gun by 0.8 and tilts it by -0.4, which is 0.008 per pixel
  // with the sign reversed for the tilt. The expected values add this to the starting angles 0.42
  // and -0.12. The two wheel notches give 1.21, which is 1.1 times 1.1.
  EXPECT_NEAR(benches[3]["yaw"].get<double>(), 0.42 + 0.8, 1e-5);
  EXPECT_NEAR(benches[3]["tilt"].get<double>(), -0.12 - 0.4, 1e-5);
  EXPECT_NEAR(benches[4]["zoom"].get<double>(), 1.21, 1e-5);
  EXPECT_FALSE(benches[5]["open"].get<bool>());
  EXPECT_FALSE(benches[5]["paused"].get<bool>());
  EXPECT_TRUE(benches[5]["hud"].get<bool>());
  // Enter closes the screen, lets the game run again and writes the draft into the applied builds.
  // The cancel in StoreAndBenchStepsDriveTheWorkbench leaves the same entry empty.
  EXPECT_EQ(benches[5]["builds"]["Rifle"], nlohmann::json::parse(R"({"mag": "ext"})"));
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Workbench: rifle (45 rds)"), logs.end());
  EXPECT_EQ(benches[7]["tab"], 5);
  EXPECT_EQ(benches[7]["title"], "M4A1");
  EXPECT_FALSE(benches[8]["popup"].empty());
  // In play the pause menu takes Escape and cancels the workbench, pop-up and all.
  EXPECT_FALSE(benches[9]["open"].get<bool>());
  EXPECT_FALSE(benches[9]["paused"].get<bool>());
}

// Asks for two guns in one run: one with a build it can take and one with a build it cannot. The
// first build is written as a list of pairs and the second as an object, so both forms are read
// here.
TEST_F(ZemroProbe, GunInfoReportsRecordModelAndRules) {
  const ProbeRun r =
      run_probe(R"({"arena": "flat", "specimens": 0, "steps": [)"
                R"( {"gun_info": {"gun": "AK-74", "hands": true, "build": [["stock", "folded"]],)"
                R"(   "clash": {"slot": "sight", "id": "pso"}}},)"
                R"( {"gun_info": {"gun": 2, "build": {"barrel": "short", "mag": "ext"}}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> infos;
  for (const nlohmann::json& j : records_of(r))
    if (j.contains("gun_info")) infos.push_back(j["gun_info"]);
  ASSERT_EQ(infos.size(), 2u);
  const nlohmann::json& ak = infos[0];
  // The key joins the gun's index and its build into one text, so a gun given by name in the
  // script shows up here as index 4.
  EXPECT_EQ(ak["record"]["key"], "4 stock=folded");
  EXPECT_EQ(ak["record"]["cal"], "5.45");
  EXPECT_EQ(ak["record"]["shoulder"], false);
  // The question was whether the "pso" sight could go on this build. The answer names the part in
  // its way, by the same name that part_names gives the fitted stock.
  EXPECT_EQ(ak["clash"], "AKS FOLDED");
  // Written as a sum to show where 30 comes from: 27 blocks, with 2 taken away and 5 added under a
  // build that changes nothing but the stock.
  EXPECT_EQ(ak["blocks"], 27 - 2 + 5);
  EXPECT_EQ(ak["mag_hold"], nlohmann::json::array({0.0, -0.1313, -0.2057}));
  EXPECT_EQ(ak["muzzle"], nlohmann::json::array({0.0, 0.01, -0.7626}));
  EXPECT_EQ(ak["hands"].size(), 2u);
  EXPECT_EQ(ak["hands"][0]["kind"], "grip");
  EXPECT_EQ(ak["part_names"]["stock"], "AKS FOLDED");
  EXPECT_EQ(ak["slot_points"]["sight"], nlohmann::json::array({0.0, 0.062, -0.16}));
  // A build the gun cannot take: its problems, and the gun as it comes, reported on stderr.
  const nlohmann::json& shotgun = infos[1];
  // Both parts of the build are turned down, so there are two problems, and the record describes
  // the gun without them and has no key. gun_info is lenient in this: the run still exits with 0,
  // whereas the store, gun and fire steps have a script with an impossible build refused with code
  // 2.
  EXPECT_EQ(shotgun["problems"].size(), 2u);
  EXPECT_FALSE(shotgun["record"].contains("key"));
  EXPECT_EQ(shotgun["record"]["mag"], 6);
  EXPECT_TRUE(shotgun["clash"].is_null());
  EXPECT_TRUE(shotgun["mag_hold"].is_null());
  EXPECT_EQ(shotgun["boxes"][2], nlohmann::json::parse("[[0.05, 0.045, 0.2], [0.0, -0.035, -0.4]]"));
  // The fallback is announced on stderr although the run succeeded, so an exit code of 0 does not
  // mean that stderr is empty. The AK-74 adds no line of its own.
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_NE(r.err[0].find("Shotgun as it comes"), std::string::npos) << r.err[0];
}

// With "gpu" the session's film runs: pours are refused off the floor and taken on it, and the
// film reports its grid, the floor under a point and the blood it holds.
TEST_F(ZemroProbe, GpuSessionsPourIntoTheFilmAndReportIt) {
  // The first film step comes before any time has passed, and the two pours differ in height
  // alone: 0.2 m above the floor is too high, 0.02 m is close enough. The half second after them
  // gives the film time to run before it is read again.
  const ProbeRun r = run_probe(R"({"specimens": 0, "blood": "HIGH", "gpu": true, "steps": [)"
                               R"( {"film": {"at": [0, 0, 5]}},)"
                               R"( {"pour": {"at": [0, 0.2, 5], "ml": 100}},)"
                               R"( {"pour": {"at": [0, 0.02, 5], "ml": 100}}, {"wait": 0.5},)"
                               R"( {"film": {"at": [0, 0, 5]}}, {"film": {"at": [-13, 2, -17]}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> pours, films;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("pour")) pours.push_back(j["pour"]);
    if (j.contains("film")) films.push_back(j["film"]);
  }
  ASSERT_EQ(pours.size(), 2u);
  // A refused pour is reported as false in its record and does not stop the script.
  EXPECT_EQ(pours[0], false);
  EXPECT_EQ(pours[1], true);
  ASSERT_EQ(films.size(), 3u);
  EXPECT_EQ(films[0]["ready"], false);
  // Before the film is ready its total is null, not 0, so a reader can tell "not known yet" from
  // "no blood".
  EXPECT_TRUE(films[0]["total_ml"].is_null());
  EXPECT_EQ(films[1]["n"], 920);
  EXPECT_EQ(films[1]["origin"], nlohmann::json::array({-23.0, -23.0}));
  EXPECT_EQ(films[1]["ready"], true);
  EXPECT_EQ(films[1]["ground"], 0.0);
  EXPECT_GT(films[1]["depth_mm"].get<double>(), 0.0);
  // Of the two pours of 100 ml just the accepted one may count. A total near 200 would mean that
  // the refused pour had reached the film too.
  EXPECT_NEAR(films[1]["total_ml"].get<double>(), 100.0, 1.0);
  EXPECT_EQ(films[2]["ground"], 1.5) << "the 1.5 m drop block";
}

// Soles set wet leave fading foot prints on a live film as the body walks.
TEST_F(ZemroProbe, WetSolesPrintOnALiveFilm) {
  // The small pour lands 3 m to the side, off the straight path to the goal. The walk starts after
  // the soles have been set wet, so the prints below come from the written values and not from a
  // puddle on the way.
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "blood": "HIGH", "gpu": true, "net_fx": true, "steps": [)"
      R"( {"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"pour": {"at": [3, 0, 3], "ml": 1}}, {"wait": 1},)"
      R"( {"set": {"who": "a", "field": "_sole_wet", "value": {"r": 1, "l": 1}}},)"
      R"( {"set": {"who": "a", "field": "_bloody_hand", "value": {"r": 40, "l": 0}}},)"
      R"( {"goal": {"who": "a", "pos": [0, 0, -3.5]}}, {"wait": 5}, {"blood_stats": {"list": true}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> feet;
  nlohmann::json stats;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.value("fx", "") == "foot") feet.push_back(j["args"]);
    // The end line carries a "blood" entry as well, so it is left out here; otherwise it would
    // replace the reading that the blood_stats step asked for.
    if (j.contains("blood") && !j.contains("end")) stats = j["blood"];
  }
  ASSERT_GE(feet.size(), 4u);
  // The prints announced during the walk have to match the prints still on the floor at the end,
  // so a print that was announced but not made, or made twice, shows up as a difference.
  EXPECT_EQ(stats["kinds"]["foot"], int(feet.size()));
  // Each foot fades by itself, so the last strength is kept per side. The start of 2.0 is just a
  // high first bound: it lets a first print have up to 2.0 x 0.78 = 1.56. After a print of 1.0 the
  // same foot's next one may have at most 0.78, plus 0.001 for rounding.
  std::map<bool, double> last = {{false, 2.0}, {true, 2.0}};
  for (const nlohmann::json& f : feet) {
    EXPECT_EQ(f[0][1], 0.0) << "on the floor";
    const bool left = f[3];
    EXPECT_LE(f[4].get<double>(), last[left] * 0.78 + 1e-3) << "each print of a foot at 0.78 of its last";
    last[left] = f[4].get<double>();
  }
}

// Takes three readings: right after the spray, with the drops still in the air; after a second,
// with the drops landed and one splat added by hand; and after the clearing.
TEST_F(ZemroProbe, BloodStepsMakeDropsAndSplatsAndReportThem) {
  const ProbeRun r =
      run_probe(R"({"arena": "flat", "specimens": 0, "steps": [)"
                R"( {"spray": {"origin": [0, 1, 0], "dir": [0, -1, 0], "count": 20, "speed": 1}},)"
                R"( {"blood_stats": {}}, {"wait": 1.0},)"
                R"( {"splat": {"pos": [2, 0, 2], "size": 0.3}}, {"blood_stats": {"list": true}},)"
                R"( {"blood_clear": {"keep_living": false}}, {"blood_stats": {}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> stats;
  nlohmann::json end;
  for (const nlohmann::json& j : records_of(r)) {
    // Skips the end line, which has its own "blood" entry and would otherwise count as a fourth
    // reading.
    if (j.contains("blood") && !j.contains("end")) stats.push_back(j["blood"]);
    if (j.contains("end")) end = j;
  }
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0]["drops"], 20);
  EXPECT_EQ(stats[0]["decals"], 0);
  // Every drop landed on the floor as a splat (small ones merge), and the splat step added one.
  EXPECT_EQ(stats[1]["drops"], 0);
  // How many splats the 20 drops leave depends on how many merge, so the check asks for the least
  // that must be there: one from the drops and one from the splat step.
  EXPECT_GE(stats[1]["kinds"]["splat"].get<int>(), 2);
  // The list ends with the newest mark. Nothing is made between the splat step and this reading,
  // so the last entry has to be that splat, at the very position and size the script gave.
  const nlohmann::json& last = stats[1]["list"].back();
  EXPECT_EQ(last["kind"], "splat");
  EXPECT_EQ(last["pos"], nlohmann::json::array({2.0, 0.0, 2.0}));
  EXPECT_EQ(last["size"][2], 0.3);
  EXPECT_TRUE(last["foot"].is_null());
  EXPECT_EQ(stats[2]["decals"], 0);
  EXPECT_EQ(end["blood"]["drops"], 0);
  EXPECT_EQ(end["blood"]["decals"], 0);
}

}  // namespace

namespace {

// Bodies that cough, stop their hearts and bleed, with the announcements printed.
TEST_F(ZemroProbe, WoundsVitalsOrgansAndAnnouncements) {
  // Three bodies stand 3 m apart, each with one trouble of its own: hurt lungs in "a", a stopped
  // heart in "b", an arterial wound in "c". The sample of "c" follows its wound with no wait
  // between them, so it shows the fresh wound; the 20 s after it give "b" and "c" time to die.
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "blood": "HIGH", "gore": "LIMBS", "net_fx": true, "steps": [)"
      R"( {"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"spawn": {"as": "b", "pos": [3, 0, 0]}},)"
      R"( {"spawn": {"as": "c", "pos": [-3, 0, 0]}}, {"wait": 0.1},)"
      R"( {"set": {"who": "a", "field": "lung_func", "value": 0.9}},)"
      R"( {"set": {"who": "b", "field": "heart_ok", "value": false}},)"
      R"( {"wound": {"who": "c", "part": "r_upperarm", "rate": 300, "arterial": true, "at": [0.05, 0, 0],)"
      R"(   "normal": [1, 0, 0]}},)"
      R"( {"sample": {"who": "c", "every": 0}}, {"organs": {"who": "a"}}, {"wait": 20},)"
      R"( {"sample": {"who": ["a", "b"], "every": 0}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  int mists = 0, sprays = 0;
  nlohmann::json c_sample, organs, a_end, b_end;
  std::vector<std::string> log;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("fx")) {
      mists += j["fx"] == "mist";
      // A cough sprays four fine drops; the wounded body's jets and drips are others.
      sprays += j["fx"] == "spray" && j["args"][2] == 4 && std::abs(j["args"][5].get<double>() - 0.01) < 1e-6;
      // The number of arguments is checked for each mist and each spray, those of the wounded body
      // included, since code that reads the announcements takes them by position.
      if (j["fx"] == "mist") {
        EXPECT_EQ(j["args"].size(), 4u);
      } else if (j["fx"] == "spray") {
        EXPECT_EQ(j["args"].size(), 8u);
      }
    }
    if (j.contains("log")) log.push_back(j["log"]);
    // Keeps the first record of "c", while the two lines for "a" and "b" below overwrite theirs
    // and so end with the sample taken after the 20 s.
    if (j.value("who", "") == "c" && c_sample.is_null()) c_sample = j;
    if (j.contains("organs")) organs = j["organs"];
    if (j.value("who", "") == "a") a_end = j;
    if (j.value("who", "") == "b") b_end = j;
  }
  // Hurt lungs cough blood now and then: a mist and a spray each time.
  EXPECT_GT(mists, 0);
  // Equal counts tie each mist to one cough spray. This rests on the filter above: without it the
  // jets and drips of the wounded body would be counted too.
  EXPECT_EQ(mists, sprays);
  ASSERT_FALSE(c_sample.is_null());
  EXPECT_EQ(c_sample["telemetry"]["wounds"], nlohmann::json::array({"RIGHT UPPER ARM - ARTERIAL BLEED"}));
  EXPECT_NEAR(c_sample["telemetry"]["bleed"].get<double>(), 300.0, 1e-3);
  ASSERT_FALSE(organs.is_null());
  EXPECT_EQ(organs["who"], "a");
  // The organs step lists every organ by name with its health. The body asked about had its lung
  // function lowered, not its artery, so the artery still reads as whole.
  EXPECT_EQ(organs["hp"].size(), 32u);
  EXPECT_EQ(organs["hp"]["r_femoral"], 1.0);
  EXPECT_EQ(a_end["conscious"], true);
  EXPECT_EQ(a_end["health"], 280.0);
  EXPECT_EQ(b_end["state"], "DEAD");
  EXPECT_EQ(b_end["health"], 0.0);
  // Looks for a piece of text anywhere in a log line, so the name in front of "died" does not
  // matter.
  auto logged = [&](const std::string& tail) {
    for (const std::string& line : log)
      if (line.size() >= tail.size() && line.find(tail) != std::string::npos) return true;
    return false;
  };
  // Both deaths have to come at the stated number of seconds, well inside the 20 s wait, so a
  // change in how fast a body fails shows up here even when the cause of death stays the same.
  EXPECT_TRUE(logged("died - CARDIAC ARREST (11s)"));
  EXPECT_TRUE(logged("died - BLOOD LOSS (12s)"));
}

// Rounds, a blade, a blow and a blast through the probe; the vest comes from the spawn's kit.
TEST_F(ZemroProbe, ShootBladeBlowAndBlastReachTheBodies) {
  // No time passes after the 0.25 s of settling, so the records and the final sample show what the
  // hits do at once, within their own steps. The first two rounds go to the same body; the head
  // shot comes second, after the chest shot has been read.
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "steps": [)"
      R"( {"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"spawn": {"as": "v", "pos": [3, 0, 0], "kit": {"vest": true}}},)"
      R"( {"spawn": {"as": "c", "pos": [-3, 0, 0]}}, {"wait": 0.25},)"
      R"( {"shoot": {"who": "a", "part": "chest", "at": [0.025, 0.12, 0], "dir": [0, 0, 1]}},)"
      R"( {"shoot": {"who": "a", "part": "head", "point": [0, 0, -0.105], "normal": [0, 0, -1], "dir": [0, 0, 1]}},)"
      R"( {"shoot": {"who": "v", "part": "chest", "dir": [0, 0, 1]}},)"
      R"( {"blade": {"who": "c", "part": "r_thigh", "at": [0, 0, -0.07], "dir": [0, 0, 1], "plane": [0, 1, 0]}},)"
      R"( {"blow": {"who": "c", "part": "chest", "impulse": [0, 0, 20]}},)"
      R"( {"blast": {"who": ["c"], "origin": [-3, 1.39, -2], "k": 0.8}},)"
      R"( {"sample": {"who": ["c"], "every": 0}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> shots;
  nlohmann::json blade, c_sample;
  std::vector<std::string> log;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("shot")) shots.push_back(j["shot"]);
    if (j.contains("blade")) blade = j["blade"];
    if (j.contains("log")) log.push_back(j["log"]);
    // Other records may name a body as well, so the sample is picked out by its "state" field.
    if (j.value("who", "") == "c" && j.contains("state")) c_sample = j;
  }
  // The shots are in script order: chest and head of "a", then the chest of "v", the body spawned
  // with a vest.
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0]["who"], "a");
  EXPECT_EQ(shots[0]["part"], "chest");
  EXPECT_EQ(shots[0]["exited"], true);
  // The round leaves the chest with 0.25 of its penetration left. The same kind of round against
  // the vest does not come out and reports 0, so the pair shows the plate at work.
  EXPECT_NEAR(shots[0]["pen"].get<double>(), 0.25, 1e-3);
  EXPECT_EQ(shots[1]["part"], "head");
  EXPECT_EQ(shots[2]["exited"], false) << "the vest's front plate stops a pistol round";
  EXPECT_EQ(shots[2]["pen"], 0.0);
  EXPECT_EQ(blade["result"], true);
  EXPECT_EQ(blade["spawned"], 1) << "a blade across the thigh slices it off and leaves a stump";
  auto logged = [&](const std::string& text) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("died - HEADSHOT"));
  EXPECT_TRUE(logged("9mm round stopped by the front plate"));
  ASSERT_FALSE(c_sample.is_null());
  EXPECT_EQ(c_sample["state"], "FALLING");
}

// Tears through the probe: each step reports the part's integrity and stage, the log and the
// readout follow, and a sourced tear past the threshold shreds the part.
TEST_F(ZemroProbe, TearStepsTakeAThighThroughItsStages) {
  // The thigh is torn three times in a row to pass through each stage. After it come a pelvis torn
  // far harder and a hand torn with a source point given.
  const ProbeRun r =
      run_probe(R"({"arena": "flat", "specimens": 0, "gore": "FULL", "steps": [)"
                R"( {"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"wait": 0.25},)"
                R"( {"tear": {"who": "a", "part": "r_thigh", "amount": 50}},)"
                R"( {"tear": {"who": "a", "part": "r_thigh", "amount": 40}},)"
                R"( {"tear": {"who": "a", "part": "r_thigh", "amount": 35}},)"
                R"( {"tear": {"who": "a", "part": "pelvis", "amount": 500}},)"
                R"( {"tear": {"who": "a", "part": "l_hand", "amount": 60, "from": [0, 1, -1]}},)"
                R"( {"sample": {"who": ["a"], "every": 0}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> tears;
  std::vector<std::string> log;
  nlohmann::json sample;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("tear")) tears.push_back(j["tear"]);
    if (j.contains("log")) log.push_back(j["log"]);
    if (j.value("who", "") == "a" && j.contains("state")) sample = j;
  }
  struct Want {
    const char* part;
    double integrity;
    const char* stage;
  };
  // The thigh's figures fit a threshold of 120: a tear of 50 leaves 1 - 50/120 = 0.5833, another
  // 40 makes 90 and leaves 0.25, and the last 35 makes 125, past the threshold, which is reported
  // as 0 and not as a negative number. The pelvis answers -1 and stays "whole" even after 500, so
  // -1 marks a part with no integrity to lose. The hand, torn with a "from" point, ends as "blown"
  // where the thigh ended as "severed".
  const std::vector<Want> want = {{"r_thigh", 0.5833, "torn"},
                                  {"r_thigh", 0.25, "hanging"},
                                  {"r_thigh", 0.0, "severed"},
                                  {"pelvis", -1.0, "whole"},
                                  {"l_hand", 0.0, "blown"}};
  // Fatal because the loop below indexes both lists together.
  ASSERT_EQ(tears.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tears[i]["part"], want[i].part);
    EXPECT_NEAR(tears[i]["integrity"].get<double>(), want[i].integrity, 1e-3);
    EXPECT_EQ(tears[i]["stage"], want[i].stage);
  }
  auto logged = [&](const std::string& text) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // The stages are logged under two names: the first tear speaks of the hip, the later two of the
  // thigh, although all three steps name the part "r_thigh".
  EXPECT_TRUE(logged("RIGHT HIP badly torn"));
  EXPECT_TRUE(logged("RIGHT THIGH hanging by tissue"));
  EXPECT_TRUE(logged("RIGHT THIGH severed"));
  EXPECT_TRUE(logged("LEFT HAND shredded"));
  ASSERT_TRUE(sample.contains("telemetry"));
  // The readout lists the wounds in the order in which they were made, with the thigh before the
  // hand.
  const auto wounds = sample["telemetry"]["wounds"].get<std::vector<std::string>>();
  ASSERT_GE(wounds.size(), 2u);
  EXPECT_EQ(wounds[0], "RIGHT THIGH - SEVERED");
  EXPECT_EQ(wounds[1], "LEFT HAND - BLOWN APART");
}

}  // namespace

TEST_F(ZemroProbe, TheChartStepFollowsABodyOnRealTime) {
  // The chart step stands before the shot, so its first reading shows the arm still whole. The
  // chart runs on real time while the waits count game time; at a scale of 0.25 the 0.2 s of
  // waiting give it 0.8 s.
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"wait": 0.5},)"
      R"( {"time_scale": {"scale": 0.25}},)"
      R"( {"chart": {"who": "a", "every": 0.025}},)"
      R"( {"shoot": {"who": "a", "part": "r_forearm", "at": [0, 0, 0], "dir": [0, 0, 1]}}, {"wait": 0.2}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> charts;
  for (const nlohmann::json& j : records_of(r))
    if (j.contains("chart")) charts.push_back(j);
  // 0.2 s divided by 0.025 s makes 8 readings, plus the one taken at once.
  ASSERT_EQ(charts.size(), 9u) << "now and every 0.025 s for 0.2 s";
  EXPECT_EQ(charts.front()["chart"]["who"], "a");
  EXPECT_EQ(charts.front()["chart"]["shown"].size(), 16u);
  EXPECT_EQ(charts.front()["chart"]["shown"]["r_forearm"], 1.0) << "first seen whole, before the shot took";
  // 0.2 s of game time at a quarter speed is 0.8 s of real time: caught up and the flash gone.
  EXPECT_NEAR(charts.back()["chart"]["shown"]["r_forearm"].get<double>(), 0.664, 0.002);
  EXPECT_EQ(charts.back()["chart"]["flash"]["r_forearm"], 0.0);
  // The first reading after the shot is 0.025 s of game time later, which is 0.1 s of real time,
  // and the flash must still be strong then. It must have faded fully by the last reading.
  EXPECT_GT(charts[1]["chart"]["flash"]["r_forearm"].get<double>(), 0.5);

  // A negative scale is turned down like any other bad value, with exit code 2.
  const ProbeRun bad = run_probe(R"({"steps": [{"time_scale": {"scale": -1}}]})");
  EXPECT_EQ(bad.code, 2);
}

TEST_F(ZemroProbe, TheMenuViewPrintsItsBackdropAndNamesItsCrawler) {
  // The menu view brings its own body, so "crawler" can be sampled although no step spawned it.
  // The wait of 9 s is longer than the 8 s after which the picture is revealed at the latest.
  const ProbeRun r =
      run_probe(R"({"view": "menu", "steps": [{"wait": 9}, {"sample": {"who": "crawler", "every": 0}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<std::string> events;
  nlohmann::json sample;
  for (const nlohmann::json& j : records_of(r)) {
    // Joins the event and its reason into one text. An event with no reason ends in the bare
    // slash, as "placed/" does.
    if (j.contains("backdrop"))
      events.push_back(j["backdrop"].get<std::string>() + "/" + j["why"].get<std::string>());
    if (j.value("who", "") == "crawler" && !j.contains("end")) sample = j;
  }
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "placed/");
  EXPECT_EQ(events[1], "shot/");
  // Two reasons are accepted, because the picture is shown either when the body is crawling or
  // when the 8 s are up, and the test does not depend on which comes first.
  EXPECT_TRUE(events[2] == "reveal/crawling" || events[2] == "reveal/8 s") << events[2];
  ASSERT_FALSE(sample.is_null());
  EXPECT_EQ(sample["state"], "DOWN");
  EXPECT_GT(sample["health"].get<double>(), 900.0);
}

// The SANDBOX panel driven through the menu view: its read-out, then START leads into the
// session, whose ragdolls all wear and hold the chosen kit.
TEST_F(ZemroProbe, TheMenuViewDrivesTheSandboxPanelIntoASession) {
  TempDir data;  // START writes sandbox.cfg
  const ProbeRun r = run_probe(
      R"({"view": "menu", "steps": [{"wait": 8}, {"press": {"text": "START TEST"}}, {"press": {"text": "SANDBOX"}},)"
      R"( {"press": {"text": "CHOSEN - ALL ALIKE"}}, {"ui": {"slider": {"caption": "ZEMROS", "value": 3}}},)"
      R"( {"press": {"text": "SHOTGUN"}}, {"press": {"text": "VEST"}}, {"ui": "read"},)"
      R"( {"press": {"text": "START"}}, {"wait": 4}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  nlohmann::json ui, end;
  // Several steps may print a "ui" record. The last one is kept, and that is the reading taken
  // after all the choices had been made and before START.
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("ui")) ui = j["ui"];
    if (j.contains("end")) end = j;
  }
  ASSERT_FALSE(ui.is_null());
  EXPECT_EQ(ui["panel"], "SANDBOX");
  ASSERT_EQ(ui["sliders"].size(), 1u);
  EXPECT_EQ(ui["sliders"][0]["text"], "3");
  std::vector<std::string> lit;
  for (const auto& c : ui["chips"])
    if (c["lit"].get<bool>()) lit.push_back(c["text"]);
  // Compares the whole list, so it fails on a missing chip, on an extra one and on a changed
  // order. The shotgun and the vest come from the presses; the others that were not pressed are
  // lit by default.
  EXPECT_EQ(lit, (std::vector<std::string>{"ZEMRO - HIS OWN BODY", "CHOSEN - ALL ALIKE", "CURIOUS", "SHOTGUN",
                                           "AS IT COMES", "VEST"}));
  EXPECT_EQ(ui["settings"]["count"], 3);
  // The weapon is stored as a gun index, and 2 is the shotgun, as in the gun_info test. The
  // session's bodies below report the same gun by its name.
  EXPECT_EQ(ui["settings"]["kit"]["weapon"], 2);
  int bodies = 0;
  for (const auto& [name, b] : end["bodies"].items()) {
    if (b.is_null()) continue;  // the menu's crawler, gone with the menu
    ++bodies;
    EXPECT_EQ(b["kit"]["gun"], "Shotgun") << name;
    EXPECT_TRUE(b["kit"]["vest"].get<bool>()) << name;
    EXPECT_EQ(b["kit"]["personality"], "CURIOUS") << name;
  }
  // Counted in the loop, not taken from the size of the list, which may still hold the menu's body
  // as null. It also makes sure that the loop looked at bodies at all.
  EXPECT_EQ(bodies, 3);
}

TEST_F(ZemroProbe, FireStepsTraceEveryPelletThroughTheObjectsTheScriptMade) {
  // A body with a wall 3 m behind it, a 10 kg crate, a loose and a held gun, and the player
  // on its capsule.
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "net_fx": true, "play_as": "arms", "steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}},)"
      R"( {"box": {"as": "wall", "pos": [0, 1.5, -3], "size": [4, 3, 0.3]}},)"
      R"( {"box": {"as": "crate", "pos": [3, 0.25, 0], "size": [0.5, 0.5, 0.5], "mass": 10}},)"
      R"( {"gun": {"as": "held", "gun": "Rifle", "held_by": "a"}},)"
      R"( {"gun": {"as": "loose", "gun": "Rifle", "pos": [-3, 0.05, 0]}},)"
      R"( {"place_player": {"pos": [6, 0, 0]}}, {"wait": 0.5},)"
      R"( {"fire": {"gun": "Rifle", "from": [0, 1.3, 10], "at": {"who": "a", "part": "chest"}}},)"
      R"( {"fire": {"gun": "Rifle", "from": [3, 0.25, 5], "at": {"who": "crate"}}},)"
      R"( {"sample": {"who": ["crate", "loose", "held"], "every": 0}},)"
      R"( {"fire": {"gun": "Rifle", "from": [-3, 0.06, 4], "at": {"who": "loose"}}},)"
      R"( {"fire": {"gun": "Rifle", "from": [6, 1, 5], "at": {"who": "player"}}},)"
      R"( {"fire": {"gun": "Rifle", "from": [6, 1, 5], "at": {"who": "player"}, "shooter": "player"}},)"
      R"( {"fire": {"gun": "Shotgun", "from": [0, 1.3, 8], "dir": [0, 0, -1], "spread": 1}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> fires, tracers;
  // Samples are kept by name, since several objects are sampled by a single step and are looked up
  // separately below.
  std::map<std::string, nlohmann::json> samples;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.contains("fire")) fires.push_back(j["fire"]);
    if (j.value("fx", "") == "tracer") tracers.push_back(j["args"]);
    if (j.contains("who")) samples[j["who"]] = j;
  }
  // In script order: 0 at the chest, 1 at the crate, 2 at the loose gun, 3 at the player by the
  // default shooter, 4 at the player by the player, 5 the shotgun.
  ASSERT_EQ(fires.size(), 6u);

  // Through the chest into the wall: the wall gets the round's working values after the body.
  const nlohmann::json& chest = fires[0]["pellets"][0];
  EXPECT_EQ(chest["ragdoll"], "a");
  // The round's path is a list of what it met, in order: first the body, then the wall behind it.
  // Both entries are indexed below, hence the fatal check.
  ASSERT_EQ(chest["steps"].size(), 2u);
  EXPECT_EQ(chest["steps"][0]["what"], "part");
  EXPECT_EQ(chest["steps"][0]["name"], "a");
  EXPECT_EQ(chest["steps"][0]["part"], "chest");
  EXPECT_EQ(chest["steps"][0]["exited"], true);
  const nlohmann::json& wall = chest["steps"][1];
  EXPECT_EQ(wall["what"], "static");
  EXPECT_EQ(wall["name"], "wall");
  // Passing through the chest leaves 0.6 of the round's values, so the wall gets 38 x 0.6 = 22.8
  // damage and an impulse of 14 x 0.6 = 8.4.
  EXPECT_NEAR(wall["damage"].get<double>(), 38.0 * 0.6, 1e-3);
  EXPECT_NEAR(wall["impulse"].get<double>(), 14.0 * 0.6, 1e-3);
  EXPECT_LT(wall["pen"].get<double>(), 1.6);
  EXPECT_EQ(wall["splat"], true);
  EXPECT_EQ(wall["sound"], "concrete");
  // The pellet's end point is the point of its last hit, so the tracer drawn to it stops at the
  // wall and not at the body.
  EXPECT_EQ(chest["pos"], wall["point"]);

  // The crate takes dir x 14 x 0.8 N s: 1.12 m/s toward the wall.
  EXPECT_EQ(fires[1]["pellets"][0]["steps"][0]["sound"], "hit");
  // 14 x 0.8 = 11.2 N s on 10 kg gives 1.12 m/s, negative because the shot goes toward -Z. The
  // sample follows with no wait in between, so friction has not slowed the crate yet.
  EXPECT_NEAR(samples["crate"]["vel"][2].get<double>(), -1.12, 1e-3);
  EXPECT_EQ(samples["crate"]["layer"], 8);
  EXPECT_EQ(samples["held"]["layer"], 16);
  EXPECT_EQ(samples["held"]["mask"], 1);
  EXPECT_EQ(samples["held"]["held"], true);
  EXPECT_EQ(samples["loose"]["ammo"], 30);
  EXPECT_EQ(samples["loose"]["reserve"], 60);

  // A loose gun stops the round; the player's capsule stops a ragdoll's round but not its own.
  EXPECT_EQ(fires[2]["pellets"][0]["steps"][0]["name"], "loose");
  EXPECT_EQ(fires[2]["pellets"][0]["steps"][0]["what"], "body");
  EXPECT_EQ(fires[3]["pellets"][0]["player"], "player");
  EXPECT_EQ(fires[3]["pellets"][0]["steps"][0]["what"], "player");
  // The same shot as the one before, from the same point at the same target, with just the shooter
  // changed. It passes through the capsule and ends on something fixed.
  EXPECT_TRUE(fires[4]["pellets"][0]["player"].is_null());
  EXPECT_EQ(fires[4]["pellets"][0]["steps"][0]["what"], "static");

  // Nine pellets, each announced as a tracer from the muzzle to where it ended.
  ASSERT_EQ(fires[5]["pellets"].size(), 9u);
  // The first five shots have one pellet each, so the shotgun's nine tracers start at index 5.
  // Adding a shot or changing the order of the script moves that index.
  ASSERT_EQ(tracers.size(), 5u + 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(tracers[5 + i][0], nlohmann::json::parse("[0.0, 1.3, 8.0]"));
    // Tracers are announced in the same order as the pellets are listed, which lets the two be
    // compared index by index.
    EXPECT_EQ(tracers[5 + i][1], fires[5]["pellets"][i]["pos"]);
  }
}

// The player's keys and steps: the ARMS capsule walks a second (4.331 m), the look shows in the
// very next frame at 30 frames a second, and bad player keys and steps name their field.
TEST_F(ZemroProbe, PlayerStepsWalkTurnAndSampleThePlayerEveryFrame) {
  // The player is placed 0.01 m above the floor and given 0.3 s to settle before the first sample.
  // The key is held for just as long as the wait after it, so the player has walked for one second
  // when the next sample is taken.
  const ProbeRun r = run_probe(
      R"({"arena": "flat", "specimens": 0, "play_as": "arms", "fps": 30, "fov": 90, "steps": [)"
      R"( {"place_player": {"pos": [0, 0.01, 0]}}, {"wait": 0.3}, {"sample": {"who": "player", "every": 0}},)"
      R"( {"hold": {"action": "move_forward", "for": 1.0}}, {"wait": 1.0},)"
      R"( {"sample": {"who": "player", "every": "frame"}}, {"look": {"dx": 100}}, {"wait": 0.1}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  std::vector<nlohmann::json> s;
  for (const nlohmann::json& j : records_of(r))
    if (j.value("who", "") == "player") s.push_back(j);
  ASSERT_EQ(s.size(), 1u + 1u + 3u);  // once, then now and after the three frames of 0.1 s
  EXPECT_EQ(s[0]["layer"], 2);
  EXPECT_EQ(s[0]["captured"], true);
  EXPECT_NEAR(s[0]["fov"].get<double>(), 90.0, 1e-3);
  EXPECT_NEAR(s[0]["height"].get<double>(), 1.8, 1e-3);
  // Walking forward with a yaw of 0 goes toward -Z, so the earlier position minus the later one is
  // positive.
  EXPECT_NEAR(s[0]["pos"][2].get<double>() - s[1]["pos"][2].get<double>(), 4.331, 0.01);
  EXPECT_NEAR(s[1]["yaw"].get<double>(), 0.0, 1e-6);
  // s[1] is taken before the look step and s[2] one frame after it. The 100 pixels give a yaw of
  // -0.22, or 0.0022 per pixel, and the negative sign is a turn toward +X, which the view's X of
  // sin(0.22), about 0.218, confirms.
  EXPECT_NEAR(s[2]["yaw"].get<double>(), -0.22, 1e-4);
  EXPECT_NEAR(s[2]["view"][0].get<double>(), std::sin(0.22), 1e-3) << "turned in the next frame";

  struct Case {
    std::string script;
    std::string message;
  };
  // These scripts have no head in front of them, so the bad step is step 0.
  const Case cases[] = {
      {R"({"play_as": "legs", "steps": []})", "script: field \"play_as\" must be \"body\" or \"arms\""},
      {R"({"fps": 0, "steps": []})", "script: field \"fps\""},
      {R"({"steps": [{"hold": {"action": "dance"}}]})",
       "step 0: hold: no key or button plays the action \"dance\""},
      {R"({"steps": [{"look": {"at": {"who": "nobody", "part": "head"}}}]})",
       "step 0: look: no earlier step spawned \"nobody\""},
      {R"({"steps": [{"click": {"button": 7}}]})", "step 0: click: field \"button\""},
  };
  for (const Case& c : cases) {
    const ProbeRun bad = run_probe(c.script);
    EXPECT_EQ(bad.code, 2) << c.script;
    ASSERT_FALSE(bad.err.empty()) << c.script;
    // Looks for the text anywhere in the first line, so the program's name in front of it needs no
    // mention in the table.
    EXPECT_NE(bad.err.front().find(c.message), std::string::npos) << bad.err.front();
  }
}

// A katana fighter on a team against a standing dummy: its sample's "blade" and "tuning", its
// swing lines; the spawn panel opened, given the katana and spawned; a team past 1 is refused.
TEST_F(ZemroProbe, AKatanaFighterAndTheSpawnPanel) {
  // The dummy's own thinking is switched off so that it stands still. The fighter is sampled after
  // 1 s, once it has its weapon and a foe, and has 3 s more in which to swing before the panel
  // opens.
  const ProbeRun r =
      run_probe(R"({"arena": "flat", "specimens": 0, "steps": [)"
                R"( {"spawn": {"as": "f", "pos": [0, 0, 0], "kit": {"melee": 0}, "team": 0}},)"
                R"( {"spawn": {"as": "d", "pos": [0, 0, -3], "team": 1}},)"
                R"( {"set": {"who": "d", "field": "ai_enabled", "value": false}},)"
                R"( {"wait": 1}, {"sample": {"who": "f", "every": 0}}, {"wait": 3},)"
                R"( {"spawner": "open"}, {"press": {"text": "KATANA"}}, {"spawner": {"key": "Enter"}}]})");
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err.front());
  nlohmann::json sample, spawned;
  int starts = 0;
  for (const nlohmann::json& j : records_of(r)) {
    if (j.value("who", "") == "f") sample = j;
    // The test for the key has to come first: reading a missing key from a constant JSON object is
    // not allowed, and the && stops before it gets that far. Just the starts of the fighter's own
    // swings are counted.
    if (j.contains("swing") && j["swing"]["who"] == "f" && j["swing"]["event"] == "start") ++starts;
    // The last record is kept, the one printed after Enter has spawned the body and closed the
    // panel.
    if (j.contains("spawner")) spawned = j["spawner"];
  }
  ASSERT_FALSE(sample.is_null());
  EXPECT_EQ(sample["blade"]["katana"], "gripped");
  EXPECT_EQ(sample["blade"]["mind_on"], true);
  // The foe is named by its team's colour and its tag; the dummy is on team 1 and was the second
  // body spawned. Only the start is compared, so the text after the tag may vary.
  EXPECT_EQ(sample["blade"]["foe"].get<std::string>().rfind("BLUE Zemro #02", 0), 0u)
      << sample["blade"]["foe"];
  // The script switched this flag off for the dummy alone, so the fighter's own false comes from
  // the way it was set up with a katana.
  EXPECT_EQ(sample["tuning"]["ai_enabled"], false) << "a katana fighter thinks with its own mind";
  EXPECT_GE(starts, 1) << "it swings at the dummy";
  ASSERT_FALSE(spawned.is_null());
  EXPECT_EQ(spawned["open"], false);
  EXPECT_EQ(spawned["paused"], false);
  // The panel reports the melee choice by index, and 0 is the same number that gave the fighter
  // its katana in the first spawn step.
  EXPECT_EQ(spawned["last"]["melee"], 0);

  const ProbeRun bad = run_probe(R"({"steps": [{"spawn": {"as": "f", "pos": [0, 0, 0], "team": 2}}]})");
  EXPECT_EQ(bad.code, 2);
}
