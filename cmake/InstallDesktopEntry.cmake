# Writes the menu entry at install time, when the prefix is known (it may
# be given only then, as with cmake --install --prefix P): its Exec line
# names the program by its full installed path, so that a file manager
# starts Korvo whether or not P/bin is on PATH.
#
# Set by the install step: KORVO_DESKTOP_TEMPLATE, KORVO_DESKTOP_STAGING (a
# folder of the build), KORVO_BINDIR and KORVO_DATADIR (relative to the
# prefix, or absolute).
set(korvo_bindir "${KORVO_BINDIR}")
if(NOT IS_ABSOLUTE "${korvo_bindir}")
  set(korvo_bindir "${CMAKE_INSTALL_PREFIX}/${korvo_bindir}")
endif()
set(korvo_datadir "${KORVO_DATADIR}")
if(NOT IS_ABSOLUTE "${korvo_datadir}")
  set(korvo_datadir "${CMAKE_INSTALL_PREFIX}/${korvo_datadir}")
endif()

# The path is quoted, so that any character in it is taken as it is: ", `,
# $ and \ are escaped inside the quotes, and the value's own escaping then
# doubles every backslash.
set(exec "${korvo_bindir}/korvo")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
set(exec "\"${exec}\"")
string(REPLACE "\\" "\\\\" exec "${exec}")
set(KORVO_DESKTOP_EXEC "${exec}")

configure_file("${KORVO_DESKTOP_TEMPLATE}" "${KORVO_DESKTOP_STAGING}/korvo.desktop" @ONLY)
file(INSTALL DESTINATION "${korvo_datadir}/applications" TYPE FILE FILES "${KORVO_DESKTOP_STAGING}/korvo.desktop")
