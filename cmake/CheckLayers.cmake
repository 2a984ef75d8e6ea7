# cmake -DKORVO_SOURCE_DIR=<checkout> -P CheckLayers.cmake
#
# Fails when a layer of the engine (archive/<layer>/) includes a header of a
# layer it may not use. A layer uses only the layers below it:
#   system, format  (nothing)
#   codec           format, system
#   read            codec, format, system
#   write           read, codec, format, system
#   check           write, read, codec, format, system
#   report          write, read, codec, format, system
# progress.h, at the top of archive/, may be included everywhere. No layer
# includes a Qt widget header, nor declares a widget class ahead
# ("class QProgressDialog;"), which would let its interface take one.
set(allowed_system "system")
set(allowed_format "format")
set(allowed_codec "codec;format;system")
set(allowed_read "read;codec;format;system")
set(allowed_write "write;read;codec;format;system")
set(allowed_check "check;write;read;codec;format;system")
set(allowed_report "report;write;read;codec;format;system")
set(layers system format codec read write check report)
set(problems "")
# The widget classes a header could declare ahead: QApplication and every
# class named for a kind of widget (QWidget, QProgressBar, QMessageBox,
# QProgressDialog, QMainWindow, QListWidget, QTreeView, QPushButton, ...).
set(widget_class "QApplication|QWidget|Q[A-Za-z]*(Widget|Dialog|Bar|Box|Button|Window|View|Edit|Label)")
foreach(layer ${layers})
  file(GLOB files RELATIVE ${KORVO_SOURCE_DIR} ${KORVO_SOURCE_DIR}/archive/${layer}/*.cpp
       ${KORVO_SOURCE_DIR}/archive/${layer}/*.h)
  foreach(file ${files})
    file(STRINGS ${KORVO_SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
      if(header MATCHES "^(QtWidgets/|QWidget|QProgressDialog|QProgressBar|QMessageBox|QApplication)")
        list(APPEND problems "${file}: includes the widget header ${header}")
      elseif(header MATCHES "^([a-z]+)/")
        set(used ${CMAKE_MATCH_1})
        list(FIND layers ${used} known)
        list(FIND allowed_${layer} ${used} ok)
        if(known GREATER -1 AND ok EQUAL -1)
          list(APPEND problems "${file}: the ${layer} layer includes ${header}")
        endif()
      elseif(line MATCHES "\"" AND NOT header STREQUAL "progress.h" AND NOT EXISTS
             ${KORVO_SOURCE_DIR}/archive/${layer}/${header})
        list(APPEND problems "${file}: includes ${header} without its layer")
      endif()
    endforeach()
    file(STRINGS ${KORVO_SOURCE_DIR}/${file} declarations
         REGEX "^[ \t]*(class[ \t]+[A-Za-z_]+[ \t]*;|QT_FORWARD_DECLARE_CLASS[ \t]*\\()")
    foreach(line ${declarations})
      string(REGEX REPLACE "^[ \t]*(class[ \t]+|QT_FORWARD_DECLARE_CLASS[ \t]*\\([ \t]*)([A-Za-z_]+).*" "\\2"
             name "${line}")
      if(name MATCHES "^(${widget_class})$")
        list(APPEND problems "${file}: declares the widget class ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "layers used against their order:\n  ${text}")
endif()
message(STATUS "every include of the engine's layers goes down")
