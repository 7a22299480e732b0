# Writes OUTPUT, a C++ source whose function FUNCTION returns the text of INPUT: a file the
# program ships beside itself, built in as well so that the program works without it.
# Run as: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -DHEADER=... -P EmbedText.cmake
file(READ "${INPUT}" content)
string(FIND "${content}" ")EMBEDDED\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's end marker")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// Made at build time from ${name}; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "const char* ${FUNCTION}() {\n"
  "    return R\"EMBEDDED(${content})EMBEDDED\";\n"
  "}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
