# Run by cpack before it builds the Debian package: the Depends line from the shared libraries
# that the program links (the Qt 6 runtime and the C and C++ runtimes under it), as
# dpkg-shlibdeps finds them. CPack's own search would also find the private process runner
# library in /usr/lib/tiltdesk and add ldconfig calls to the maintainer scripts, which a library
# that no one else links has no use for.
if(CPACK_GENERATOR STREQUAL "DEB" AND TILTDESK_LINKED_OBJECTS)
  set(work "${TILTDESK_SHLIBDEPS_DIR}")
  file(REMOVE_RECURSE "${work}")
  file(WRITE "${work}/debian/control" "")
  execute_process(
    COMMAND dpkg-shlibdeps -O ${TILTDESK_LINKED_OBJECTS}
    WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE found
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${TILTDESK_LINKED_OBJECTS}")
  endif()
  string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ "${found}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
