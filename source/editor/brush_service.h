#pragma once
// The brush geometry service: a TCP listener on the loopback address that sends
// one little-endian snapshot of every brush mesh to each tool that connects.
#include <string>

#include "core/types.h"

constexpr u16 BRUSH_SERVICE_PORT = 6001;

// Brush count (s64), then per brush in storage order: vertex count and index
// count (s64), transform position (3 f32) and rotation (4 f32), the vertices and
// the indices, as last built.
std::string build_brush_snapshot_message();

// True when the port was free; otherwise the service thread keeps trying it.
bool start_brush_geometry_service(u16 port);
void stop_brush_geometry_service();
// Called by the main thread where no brush is being rebuilt: hands a snapshot to
// the service thread when a tool is waiting for one.
void serve_brush_snapshot_requests();
