# The licence texts of what the program is built on, for its licences page: at build time each entry's
# Debian copyright file (/usr/share/doc/PACKAGE/copyright) is copied into the resource
# "text/licenses.json". An entry names its title and the packages that may carry its file, in order of
# preference (a library's runtime package first, then the packages that replace it or its -dev package);
# the first one installed is taken. Configuring fails when none is, so that no licence goes missing
# unnoticed. To add a dependency, add its line here.
set(KODARA_LICENSE_ENTRIES
  "SDL2|libsdl2-2.0-0,libsdl2-dev"
  "SDL2_ttf|libsdl2-ttf-2.0-0,libsdl2-ttf-dev"
  "SDL2_image|libsdl2-image-2.0-0,libsdl2-image-dev"
  "OpenAL Soft|libopenal1,libopenal-dev"
  "FFmpeg|libavcodec59,libavcodec-extra59,libavformat59,libavcodec-dev"
  "curl|libcurl4,libcurl3-gnutls,libcurl4-openssl-dev"
  "Chipmunk2D|libchipmunk7,libchipmunk-dev"
  "SQLite|libsqlite3-0,libsqlite3-dev"
  "minizip|libminizip1,libminizip-dev"
  "uriparser|liburiparser1,liburiparser-dev"
  "nlohmann-json|nlohmann-json3-dev"
  "qrcodegen|libqrcodegencpp1,libqrcodegencpp-dev"
  "SynthesisToolKit|libstk-4.6.2,libstk-dev"
  "M+ FONTS|fonts-mplus"
  "libpng|libpng16-16,libpng-dev"
  "zlib|zlib1g,zlib1g-dev"
  "OpenSSL|libssl3,libssl-dev"
  "Fontconfig|libfontconfig1,libfontconfig-dev"
  "Xlib|libx11-6,libx11-dev")

set(KODARA_LICENSE_OUTPUT ${CMAKE_SOURCE_DIR}/resources/text/licenses.json)
set(KODARA_LICENSE_LIST ${CMAKE_BINARY_DIR}/licenses.list)
set(list_text "")
set(copyright_files "")
foreach(entry IN LISTS KODARA_LICENSE_ENTRIES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 title)
  list(GET parts 1 candidates)
  string(REPLACE "," ";" candidates "${candidates}")
  set(found "")
  foreach(package IN LISTS candidates)
    if(EXISTS /usr/share/doc/${package}/copyright)
      set(found ${package})
      break()
    endif()
  endforeach()
  if(found STREQUAL "")
    list(GET candidates 0 wanted)
    message(FATAL_ERROR "No copyright file for the licences page's entry \"${title}\": install ${wanted} (tools/setup.sh)")
  endif()
  string(APPEND list_text "${title}|${found}\n")
  list(APPEND copyright_files /usr/share/doc/${found}/copyright)
endforeach()
file(WRITE ${KODARA_LICENSE_LIST}.new "${list_text}")
file(COPY_FILE ${KODARA_LICENSE_LIST}.new ${KODARA_LICENSE_LIST} ONLY_IF_DIFFERENT)
file(REMOVE ${KODARA_LICENSE_LIST}.new)

add_custom_command(
  OUTPUT ${KODARA_LICENSE_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -DLIST=${KODARA_LICENSE_LIST} -DOUTPUT=${KODARA_LICENSE_OUTPUT}
          -P ${CMAKE_SOURCE_DIR}/cmake/WriteLicenses.cmake
  DEPENDS ${KODARA_LICENSE_LIST} ${copyright_files} ${CMAKE_SOURCE_DIR}/cmake/WriteLicenses.cmake
  COMMENT "Collecting the licence texts")
add_custom_target(licenses ALL DEPENDS ${KODARA_LICENSE_OUTPUT})
# The licences page reads the file: whatever builds its layer makes the file first.
add_dependencies(scenes licenses)
