# SPDX-License-Identifier: MIT
# Read by cpack as it makes the packages: the maintainer's address, from DEBEMAIL (see
# cmake/debian_packages.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  if("$ENV{DEBEMAIL}" STREQUAL "")
    message(FATAL_ERROR "zoramel's Debian packages: set DEBEMAIL to the address at which the "
                        "packages' users reach you, their maintainer (e.g. "
                        "DEBEMAIL=you@your.domain cpack -G DEB)")
  endif()
  set(CPACK_PACKAGE_CONTACT "The zoramel developers <$ENV{DEBEMAIL}>")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
endif()
