// Start-up steps whose subsystems are not built yet; of the initialisation only
// the pipelines exist so far.
#include "app/startup_hooks.h"
#include "assets/asset_startup.h"
#include "render/pipelines.h"
#include "render/render_context.h"

void startup_init() {
    create_pipelines(&vulkan_context, &render_context);
    startup_assets();
}
void write_editor_state_on_exit() {}
