# The embedded song: data/song.xmt is compiled to an XM module at build time by song_compiler,
# and the module's bytes are linked into zoramel_core as read-only data (an assembler .incbin).
# The compiler is built from its own few sources, not from zoramel_core, so that the library can
# depend on its output without a cycle.
add_executable(song_compiler
  ${CMAKE_SOURCE_DIR}/tools/song_compiler.cpp
  ${CMAKE_SOURCE_DIR}/song/song_text.cpp
  ${CMAKE_SOURCE_DIR}/song/xm_writer.cpp
  ${CMAKE_SOURCE_DIR}/song/song.cpp)
target_include_directories(song_compiler PRIVATE ${CMAKE_SOURCE_DIR})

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
target_sources(zoramel_core PRIVATE ${CMAKE_BINARY_DIR}/embedded_song.S)
add_dependencies(zoramel_core zoramel_song_xm)
