#pragma once
// The hash a native program keeps of the HLSL text it was written from, so that compiling
// an edited text fails instead of running the old program in silence.

#include <cstdint>
#include <string>
#include <string_view>

namespace softgpu {

// 64-bit FNV-1a over the text with each "\r\n" and each lone "\r" read as "\n": a checkout
// with other line endings hashes alike.
std::uint64_t hashProgramText(std::string_view text);

// "0x" and 16 hexadecimal digits, as the hash is written beside a program.
std::string textHashName(std::uint64_t hash);

}  // namespace softgpu
