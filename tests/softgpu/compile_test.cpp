// Compiling a text finds its native program, checks its entry points and checks the root
// signature it declares against the registers the program reads.

#include <gtest/gtest.h>

#include <string>

#include "softgpu/shading/shader_compiler.h"
#include "softgpu_fixture.h"

namespace softgpu_test {
namespace {

struct CompileCase {
  const char* name;
  std::string text;
  const char* entry;
  const char* profile;
  const char* expectedError;  // empty when the compile succeeds
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is printed by its
// name instead of as the raw bytes of the struct.
void PrintTo(const CompileCase& compileCase, std::ostream* out) {
  *out << compileCase.name;
}

// Builds a text whose first line names the program and whose attribute reaches the root signature
// through the macro RS, so each case also passes through macro lookup. The default body defines
// both VSMain and PSMain; a case that needs an entry point to be absent passes its own body.
std::string text(const std::string& program, const std::string& rootSignature,
                 const std::string& body =
                     "float4 VSMain() { return 0; } float4 PSMain() { "
                     "return 1; }") {
  return "// softgpu-program: " + program + "\n#define RS \"" + rootSignature + "\"\n" +
         "[RootSignature(RS)]\n" + body + "\n";
}

class CompileTest : public ::testing::TestWithParam<CompileCase> {
 protected:
  // Runs before each case, since the compiler can only find test_constants once it is registered.
  // Registering again in the same process must therefore do no harm.
  void SetUp() override { registerTestPrograms(); }
};

TEST_P(CompileTest, ChecksTheTextAgainstItsNativeProgram) {
  const CompileCase& c = GetParam();
  const auto result = softgpu::ShaderCompiler().compile("case.hlsl", c.text, c.entry, c.profile);
  if (std::string(c.expectedError).empty()) {
    // The assertion ends the test on a null bytecode, which the next line would otherwise
    // dereference.
    ASSERT_TRUE(result.bytecode) << result.errors;
    EXPECT_EQ(result.bytecode->program->name, "test_constants");
  } else {
    EXPECT_FALSE(result.bytecode);
    EXPECT_NE(result.errors.find(c.expectedError), std::string::npos) << result.errors;
  }
}

// Each failing case departs from the valid one in the point it tests. In wrongStageEntry the text
// does define PSMain, but vs_6_0 asks the program for a vertex entry, so the error comes from the
// program; in missingEntry the text itself lacks VSMain. The root signature in badRootSignature
// lacks its closing parenthesis.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompileTest,
    ::testing::Values(
        CompileCase{"valid", text("test_constants", "CBV(b0)"), "PSMain", "ps_6_0", ""},
        CompileCase{"missingRegister", text("test_constants", "CBV(b1)"), "PSMain", "ps_6_0",
                    "reads b0"},
        CompileCase{"missingEntry", text("test_constants", "CBV(b0)", "float4 PSMain();"), "VSMain",
                    "vs_6_0", "entry point 'VSMain' not found"},
        CompileCase{"wrongStageEntry", text("test_constants", "CBV(b0)"), "PSMain", "vs_6_0",
                    "has no entry point 'PSMain'"},
        CompileCase{"unknownProgram", text("no_such_program", "CBV(b0)"), "PSMain", "ps_6_0",
                    "no native program 'no_such_program'"},
        CompileCase{"noProgramLine", "float4 PSMain() { return 1; }", "PSMain", "ps_6_0",
                    "names no native program"},
        CompileCase{"badRootSignature", text("test_constants", "CBV(b0"), "PSMain", "ps_6_0",
                    "root signature"},
        CompileCase{"unknownProfile", text("test_constants", "CBV(b0)"), "PSMain", "unbdefined",
                    "unknown target profile"},
        CompileCase{"geometryStage", text("test_constants", "CBV(b0)"), "PSMain", "gs_6_0",
                    "only vertex and pixel"}),
    [](const ::testing::TestParamInfo<CompileCase>& testCase) {
      // GoogleTest takes this as the end of the test's name, so case names must be unique and made
      // of letters, digits or underscores.
      return std::string(testCase.param.name);
    });

TEST(DeclaredRootSignature, ReadsLiteralsAndMacrosAcrossLines) {
  // Neighbouring literals are joined as in C, with nothing added between them: the space in the
  // result comes from inside the first literal.
  EXPECT_EQ(softgpu::declaredRootSignature("[RootSignature(\"CBV(b0), \" \"CBV(b1)\")]"),
            "CBV(b0), CBV(b1)");
  // The macro's value runs on over a backslash at the line's end. The line break and indentation
  // between the two literals must not reach the result.
  EXPECT_EQ(softgpu::declaredRootSignature("#define MyRS \"CBV(b0),\" \\\n  \"SRV(t0)\"\n"
                                           "[RootSignature(MyRS)] float4 f();"),
            "CBV(b0),SRV(t0)");
  EXPECT_EQ(softgpu::declaredRootSignature("float4 f();"), "");
}

}  // namespace
}  // namespace softgpu_test
