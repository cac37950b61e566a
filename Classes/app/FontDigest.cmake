# The SHA-256 digest of the application font, computed when the build is configured and written into
# the generated header app/KDFontDigest.h; a changed font file configures the build again.
set(KODARA_FONT_FILE ${CMAKE_SOURCE_DIR}/resources/font/rounded-x-mplus-1p-bold.ttf)
set(KODARA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
if(NOT EXISTS ${KODARA_FONT_FILE})
  message(FATAL_ERROR "The application font is missing: ${KODARA_FONT_FILE}")
endif()
file(SHA256 ${KODARA_FONT_FILE} KODARA_FONT_SHA256)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KODARA_FONT_FILE})
file(CONFIGURE OUTPUT ${KODARA_GENERATED_DIR}/app/KDFontDigest.h CONTENT
"// Generated when the build is configured: the SHA-256 digest of the shipped application font.
#pragma once

constexpr const char applicationFontDigest[] = \"${KODARA_FONT_SHA256}\";
" @ONLY)
