# SPDX-License-Identifier: MIT
# The embedded song: data/song.xmt is compiled to an XM module at build time by song_compiler,
# and the module's bytes are linked into zoramel_embedded_song as read-only data (an assembler
# .incbin) with the stream that serves them (song/embedded_song_linux.cpp). The compiler links only the
# song layer without them, so the module can be made before anything that embeds it.
add_executable(song_compiler ${CMAKE_SOURCE_DIR}/tools/song_compiler.cpp)
target_link_libraries(song_compiler PRIVATE zoramel_song)

set(ZORAMEL_SONG_SOURCE ${CMAKE_SOURCE_DIR}/data/song.xmt)
set(ZORAMEL_SONG_XM ${CMAKE_BINARY_DIR}/song.xm)
add_custom_command(
  OUTPUT ${ZORAMEL_SONG_XM}
  COMMAND song_compiler ${ZORAMEL_SONG_SOURCE} ${ZORAMEL_SONG_XM}
  DEPENDS song_compiler ${ZORAMEL_SONG_SOURCE}
  COMMENT "Compiling data/song.xmt to song.xm"
  VERBATIM)
add_custom_target(zoramel_song_xm DEPENDS ${ZORAMEL_SONG_XM})

configure_file(${CMAKE_SOURCE_DIR}/cmake/embedded_song.S.in ${CMAKE_BINARY_DIR}/embedded_song.S
               @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/embedded_song.S PROPERTIES
  OBJECT_DEPENDS ${ZORAMEL_SONG_XM})
add_library(zoramel_embedded_song STATIC ${CMAKE_SOURCE_DIR}/song/embedded_song_linux.cpp
            ${CMAKE_BINARY_DIR}/embedded_song.S)
target_link_libraries(zoramel_embedded_song PUBLIC zoramel_song)
add_dependencies(zoramel_embedded_song zoramel_song_xm)
