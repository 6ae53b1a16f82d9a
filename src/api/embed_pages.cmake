# Turns the page files into a C++ source that defines embeddedPages().
#   cmake -DWEB_DIR=<folder> "-DNAMES=<name>|<name>|..." -DOUTPUT=<file.cpp> -P embed_pages.cmake
# The names come on the command line, so that a file added to or removed from
# the folder changes the command and the build runs it again. A file that no
# longer exists is left out (and then not served).
string(REPLACE "|" ";" names "${NAMES}")

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS names)
  set(file "${WEB_DIR}/${name}")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    continue()
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # The trailing 0 keeps an empty file's array legal; it is not part of the file.
  string(APPEND arrays "const unsigned char page${index}[] = {\n${bytes}0};\n\n")
  string(APPEND entries
         "        {\"${name}\", std::string_view(reinterpret_cast<const char*>(page${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(index EQUAL 0)
  set(table "    return {};\n")
else()
  set(table "    static const PageFile pages[] = {\n${entries}    };\n    return pages;\n")
endif()

set(source "// Generated from web/ by src/api/embed_pages.cmake; do not edit.
#include \"api/pages.h\"

namespace orvane::api {
namespace {

${arrays}}  // namespace

std::span<const PageFile> embeddedPages() {
${table}}

}  // namespace orvane::api
")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
