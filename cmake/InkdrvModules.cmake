# Module and generator helpers.
#
# A module is named after its source folder: inkdrv_module(src/driver/output/spool ...)
# makes the target m_driver_output_spool from the folder's .cpp files and
# the tables written by tools/generators/driver_output_spool/gen_*.cpp.
# A folder without sources yet gives an interface target, so dependents link.
# A module marked TOOL (a test tool) is not linked into libinkdrv.
#
#   PARTS  sub-folders of the module's folder whose files belong to it (a
#          module split by topic);
#   DEPS   the modules whose headers its files include, exactly those;
#   LINKS  modules it calls without including their headers (through a
#          header of another module); they are linked like DEPS.
# cmake/CheckModuleGraph.cmake (the module_graph test) checks the DEPS and
# LINKS of every module under src/ against the includes.

function(inkdrv_module_name out dir)
  string(REGEX REPLACE "^src/" "" rel "${dir}")
  string(REPLACE "/" "_" rel "${rel}")
  set(${out} "m_${rel}" PARENT_SCOPE)
endfunction()

# Every tools/generators/<module>/gen_<name>.cpp is built as a host tool and
# run as `gen_<name> <output.cpp>`; its output joins the module's sources.
# Generated tables are build products and are never committed.
function(inkdrv_collect_generators)
  file(GLOB gens CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/generators/*/gen_*.cpp)
  foreach(g IN LISTS gens)
    get_filename_component(gname ${g} NAME_WE)
    get_filename_component(gdir ${g} DIRECTORY)
    get_filename_component(module ${gdir} NAME)
    add_executable(${gname} ${g})
    target_link_libraries(${gname} PRIVATE inkdrv_flags)
    target_include_directories(${gname} PRIVATE ${gdir})
    set(out ${CMAKE_BINARY_DIR}/generated/${module}/${gname}.cpp)
    add_custom_command(OUTPUT ${out}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/${module}
                       COMMAND ${INKDRV_EMULATOR} $<TARGET_FILE:${gname}> ${out}
                       DEPENDS ${gname}
                       COMMENT "Generating ${module}/${gname}.cpp")
    set_property(GLOBAL APPEND PROPERTY INKDRV_GENERATED_m_${module} ${out})
  endforeach()
endfunction()

function(inkdrv_module dir)
  cmake_parse_arguments(M "TOOL" "" "PARTS;DEPS;LINKS" ${ARGN})
  inkdrv_module_name(name ${dir})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(part IN LISTS M_PARTS)
    file(GLOB part_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/${part}/*.cpp)
    list(APPEND srcs ${part_srcs})
  endforeach()
  get_property(gen GLOBAL PROPERTY INKDRV_GENERATED_${name})
  list(APPEND srcs ${gen})
  set(deps "")
  foreach(d IN LISTS M_DEPS M_LINKS)
    inkdrv_module_name(dn ${d})
    list(APPEND deps ${dn})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${deps} inkdrv_flags)
    # Tool modules serve the tests and are not part of the library.
    if(NOT M_TOOL)
      set_property(GLOBAL APPEND PROPERTY INKDRV_STATIC_MODULES ${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${deps} inkdrv_flags)
  endif()
endfunction()

# A module built by rules of its own (the transport, its compatibility layer
# and the page analyser, which are relocatable objects): only its place in the
# module graph is declared here, with the arguments of inkdrv_module; the
# caller links it.
function(inkdrv_declare_module dir)
  cmake_parse_arguments(M "" "" "PARTS;DEPS;LINKS" ${ARGN})
endfunction()

# Every tests/<path>/ folder with a *_test.cpp becomes one test executable,
# test_<path>, of the folder's .cpp files, linked with the module of
# src/<path> (the nearest module above it when the folder has none) and
# GoogleTest.  A folder with .cpp files but no *_test.cpp holds helpers of
# the suites below it: it becomes the library test_helpers_<path>, which
# each of them links.
function(inkdrv_nearest_module out probe)
  set(module "")
  while(probe MATCHES "/")
    inkdrv_module_name(cand ${probe})
    if(TARGET ${cand})
      set(module ${cand})
      break()
    endif()
    get_filename_component(probe ${probe} DIRECTORY)
  endwhile()
  set(${out} ${module} PARENT_SCOPE)
endfunction()

function(inkdrv_collect_tests)
  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  list(FILTER tsrcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/support/")
  set(dirs "")
  foreach(t IN LISTS tsrcs)
    get_filename_component(d ${t} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  # Parents before children, so that helper libraries exist when the
  # suites below them are made.
  list(SORT dirs)
  foreach(d IN LISTS dirs)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${d})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    file(GLOB suites CONFIGURE_DEPENDS ${d}/*_test.cpp)
    inkdrv_nearest_module(module "src/${rel}")
    string(REPLACE "/" "_" path_name "${rel}")
    if(NOT suites)
      set(hname test_helpers_${path_name})
      add_library(${hname} STATIC ${srcs})
      target_link_libraries(${hname} PUBLIC ${module} inkdrv_flags GTest::gmock GTest::gtest)
      target_include_directories(${hname} PUBLIC ${CMAKE_SOURCE_DIR}/tests ${d})
      continue()
    endif()
    set(tname test_${path_name})
    add_executable(${tname} ${srcs})
    target_link_libraries(${tname} PRIVATE ${module} inkdrv_flags GTest::gmock GTest::gtest_main)
    # The helpers of the folders above.
    set(up ${rel})
    while(up MATCHES "/")
      get_filename_component(up ${up} DIRECTORY)
      string(REPLACE "/" "_" up_name "${up}")
      if(TARGET test_helpers_${up_name})
        target_link_libraries(${tname} PRIVATE test_helpers_${up_name})
      endif()
    endwhile()
    target_include_directories(${tname} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${d})
    target_compile_definitions(${tname} PRIVATE INKDRV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               INKDRV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${tname} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()
