# Finds out whether this machine runs 32-bit x86 executables itself; when it
# does not, every 32-bit program the build runs (generators, tests) runs under
# qemu-i386 from Debian's qemu-user package.
set(_probe_dir ${CMAKE_BINARY_DIR}/probe32)
file(MAKE_DIRECTORY ${_probe_dir})
file(WRITE ${_probe_dir}/probe.c "int main(void) { return 0; }\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -m32 ${_probe_dir}/probe.c -o ${_probe_dir}/probe
                RESULT_VARIABLE _cc_rc OUTPUT_QUIET ERROR_QUIET)
if(NOT _cc_rc EQUAL 0)
  message(FATAL_ERROR "cannot build 32-bit x86 programs: install g++-multilib")
endif()
execute_process(COMMAND ${_probe_dir}/probe RESULT_VARIABLE _run_rc OUTPUT_QUIET ERROR_QUIET)
set(INKDRV_EMULATOR "")
if(NOT _run_rc EQUAL 0)
  find_program(QEMU_I386 qemu-i386 REQUIRED)
  set(INKDRV_EMULATOR ${QEMU_I386})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386})
  message(STATUS "32-bit programs run under ${QEMU_I386}")
endif()
