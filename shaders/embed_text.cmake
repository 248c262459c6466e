# cmake -DINPUT=<file.hlsl> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_text.cmake
# Writes a C++ source defining shaders::<name> as the text of the file.
file(READ "${INPUT}" text)
set(delimiter "glowroom_hlsl")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}.\n"
  "#include \"shaders/embedded_texts.h\"\n\n"
  "namespace shaders {\n"
  "extern const std::string_view ${SYMBOL} = R\"${delimiter}(${text})${delimiter}\";\n"
  "}  // namespace shaders\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
