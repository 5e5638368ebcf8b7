# Writes the build identifier header at build time: the identifier a packager
# gave (FIXED), else the git commit of the sources, else the project version
# (a source tarball has no git). The file changes only when the text does.
cmake_minimum_required(VERSION 3.25)
set(id "${FIXED}")
if(id STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only the sources' own repository: a tarball unpacked inside another one is not it.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                    RESULT_VARIABLE status OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(GIT_FOUND AND status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(GIT_FOUND AND status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12 --exclude "*"
                    RESULT_VARIABLE status OUTPUT_VARIABLE described ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0 AND NOT described STREQUAL "")
      set(id "git ${described}")
    endif()
  endif()
endif()
if(id STREQUAL "")
  set(id "${FALLBACK}")
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "#define TILEWICK_BUILD_ID \"@id@\"\n" @ONLY)
