/*
 * Compiles HLSL text by matching it to a native program that is already registered; no shader code
 * is translated. ShaderCompiler::compile finds the stage from the profile, and the text names its
 * program in a marker comment. For vertex and pixel shaders, the entry point, the declared root
 * signature and the registers the program reads must then agree. Libraries branch off to
 * compileLibrary, which checks exported names instead. Each path ends with the hash comparison and
 * returns either bytecode pointing at the program or a null pointer with a message.
 */
#include "softgpu/shading/shader_compiler.h"

#include <regex>

#include "softgpu/api/root_signature.h"
#include "softgpu/shading/root_signature_parser.h"
#include "softgpu/shading/text_hash.h"

namespace softgpu {
namespace {

// Ties the start of a target profile to its stage: "ps_5_1" begins with "ps_" and so means a pixel
// shader.
struct ProfileStage {
  std::string_view prefix;
  ShaderStage stage;
};

constexpr ProfileStage profileStages[] = {
    {"vs_", ShaderStage::VERTEX}, {"ps_", ShaderStage::PIXEL}, {"gs_", ShaderStage::GEOMETRY},
    {"ds_", ShaderStage::DOMAIN}, {"hs_", ShaderStage::HULL},  {"lib_", ShaderStage::LIBRARY},
};

// The concatenated contents of the string literals at the start of `text`.
std::string readStringLiterals(std::string_view text) {
  std::string value;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() &&
           (std::isspace(static_cast<unsigned char>(text[i])) != 0 || text[i] == '\\')) {
      ++i;
    }
    if (i >= text.size() || text[i] != '"') {
      return value;
    }
    // A literal without a closing quote ends the reading, and what was gathered before it is
    // returned.
    const std::size_t end = text.find('"', i + 1);
    if (end == std::string_view::npos) {
      return value;
    }
    value.append(text.substr(i + 1, end - i - 1));
    i = end + 1;
  }
}

// Failures carry a null bytecode and a message; successes carry bytecode and an empty message.
CompileResult failure(std::string_view sourceName, const std::string& message) {
  return {nullptr, std::string(sourceName) + ": error: " + message};
}

// Looks for the name as a whole word followed by an opening parenthesis, with space allowed
// between: "main" matches "main (" but not "domain(".
bool textHasFunction(const std::string& text, std::string_view name) {
  const std::regex function("\\b" + std::string(name) + "\\s*\\(");
  return std::regex_search(text, function);
}

// Every stage but VERTEX yields the pixel entry, so compile must have turned the other stages away
// before calling.
const std::string& entryFor(const RasterProgram& program, ShaderStage stage) {
  return stage == ShaderStage::VERTEX ? program.vertexEntry : program.pixelEntry;
}

// The first register the program reads that the root signature does not declare, or empty.
std::string undeclaredRegister(const RasterProgram& program, const RootSignatureDesc& desc) {
  // Builds the real RootSignature so that lookup follows the same binding rules as the rest of
  // softgpu instead of repeating them here.
  const RootSignature rootSignature(desc);
  for (const ShaderRegister& shaderRegister : program.registers) {
    if (rootSignature.find(shaderRegister).kind == RootBinding::Kind::NONE) {
      return registerName(shaderRegister);
    }
  }
  return {};
}

// Checked after the text's structure, so that a structural fault is named first. Empty
// when the program was written from this text (or keeps no hash, or any text is
// accepted); otherwise the message naming the text, the program and both hashes.
std::string textMismatch(std::string_view sourceName, const std::string& source,
                         const std::string& programName, std::uint64_t writtenFrom,
                         TextCheck check) {
  if (writtenFrom == 0 || check == TextCheck::ANY_TEXT) {
    return {};
  }
  // The hash covers the text after compile has cut it at a zero byte, so a terminator does not
  // change the result.
  const std::uint64_t hash = hashProgramText(source);
  if (hash == writtenFrom) {
    return {};
  }
  return "the text " + std::string(sourceName) + " (hash " + textHashName(hash) +
         ") is not the one native program '" + programName + "' was written from (hash " +
         textHashName(writtenFrom) +
         "): bring the program up to the text, check both with tests/vulkan, then set the "
         "program's writtenFrom to the text's hash";
}

CompileResult compileLibrary(std::string_view sourceName, const std::string& source,
                             TextCheck check) {
  const std::string programName = nativeProgramName(source);
  const RayTracingProgram* program = findRayTracingProgram(programName);
  if (program == nullptr) {
    return failure(sourceName, "no native ray-tracing program '" + programName + "' is registered");
  }
  // Every export is looked for in the text, so the message can name the first one missing before
  // the hashes are compared.
  for (const RayTracingEntry& entry : program->entries) {
    if (!textHasFunction(source, entry.name)) {
      return failure(sourceName,
                     "the library exports '" + entry.name + "', which the text does not define");
    }
  }
  if (const std::string mismatch =
          textMismatch(sourceName, source, programName, program->writtenFrom, check);
      !mismatch.empty()) {
    return failure(sourceName, mismatch);
  }
  auto bytecode = std::make_shared<ShaderBytecode>();
  // A plain pointer to the registered program: the bytecode does not own it, and the program must
  // outlive its use.
  bytecode->rayTracingProgram = program;
  bytecode->stage = ShaderStage::LIBRARY;
  return {std::move(bytecode), {}};
}

}  // namespace

// Returns the name after the first marker, or an empty string if there is none. "//
// softgpu-program: sky_2" gives "sky_2"; the name ends at the first character other than a letter,
// digit or underscore.
std::string nativeProgramName(std::string_view text) {
  static const std::regex marker(R"(//\s*softgpu-program:\s*([A-Za-z0-9_]+))");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, marker)) {
    return {};
  }
  return match[1].str();
}

// Handles both ways of writing the attribute: literals inside the parentheses, or a macro name
// whose #define holds them. An empty result means that neither was found or that the literals were
// empty; compile reports it as a missing attribute.
std::string declaredRootSignature(std::string_view text) {
  static const std::regex attribute(R"(\[\s*RootSignature\s*\(\s*)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, attribute)) {
    return {};
  }
  // Starts right behind the opening parenthesis and any space, so the first character tells a
  // literal from a macro name.
  const std::string_view rest = text.substr(static_cast<std::size_t>(match.position(0)) +
                                            static_cast<std::size_t>(match.length(0)));
  if (!rest.empty() && rest.front() == '"') {
    return readStringLiterals(rest);
  }
  // A macro: find its #define and read the literals after the name.
  std::size_t nameEnd = 0;
  while (nameEnd < rest.size() &&
         (std::isalnum(static_cast<unsigned char>(rest[nameEnd])) != 0 || rest[nameEnd] == '_')) {
    ++nameEnd;
  }
  // The word boundary keeps a macro named ROOT from matching the #define of ROOT2.
  const std::regex define("#\\s*define\\s+" + std::string(rest.substr(0, nameEnd)) + "\\b");
  if (!std::regex_search(text.begin(), text.end(), match, define)) {
    return {};
  }
  return readStringLiterals(text.substr(static_cast<std::size_t>(match.position(0)) +
                                        static_cast<std::size_t>(match.length(0))));
}

CompileResult ShaderCompiler::compile(std::string_view sourceName, std::string_view text,
                                      std::string_view entryPoint, std::string_view profile) const {
  // A text handed over with its terminating zero byte ends there.
  const std::string source(text.substr(0, text.find('\0')));
  const ProfileStage* stage = nullptr;
  for (const ProfileStage& candidate : profileStages) {
    if (profile.starts_with(candidate.prefix)) {
      stage = &candidate;
    }
  }
  if (stage == nullptr) {
    return failure(sourceName, "unknown target profile '" + std::string(profile) + "'");
  }
  // Libraries leave before the entry-point and root-signature checks, which apply only to raster
  // programs.
  if (stage->stage == ShaderStage::LIBRARY) {
    return compileLibrary(sourceName, source, check_);
  }
  if (stage->stage != ShaderStage::VERTEX && stage->stage != ShaderStage::PIXEL) {
    return failure(sourceName, "profile '" + std::string(profile) +
                                   "': softgpu has only vertex and pixel stages");
  }
  if (!textHasFunction(source, entryPoint)) {
    return failure(sourceName, "entry point '" + std::string(entryPoint) + "' not found");
  }
  const std::string programName = nativeProgramName(source);
  if (programName.empty()) {
    return failure(sourceName, "the text names no native program ('// softgpu-program: <name>')");
  }
  const RasterProgram* program = findRasterProgram(programName);
  if (program == nullptr) {
    return failure(sourceName, "no native program '" + programName + "' is registered");
  }
  // The program is registered with one entry for each of the two stages, so asking for its vertex
  // entry under a pixel profile fails here.
  if (entryFor(*program, stage->stage) != entryPoint) {
    return failure(sourceName, "native program '" + programName + "' has no entry point '" +
                                   std::string(entryPoint) + "' for profile '" +
                                   std::string(profile) + "'");
  }

  auto bytecode = std::make_shared<ShaderBytecode>();
  bytecode->program = program;
  bytecode->stage = stage->stage;
  bytecode->entryPoint = entryPoint;
  bytecode->rootSignatureText = declaredRootSignature(source);
  if (bytecode->rootSignatureText.empty()) {
    return failure(sourceName, "the text declares no RootSignature attribute");
  }
  // The parser reports faults by throwing; catching here keeps them in the CompileResult like the
  // other failures.
  try {
    bytecode->rootSignature = parseRootSignature(bytecode->rootSignatureText);
  } catch (const RootSignatureSyntaxError& error) {
    return failure(sourceName, error.what());
  }
  // Needs the parsed signature, so it can only run after the block above.
  if (const std::string missing = undeclaredRegister(*program, bytecode->rootSignature);
      !missing.empty()) {
    return failure(sourceName, "native program '" + programName + "' reads " + missing +
                                   ", which the root signature \"" + bytecode->rootSignatureText +
                                   "\" does not declare");
  }
  if (const std::string mismatch =
          textMismatch(sourceName, source, programName, program->writtenFrom, check_);
      !mismatch.empty()) {
    return failure(sourceName, mismatch);
  }
  return {std::move(bytecode), {}};
}

}  // namespace softgpu
