# tarsk_glob_library(name dir [LIBS ...] [EXCLUDE file ...]): a static library
# from every .cpp in dir but the EXCLUDE files.
function(tarsk_glob_library name dir)
    cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    foreach(excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${dir}/${excluded})
    endforeach()
    if(NOT sources)
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LIBS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Mesa's GL driver keeps a few small blocks for the life of the process, which
# LeakSanitizer reports without a usable stack; tests that draw skip leak
# detection (AddressSanitizer's other checks stay on).
set(TARSK_GL_TEST_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

# tarsk_glob_tests(name dir [GL] [LIBS ...] [NOT_ON_WINDOWS file ...]): one
# GoogleTest executable from every *Test.cpp in dir, each test registered with
# CTest. GL marks tests that open a GL context; NOT_ON_WINDOWS files are left
# out of Windows builds.
function(tarsk_glob_tests name dir)
    cmake_parse_arguments(ARG "GL" "" "LIBS;NOT_ON_WINDOWS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*Test.cpp)
    if(WIN32)
        # Tests of the Linux backends (SDL) or of POSIX facilities (a FIFO) stay
        # out of Windows builds.
        foreach(linuxOnly ${ARG_NOT_ON_WINDOWS})
            list(REMOVE_ITEM sources ${dir}/${linuxOnly})
        endforeach()
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
        # Listing the tests would run the program at build time; one CTest test
        # per suite runs it through the emulator (Wine) instead.
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    elseif(ARG_GL)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT 600 LABELS gl ENVIRONMENT ${TARSK_GL_TEST_ENVIRONMENT})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
    endif()
endfunction()

# tarsk_glob_bench(name dir [LIBS ...]): one Google Benchmark executable from every *Bench.cpp in dir.
function(tarsk_glob_bench name dir)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*Bench.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
