# Compiles the GLSL shaders of source/render/shaders to SPIR-V, packed as
# "shaders/NAME.vertex" and "shaders/NAME.fragment".
find_program(QM_GLSLC glslc REQUIRED)
set(QM_SHADER_SOURCE_DIR "${CMAKE_SOURCE_DIR}/source/render/shaders")
file(GLOB QM_SHADER_SOURCES CONFIGURE_DEPENDS "${QM_SHADER_SOURCE_DIR}/*.vert" "${QM_SHADER_SOURCE_DIR}/*.frag")
file(GLOB QM_SHADER_INCLUDES CONFIGURE_DEPENDS "${QM_SHADER_SOURCE_DIR}/*.glsl")
foreach(shader ${QM_SHADER_SOURCES})
  get_filename_component(stem "${shader}" NAME_WE)
  get_filename_component(extension "${shader}" LAST_EXT)
  if(extension STREQUAL ".vert")
    set(packed_name "${stem}.vertex")
  else()
    set(packed_name "${stem}.fragment")
  endif()
  set(output "${QM_GENERATED_RESOURCE_DIR}/shaders/${packed_name}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QM_GENERATED_RESOURCE_DIR}/shaders"
    COMMAND "${QM_GLSLC}" --target-env=vulkan1.2 -O -Werror -I "${QM_SHADER_SOURCE_DIR}" "${shader}" -o "${output}"
    DEPENDS "${shader}" ${QM_SHADER_INCLUDES}
    COMMENT "Compiling shader ${stem}${extension}"
    VERBATIM)
  list(APPEND QM_GENERATED_CONTENT "${output}")
endforeach()
