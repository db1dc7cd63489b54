# Shared build settings: ccache, warnings, precompiled headers, and the helpers that the
# subsystem, test and benchmark folders use to declare their targets.

find_program(QUENDA_CCACHE ccache)
if(QUENDA_CCACHE)
    set(_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QUENDA_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

set(QUENDA_PCH_CORE ${CMAKE_SOURCE_DIR}/cmake/pch_core.h)
set(QUENDA_PCH_GUI ${CMAKE_SOURCE_DIR}/cmake/pch_gui.h)

# Two shared precompiled headers (Qt Core level and Qt Gui level), built once and reused by every
# target: a per-target header costs ~10 s each to build on two cores.
function(quenda_pch_targets)
    file(WRITE ${CMAKE_BINARY_DIR}/quenda_pch_stub.cpp "// owner of the shared precompiled headers\n")
    add_library(quenda_pch_core STATIC ${CMAKE_BINARY_DIR}/quenda_pch_stub.cpp)
    target_link_libraries(quenda_pch_core PUBLIC Qt6::Core nlohmann_json::nlohmann_json)
    target_precompile_headers(quenda_pch_core PRIVATE ${QUENDA_PCH_CORE})
    add_library(quenda_pch_gui STATIC ${CMAKE_BINARY_DIR}/quenda_pch_stub.cpp)
    target_link_libraries(quenda_pch_gui PUBLIC Qt6::Gui Qt6::Widgets nlohmann_json::nlohmann_json)
    target_precompile_headers(quenda_pch_gui PRIVATE ${QUENDA_PCH_GUI})
    set_target_properties(quenda_pch_core quenda_pch_gui PROPERTIES AUTOMOC OFF)
endfunction()

# quenda_use_pch(<target> core|gui)
function(quenda_use_pch target kind)
    target_precompile_headers(${target} REUSE_FROM quenda_pch_${kind})
endfunction()

function(quenda_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# quenda_library(NAME <target> DIRS <folders under src/> LIBS <deps> [GUI])
# Sources are every .cpp/.h below the folders (new files are picked up on the next build).
function(quenda_library)
    cmake_parse_arguments(Q "GUI" "NAME" "DIRS;LIBS;EXCLUDE" ${ARGN})
    set(_srcs)
    foreach(_dir IN LISTS Q_DIRS)
        file(GLOB_RECURSE _found CONFIGURE_DEPENDS
            ${CMAKE_SOURCE_DIR}/src/${_dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${_dir}/*.h
            ${CMAKE_SOURCE_DIR}/src/${_dir}/*.qrc)
        list(APPEND _srcs ${_found})
    endforeach()
    foreach(_ex IN LISTS Q_EXCLUDE)
        list(FILTER _srcs EXCLUDE REGEX "${_ex}")
    endforeach()
    if(NOT _srcs)
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME}_empty.cpp "// placeholder until the library has sources\n")
        set(_srcs ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME}_empty.cpp)
    endif()
    add_library(${Q_NAME} STATIC ${_srcs})
    target_include_directories(${Q_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${Q_NAME} PUBLIC ${Q_LIBS})
    quenda_warnings(${Q_NAME})
    if(Q_GUI)
        quenda_use_pch(${Q_NAME} gui)
    else()
        quenda_use_pch(${Q_NAME} core)
    endif()
endfunction()

# quenda_test(NAME <name> LIBS <deps> [APP core|gui|widgets] [ENV k=v ...] [TIMEOUT s])
# Builds tests/<dir>/*_test.cpp into one executable and registers each GoogleTest case with CTest.
# Every test runs with QT_QPA_PLATFORM=offscreen and a private QUENDA_APP_DIR.
function(quenda_test)
    cmake_parse_arguments(Q "" "NAME;APP;TIMEOUT" "LIBS;ENV;SOURCES" ${ARGN})
    if(NOT Q_APP)
        set(Q_APP core)
    endif()
    if(NOT Q_TIMEOUT)
        set(Q_TIMEOUT 120)
    endif()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    list(APPEND _srcs ${Q_SOURCES})
    set(_exe test_${Q_NAME})
    add_executable(${_exe} ${_srcs})
    target_link_libraries(${_exe} PRIVATE ${Q_LIBS} quenda_test_support_${Q_APP} GTest::gtest GTest::gmock)
    quenda_warnings(${_exe})
    if(Q_APP STREQUAL core)
        quenda_use_pch(${_exe} core)
    else()
        quenda_use_pch(${_exe} gui)
    endif()
    set(_appdir ${CMAKE_BINARY_DIR}/test-appdir/${Q_NAME})
    # The environment goes through `cmake -E env` as the test launcher: gtest_discover_tests keeps
    # only the first entry of a list-valued ENVIRONMENT property.
    set(_env QT_QPA_PLATFORM=offscreen QUENDA_APP_DIR=${_appdir}
        QUENDA_CONFIG_KEY=quenda-test-key-0123456789abcdef ${Q_ENV})
    set_target_properties(${_exe} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${_env}")
    gtest_discover_tests(${_exe}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            TIMEOUT ${Q_TIMEOUT})
endfunction()

# quenda_bench(NAME <name> LIBS <deps> [GUI]): bench/<dir>/*.cpp into one Google Benchmark binary.
function(quenda_bench)
    cmake_parse_arguments(Q "GUI" "NAME" "LIBS;SOURCES" ${ARGN})
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(APPEND _srcs ${Q_SOURCES})
    set(_exe bench_${Q_NAME})
    add_executable(${_exe} ${_srcs})
    target_link_libraries(${_exe} PRIVATE ${Q_LIBS} benchmark::benchmark)
    target_include_directories(${_exe} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    quenda_warnings(${_exe})
endfunction()
