# The program's version and the source revision it was built from, for "О программе" and the
# tools' --version. Target orvet_version gives the header orvet_version.h, written into the
# build folder when the build is configured: the version is project(VERSION) of the top
# CMakeLists.txt, the one place it is set; the revision is `git rev-parse --short HEAD`, empty
# outside a git checkout (a source archive). A commit or a checkout configures the build again,
# so the revision stays true; the header is rewritten only when its text changes.
find_package(Git QUIET)
set(ORVET_REVISION "")
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" RESULT_VARIABLE git_failed
    OUTPUT_VARIABLE ORVET_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --path-format=absolute --git-path logs/HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_failed)
    set(ORVET_REVISION "")
  elseif(EXISTS "${head_log}")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${head_log}")
  endif()
endif()

set(ORVET_VERSION_LINE "${PROJECT_VERSION}")
if(ORVET_REVISION)
  string(APPEND ORVET_VERSION_LINE " (revision ${ORVET_REVISION})")
endif()

set(version_folder "${PROJECT_BINARY_DIR}/version")
configure_file("${CMAKE_CURRENT_LIST_DIR}/orvet_version.h.in" "${version_folder}/orvet_version.h"
  @ONLY)
add_library(orvet_version INTERFACE)
target_include_directories(orvet_version INTERFACE "${version_folder}")
