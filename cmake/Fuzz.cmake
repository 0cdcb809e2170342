# libFuzzer targets (tests/fuzz), built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build of their own: scripts/fuzz.sh
# configures it with -DINKDRV_FUZZ=ON, which also instruments every module
# for coverage (-fsanitize=fuzzer-no-link).  Each target is the entry of
# tests/fuzz/<name>_fuzz.cpp behind LLVMFuzzerTestOneInput.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "INKDRV_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
# name:function[:source], the source being tests/fuzz/<source>_fuzz.cpp
# (default: the name's).
set(_fuzz_targets libprt_job:FuzzLibprtJob libprt_page:FuzzLibprtPage:libprt_job weave:FuzzWeave
                  decoder:FuzzDecoder image_reader:FuzzImageReader)
foreach(pair IN LISTS _fuzz_targets)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 function)
  set(source ${name})
  list(LENGTH pair parts)
  if(parts GREATER 2)
    list(GET pair 2 source)
  endif()
  set(entry ${CMAKE_BINARY_DIR}/fuzz_entry/${name}.cpp)
  file(WRITE ${entry}.in
       "#include \"fuzz_targets.h\"\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {\n"
       "    return inkfuzz::${function}(data, size);\n"
       "}\n")
  configure_file(${entry}.in ${entry} COPYONLY)
  add_executable(fuzz_${name} ${entry} ${CMAKE_SOURCE_DIR}/tests/fuzz/${source}_fuzz.cpp)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(fuzz_${name} PRIVATE m_driver_api m_tools_decoder m_tools_inkprint inkdrv_flags)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
