# SPDX-License-Identifier: Apache-2.0
# Debian ships cpp-httplib as a compiled library described by pkg-config only.
if(NOT TARGET httplib::httplib)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    add_library(httplib::httplib ALIAS PkgConfig::CPPHTTPLIB)
endif()
