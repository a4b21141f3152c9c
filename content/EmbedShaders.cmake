# Writes a C++ source holding the given GLSL files as byte arrays, keyed by
# their path below the content folder ("shaders/post.fs", "done/outro.fs",
# "pieces/noise.glsl"), as they stand: the shader store puts the pieces in.
# With GLSL_ES on (WebGL2), a stage's opening empty line and "#version 430"
# become "#version 300 es", which must be the first line, and a line of
# default precisions, so every later line keeps its number.
# Run as: cmake -DCONTENT_DIR=... -DOUTPUT=... -DKEYS="a;b" [-DGLSL_ES=ON] -P EmbedShaders.cmake
# "\n#version 430\n", and its GLSL ES replacement, as hex.
set(desktopOpening "0a2376657273696f6e203433300a")
string(HEX "#version 300 es\nprecision highp float; precision highp int; precision highp sampler2D;\n"
       esOpening)
set(body "// Generated from the GLSL files in content/; do not edit.\n#include \"content/EmbeddedShaders.h\"\n\nnamespace content {\nnamespace {\n")
set(table "")
set(index 0)
foreach(key IN LISTS KEYS)
    file(READ "${CONTENT_DIR}/${key}" hex HEX)
    if(GLSL_ES)
        string(REGEX REPLACE "^${desktopOpening}" "${esOpening}" hex "${hex}")
    endif()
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
