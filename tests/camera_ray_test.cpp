// World rays through points of the screen, as the frame computes the centre and
// mouse rays.
#include <gtest/gtest.h>

#include "render/camera_math.h"

TEST(Camera_Rays, ScreenPointsUnprojectFromTheNearPlaneIntoTheView) {
    Matrix4 view = look_at({1, 2, 3}, {1, 2, 4}, {0, 1, 0});  // looking along +z
    Matrix4 projection = perspective(90, 2, 0.1f, 150);
    Ray center = unproject_ray(view, projection, {0, 0});
    EXPECT_NEAR(center.origin.x, 1, 1e-4f);
    EXPECT_NEAR(center.origin.y, 2, 1e-4f);
    EXPECT_NEAR(center.origin.z, 3.1f, 1e-3f);
    EXPECT_NEAR(center.direction.z, 1, 1e-5f);
    // The top-right corner: 45° up (fov 90) and, with aspect 2, atan 2 to the side.
    Ray corner = unproject_ray(view, projection, {1, 1});
    EXPECT_NEAR(corner.direction.y / corner.direction.z, 1, 1e-3f);
    EXPECT_NEAR(std::fabs(corner.direction.x / corner.direction.z), 2, 1e-3f);
    EXPECT_NEAR(length(corner.direction), 1, 1e-5f);
}
