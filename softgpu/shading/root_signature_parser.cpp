/*
 * Turns root-signature text into a RootSignatureDesc by recursive descent. parseRootSignature
 * reads a comma-separated list of items, parseItem picks a reader by the item's first word, and
 * that reader consumes everything through its closing parenthesis. The readers share one Tokens
 * cursor, passed by reference, so each must leave it just past what it has read. Enumerated words
 * are matched against name tables by lookUp, and fields the text leaves out keep the values their
 * struct starts with. A syntax problem at any depth ends in Tokens::fail, which throws, so no
 * half-filled description is returned.
 */
#include "softgpu/shading/root_signature_parser.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace softgpu {
namespace {

template <class Value>
struct NamedValue {
  std::string_view name;
  Value value;
};

// The row "0" lets RootFlags(0) parse, since the tokenizer delivers the digit as an ordinary word.
constexpr NamedValue<RootSignatureFlags> rootFlagNames[] = {
    {"0", RootSignatureFlags::NONE},
    {"ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT", RootSignatureFlags::ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT},
    {"DENY_VERTEX_SHADER_ROOT_ACCESS", RootSignatureFlags::DENY_VERTEX_SHADER_ROOT_ACCESS},
    {"DENY_HULL_SHADER_ROOT_ACCESS", RootSignatureFlags::DENY_HULL_SHADER_ROOT_ACCESS},
    {"DENY_DOMAIN_SHADER_ROOT_ACCESS", RootSignatureFlags::DENY_DOMAIN_SHADER_ROOT_ACCESS},
    {"DENY_GEOMETRY_SHADER_ROOT_ACCESS", RootSignatureFlags::DENY_GEOMETRY_SHADER_ROOT_ACCESS},
    {"DENY_PIXEL_SHADER_ROOT_ACCESS", RootSignatureFlags::DENY_PIXEL_SHADER_ROOT_ACCESS},
    {"ALLOW_STREAM_OUTPUT", RootSignatureFlags::ALLOW_STREAM_OUTPUT},
    {"LOCAL_ROOT_SIGNATURE", RootSignatureFlags::LOCAL_ROOT_SIGNATURE},
};

constexpr NamedValue<ShaderVisibility> visibilityNames[] = {
    {"SHADER_VISIBILITY_ALL", ShaderVisibility::ALL},
    {"SHADER_VISIBILITY_VERTEX", ShaderVisibility::VERTEX},
    {"SHADER_VISIBILITY_HULL", ShaderVisibility::HULL},
    {"SHADER_VISIBILITY_DOMAIN", ShaderVisibility::DOMAIN},
    {"SHADER_VISIBILITY_GEOMETRY", ShaderVisibility::GEOMETRY},
    {"SHADER_VISIBILITY_PIXEL", ShaderVisibility::PIXEL},
};

constexpr NamedValue<Filter> filterNames[] = {
    {"FILTER_MIN_MAG_MIP_POINT", Filter::MIN_MAG_MIP_POINT},
    {"FILTER_MIN_MAG_POINT_MIP_LINEAR", Filter::MIN_MAG_POINT_MIP_LINEAR},
    {"FILTER_MIN_MAG_LINEAR_MIP_POINT", Filter::MIN_MAG_LINEAR_MIP_POINT},
    {"FILTER_MIN_MAG_MIP_LINEAR", Filter::MIN_MAG_MIP_LINEAR},
    {"FILTER_ANISOTROPIC", Filter::ANISOTROPIC},
};

constexpr NamedValue<TextureAddressMode> addressNames[] = {
    {"TEXTURE_ADDRESS_WRAP", TextureAddressMode::WRAP},
    {"TEXTURE_ADDRESS_MIRROR", TextureAddressMode::MIRROR},
    {"TEXTURE_ADDRESS_CLAMP", TextureAddressMode::CLAMP},
    {"TEXTURE_ADDRESS_BORDER", TextureAddressMode::BORDER},
    {"TEXTURE_ADDRESS_MIRROR_ONCE", TextureAddressMode::MIRROR_ONCE},
};

constexpr NamedValue<ComparisonFunc> comparisonNames[] = {
    {"COMPARISON_NEVER", ComparisonFunc::NEVER},
    {"COMPARISON_LESS", ComparisonFunc::LESS},
    {"COMPARISON_EQUAL", ComparisonFunc::EQUAL},
    {"COMPARISON_LESS_EQUAL", ComparisonFunc::LESS_EQUAL},
    {"COMPARISON_GREATER", ComparisonFunc::GREATER},
    {"COMPARISON_NOT_EQUAL", ComparisonFunc::NOT_EQUAL},
    {"COMPARISON_GREATER_EQUAL", ComparisonFunc::GREATER_EQUAL},
    {"COMPARISON_ALWAYS", ComparisonFunc::ALWAYS},
};

constexpr NamedValue<StaticBorderColor> borderNames[] = {
    {"STATIC_BORDER_COLOR_TRANSPARENT_BLACK", StaticBorderColor::TRANSPARENT_BLACK},
    {"STATIC_BORDER_COLOR_OPAQUE_BLACK", StaticBorderColor::OPAQUE_BLACK},
    {"STATIC_BORDER_COLOR_OPAQUE_WHITE", StaticBorderColor::OPAQUE_WHITE},
};

// Splits the text into words (names, registers, numbers) and the marks ( ) , = |.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // Returns the next token without consuming it, though leading white space is skipped for good.
  // An unreadable character throws, so an empty result can only mean the end of the text.
  // "CBV(b0)" is delivered as CBV, (, b0 and ).
  std::string_view peek() {
    skipSpace();
    if (position_ >= text_.size()) {
      return {};
    }
    const char c = text_[position_];
    if (c == '(' || c == ')' || c == ',' || c == '=' || c == '|') {
      return text_.substr(position_, 1);
    }
    std::size_t end = position_;
    while (end < text_.size() && isWordCharacter(text_[end])) {
      ++end;
    }
    // Returning an empty view for a character such as ';' would be taken for the end of the text,
    // so it has to throw here.
    if (end == position_) {
      fail("unexpected character '" + std::string(1, c) + "'");
    }
    return text_.substr(position_, end - position_);
  }

  // Consumes one token. The returned view points into the caller's text, not into this object, so
  // it stays usable after later calls for as long as that text lives.
  std::string_view next() {
    const std::string_view token = peek();
    if (token.empty()) {
      fail("unexpected end of text");
    }
    // peek has already moved position_ past the spaces, so adding the length lands just behind the
    // token.
    position_ += token.size();
    return token;
  }

  void expect(std::string_view wanted) {
    const std::string_view token = next();
    if (token != wanted) {
      fail("expected '" + std::string(wanted) + "' but found '" + std::string(token) + "'");
    }
  }

  // Consumes the token only on a match, which lets loops test for a separator and leave anything
  // else to the code after them. At the end of the text the empty token matches no mark and the
  // answer is false.
  bool accept(std::string_view wanted) {
    if (peek() == wanted) {
      next();
      return true;
    }
    return false;
  }

  bool atEnd() { return peek().empty(); }

  // Does not return, so lookUp can end with it in place of a value. The reported offset counts
  // from zero and lies behind the offending token if that was already consumed.
  [[noreturn]] void fail(const std::string& problem) const {
    throw RootSignatureSyntaxError("root signature \"" + std::string(text_) + "\": " + problem +
                                   " at character " + std::to_string(position_));
  }

 private:
  // Signs and the dot count as word characters so that -1.5 or 1e+3 stays one token. The cast
  // matters because isalnum is undefined for negative char values.
  static bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-' ||
           c == '+';
  }
  void skipSpace() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) {
      ++position_;
    }
  }

  // Only a view: the text must outlive the Tokens object.
  std::string_view text_;
  std::size_t position_ = 0;
};

// Consumes one word and compares it exactly, case included. Taking the array by reference lets the
// compiler deduce N, so the loop covers the whole table without a separate count.
template <class Value, std::size_t N>
Value lookUp(Tokens& tokens, const NamedValue<Value> (&names)[N]) {
  const std::string_view word = tokens.next();
  for (const auto& entry : names) {
    if (entry.name == word) {
      return entry.value;
    }
  }
  tokens.fail("unknown value '" + std::string(word) + "'");
}

// Reads a decimal number that must fill the whole word: "12" gives 12, while "12x", "0x10", "-1"
// and anything above 4294967295 fail. The caller has already consumed the word; tokens serves only
// to report the error.
std::uint32_t parseUnsigned(Tokens& tokens, std::string_view word) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops quietly at the first character it cannot use, so the end pointer needs
  // checking as well as the error code.
  if (error != std::errc() || end != word.data() + word.size()) {
    tokens.fail("expected a number but found '" + std::string(word) + "'");
  }
  return value;
}

float parseFloat(Tokens& tokens) {
  // strtof needs a terminating zero, which a view into the middle of the text does not have, hence
  // the copy.
  const std::string word(tokens.next());
  char* end = nullptr;
  const float value = std::strtof(word.c_str(), &end);
  // An end still at the start means nothing was converted; an end before the terminator means
  // trailing characters, as in "1.5x".
  if (end == word.c_str() || *end != '\0') {
    tokens.fail("expected a number but found '" + word + "'");
  }
  return value;
}

// A register such as "b0", "t12" or "s3" of the expected kind.
std::uint32_t parseRegister(Tokens& tokens, char kind) {
  const std::string_view word = tokens.next();
  // The shortest register is a letter and one digit. With kind 't', "t12" passes "12" on to
  // parseUnsigned, while "b0" fails on its letter.
  if (word.size() < 2 || word[0] != kind) {
    tokens.fail("expected a register " + std::string(1, kind) + "N but found '" +
                std::string(word) + "'");
  }
  return parseUnsigned(tokens, word.substr(1));
}

// Parses the comma-separated "name = value" options after the first argument, handing each
// name to `option`, which reads the value and returns false for a name it does not know.
template <class OptionReader>
void parseOptions(Tokens& tokens, OptionReader option) {
  // Each turn takes one comma and one option, so options may come in any order. Once no comma
  // follows, the closing parenthesis is due.
  while (tokens.accept(",")) {
    const std::string name(tokens.next());
    tokens.expect("=");
    if (!option(name)) {
      tokens.fail("unknown option '" + name + "'");
    }
  }
  tokens.expect(")");
}

// Flag words joined by | are consumed so that the option parses, but they are neither looked up in
// a table nor stored.
void skipDescriptorFlags(Tokens& tokens) {
  tokens.next();
  while (tokens.accept("|")) {
    tokens.next();
  }
}

RootSignatureFlags parseRootFlags(Tokens& tokens) {
  tokens.expect("(");
  auto flags = lookUp(tokens, rootFlagNames);
  while (tokens.accept("|")) {
    flags = flags | lookUp(tokens, rootFlagNames);
  }
  tokens.expect(")");
  return flags;
}

// Reads a CBV, SRV or UAV that stands directly in the signature, not in a table. The type and
// register letter arrive as a matching pair from parseItem, so CBV(t0) fails.
RootParameter parseRootDescriptor(Tokens& tokens, RootParameterType type, char kind) {
  RootParameter parameter;
  parameter.parameterType = type;
  tokens.expect("(");
  parameter.descriptor.shaderRegister = parseRegister(tokens, kind);
  parseOptions(tokens, [&](const std::string& name) {
    if (name == "space") {
      parameter.descriptor.registerSpace = parseUnsigned(tokens, tokens.next());
    } else if (name == "visibility") {
      parameter.shaderVisibility = lookUp(tokens, visibilityNames);
    } else if (name == "flags") {
      skipDescriptorFlags(tokens);
    } else {
      // parseOptions turns this false into the error that names the option.
      return false;
    }
    return true;
  });
  return parameter;
}

// Has its own loop instead of parseOptions because the register may stand anywhere among the
// options: (b0, num32BitConstants = 4) and (num32BitConstants = 4, b0) read the same.
RootParameter parseRootConstants(Tokens& tokens) {
  RootParameter parameter;
  parameter.parameterType = RootParameterType::CONSTANTS_32BIT;
  tokens.expect("(");
  bool first = true;
  bool haveRegister = false;
  // `first` admits the opening argument without a comma; every later turn, also after `continue`,
  // must start with one.
  while (first || tokens.accept(",")) {
    first = false;
    const std::string_view word = tokens.peek();
    // Only peeks, because the word may be an option name that the code below still has to consume.
    // None of the option names accepted here begins with b, so the letter is enough to tell a
    // register.
    if (!word.empty() && word[0] == 'b' && word != "b") {
      parameter.constants.shaderRegister = parseRegister(tokens, 'b');
      haveRegister = true;
      continue;
    }
    const std::string name(tokens.next());
    tokens.expect("=");
    if (name == "num32BitConstants") {
      parameter.constants.num32BitValues = parseUnsigned(tokens, tokens.next());
    } else if (name == "space") {
      parameter.constants.registerSpace = parseUnsigned(tokens, tokens.next());
    } else if (name == "visibility") {
      parameter.shaderVisibility = lookUp(tokens, visibilityNames);
    } else {
      tokens.fail("unknown option '" + name + "'");
    }
  }
  tokens.expect(")");
  if (!haveRegister) {
    tokens.fail("RootConstants needs a register bN");
  }
  return parameter;
}

// A range holds at least one descriptor, and its registers fit in the register numbers.
void checkRangeSize(Tokens& tokens, const DescriptorRange& range) {
  if (range.numDescriptors == 0) {
    tokens.fail("a descriptor range needs numDescriptors of at least 1");
  }
  // Subtracts instead of adding, since base plus count could wrap in 32 bits. With base 4294967295
  // a count of 1 passes (0 > 0 is false) and a count of 2 fails (1 > 0). The unbounded marker is
  // not a real count and is exempt.
  if (range.numDescriptors != UNBOUNDED_DESCRIPTORS &&
      range.numDescriptors - 1 > UINT32_MAX - range.baseShaderRegister) {
    tokens.fail("a descriptor range runs past the last register number");
  }
}

DescriptorRange parseRange(Tokens& tokens, DescriptorRangeType type, char kind) {
  DescriptorRange range;
  range.rangeType = type;
  tokens.expect("(");
  range.baseShaderRegister = parseRegister(tokens, kind);
  parseOptions(tokens, [&](const std::string& name) {
    if (name == "numDescriptors") {
      // The word is taken first and tested for its special spelling, because parseUnsigned would
      // reject "unbounded"; the offset below works the same way.
      const std::string_view count = tokens.next();
      range.numDescriptors =
          count == "unbounded" ? UNBOUNDED_DESCRIPTORS : parseUnsigned(tokens, count);
    } else if (name == "space") {
      range.registerSpace = parseUnsigned(tokens, tokens.next());
    } else if (name == "offset") {
      const std::string_view offset = tokens.next();
      range.offsetInDescriptorsFromTableStart = offset == "DESCRIPTOR_RANGE_OFFSET_APPEND"
                                                    ? DESCRIPTOR_RANGE_OFFSET_APPEND
                                                    : parseUnsigned(tokens, offset);
    } else if (name == "flags") {
      skipDescriptorFlags(tokens);
    } else {
      return false;
    }
    return true;
  });
  // The check waits for the closing parenthesis because numDescriptors may come after other
  // options or be left out.
  checkRangeSize(tokens, range);
  return range;
}

// Ranges keep the order of the text. The visibility applies to the table as a whole and may stand
// before, between or after them.
RootParameter parseDescriptorTable(Tokens& tokens) {
  RootParameter parameter;
  parameter.parameterType = RootParameterType::DESCRIPTOR_TABLE;
  tokens.expect("(");
  do {
    const std::string word(tokens.next());
    if (word == "CBV") {
      parameter.ranges.push_back(parseRange(tokens, DescriptorRangeType::CBV, 'b'));
    } else if (word == "SRV") {
      parameter.ranges.push_back(parseRange(tokens, DescriptorRangeType::SRV, 't'));
    } else if (word == "UAV") {
      parameter.ranges.push_back(parseRange(tokens, DescriptorRangeType::UAV, 'u'));
    } else if (word == "Sampler") {
      parameter.ranges.push_back(parseRange(tokens, DescriptorRangeType::SAMPLER, 's'));
    } else if (word == "visibility") {
      tokens.expect("=");
      parameter.shaderVisibility = lookUp(tokens, visibilityNames);
    } else {
      tokens.fail("unknown descriptor range '" + word + "'");
    }
  } while (tokens.accept(","));
  tokens.expect(")");
  // A table holding nothing but a visibility gets through the loop, so emptiness is tested
  // separately.
  if (parameter.ranges.empty()) {
    tokens.fail("a DescriptorTable needs at least one descriptor range");
  }
  return parameter;
}

StaticSamplerDesc parseStaticSampler(Tokens& tokens) {
  StaticSamplerDesc sampler;
  tokens.expect("(");
  sampler.shaderRegister = parseRegister(tokens, 's');
  parseOptions(tokens, [&](const std::string& name) {
    if (name == "filter") {
      sampler.filter = lookUp(tokens, filterNames);
    } else if (name == "addressU") {
      sampler.addressU = lookUp(tokens, addressNames);
    } else if (name == "addressV") {
      sampler.addressV = lookUp(tokens, addressNames);
    } else if (name == "addressW") {
      sampler.addressW = lookUp(tokens, addressNames);
    } else if (name == "mipLODBias") {
      sampler.mipLODBias = parseFloat(tokens);
    } else if (name == "maxAnisotropy") {
      sampler.maxAnisotropy = parseUnsigned(tokens, tokens.next());
    } else if (name == "comparisonFunc") {
      sampler.comparisonFunc = lookUp(tokens, comparisonNames);
    } else if (name == "borderColor") {
      sampler.borderColor = lookUp(tokens, borderNames);
    } else if (name == "minLOD") {
      sampler.minLOD = parseFloat(tokens);
    } else if (name == "maxLOD") {
      sampler.maxLOD = parseFloat(tokens);
    } else if (name == "space") {
      sampler.registerSpace = parseUnsigned(tokens, tokens.next());
    } else if (name == "visibility") {
      sampler.shaderVisibility = lookUp(tokens, visibilityNames);
    } else {
      return false;
    }
    return true;
  });
  return sampler;
}

// Parameters are appended in text order, which fixes their indices: in
// "RootFlags(0),CBV(b0),SRV(t0)" the CBV is parameter 0 and the SRV parameter 1. Flags and static
// samplers take no parameter index, and a second RootFlags replaces the first.
void parseItem(Tokens& tokens, RootSignatureDesc& desc) {
  const std::string word(tokens.next());
  if (word == "RootFlags") {
    desc.flags = parseRootFlags(tokens);
  } else if (word == "CBV") {
    desc.parameters.push_back(parseRootDescriptor(tokens, RootParameterType::CBV, 'b'));
  } else if (word == "SRV") {
    desc.parameters.push_back(parseRootDescriptor(tokens, RootParameterType::SRV, 't'));
  } else if (word == "UAV") {
    desc.parameters.push_back(parseRootDescriptor(tokens, RootParameterType::UAV, 'u'));
  } else if (word == "RootConstants") {
    desc.parameters.push_back(parseRootConstants(tokens));
  } else if (word == "DescriptorTable") {
    desc.parameters.push_back(parseDescriptorTable(tokens));
  } else if (word == "StaticSampler") {
    desc.staticSamplers.push_back(parseStaticSampler(tokens));
  } else {
    tokens.fail("unknown root-signature item '" + word + "'");
  }
}

}  // namespace

RootSignatureDesc parseRootSignature(std::string_view text) {
  Tokens tokens(text);
  RootSignatureDesc desc;
  // Blank text is valid and gives the default description; without this test parseItem would fail
  // on the missing word.
  if (tokens.atEnd()) {
    return desc;
  }
  // A comma commits to another item, so a trailing comma fails with "unexpected end of text".
  do {
    parseItem(tokens, desc);
  } while (tokens.accept(","));
  // Catches an item that follows without a comma, as in "CBV(b0) SRV(t0)".
  if (!tokens.atEnd()) {
    tokens.fail("unexpected '" + std::string(tokens.peek()) + "'");
  }
  return desc;
}

}  // namespace softgpu
