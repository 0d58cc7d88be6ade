# SPDX-License-Identifier: MIT
# libzoramel: the C interface (lib/zoramel.h, layer zoramel_lib) with the layers it stands on, as
# a shared library that exports the interface alone and as a static library that holds all of
# them, with a pkg-config file; installed as the components `library` (the shared object) and
# `development` (header, static library, the shared object's link name, pkg-config file,
# example).
include(CheckLinkerFlag)

# The header's version macros are the project's version.
file(STRINGS ${CMAKE_SOURCE_DIR}/lib/zoramel.h ZORAMEL_HEADER_VERSION
     REGEX "^#define ZORAMEL_VERSION_(MAJOR|MINOR|PATCH) [0-9]+$")
string(REGEX REPLACE "[^\n;]*_(MAJOR|MINOR|PATCH) ([0-9]+)" "\\2" ZORAMEL_HEADER_VERSION
       "${ZORAMEL_HEADER_VERSION}")
string(REPLACE ";" "." ZORAMEL_HEADER_VERSION "${ZORAMEL_HEADER_VERSION}")
if(NOT ZORAMEL_HEADER_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "lib/zoramel.h says version ${ZORAMEL_HEADER_VERSION}, "
                      "the project ${PROJECT_VERSION}")
endif()

# The layers the interface stands on, in link order; the device (zoramel_device) is not one.
set(ZORAMEL_LIBRARY_LAYERS zoramel_lib zoramel_audio zoramel_player zoramel_song zoramel_data
    zoramel_synth)

# The shared object: the interface's objects and, from the layers' archives, only what they use.
add_library(zoramel_shared SHARED $<TARGET_OBJECTS:zoramel_lib>)
target_link_libraries(zoramel_shared PRIVATE zoramel_audio zoramel_data)
set_target_properties(zoramel_shared PROPERTIES OUTPUT_NAME zoramel VERSION ${PROJECT_VERSION}
                      SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(zoramel_shared INTERFACE ${CMAKE_SOURCE_DIR}/lib)
# An ELF linker that takes a version script hides every symbol but the interface's (the layers'
# own are hidden already; this hides the standard library's template code they instantiate) and
# refuses undefined symbols, so that nothing of the device slips in. A Windows DLL exports what
# ZORAMEL_API marks (dllexport) and nothing else anyway.
if(NOT WIN32 AND NOT APPLE)
  set(ZORAMEL_EXPORT_MAP ${CMAKE_SOURCE_DIR}/lib/zoramel.map)
  check_linker_flag(CXX "-Wl,--version-script=${ZORAMEL_EXPORT_MAP}"
                    ZORAMEL_LINKER_VERSION_SCRIPT)
  if(ZORAMEL_LINKER_VERSION_SCRIPT)
    target_link_options(zoramel_shared PRIVATE "-Wl,--version-script=${ZORAMEL_EXPORT_MAP}")
    set_property(TARGET zoramel_shared APPEND PROPERTY LINK_DEPENDS ${ZORAMEL_EXPORT_MAP})
  endif()
  check_linker_flag(CXX "-Wl,--no-undefined" ZORAMEL_LINKER_NO_UNDEFINED)
  if(ZORAMEL_LINKER_NO_UNDEFINED AND NOT (ZORAMEL_SANITIZE OR ZORAMEL_TSAN OR ZORAMEL_FUZZ))
    target_link_options(zoramel_shared PRIVATE "-Wl,--no-undefined")
  endif()
endif()

# The static library holds every object of those layers, so that -lzoramel alone links.
set(ZORAMEL_LIBRARY_OBJECTS)
foreach(layer ${ZORAMEL_LIBRARY_LAYERS})
  list(APPEND ZORAMEL_LIBRARY_OBJECTS $<TARGET_OBJECTS:${layer}>)
endforeach()
add_library(zoramel_static STATIC ${ZORAMEL_LIBRARY_OBJECTS})
set_target_properties(zoramel_static PROPERTIES OUTPUT_NAME zoramel)
target_include_directories(zoramel_static INTERFACE ${CMAKE_SOURCE_DIR}/lib)
target_compile_definitions(zoramel_static INTERFACE ZORAMEL_STATIC)
target_link_libraries(zoramel_static INTERFACE Threads::Threads m)

# The pkg-config file, written as it is installed, with the prefix it is installed under (the
# packages': /usr).
set(ZORAMEL_PC_TEMPLATE ${CMAKE_SOURCE_DIR}/cmake/zoramel.pc.in)
install(CODE "
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(ZORAMEL_LIBDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
  set(ZORAMEL_INCLUDEDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}\")
  set(pc \"\$ENV{DESTDIR}\${ZORAMEL_LIBDIR}/pkgconfig/zoramel.pc\")
  configure_file(\"${ZORAMEL_PC_TEMPLATE}\" \"\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
  message(STATUS \"Installing: \${pc}\")" COMPONENT development)

install(TARGETS zoramel_shared
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS zoramel_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES lib/zoramel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES examples/play_to_wav.c examples/visualiser.c examples/sdl_player.cpp
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libzoramel-dev/examples
        COMPONENT development)
