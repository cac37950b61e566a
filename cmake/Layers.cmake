# kodara_layer(NAME DIR dir INCLUDE include_root DEPS ...)
# One static library made of every .cpp below DIR; a folder without sources still gives a library,
# so higher layers can always link the lower ones.
function(kodara_layer name)
  cmake_parse_arguments(L "" "DIR;INCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${L_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${L_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/Classes/app/")
  if(NOT sources)
    set(stub ${CMAKE_BINARY_DIR}/layer_stubs/${name}.cpp)
    file(WRITE ${stub} "// ${name}: no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${L_INCLUDE})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

