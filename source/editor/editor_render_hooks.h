#pragma once
// Installs the editor's parts of the frame: gizmo drawing, the picking pass, and
// picking targets that follow the swapchain.
void install_editor_render_hooks();
