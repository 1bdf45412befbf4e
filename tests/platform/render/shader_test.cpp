// Shader programs loaded with defines: the numbers a C++ class shares with its programs.
#include "platform/render/shader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

// A folder of shader files that `Shader::load` searches while the object lives.
struct ShaderFolder {
  TempDir dir{false};
  // The folder is made first because an ofstream does not create missing directories. The search
  // root is static state of `Shader`, so two of these objects should not be alive at once.
  ShaderFolder() {
    std::filesystem::create_directories(dir.path() + "/shaders");
    Shader::set_search_root(dir.path());
  }
  // This body runs before `dir` is destroyed, so the root stops naming the folder while the
  // folder's object still exists.
  ~ShaderFolder() { Shader::set_search_root(""); }
  void write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following load reads it.
    std::ofstream(dir.path() + "/shaders/" + name + ".glsl") << text;
  }
};

}  // namespace

TEST(Shader, FloatDefinesReadBackAsTheSameFloatAndAlwaysAsFloats) {
  struct Case {
    float value;
    const char* text;
  };
  // A whole number needs its ".0", since GLSL would read 1000 as an int. 1e-06 needs no point, as
  // the exponent already makes it a float.
  for (const Case& c : {Case{1000.0f, "1000.0"}, Case{0.4f, "0.4"}, Case{-0.25f, "-0.25"}, Case{0.0f, "0.0"},
                        Case{3.14159265f, "3.1415927"}, Case{1e-6f, "1e-06"}}) {
    const Shader::Define d = Shader::define("X", c.value);
    EXPECT_EQ(d.value, c.text) << c.value;
    // Exact equality is intended: the program must get the very float that the C++ side uses, so
    // the text has to carry enough digits.
    EXPECT_EQ(std::strtof(d.value.c_str(), nullptr), c.value) << d.value;
  }
  // An int define stays without a point, so a program can use it where GLSL demands an integer,
  // such as an array size.
  EXPECT_EQ(Shader::define("N", 256).value, "256");
  EXPECT_EQ(Shader::define_lines({Shader::define("A", 1), Shader::define("B", 0.5f)}),
            "#define A 1\n#define B 0.5\n");
}

TEST(Shader, DefinesGoBeforeTheTextAfterAnyVersionLineAndKeepItsLineNumbers) {
  ShaderFolder folder;
  folder.write("plain_defs", "void surface(inout Surface s) {}\n");
  folder.write("versioned_defs", "#version 430 core\nvoid main() {}\n");
  const std::vector<Shader::Define> defines{Shader::define("WALL", 1000.0f), Shader::define("SLOTS", 4)};

  const auto plain = Shader::load("shaders/plain_defs", defines);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->source(),
            "#define WALL 1000.0\n#define SLOTS 4\n#line 1\nvoid surface(inout Surface s) {}\n");
  const auto versioned = Shader::load("shaders/versioned_defs", defines);
  ASSERT_TRUE(versioned);
  EXPECT_EQ(versioned->source(),
            "#version 430 core\n#define WALL 1000.0\n#define SLOTS 4\n#line 2\nvoid main() {}\n");

  // Without defines the file's text is left as it is.
  EXPECT_EQ(Shader::load("shaders/plain_defs")->source(), "void surface(inout Surface s) {}\n");
  EXPECT_EQ(Shader::load("shaders/plain_defs", {})->source(), "void surface(inout Surface s) {}\n");
}

TEST(Shader, EachPathAndSetOfDefinesIsCachedOnItsOwn) {
  ShaderFolder folder;
  folder.write("cached_defs", "void surface(inout Surface s) {}\n");
  const auto a = Shader::load("shaders/cached_defs", {Shader::define("K", 1)});
  const auto b = Shader::load("shaders/cached_defs", {Shader::define("K", 2)});
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  // The shared pointers are compared, so this demands the very same object, not just an equal
  // source.
  EXPECT_EQ(Shader::load("shaders/cached_defs", {Shader::define("K", 1)}), a);
  EXPECT_NE(Shader::load("shaders/cached_defs"), a);

  std::string err;
  // A failed load gives a null pointer and a message that contains the name asked for.
  EXPECT_FALSE(Shader::load("shaders/missing_defs", {Shader::define("K", 1)}, &err));
  EXPECT_NE(err.find("missing_defs"), std::string::npos) << err;
}
