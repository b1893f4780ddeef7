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
  # in the libraries, which keep the build type's optimisation. In the default
  # build its debug information is line tables only (-g1): backtraces and
  # sanitizer reports keep file and line, objects shrink by half and compile and
  # link faster. A Debug build keeps full debug information for stepping.
  target_compile_options(${name} PRIVATE -O0 $<$<CONFIG:RelWithDebInfo>:-g1>)
  set(_env "QT_QPA_PLATFORM=offscreen;KV_BIN_DIR=${_bin}")
  if(KV_SANITIZE)
    # Leaks inside system libraries (font configuration, Qt's PDF engine) are not
    # ours to mend; the list names only those, so a leak of ours still fails.
    list(APPEND _env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${_prefix}"
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
  # Not through PROPERTIES: gtest_discover_tests flattens a list there, so a test
  # got the first variable only (never the suppressions, nor KV_BIN_DIR). A script
  # ctest reads after the discovered tests sets the whole list on each of them.
  set(_env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(CONFIGURE OUTPUT ${_env_script} CONTENT [=[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES ENVIRONMENT [==[@_env@]==])
endif()
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_script})
endfunction()

# kv_test_paths(<test> <Name> <path> [<Name> <path>...]): the built files a suite
# runs, as functions kv::test::<Name>() (declared in tests/common/BuildPaths.h)
# defined in one generated unit of the suite. In a -D the paths would be in every
# unit's flags, and a second clone would compile them all again; only this small
# unit differs between clones. Paths may be generator expressions.
function(kv_test_paths name)
  set(_unit "${CMAKE_CURRENT_BINARY_DIR}/${name}_TestPaths.cpp")
  get_property(_done SOURCE ${_unit} PROPERTY GENERATED)
  if(_done)
    message(FATAL_ERROR "kv_test_paths(${name}): give a suite all its paths in one call")
  endif()
  set(_content "#include \"BuildPaths.h\"\n")
  set(_args ${ARGN})
  while(_args)
    list(POP_FRONT _args _fn _path)
    string(APPEND _content "std::string kv::test::${_fn}() { return \"${_path}\"; }\n")
  endwhile()
  file(GENERATE OUTPUT ${_unit} CONTENT "${_content}")
  set_source_files_properties(${_unit} PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON)
  target_sources(${name} PRIVATE ${_unit})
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

# Precompiled headers. Parsing the Qt, GoogleTest and standard headers was more
# than half of a unit's compile time, and almost every unit includes the same ones.
# kv_precompile_headers() (called once, after every target exists) gives each
# target one precompiled header of the system headers it can already reach
# through what it links: the standard library, then Qt Core, Gui and Widgets and
# GoogleTest/GoogleMock only when the target links them (so the precompiled
# header never lets a layer see more than its links allow). Project headers stay
# out: they change often, and a change would recompile every unit.
#
# The compiler only accepts a precompiled header built with the same flags
# (optimisation, PIC or PIE, sanitizers), so targets are grouped by kind (library
# or executable), compile options and header set; each group builds its header
# once, in a small owner target of its own, and the rest reuse it. The owner
# carries no definitions of the targets (some hold paths of the build folder), so
# its header, and with it every unit that uses it, is the same in a second clone
# and the compiler cache serves them (see the sloppiness set in CMakeLists.txt).

set(KV_PCH_HEADERS_STD
  <algorithm> <cstdint> <cstdlib> <filesystem> <functional> <map> <memory> <optional> <set>
  <stdexcept> <string> <string_view> <utility> <vector>)
set(KV_PCH_HEADERS_Qt6::Core
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir>
  <QtCore/QEvent> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QMetaProperty> <QtCore/QObject>
  <QtCore/QPointer> <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir>
  <QtCore/QTimer> <QtCore/QVariant>)
set(KV_PCH_HEADERS_Qt6::Gui
  <QtGui/QFontMetrics> <QtGui/QGuiApplication> <QtGui/QImage> <QtGui/QKeyEvent>
  <QtGui/QMouseEvent> <QtGui/QPainter> <QtGui/QPixmap>)
set(KV_PCH_HEADERS_Qt6::Widgets
  <QtWidgets/QAbstractItemView> <QtWidgets/QApplication> <QtWidgets/QComboBox>
  <QtWidgets/QDialog> <QtWidgets/QLineEdit> <QtWidgets/QMenu> <QtWidgets/QStyle>
  <QtWidgets/QToolButton> <QtWidgets/QWidget>)
set(KV_PCH_HEADERS_GTest::gtest <gtest/gtest.h>)
set(KV_PCH_HEADERS_GTest::gmock <gmock/gmock.h>)
set(_kv_pch_libs Qt6::Core Qt6::Gui Qt6::Widgets GTest::gtest GTest::gmock)

# _kv_link_closure(<target> <libs var> <options var>): the system libraries of
# ${_kv_pch_libs} that <target> reaches through its links, and the interface
# compile options its project libraries hand on.
function(_kv_link_closure target libs_var opts_var)
  set(_todo ${target})
  set(_seen "")
  set(_libs "")
  set(_opts "")
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t IN_LIST _kv_pch_libs)
      list(APPEND _libs ${_t})
    endif()
    if(NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_imported ${_t} IMPORTED)
    # The target compiles with what it links; of what it links, only the
    # interface reaches it ($<LINK_ONLY:...> is a private link of a library:
    # linked in, but its headers are not for the library's users).
    set(_links "")
    if(_t STREQUAL target)
      get_target_property(_l ${_t} LINK_LIBRARIES)
      if(_l)
        list(APPEND _links ${_l})
      endif()
    endif()
    get_target_property(_l ${_t} INTERFACE_LINK_LIBRARIES)
    if(_l)
      list(FILTER _l EXCLUDE REGEX "^\\$<LINK_ONLY:")
      list(APPEND _links ${_l})
    endif()
    if(NOT _imported AND NOT _t STREQUAL target)
      get_target_property(_o ${_t} INTERFACE_COMPILE_OPTIONS)
      if(_o)
        list(APPEND _opts ${_o})
      endif()
    endif()
    foreach(_x ${_links})
      # GTest is found under two spellings; one is enough.
      if(_x STREQUAL "GTest::GTest")
        set(_x GTest::gtest)
      elseif(_x STREQUAL "GTest::Main")
        set(_x GTest::gtest_main)
      endif()
      if(NOT _x MATCHES "^\\$<" AND NOT _x IN_LIST _seen)
        list(APPEND _todo ${_x})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES _libs)
  list(REMOVE_DUPLICATES _opts)
  set(${libs_var} ${_libs} PARENT_SCOPE)
  set(${opts_var} ${_opts} PARENT_SCOPE)
endfunction()

# _kv_targets_in(<binary folder> <var>): every target defined in that folder and
# the folders below it. Folders are named by their binary folder, since the
# per-edition folders share one source folder, which would name only the first.
# Folders added with a binary folder of their own are listed in the global
# property KV_BINARY_DIRS by whoever adds them, and walked from there
# (_kv_own_sources, set by the caller, holds their source folders).
function(_kv_targets_in dir var)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_src DIRECTORY ${dir} PROPERTY SOURCE_DIR)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  list(REMOVE_DUPLICATES _subdirs)
  foreach(_sub ${_subdirs})
    if(NOT _sub IN_LIST _kv_own_sources)
      file(RELATIVE_PATH _rel ${_src} ${_sub})
      _kv_targets_in(${dir}/${_rel} _more)
      list(APPEND _targets ${_more})
    endif()
  endforeach()
  set(${var} ${_targets} PARENT_SCOPE)
endfunction()

function(kv_precompile_headers)
  if(NOT KV_PCH)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Clang rejects a shared header when the units' definitions differ (the
    # editions do); its builds (fuzzing) are not the ones to make fast.
    message(STATUS "KV_PCH: precompiled headers are shared with GCC only; off for ${CMAKE_CXX_COMPILER_ID}")
    return()
  endif()
  get_property(_own GLOBAL PROPERTY KV_BINARY_DIRS)
  set(_kv_own_sources "")
  foreach(_dir ${_own})
    get_property(_s DIRECTORY ${_dir} PROPERTY SOURCE_DIR)
    list(APPEND _kv_own_sources ${_s})
  endforeach()
  _kv_targets_in(${CMAKE_BINARY_DIR} _targets)
  foreach(_dir ${_own})
    _kv_targets_in(${_dir} _more)
    list(APPEND _targets ${_more})
  endforeach()
  list(REMOVE_DUPLICATES _targets)
  set(_keys "")
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH _sources _units)
    if(_units EQUAL 0)
      continue()
    endif()
    _kv_link_closure(${_t} _libs _iopts)
    list(SORT _libs)
    get_target_property(_opts ${_t} COMPILE_OPTIONS)
    if(NOT _opts)
      set(_opts "")
    endif()
    list(APPEND _opts ${_iopts})
    set(_kind LIBRARY)
    if(_type STREQUAL "EXECUTABLE")
      set(_kind EXECUTABLE)
    endif()
    string(MD5 _key "${_kind}|${_opts}|${_libs}")
    string(SUBSTRING ${_key} 0 8 _key)
    if(NOT _key IN_LIST _keys)
      list(APPEND _keys ${_key})
      set(_kind_${_key} ${_kind})
      set(_opts_${_key} ${_opts})
      set(_libs_${_key} ${_libs})
      set(_units_${_key} 0)
      set(_targets_${_key} "")
    endif()
    math(EXPR _units_${_key} "${_units_${_key}} + ${_units}")
    list(APPEND _targets_${_key} ${_t})
  endforeach()
  foreach(_key ${_keys})
    # Building the header costs about as much as parsing it a few times: a
    # group of a few units gains nothing.
    if(_units_${_key} LESS 6)
      continue()
    endif()
    set(_owner kv_pch_${_key})
    set(_headers ${KV_PCH_HEADERS_STD})
    foreach(_lib ${_libs_${_key}})
      list(APPEND _headers ${KV_PCH_HEADERS_${_lib}})
    endforeach()
    set(_src ${CMAKE_BINARY_DIR}/pch/${_owner}.cpp)
    if(_kind_${_key} STREQUAL "EXECUTABLE")
      file(CONFIGURE OUTPUT ${_src} CONTENT "// Builds the shared precompiled header only.\nint main() { return 0; }\n")
      add_executable(${_owner} EXCLUDE_FROM_ALL ${_src})
      set_target_properties(${_owner} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
    else()
      file(CONFIGURE OUTPUT ${_src} CONTENT "// Builds the shared precompiled header only.\n")
      add_library(${_owner} STATIC EXCLUDE_FROM_ALL ${_src})
    endif()
    set_target_properties(${_owner} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
    target_link_libraries(${_owner} PRIVATE ${_libs_${_key}})
    target_compile_options(${_owner} PRIVATE ${_opts_${_key}})
    foreach(_h ${_headers})
      target_precompile_headers(${_owner} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${_h}>")
    endforeach()
    foreach(_t ${_targets_${_key}})
      target_precompile_headers(${_t} REUSE_FROM ${_owner})
    endforeach()
    list(LENGTH _targets_${_key} _n)
    message(STATUS "KV_PCH: ${_owner} (${_kind_${_key}}; ${_libs_${_key}}): ${_n} targets, ${_units_${_key}} units")
  endforeach()
endfunction()
