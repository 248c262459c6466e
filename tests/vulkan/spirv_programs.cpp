/*
 * Compiles an HLSL text to two SPIR-V modules by running the glslang command-line tool on
 * temporary files. The text is written to a directory of this process, compiled once per stage,
 * read back as 32-bit words and, if asked, patched so that fmod behaves as in HLSL. Calls in one
 * process share that directory and remove it at the end, so they must not overlap.
 */
#include "spirv_programs.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vulkan_test {
namespace {

constexpr std::uint32_t opFRem = 140;
constexpr std::uint32_t opFMod = 141;
// A module starts with five words (magic number, version, generator, id bound, schema), so the
// first instruction is at index 5.
constexpr std::size_t headerWords = 5;

// A file whose size cannot be read gives an empty string and no exception, so a missing log does
// not hide the compile error being reported.
std::string readFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::string bytes(error ? 0 : size, '\0');
  std::ifstream(path, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::vector<std::uint32_t> compileEntry(const std::filesystem::path& source,
                                        const std::string& stage, const std::string& entry) {
  // The stage is part of the name, so the vertex and pixel outputs and logs of one source do not
  // overwrite each other.
  const std::filesystem::path output = source.string() + "." + stage + ".spv";
  const std::filesystem::path log = output.string() + ".log";
  std::ostringstream command;
  // Streaming a filesystem path writes it in double quotes, which keeps a path with spaces one
  // argument for the shell.
  command << GLSLANG_VALIDATOR << " -D -V -S " << stage << " -e " << entry
          << " --hlsl-offsets --shift-cbuffer-binding 0"
          << " --shift-texture-binding " << textureBindingShift << " --shift-sampler-binding "
          << samplerBindingShift << " -o " << output << ' ' << source << " > " << log << " 2>&1";
  if (std::system(command.str().c_str()) != 0) {
    throw std::runtime_error("glslang cannot compile " + entry + " of " + source.string() + ":\n" +
                             readFile(log));
  }
  const std::string bytes = readFile(output);
  std::vector<std::uint32_t> words(bytes.size() / sizeof(std::uint32_t));
  std::memcpy(words.data(), bytes.data(), words.size() * sizeof(std::uint32_t));
  return words;
}

}  // namespace

// glslang's HLSL front end turns fmod into OpFMod, whose result takes the divisor's sign
// (x - y * floor(x / y)); HLSL's fmod keeps the dividend's sign (x - y * trunc(x / y)),
// which is OpFRem. The circles text depends on it: its rings wait while the dividend is
// negative. Both instructions take the same operands.
int useTruncatedRemainders(std::vector<std::uint32_t>& module) {
  int replaced = 0;
  for (std::size_t at = headerWords; at < module.size();) {
    // An instruction's first word holds its length in words, itself included, in the high half and
    // its opcode in the low half.
    const std::uint32_t wordCount = module[at] >> 16;
    if ((module[at] & 0xFFFFu) == opFMod) {
      // Only the opcode changes: 0x0005008D becomes 0x0005008C, and the operands stay. For
      // fmod(-1, 3) the result goes from 2 to -1.
      module[at] = (wordCount << 16) | opFRem;
      ++replaced;
    }
    // A length of zero would leave the index where it is and the loop would never end.
    if (wordCount == 0) {
      throw std::runtime_error("a SPIR-V instruction of no words");
    }
    at += wordCount;
  }
  return replaced;
}

SpirvProgram compileHlslText(std::string_view name, std::string_view text, bool hlslRemainders) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("glowroom-vulkan-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  const std::filesystem::path source = directory / (std::string(name) + ".hlsl");
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before glslang opens it.
  std::ofstream(source, std::ios::binary) << text;
  SpirvProgram program;
  program.vertex = compileEntry(source, "vert", "VSMain");
  program.pixel = compileEntry(source, "frag", "PSMain");
  if (hlslRemainders) {
    program.truncatedRemainders =
        useTruncatedRemainders(program.vertex) + useTruncatedRemainders(program.pixel);
  }
  std::filesystem::remove_all(directory);
  return program;
}

}  // namespace vulkan_test
