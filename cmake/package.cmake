# Debian packages through CPack (cpack -G DEB in a build configured with
# CMAKE_INSTALL_PREFIX=/usr): one package per install component.
#   libdaxbase1            runtime   the shared library
#   libdaxbase-dev         dev       headers, static library, CMake and pkg-config files,
#                                    the examples
#   lua-daxsound           module    daxsound.so in lib/<triplet>/lua/5.3, where lua5.3 looks
#   lua-daxbase            basemodule  daxbase.so beside it, on the shared library
#   libapp-sound0-standin  standin   the stand-in sound library, a test double
#   libdaxbase-doc         doc       the API reference, README and CHANGELOG (Architecture:
#                                    all; only with DAX_PACKAGE_DOC)
# The stand-in's package is made for every architecture, a cross build's too; without
# DAX_INSTALL_STANDIN its files go only into the package, never into a plain install.
# The module needs libapp-sound.so.0, which on a device comes from its sound service and
# from no Debian package, so lua-daxsound only suggests it: a hard dependency could not be
# met there, and a recommendation would pull the stand-in onto the device. The stand-in
# provides the virtual libapp-sound0 and conflicts with any other provider of it.
set(DAX_DEB_RELEASE 1)
set(DAX_DEB_VERSION ${PROJECT_VERSION}-${DAX_DEB_RELEASE})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev module basemodule standin)
if(DAX_PACKAGE_DOC)
  list(APPEND CPACK_COMPONENTS_ALL doc)
endif()
set(CPACK_PACKAGE_NAME daxbase)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(DAX_PACKAGE_CONTACT "daxbase developers <daxbase-dev@example.org>" CACHE STRING
  "Maintainer of the Debian packages and upstream contact, as: name <address>")
set(CPACK_PACKAGE_CONTACT ${DAX_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DAX_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module's libapp-sound.so.0 belongs to no package: the stand-in in the build tree
# answers dpkg-shlibdeps' search for it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
# dpkg-shlibdeps searches the packages' architecture, not this machine's.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian/cpack_env.cmake)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libdaxbase1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "general-purpose C++ base library
daxbase offers byte streams with text tools (words, lines, quoted texts,
comparison, search and replace, key-value settings, GBK and UTF-8
characters) over memory buffers, buffered files, paged memory files and
concatenated streams, a string list, a typed callback, a path and
directory manager, a Lua 5.3 state wrapper with cooperative time slicing,
a thin POSIX layer and a levelled log with soft assertions.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libdaxbase-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libdaxbase1 (= ${DAX_DEB_VERSION}), liblua5.3-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "general-purpose C++ base library (development files)
daxbase offers byte streams with text tools, a string list, a typed
callback, a path and directory manager, a Lua 5.3 state wrapper, a thin
POSIX layer and a levelled log.
This package holds the headers, the static library, the CMake package
(find_package(daxbase)) and the pkg-config file.")

set(CPACK_DEBIAN_MODULE_PACKAGE_NAME lua-daxsound)
set(CPACK_DEBIAN_MODULE_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_MODULE_PACKAGE_SUGGESTS "lua5.3, libapp-sound0 | libapp-sound0-standin")
set(CPACK_COMPONENT_MODULE_DESCRIPTION "Lua 5.3 module attaching to the device's sound service
require of daxsound attaches the host process to the device's sound
service, switches on mixing of the audio source and prints one line per
call with its result. The module needs libapp-sound.so.0 from the sound
service, or from libapp-sound0-standin on machines without it.")

# daxbase.so needs libdaxbase.so.1 of the same build: its symbols are the library's C++
# interface, so the dependency is on that one version (dpkg-shlibdeps finds the library
# only in the build tree, where it has no package).
set(CPACK_DEBIAN_BASEMODULE_PACKAGE_NAME lua-daxbase)
set(CPACK_DEBIAN_BASEMODULE_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_BASEMODULE_PACKAGE_DEPENDS "libdaxbase1 (= ${DAX_DEB_VERSION})")
set(CPACK_DEBIAN_BASEMODULE_PACKAGE_SUGGESTS lua5.3)
set(CPACK_COMPONENT_BASEMODULE_DESCRIPTION "Lua 5.3 module of the daxbase library's tools for scripts
require of daxbase gives a script the library's conversion between GBK
(code page 936) and UTF-8, lenient or strict, settings look-up (case
ignored, trimmed, byte-order mark and CR LF), directory walks with a Lua
callback, path normalisation and splitting, wildcard matching and the
creation of directory chains.")

set(CPACK_DEBIAN_STANDIN_PACKAGE_NAME libapp-sound0-standin)
set(CPACK_DEBIAN_STANDIN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_STANDIN_PACKAGE_PROVIDES libapp-sound0)
set(CPACK_DEBIAN_STANDIN_PACKAGE_CONFLICTS libapp-sound0)
set(CPACK_DEBIAN_STANDIN_PACKAGE_REPLACES libapp-sound0)
set(CPACK_COMPONENT_STANDIN_DESCRIPTION "stand-in for the device's sound service library (test double)
libapp-sound.so.0 for machines without the sound service: a development
machine, a test rig, a board brought up before the service is. Both calls
answer 0, or the decimal values of APP_SOUND_ATTACH_RESULT and
APP_SOUND_MIX_RESULT. It is a test double that a device image never
carries: on a device with the service it would shadow the real library.")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME libdaxbase-doc)
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DOC_DESCRIPTION "general-purpose C++ base library (documentation)
daxbase offers byte streams with text tools, a string list, a typed
callback, a path and directory manager, a Lua 5.3 state wrapper, a thin
POSIX layer and a levelled log.
This package holds the HTML API reference of the headers, the README and
the changelog.")

# The two library packages declare their sonames (shlibs) and let ldconfig run once.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/triggers
  ${PROJECT_BINARY_DIR}/debian/triggers COPYONLY)
foreach(component RUNTIME STANDIN)
  set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
endforeach()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Each package's copyright and compressed changelog, installed only into /usr, with the
# package's own files under /usr/share/doc/<package>: the examples (dev), the reference,
# README and CHANGELOG (doc). A component that only its package carries
# (dax_install_scope) is left out of a plain install there too.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in
  ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
  ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip failed on the package changelog")
endif()
if(DAX_SYSTEM_INSTALL)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(DAX_DOC_DIR_${upper}
      ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    dax_install_scope(${component} scope)
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright
      ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
      DESTINATION ${DAX_DOC_DIR_${upper}} COMPONENT ${component} ${scope})
  endforeach()
  # Documentation files are read, never run.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${DAX_DOC_DIR_DEV}/examples
    COMPONENT dev FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(DAX_PACKAGE_DOC)
    install(DIRECTORY ${DAX_DOC_HTML_DIR} DESTINATION ${DAX_DOC_DIR_DOC} COMPONENT doc)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
      DESTINATION ${DAX_DOC_DIR_DOC} COMPONENT doc)
  endif()
endif()

include(CPack)
