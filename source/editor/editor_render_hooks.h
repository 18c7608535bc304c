#pragma once
// The editor's parts of the frame: gizmo drawing, the picking pass, and picking
// targets that follow the swapchain.
#include "render/frame_extras.h"

void fill_editor_frame_extras(Frame_Extras* extras);
