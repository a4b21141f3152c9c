# Writes a C++ source holding the given GLSL files as byte arrays, keyed by
# their path below the content folder ("shaders/post.fs", "done/outro.fs",
# "pieces/noise.glsl"), as they stand: the shader store puts the pieces in.
# Run as: cmake -DCONTENT_DIR=... -DOUTPUT=... -DKEYS="a;b" -P EmbedShaders.cmake
set(body "// Generated from the GLSL files in content/; do not edit.\n#include \"content/EmbeddedShaders.h\"\n\nnamespace content {\nnamespace {\n")
set(table "")
set(index 0)
foreach(key IN LISTS KEYS)
    file(READ "${CONTENT_DIR}/${key}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
    string(APPEND body "const char kText${index}[] = {\n${bytes}0};\n")
    string(APPEND table "    {\"${key}\", kText${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nconst EmbeddedShader kEmbeddedShaders[] = {\n${table}};\nconst size_t kEmbeddedShaderCount = ${index};\n\n}  // namespace content\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
