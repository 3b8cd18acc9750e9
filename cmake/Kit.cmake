# Helpers shared by every target of the kit.

# Per-target warnings; KIT_WERROR (on in the test preset) makes them errors.
function(kit_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(KIT_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# GCC 12 warns falsely with -Wrestrict ("may overlap up to 9223372036854775811 bytes") where libstdc++'s
# std::string concatenation (char_traits.h) is inlined into an optimised build: a known false positive of that
# compiler, not of our code. It arises only in test and fuzz programs (string building in test helpers), so
# kit_quiet_false_warnings switches that one warning off for them alone, and only with GCC before 13.
function(kit_quiet_false_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# kit_add_gtest(NAME SOURCES ... LIBS ... [GUI])
# A GoogleTest executable registered with CTest; test names carry the executable's name as prefix so a
# single area's tests can be run with `ctest -R '^NAME\.'`.
# GUI tests get a main() that creates a QApplication on the offscreen platform.
# Test sources see KIT_TEST_DATA_DIR (the tests/data folder beside them) and KIT_CORPUS_DIR (the cache variable
# naming the real game files, which may be absent: tests that need them skip).
function(kit_add_gtest name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    if(NOT BUILD_TESTING)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE kit::qt_test_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    kit_warnings(${name})
    kit_quiet_false_warnings(${name})
    target_compile_definitions(${name} PRIVATE
        KIT_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
        KIT_CORPUS_DIR="${KIT_CORPUS_DIR}"
        KIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# kit_add_fuzzer(NAME SOURCES ... LIBS ... [REPLAY dir...])
# A harness defining LLVMFuzzerTestOneInput. With KIT_FUZZ (clang) it links libFuzzer; otherwise it links a
# small driver that feeds it every file (or every file of every folder) named on its command line, so the
# harness always compiles and its REPLAY folders run as a test under the sanitizers of the test build.
function(kit_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;REPLAY" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    kit_warnings(${name})
    kit_quiet_false_warnings(${name})
    # Every harness and its seed folders, for the fuzz list that `./kit release-check` runs through.
    list(JOIN F_REPLAY "|" seeds)
    set_property(GLOBAL APPEND PROPERTY KIT_FUZZERS "$<TARGET_FILE:${name}>\t${seeds}")
    if(KIT_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        if(BUILD_TESTING AND F_REPLAY)
            add_test(NAME ${name}.replay COMMAND ${name} ${F_REPLAY})
        endif()
    endif()
endfunction()

# kit_write_fuzzer_list(): writes fuzzers.txt in the build folder, a line per harness: its executable, a tab,
# then its seed folders joined by '|'. Called once, after every harness has been added.
function(kit_write_fuzzer_list)
    get_property(lines GLOBAL PROPERTY KIT_FUZZERS)
    list(JOIN lines "\n" text)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
endfunction()
