#pragma once
// Compiling an HLSL text for softgpu: the text names its native program in a comment line
//   // softgpu-program: <name>
// and compiling it with an entry point and a profile finds that program, checks that the
// entry point exists in the text and is the program's entry for that stage, reads the root
// signature the text declares in its RootSignature attribute, and checks that it declares
// every register the native program reads. A library (profile lib_*, empty entry point) finds
// its ray-tracing program and checks that the text defines every entry the program exports;
// its root signatures are checked when the state object is created. A native program keeps
// the hash of the text it was written from (see text_hash.h): a text that hashes otherwise
// is refused, so an edited text never runs the old program in silence. Any mismatch is a
// compile error with a message.

#include <memory>
#include <string>
#include <string_view>

#include "softgpu/api/root_signature_desc.h"
#include "softgpu/raytracing/raytracing_program.h"
#include "softgpu/shading/program.h"

namespace softgpu {

enum class ShaderStage { VERTEX, PIXEL, GEOMETRY, DOMAIN, HULL, LIBRARY };

// The compiled form of one entry point of a text.
struct ShaderBytecode {
  const RasterProgram* program = nullptr;                // vertex and pixel stages
  const RayTracingProgram* rayTracingProgram = nullptr;  // a library
  ShaderStage stage = ShaderStage::VERTEX;
  std::string entryPoint;
  std::string rootSignatureText;
  RootSignatureDesc rootSignature;
};

struct CompileResult {
  std::shared_ptr<const ShaderBytecode> bytecode;  // null when the compile failed
  std::string errors;
};

// WRITTEN_FROM refuses a text other than the one its native program was written from.
// ANY_TEXT accepts it: for the comparison with a real HLSL compiler (tests/vulkan), which
// decides whether the program still does what an edited text says.
enum class TextCheck { WRITTEN_FROM, ANY_TEXT };

// Stands where the platform's shader compiler stands; the device owns none of it.
class ShaderCompiler {
 public:
  explicit ShaderCompiler(TextCheck check = TextCheck::WRITTEN_FROM) : check_(check) {}

  CompileResult compile(std::string_view sourceName, std::string_view text,
                        std::string_view entryPoint, std::string_view profile) const;

 private:
  TextCheck check_;
};

// The text's "// softgpu-program:" name, or empty.
std::string nativeProgramName(std::string_view text);

// The root-signature string of the text's RootSignature attribute, following a macro to its
// #define; empty when the text declares none.
std::string declaredRootSignature(std::string_view text);

}  // namespace softgpu
