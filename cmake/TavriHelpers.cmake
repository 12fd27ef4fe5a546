# tavri_add_test(<name> SOURCES <files...> [LIBS <targets...>] [X11 | DESKTOP [RECORD]] [EACH_FUNCTION])
# Builds one Qt Test executable and registers it with CTest. Every test runs on
# the offscreen platform with the software Quick backend, with its own
# temporary folder and XDG folders so that tests never share or leave state.
# An X11 test runs on a virtual X server of its own (tests/support/x-server,
# 1280 x 1024 in true colour) with the xcb platform, for pictures of windows, which the
# offscreen platform cannot grab. It draws with Qt Quick's software backend:
# the OpenGL one runs on Mesa's llvmpipe, whose generated code the leak
# checker cannot unwind (it hangs when unwinding fully and reports leaks it
# cannot place otherwise). scripts/screens runs such a test by hand with the
# default backend.
# A DESKTOP test runs as a person's program does, inside a desktop session
# of its own (tests/support/desktop-session): an X server with a window
# manager, a system tray, a session bus with a notification service, a sound
# server with a null sink and a speech daemon. It has the label "desktop".
# With RECORD the session records what the sink plays, for the test to
# measure, and keeps it as desktop-session.wav in the test's home folder.
# With EACH_FUNCTION every test function of the file is a CTest test of its
# own, <name>.<function>, run alone in its process: a long end-to-end test
# becomes several that CTest runs side by side, and scripts/test-each-function
# does not run them again. The functions are read from the first source's
# "private slots:" section, and the file is a configure dependency, so a new
# function gets its test at the next build.
# A test that is neither X11 nor DESKTOP reaches no daemon of the desktop it
# is run from (no bus, sound server, speech daemon, display or tray), and an
# X11 test none but its X server (tavri_test_without_daemons).
# The time limit only catches a hung test: a window test that takes a minute
# alone takes several on a machine busy with builds and other tests. No test
# may take five minutes, however busy the machine.
# The leak checker's stacks for tests that show windows, whose leaks it must
# tell apart from what Qt keeps until the process ends (Qt Quick's pictures,
# textures and scene graph, the platform's screens). Qt is built without
# frame pointers, so the fast unwinder stops at the first frame inside Qt,
# or reads on past it into stale frames; unwinding in full costs more than
# the rest of such a test's sanitised run, as it unwinds every allocation (a
# desktop test took three times as long). So these tests keep only the
# allocating function (malloc_context_size=2: the allocator and its caller),
# which is what tests/lsan.supp names for Qt's own allocations: a leak that
# our code allocated shows our function and fails, and no frame further up
# (a Qt function that called ours, or a stale one) can match a rule meant
# for Qt. AddressSanitizer's reports then show one frame where a block was
# allocated and freed: TAVRI_FULL_LEAK_STACKS=ON unwinds in full instead,
# for a report that needs their callers (the rules for Qt's modules then
# also hide a leak of ours that Qt Gui or Qt Quick called into).
# Ten frames reach every frame that tests/lsan.supp names from its
# allocation.
option(TAVRI_FULL_LEAK_STACKS "Unwind every allocation in full in the sanitised tests that show windows" OFF)
set(TAVRI_FULL_STACKS "fast_unwind_on_malloc=0:malloc_context_size=10")
if(TAVRI_FULL_LEAK_STACKS)
    set(TAVRI_LEAK_STACKS "${TAVRI_FULL_STACKS}")
else()
    set(TAVRI_LEAK_STACKS "fast_unwind_on_malloc=1:malloc_context_size=2")
endif()

function(tavri_add_test name)
    cmake_parse_arguments(ARG "X11;DESKTOP;RECORD;EACH_FUNCTION" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    if(NOT TAVRI_SHARED_CORE)
        # With the core built into each, every test program would carry the
        # core's debug information, some 80 MB, and a build of every test
        # some 10 GB (the optimised build that CI tests in too). They keep
        # their symbols, so that a backtrace names its functions; the
        # program and the program the end-to-end tests drive keep all.
        target_link_options(${name} PRIVATE LINKER:--strip-debug)
    endif()
    if(TARGET tavritestheaders AND "tavricore" IN_LIST ARG_LIBS)
        target_precompile_headers(${name} REUSE_FROM tavritestheaders)
        # The moc file is small: loading the headers would cost it more than
        # it reads.
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(ARG_EACH_FUNCTION)
        list(GET ARG_SOURCES 0 source)
        get_filename_component(source ${source} ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        tavri_test_functions(${source} functions)
    else()
        # One test for the whole file.
        set(functions "*")
    endif()
    if(ARG_X11 OR ARG_DESKTOP)
        set(display "QT_QPA_PLATFORM=xcb;QT_QUICK_BACKEND=software")
        # X11 tests show windows: the leak stacks for the Qt suppressions,
        # and no strict string checks, which misread the X keyboard library's
        # copies of its unterminated names as overflows.
        set(asan "detect_leaks=1:abort_on_error=0:strict_string_checks=0:${TAVRI_LEAK_STACKS}")
        if(ARG_DESKTOP)
            # The session's speech daemon lists some 13,000 voices, whose
            # reply the speech library parses with a strstr per line over
            # the whole rest: the checker's strstr measures that rest each
            # time, which turns a second's parsing into minutes.
            string(APPEND asan ":intercept_strstr=0")
        endif()
    else()
        set(display "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
        set(asan "detect_leaks=1:abort_on_error=0:strict_string_checks=1")
    endif()
    foreach(function IN LISTS functions)
        if(function STREQUAL "*")
            set(test ${name})
            set(function "")
        else()
            set(test ${name}.${function})
        endif()
        # A home of its own for each test, also for the functions of one
        # file that CTest runs side by side.
        set(home ${CMAKE_BINARY_DIR}/testhome/${test})
        file(MAKE_DIRECTORY ${home}/tmp ${home}/runtime)
        if(ARG_DESKTOP)
            set(launcher ${PROJECT_SOURCE_DIR}/tests/support/desktop-session)
            if(ARG_RECORD)
                list(APPEND launcher --record ${home}/desktop-session.wav)
            endif()
            list(APPEND launcher --)
        elseif(ARG_X11)
            set(launcher ${PROJECT_SOURCE_DIR}/tests/support/x-server)
        else()
            set(launcher)
        endif()
        add_test(NAME ${test} COMMAND ${launcher} $<TARGET_FILE:${name}> ${function})
        if(function)
            set_property(TEST ${test} APPEND PROPERTY LABELS each-function)
        endif()
        if(ARG_DESKTOP)
            # A desktop session with its daemons, and often a gateway and
            # several programs: CTest counts it as two of its parallel slots.
            # The label "desktop" names these tests for a run of their own
            # ("ctest -L desktop"), as CI makes in an optimised build too.
            set_tests_properties(${test} PROPERTIES PROCESSORS 2)
            set_property(TEST ${test} APPEND PROPERTY LABELS desktop)
        endif()
        # TAVRI_TEST_COSTS (tests/CMakeLists.txt) names the slowest tests.
        foreach(entry ${TAVRI_TEST_COSTS})
            if(entry MATCHES "^${test}=([0-9]+)$")
                set_tests_properties(${test} PROPERTIES COST ${CMAKE_MATCH_1})
            endif()
        endforeach()
        if(ARG_DESKTOP)
            # The session gives the bus, sound server, speech daemon and
            # display their addresses.
            set(daemons)
        else()
            tavri_test_without_daemons(${home} ${ARG_X11} daemons unset)
            set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "${unset}")
        endif()
        # Qt Test's own limit comes first, so that a hung function is named.
        # The limits catch a test that hangs; they measure no speed. A desktop
        # test that presses every control of a window takes up to some 260 s
        # in the sanitised build when CI runs beside it, so those get room.
        if(ARG_DESKTOP)
            set(timeout 600)
            set(function_timeout 580000)
        else()
            set(timeout 280)
            set(function_timeout 260000)
        endif()
        set_tests_properties(${test} PROPERTIES
            TIMEOUT ${timeout}
            ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${function_timeout};${display};TMPDIR=${home}/tmp;HOME=${home};XDG_RUNTIME_DIR=${home}/runtime;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;${daemons}LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=${asan};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endforeach()
endfunction()

# tavri_test_without_daemons(<home> <x11> <environment> <unset>)
# For a test that needs no desktop daemon, so that it behaves as on a machine
# without them whatever runs on the developer's desktop: <environment> gets
# the variables to set, as "NAME=value;" entries, and <unset> those to
# remove, for ENVIRONMENT_MODIFICATION.
# Each address names a socket in the test's own runtime folder, where nothing
# listens, rather than being left out: a library without an address looks
# for the machine's daemon, or starts one that outlives the test.
#  - Session bus: without an address, D-Bus would take the desktop's, or
#    launch a bus of its own for the X server of an X11 test. So nothing
#    reaches the desktop's notification service, secret store or tray (the
#    offscreen platform's tray is one on the bus).
#  - System bus: the machine's login manager is not asked about suspends.
#  - Speech daemon: libspeechd would connect to the user's daemon, or start
#    one (SPEECHD_CMD, by default the installed speech-dispatcher) at the
#    address. The daemon it starts refuses a socket other than its default
#    one, but only after it has started every output module: a second or
#    two, and far longer on a busy machine, while the engine that asked
#    holds its thread. SPEECHD_CMD names a program that is not there, so
#    that start fails at once.
#  - Sound server: PulseAudio's clients would reach the user's server or a
#    system-wide one, or start a server of their own; the client
#    configuration also turns that start off for a test that unsets
#    PULSE_SERVER.
# A test that needs one of them starts its own and sets the variable.
# Removed: a Wayland display, the accessibility bus and the session manager
# that the desktop's session sets, and for an offscreen test (<x11> false)
# DISPLAY, so that nothing it loads (the system-wide input hook, the sound
# libraries) opens the desktop's X server; an X11 test gets its own from
# tests/support/x-server.
function(tavri_test_without_daemons home x11 environment unset)
    set(runtime ${home}/runtime)
    set(${environment}
        "DBUS_SESSION_BUS_ADDRESS=unix:path=${runtime}/no-session-bus;DBUS_SYSTEM_BUS_ADDRESS=unix:path=${runtime}/no-system-bus;SPEECHD_ADDRESS=unix_socket:${runtime}/no-speech-daemon;SPEECHD_CMD=${runtime}/no-speech-dispatcher;PULSE_SERVER=unix:${runtime}/no-sound-server;PULSE_CLIENTCONFIG=${PROJECT_SOURCE_DIR}/tests/support/pulse-client.conf;"
        PARENT_SCOPE)
    set(removed WAYLAND_DISPLAY=unset: AT_SPI_BUS_ADDRESS=unset: SESSION_MANAGER=unset:)
    if(NOT x11)
        list(APPEND removed DISPLAY=unset:)
    endif()
    set(${unset} ${removed} PARENT_SCOPE)
endfunction()

# tavri_test_functions(<source> <variable>)
# The test functions of a Qt Test source: the slots declared in its
# "private slots:" section, without Qt Test's own init and cleanup slots and
# the data functions.
function(tavri_test_functions source variable)
    file(READ ${source} text)
    string(FIND "${text}" "private slots:" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${source} has no \"private slots:\" section")
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "\nprivate:" end)
    string(SUBSTRING "${text}" 0 ${end} text)
    string(REGEX MATCHALL "void [A-Za-z0-9_]+\\(\\);" declarations "${text}")
    set(functions)
    foreach(declaration ${declarations})
        string(REGEX REPLACE "void ([A-Za-z0-9_]+).*" "\\1" function "${declaration}")
        if(NOT function MATCHES "^(initTestCase|cleanupTestCase|init|cleanup)$|_data$")
            list(APPEND functions ${function})
        endif()
    endforeach()
    if(NOT functions)
        message(FATAL_ERROR "${source} declares no test function")
    endif()
    set(${variable} ${functions} PARENT_SCOPE)
endfunction()

# tavri_test_locations(<target> <NAME> <path> [<NAME> <path>...])
# Tells a test or benchmark program where the files it reads or starts lie:
# each NAME becomes a string macro of its sources that holds <path> (a file or
# folder of the source tree or of the build, which generator expressions such
# as $<TARGET_FILE:...> may give) relative to the folder the program is built
# in. The program makes the full path of it with tavritest::location()
# (tests/support/testlocation.h, whose folder this puts on the include path),
# from its own folder, so that it finds the file whatever folder it is started
# in. A full path would differ from clone to clone and make the compile
# command miss the compiler cache in every new clone
# (scripts/compiler-cache.sh); the build folder lies at the same place in each
# clone, so the relative path is the same in all of them.
function(tavri_test_locations target)
    set(pairs ${ARGN})
    list(LENGTH pairs count)
    math(EXPR odd "${count} % 2")
    if(count EQUAL 0 OR odd)
        message(FATAL_ERROR "tavri_test_locations(${target}) takes pairs of a name and a path")
    endif()
    math(EXPR last "${count} - 2")
    foreach(index RANGE 0 ${last} 2)
        math(EXPR next "${index} + 1")
        list(GET pairs ${index} name)
        list(GET pairs ${next} path)
        target_compile_definitions(${target} PRIVATE
            ${name}="$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>")
    endforeach()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endfunction()

# tavri_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
# Benchmarks are built with the tests but never registered with CTest.
function(tavri_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
endfunction()

# tavri_add_tests_in_folder(LIBS <targets...>)
# Every tst_<name>.cpp in the calling folder becomes the test <name>.
function(tavri_add_tests_in_folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(source ${sources})
        get_filename_component(stem ${source} NAME_WE)
        string(REGEX REPLACE "^tst_" "" name ${stem})
        tavri_add_test(${name} SOURCES ${source} LIBS ${ARG_LIBS})
    endforeach()
endfunction()

# tavri_add_qml_tests_in_folder(LIBS <targets...>)
# As tavri_add_tests_in_folder, for tests that show QML views: the leak check
# unwinds every allocation in full, so that the suppressions for Qt Quick's
# picture cache (tests/lsan.supp) recognise its frames.
function(tavri_add_qml_tests_in_folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    tavri_add_tests_in_folder(LIBS ${ARG_LIBS})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(source ${sources})
        get_filename_component(stem ${source} NAME_WE)
        string(REGEX REPLACE "^tst_" "" name ${stem})
        tavri_test_shows_qml(${name})
    endforeach()
endfunction()

# tavri_test_shows_qml(<name> [FULL_STACKS])
# For a test elsewhere that shows QML views: the same leak stacks. With
# FULL_STACKS, for a test whose leaks only frames further up tell apart,
# every allocation is unwound in full.
function(tavri_test_shows_qml name)
    cmake_parse_arguments(ARG "FULL_STACKS" "" "" ${ARGN})
    set(stacks "${TAVRI_LEAK_STACKS}")
    if(ARG_FULL_STACKS)
        set(stacks "${TAVRI_FULL_STACKS}")
    endif()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:${stacks}")
endfunction()

# tavri_add_subdirectories(<folder>... [ELSEWHERE <folder>...])
# Adds the listed folders of the calling directory, in the order given, and
# fails the configuration when a folder beside them has a CMakeLists.txt but
# is not listed: a new folder cannot stay out of the build unnoticed. Folders
# after ELSEWHERE are known but added by another configuration.
function(tavri_add_subdirectories)
    cmake_parse_arguments(ARG "" "" "ELSEWHERE" ${ARGN})
    foreach(folder ${ARG_UNPARSED_ARGUMENTS})
        add_subdirectory(${folder})
    endforeach()
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(entry ${entries})
        get_filename_component(name ${entry} NAME)
        if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt
           AND NOT name IN_LIST ARG_UNPARSED_ARGUMENTS AND NOT name IN_LIST ARG_ELSEWHERE)
            message(FATAL_ERROR "${entry} has a CMakeLists.txt but is not listed in ${CMAKE_CURRENT_LIST_FILE}")
        endif()
    endforeach()
endfunction()

# tavri_add_translations(<target> <folder>)
# Builds every translations/tavri_<language>.ts into tavri_<language>.qm in
# <folder> before <target>: the program loads the chosen language's file from
# its own folder, and tests that switch languages need the files beside them.
function(tavri_add_translations target folder)
    get_target_property(qmake Qt5::qmake IMPORTED_LOCATION)
    get_filename_component(qtbin ${qmake} DIRECTORY)
    find_program(TAVRI_LRELEASE NAMES lrelease HINTS ${qtbin} NO_DEFAULT_PATH)
    if(NOT TAVRI_LRELEASE)
        find_program(TAVRI_LRELEASE NAMES lrelease-qt5 lrelease REQUIRED)
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/tavri_*.ts)
    set(outputs)
    foreach(source ${sources})
        get_filename_component(stem ${source} NAME_WE)
        set(output ${folder}/${stem}.qm)
        add_custom_command(OUTPUT ${output}
            COMMAND ${TAVRI_LRELEASE} -silent ${source} -qm ${output}
            DEPENDS ${source} VERBATIM)
        list(APPEND outputs ${output})
    endforeach()
    add_custom_target(${target}_translations DEPENDS ${outputs})
    add_dependencies(${target} ${target}_translations)
    set(TAVRI_TRANSLATION_FILES ${outputs} PARENT_SCOPE)
endfunction()

