#version 450
layout(push_constant, row_major) uniform PUSH_Picking {
    mat4 transform;
    uint entity_id_1;
    uint entity_id_2;
} picking;

layout(location = 0) out uvec2 out_ids;
// Red holds the lower half of the id, so the texel read as a little-endian u64 is the id.
void main() { out_ids = uvec2(picking.entity_id_2, picking.entity_id_1); }
