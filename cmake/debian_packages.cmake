# SPDX-License-Identifier: MIT
# Three Debian packages (cpack -G DEB): the program (zoramel), the shared library (libzoramel1)
# and what building against it takes (libzoramel-dev: header, static library, the shared
# object's link name, pkg-config file, examples). Each holds the copyright file and the
# changelog in its doc directory.
#
# The maintainer is "The zoramel developers" at the address in DEBEMAIL, read when the packages
# are made, as Debian's own tools read it: the project has no address of its own to write in, and
# whoever builds packages for others answers for them. cpack stops without it.
set(ZORAMEL_LIBRARY_PACKAGE libzoramel${PROJECT_VERSION_MAJOR})

# The changelog, compressed (gzip -9n: no name or time in it) into a package's doc directory,
# signed with the packager's address; written only when DEBEMAIL says who that is.
function(zoramel_install_changelog component directory)
  install(CODE "
    if(NOT \"\$ENV{DEBEMAIL}\" STREQUAL \"\")
      set(ZORAMEL_PACKAGER \"\$ENV{DEBEMAIL}\")
      set(doc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${directory}\")
      configure_file(\"${CMAKE_SOURCE_DIR}/cmake/changelog.in\" \"\${doc}/changelog\" @ONLY)
      execute_process(COMMAND \"${GZIP}\" -9nf \"\${doc}/changelog\" COMMAND_ERROR_IS_FATAL ANY)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${doc}/changelog.gz\")
    endif()" COMPONENT ${component})
endfunction()

set(ZORAMEL_DOC_ROOT ${CMAKE_INSTALL_DATAROOTDIR}/doc)
foreach(package_component IN ITEMS "zoramel;program" "${ZORAMEL_LIBRARY_PACKAGE};library"
                                   "libzoramel-dev;development")
  list(GET package_component 0 package)
  list(GET package_component 1 component)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright DESTINATION ${ZORAMEL_DOC_ROOT}/${package}
          COMPONENT ${component})
  if(GZIP)
    zoramel_install_changelog(${component} ${ZORAMEL_DOC_ROOT}/${package})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoramel)
# Installed as DESTDIR + /usr, so that what the install writes with its prefix in it (the
# pkg-config file) says /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/debian_packager.cmake)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME zoramel)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${ZORAMEL_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzoramel-dev)
# Each package's description: its summary line, then a paragraph.
string(CONCAT CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "console music demo with a built-in sample synthesiser and module player\n"
    "zoramel synthesises its instruments at start-up and plays its own XM song\n"
    "on the sound card or into a file; it also plays and renders XM, MOD and S3M\n"
    "modules as their trackers play them, and makes demos of your own songs.")
string(CONCAT CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "module player and sample synthesiser of the zoramel demo (C library)\n"
    "libzoramel loads XM, MOD and S3M modules and renders them at any rate from\n"
    "8000 to 192000 Hz by the demo's rules or their trackers', and renders the\n"
    "demo's synthesised instruments and patch texts.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "module player and sample synthesiser of the zoramel demo (development files)\n"
    "The header zoramel.h, the static library, the pkg-config file and example\n"
    "programs for libzoramel.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_MULTIARCH same)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_MULTIARCH same)
# A static link takes the C++ runtime and the C library's development files besides the
# library's: the static library holds C++ objects built by this compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REGEX MATCH "^[0-9]+" ZORAMEL_GXX_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
  set(ZORAMEL_CXX_RUNTIME_DEV "libstdc++-${ZORAMEL_GXX_MAJOR}-dev")
else()
  set(ZORAMEL_CXX_RUNTIME_DEV "libstdc++-dev")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${ZORAMEL_LIBRARY_PACKAGE} (= ${PROJECT_VERSION}), ${ZORAMEL_CXX_RUNTIME_DEV}, libc6-dev")
# dpkg-shlibdeps (dpkg-dev) derives the exact library dependencies, libc6 included, from the
# binary; without it the list is written out.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libasound2 (>= 1.2), libsndfile1 (>= 1.2), libstdc++6 (>= 12), libc6 (>= 2.34)")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libstdc++6 (>= 12), libc6 (>= 2.34)")
endif()

# The library package says which of its versions provide libzoramel.so.1: a shlibs file, and a
# symbols file made from the library's version script (each call with the version that added
# it), and it has the linker cache rebuilt through dpkg's ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
file(STRINGS ${CMAKE_SOURCE_DIR}/lib/zoramel.map ZORAMEL_MAP_LINES)
string(CONCAT ZORAMEL_SYMBOLS
    "libzoramel.so.${PROJECT_VERSION_MAJOR} ${ZORAMEL_LIBRARY_PACKAGE} #MINVER#\n"
    "* Build-Depends-Package: libzoramel-dev\n")
foreach(line IN LISTS ZORAMEL_MAP_LINES)
  if(line MATCHES "^(ZORAMEL_([0-9]+)\\.([0-9]+)) {")
    set(version_node ${CMAKE_MATCH_1})
    set(since "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.0")
    string(APPEND ZORAMEL_SYMBOLS " ${version_node}@${version_node} ${since}\n")
  elseif(line MATCHES "^ +(zoramel_[a-z0-9_]+);")
    string(APPEND ZORAMEL_SYMBOLS " ${CMAKE_MATCH_1}@${version_node} ${since}\n")
  endif()
endforeach()
set(ZORAMEL_CONTROL ${CMAKE_BINARY_DIR}/debian-control)
file(WRITE ${ZORAMEL_CONTROL}/symbols "${ZORAMEL_SYMBOLS}")
file(WRITE ${ZORAMEL_CONTROL}/triggers "activate-noawait ldconfig\n")
# CPack (3.25) also writes a postinst and a postrm that call ldconfig for a library under
# /usr/lib, which lintian notes (maintscript-calls-ldconfig): redundant beside the trigger, and
# harmless. Scripts of the package's own would silence it only by being empty, which lintian
# notes too (maintainer-script-empty).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${ZORAMEL_CONTROL}/symbols;${ZORAMEL_CONTROL}/triggers")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped as Debian strips its packages' binaries: without debugging symbols, and without the
# compiler's .comment section (its name and version in every object).
set(CPACK_STRIP_FILES ON)
find_program(ZORAMEL_STRIP NAMES strip)
if(ZORAMEL_STRIP)
  foreach(binary_component IN ITEMS "${CMAKE_INSTALL_BINDIR}/zoramel;program"
          "${CMAKE_INSTALL_LIBDIR}/libzoramel.so.${PROJECT_VERSION};library"
          "${CMAKE_INSTALL_LIBDIR}/libzoramel.a;development")
    list(GET binary_component 0 binary)
    list(GET binary_component 1 component)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${ZORAMEL_STRIP}\" --strip-debug --remove-section=.comment
                        --enable-deterministic-archives
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${binary}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT ${component})
  endforeach()
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
