// The build this executable came from; the paths are given by the build itself.
#include "app/hot_reload.h"

Hot_Reload_Build hot_reload_build() { return {QM_HOT_RELOAD_SOURCE_DIR, QM_HOT_RELOAD_BUILD_DIR, QM_HOT_RELOAD_EXECUTABLE, QM_HOT_RELOAD_CMAKE}; }

std::vector<std::string> hot_reload_build_command(const Hot_Reload_Build& build) {
    return {build.cmake, "--build", build.build_directory, "--target", "quillmere"};
}
