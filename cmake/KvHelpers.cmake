# The build's vocabulary. Sources are listed, never globbed: a unit that is added
# or moved is added to its folder's list (headers too, so they are exported and
# seen by moc).
#
# Layers: every library exports an include root of its own that holds only its
# own headers, under the spelling the code uses ("platform/Forms.h"). A target sees
# the roots of what it links and nothing else, so a unit that includes a header
# of a layer above its own does not compile.
#
# Editions: the targets whose code differs by edition (KV_EDITION) are built once
# per edition in KV_EDITIONS, from one configure and one build folder; their
# names end in the edition (kv_runtime_ed9), their binaries go to bin/ed<N>. The
# rest is built once.

# The folder the per-edition binaries and tests go to; beside the module it holds
# links to the edition-independent programs and modules, so each edition's folder
# looks like one installation.
function(kv_edition_bin_dir var edition)
  set(${var} ${CMAKE_BINARY_DIR}/bin/ed${edition} PARENT_SCOPE)
endfunction()

# kv_export_headers(<target> <folder> <headers...>): links the headers into the
# target's include root, ${CMAKE_BINARY_DIR}/include/<root>/<folder>/, and makes
# that root the target's public include folder. Headers in a subfolder keep it
# ("qt/X.h" becomes "<folder>/qt/X.h"). The root is made afresh at each configure,
# so a header that moved away is gone from it too.
function(kv_export_headers target folder)
  get_target_property(_root_name ${target} KV_INCLUDE_ROOT)
  set(_root ${CMAKE_BINARY_DIR}/include/${_root_name})
  get_property(_made GLOBAL PROPERTY KV_ROOT_MADE_${_root_name})
  if(NOT _made)
    file(REMOVE_RECURSE ${_root})
    file(MAKE_DIRECTORY ${_root})
    set_property(GLOBAL PROPERTY KV_ROOT_MADE_${_root_name} TRUE)
  endif()
  get_target_property(_known ${target} KV_INCLUDE_FOLDER)
  if(NOT _known)
    set_target_properties(${target} PROPERTIES KV_INCLUDE_FOLDER ${folder})
    target_include_directories(${target} PUBLIC ${_root})
  endif()
  foreach(_h ${ARGN})
    if(NOT _h MATCHES "\\.h$")
      continue()
    endif()
    get_filename_component(_abs ${_h} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${_abs})
    set(_link ${_root}/${folder}/${_rel})
    get_filename_component(_dir ${_link} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir})
    file(CREATE_LINK ${_abs} ${_link} SYMBOLIC)
  endforeach()
endfunction()

# kv_library(<target> FOLDER <folder> [ROOT <root>] [EDITION <n>] SOURCES <files...>
#            [PRIVATE_SOURCES <files...>] [LIBS <libs...>]): a static library of the
# layer <folder> (the first part of its headers' include spelling) with an include
# root of its own, named <root> (default: the target; the per-edition copies of a
# library share one). PRIVATE_SOURCES are compiled (and seen by moc) but their
# headers are not exported: the layer's own units include them by their path
# relative to the unit ("qt/X.h"), and no target above can reach them.
# EDITION compiles it with KV_EDITION=<n>, passed on to what links it.
function(kv_library name)
  cmake_parse_arguments(L "" "FOLDER;ROOT;EDITION" "SOURCES;PRIVATE_SOURCES;LIBS" ${ARGN})
  if(NOT L_FOLDER OR NOT L_SOURCES)
    message(FATAL_ERROR "kv_library(${name}): FOLDER and SOURCES are required")
  endif()
  if(NOT L_ROOT)
    set(L_ROOT ${name})
  endif()
  add_library(${name} STATIC ${L_SOURCES} ${L_PRIVATE_SOURCES})
  set_target_properties(${name} PROPERTIES KV_INCLUDE_ROOT ${L_ROOT})
  kv_export_headers(${name} ${L_FOLDER} ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  if(L_EDITION)
    target_compile_definitions(${name} PUBLIC KV_EDITION=${L_EDITION})
  endif()
endfunction()

# kv_library_sources(<target> <files...>): more units of a kv_library, such as
# those of one edition only; their headers join the target's include root (shared
# by the editions: a unit of the other edition that used one would fail to link).
function(kv_library_sources name)
  get_target_property(_folder ${name} KV_INCLUDE_FOLDER)
  target_sources(${name} PRIVATE ${ARGN})
  kv_export_headers(${name} ${_folder} ${ARGN})
endfunction()

# kv_module(<target> EXPORTS <map> SOURCES <files...> [LIBS <libs...>] [LINK_OPTIONS <opts...>]):
# a library a host loads by file name (<target>.so, no "lib" prefix) that exports
# only what the version script <map> lists. --exclude-libs keeps the symbols of the
# archives it links (kv_sdk and friends) from leaking out as well; --no-undefined
# turns a missing symbol into a link error instead of a load-time one.
function(kv_module name)
  cmake_parse_arguments(M "" "EXPORTS" "SOURCES;LIBS;LINK_OPTIONS" ${ARGN})
  if(NOT M_EXPORTS)
    message(FATAL_ERROR "kv_module(${name}): EXPORTS <version script> is required")
  endif()
  get_filename_component(_map ${M_EXPORTS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(_no_undefined -Wl,--no-undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (KV_SANITIZE OR KV_FUZZ))
    # clang puts the sanitizer runtime into the executable only: a sanitized module
    # refers to it by design.
    set(_no_undefined "")
  endif()
  add_library(${name} MODULE ${M_SOURCES})
  # Libraries shipped beside a module (Pictolib) are found there.
  set_target_properties(${name} PROPERTIES PREFIX "" BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${_map} -Wl,--exclude-libs,ALL ${_no_undefined} ${M_LINK_OPTIONS})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_map})
endfunction()

# kv_test(<name> SOURCES <files...> LIBS <libs...> [APP WIDGETS|CORE|NONE] [EDITION <n>]):
# one GoogleTest executable per subsystem; each test case becomes a CTest test.
# The entry point and the shared helpers come from tests/common. APP is the
# application object the run has: a QApplication (the default; widget tests run
# offscreen), a QCoreApplication, or none for code that must work without Qt.
# EDITION: a suite of per-edition code; it lands in bin/ed<n>, finds that edition's
# binaries there (KV_BIN_DIR), and its tests are named "ed<n>/Suite.Case".
function(kv_test name)
  cmake_parse_arguments(T "" "APP;EDITION" "SOURCES;LIBS" ${ARGN})
  if(NOT T_APP)
    set(T_APP WIDGETS)
  endif()
  if(NOT T_APP MATCHES "^(WIDGETS|CORE|NONE)$")
    message(FATAL_ERROR "kv_test(${name}): APP must be WIDGETS, CORE or NONE, not '${T_APP}'")
  endif()
  string(TOLOWER ${T_APP} _app)
  set(_bin ${CMAKE_BINARY_DIR}/bin)
  set(_prefix "")
  if(T_EDITION)
    kv_edition_bin_dir(_bin ${T_EDITION})
    set(_prefix "ed${T_EDITION}/")
  endif()
  # The build's folders live in one generated unit (BuildPaths.h), not in a -D on
  # every unit: the compiler cache then serves a second clone's test units too.
  set(_paths ${CMAKE_CURRENT_BINARY_DIR}/${name}_BuildPaths.cpp)
  file(CONFIGURE OUTPUT ${_paths} CONTENT [=[
#include "BuildPaths.h"
const char* kv::test::BuiltBinDir() { return "@_bin@"; }
const char* kv::test::SourceDir() { return "@CMAKE_SOURCE_DIR@"; }
]=] @ONLY)
  add_executable(${name} ${T_SOURCES} ${_paths})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_bin})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kv_test_main_${_app})
  # Test code is mostly expanded assertion macros: optimising it took half of a
  # clean build's compile time and buys nothing, since the code under test lives
  # in the libraries, which keep the build type's optimisation.
  target_compile_options(${name} PRIVATE -O0)
  gtest_discover_tests(${name}
    TEST_PREFIX "${_prefix}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_BIN_DIR=${_bin}" TIMEOUT 120)
endfunction()

# kv_edition_layout(<edition> <targets...>): links the edition-independent
# binaries into the edition's folder, beside its module (the module finds
# Pictolib.so through $ORIGIN; hosts and tests find the rest there).
function(kv_edition_layout edition)
  kv_edition_bin_dir(_dir ${edition})
  file(MAKE_DIRECTORY ${_dir})
  foreach(_t ${ARGN})
    get_target_property(_type ${_t} TYPE)
    get_target_property(_name ${_t} OUTPUT_NAME)
    if(NOT _name)
      set(_name ${_t})
    endif()
    if(_type STREQUAL "EXECUTABLE")
      set(_file ${_name})
    else()
      set(_file ${_name}.so)
    endif()
    file(CREATE_LINK ../${_file} ${_dir}/${_file} SYMBOLIC)
  endforeach()
endfunction()
