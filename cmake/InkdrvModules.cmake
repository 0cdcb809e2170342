# Module and generator helpers.
#
# A module is named after its source folder: inkdrv_module(src/driver/output/spool ...)
# makes the target m_driver_output_spool from the folder's .cpp files and
# the tables written by tools/generators/driver_output_spool/gen_*.cpp.
# A folder without sources yet gives an interface target, so dependents link.
# A module marked TOOL (a test tool) is not linked into libinkdrv.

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
  cmake_parse_arguments(M "TOOL" "" "DEPS" ${ARGN})
  inkdrv_module_name(name ${dir})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  get_property(gen GLOBAL PROPERTY INKDRV_GENERATED_${name})
  list(APPEND srcs ${gen})
  set(deps "")
  foreach(d IN LISTS M_DEPS)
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

# Every tests/<path>/ folder with .cpp files becomes one test executable,
# test_<path>, linked with the module of src/<path> (the nearest module above
# it when the folder has none) and GoogleTest.  tests/support holds what the
# suites share and is no suite of its own.
function(inkdrv_collect_tests)
  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
  list(FILTER tsrcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/support/")
  set(dirs "")
  foreach(t IN LISTS tsrcs)
    get_filename_component(d ${t} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${d})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    string(REPLACE "/" "_" tname "test_${rel}")
    # Find the module this folder tests.
    set(probe "src/${rel}")
    set(module "")
    while(probe MATCHES "/")
      inkdrv_module_name(cand ${probe})
      if(TARGET ${cand})
        set(module ${cand})
        break()
      endif()
      get_filename_component(probe ${probe} DIRECTORY)
    endwhile()
    add_executable(${tname} ${srcs})
    target_link_libraries(${tname} PRIVATE ${module} inkdrv_flags GTest::gmock GTest::gtest_main)
    target_include_directories(${tname} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${d})
    target_compile_definitions(${tname} PRIVATE INKDRV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                               INKDRV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${tname} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()
