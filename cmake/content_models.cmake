# Converts every .glb under root/resource into its mesh cache file under root/cache,
# so that a model dropped into the resource tree is packed on the next build.
find_package(TinyGLTF REQUIRED)
add_executable(mesh_converter tools/meshes/mesh_converter.cpp source/assets/mesh_file.cpp)
add_executable(mesh_generator tools/meshes/mesh_generator.cpp)
foreach(tool mesh_converter mesh_generator)
  target_include_directories(${tool} PRIVATE "${CMAKE_SOURCE_DIR}/source" ${VULKAN_HEADERS_INCLUDE_DIRS})
  target_compile_options(${tool} PRIVATE -fexceptions -w)
  target_link_libraries(${tool} PRIVATE TinyGLTF::TinyGLTF)
endforeach()

file(GLOB_RECURSE QM_GLB_FILES CONFIGURE_DEPENDS RELATIVE "${QM_RESOURCE_DIR}" "${QM_RESOURCE_DIR}/*.glb")
foreach(glb ${QM_GLB_FILES})
  string(REGEX REPLACE "\\.glb$" ".mesh" mesh "${glb}")
  set(output "${QM_CACHE_DIR}/${mesh}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND mesh_converter "${QM_RESOURCE_DIR}/${glb}" "${output}"
    DEPENDS mesh_converter "${QM_RESOURCE_DIR}/${glb}"
    COMMENT "Converting ${glb}"
    VERBATIM)
  list(APPEND QM_GENERATED_CONTENT "${output}")
endforeach()

# Paints the procedural textures; run by hand (texture_generator root/resource).
add_executable(texture_generator tools/textures/texture_generator.cpp)
target_include_directories(texture_generator PRIVATE /usr/include/stb)
target_compile_options(texture_generator PRIVATE -w)
