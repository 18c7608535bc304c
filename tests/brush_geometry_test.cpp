/*
 * Tests convex brushes built from planes, and queries over them. The geometry tests check a
 * brush's corners, per-face vertex lists, triangle buffers and bounds after rebuild_brush. The
 * Brush_World tests place brush entities on transforms and cast rays through raycast_brushes,
 * comparing it with raycast_brushes_by_scan as brushes move, turn, vanish and appear. The last
 * test serves one binary snapshot of every brush's mesh over TCP, with the main thread pumping
 * serve_brush_snapshot_requests while a reader thread drains the socket.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/random.h"
#include "core/temporary_storage.h"
#include "core/tick.h"
#include "entity/brush_geometry.h"
#include "entity/brush_raycast.h"
#include "editor/brush_service.h"
#include "entity/world.h"

namespace {

// Each plane sits at a face centre with its normal pointing into the solid. For lo (2,2,2) and hi
// (3,3,3), c is 2.5 on every axis, so the first plane passes through (3, 2.5, 2.5) facing -x.
// Every plane gets a white colour, keeping planes and colors the same length.
Brush box_from(Vector3 lo, Vector3 hi) {
    Vector3 c = (lo + hi) * 0.5f;
    Brush brush;
    const Plane planes[6] = {{{hi.x, c.y, c.z}, {-1, 0, 0}}, {{lo.x, c.y, c.z}, {1, 0, 0}}, {{c.x, hi.y, c.z}, {0, -1, 0}},
                             {{c.x, lo.y, c.z}, {0, 1, 0}},  {{c.x, c.y, hi.z}, {0, 0, -1}}, {{c.x, c.y, lo.z}, {0, 0, 1}}};
    for (const Plane& p : planes) {
        array_add(&brush.planes, p);
        array_add(&brush.colors, Color{1, 1, 1, 1});
    }
    return brush;
}

// One brush entity on a transform at `position`.
Entity_Reference<Brush_Entity> place_brush(Brush brush, Vector3 position) {
    // apply_pending_creations makes the new entities visible to the raycasts that follow, which
    // could otherwise miss them.
    auto transform = create_entity<Transform>();
    get_entity(transform)->position = position;
    auto entity = create_entity<Brush_Entity>();
    get_entity(entity)->transform = transform;
    get_entity(entity)->brush = brush;
    apply_pending_creations();
    return entity;
}

// Every test starts and ends on an empty world. Temporary storage is reset as well, since it is
// cleared after each query elsewhere in this file.
struct Brush_World : testing::Test {
    void SetUp() override { replace_world({}); }
    void TearDown() override {
        replace_world({});
        reset_temporary_storage();
    }
};

}  // namespace

TEST(Brush_Geometry, UnitBoxHasEightCornersSixQuadsTwelveTriangles) {
    Brush brush = make_box_brush(1);
    rebuild_brush(&brush);
    EXPECT_FALSE(brush.is_dirty);
    ASSERT_EQ(brush.cache.vertices.count, 8);
    EXPECT_EQ(brush.cache.vertices[0], (Vector3{1, 1, 1}));  // the first corner found
    ASSERT_EQ(brush.cache.plane_vertices.count, 6);
    for (const Array_View<u32>& face : brush.cache.plane_vertices) EXPECT_EQ(face.count, 4);
    // Twelve triangles of three vertices each, with no vertex shared, so the index buffer is
    // simply 0 to 35.
    ASSERT_EQ(brush.cache.temp_vertex_buffer.count, 36);
    ASSERT_EQ(brush.cache.temp_index_buffer.count, 36);
    for (u32 i = 0; i < 36; i += 1) EXPECT_EQ(brush.cache.temp_index_buffer[i], i);
    EXPECT_EQ(brush.aabb.min, (Vector3{0, 0, 0}));
    EXPECT_EQ(brush.aabb.max, (Vector3{1, 1, 1}));
    // Every triangle faces into the solid, like the plane it lies on.
    for (s64 t = 0; t < 12; t += 1) {
        const Vertex* v = &brush.cache.temp_vertex_buffer[t * 3];
        Vector3 winding = cross(v[1].position - v[0].position, v[2].position - v[0].position);
        EXPECT_NE(dot(winding, v[0].normal), 0.0f);
        EXPECT_EQ(v[0].color, (Vector4{0.5f, 0.5f, 1, 1}));
    }
    brush_free(&brush);
}

TEST(Brush_Geometry, BoxAwayFromTheOriginStillHoldsItAndEditsRebuild) {
    Brush brush = box_from({2, 2, 2}, {3, 3, 3});
    rebuild_brush(&brush);
    // The expected bounds start at the origin even though the solid spans 2..3, so the origin
    // stays inside the box's bounds.
    EXPECT_EQ(brush.aabb.min, (Vector3{0, 0, 0}));
    EXPECT_EQ(brush.aabb.max, (Vector3{3, 3, 3}));
    // A colour edit only marks the brush dirty; the new colour reaches the vertex buffer after the
    // next rebuild_brush.
    apply_brush_color(&brush, BRUSH_COLOR_PRESETS[4].color);
    EXPECT_TRUE(brush.is_dirty);
    rebuild_brush(&brush);
    EXPECT_EQ(brush.cache.temp_vertex_buffer[0].color, (Vector4{1, 0.1f, 0.1f, 1}));
    Vector3 point;
    // Planes 0 and 1 are the +x and -x faces, which are parallel, so there is no meeting point and
    // the output is left at zero.
    EXPECT_FALSE(intersect_three_planes(brush.planes[0], brush.planes[1], brush.planes[2], &point));  // two are parallel
    EXPECT_EQ(point, (Vector3{0, 0, 0}));
    brush_free(&brush);
}

TEST(Brush_Geometry, SlantedBrushGetsTriangularAndSlopedFaces) {
    // A wedge: floor, back, two sides and a slope.
    Brush brush;
    // The slope passes through (1,0,0) with normal (0,-2,1)/sqrt 5, so it holds z = 2y. At the
    // back face, z = 2, the slope reaches y = 1, which is why aabb.max.y is 1. The floor, back and
    // slope are quads of two triangles each, and the two sides are single triangles, giving 8
    // triangles.
    const Plane planes[5] = {{{1, 0, 1}, {0, 1, 0}}, {{1, 0.5f, 2}, {0, 0, -1}}, {{0, 0.5f, 1}, {1, 0, 0}},
                             {{2, 0.5f, 1}, {-1, 0, 0}}, {{1, 0, 0}, normalize(Vector3{0, -2, 1})}};
    for (const Plane& p : planes) {
        array_add(&brush.planes, p);
        array_add(&brush.colors, Color{1, 1, 1, 1});
    }
    rebuild_brush(&brush);
    EXPECT_EQ(brush.cache.vertices.count, 6);
    EXPECT_EQ(brush.cache.temp_vertex_buffer.count, (2 + 2 + 1 + 1 + 2) * 3);
    EXPECT_NEAR(brush.aabb.max.y, 1.0f, 1e-5f);
    brush_free(&brush);
}

TEST_F(Brush_World, RayCasesAgainstABox) {
    place_brush(make_box_brush(1), {0, 0, 0});
    struct Case { const char* what; Ray ray; f32 max_distance; int hits; f32 distance; };
    // hits counts every face the ray crosses within max_distance. Starting at x = -1, the ray
    // meets the face at x = 0 after distance 1, so that is the nearest hit. From the centre the
    // ray leaves through x = 1 after 0.5.
    const Case cases[] = {
        {"starting inside leaves through one face", {{0.5f, 0.5f, 0.5f}, {1, 0, 0}}, 10, 1, 0.5f},
        {"parallel to a face", {{-1, 0.5f, 0.5f}, {0, 0, 1}}, 10, 0, 0},
        {"face 0.3 away, short ray", {{-0.3f, 0.5f, 0.5f}, {1, 0, 0}}, 0.2f, 0, 0},
        {"face 0.3 away, long enough", {{-0.3f, 0.5f, 0.5f}, {1, 0, 0}}, 0.5f, 1, 0.3f},
        {"through both faces", {{-1, 0.5f, 0.5f}, {1, 0, 0}}, 10, 2, 1},
        {"box behind the ray", {{2, 0.5f, 0.5f}, {1, 0, 0}}, 10, 0, 0},
        {"passes beside", {{-1, 1.5f, 0.5f}, {1, 0, 0}}, 10, 0, 0},
    };
    for (const Case& c : cases) {
        Raycast_Hits hits = raycast_brushes(c.ray, c.max_distance);
        ASSERT_EQ(hits.results.count, c.hits) << c.what;
        EXPECT_EQ(hits.hit, c.hits > 0) << c.what;
        if (c.hits > 0) {
            f32 nearest = INFINITY;
            for (const Raycast_Result& r : hits.results) nearest = std::fmin(nearest, r.distance_along_ray);
            EXPECT_NEAR(nearest, c.distance, 1e-5f) << c.what;
        }
    }
}

TEST_F(Brush_World, RayMeetsAMovedAndTurnedBrushInWorldSpace) {
    auto entity = place_brush(make_box_brush(2), {10, 0, 0});
    // A quarter turn about +Y sends local x onto -z and local z onto +x. The ray from z = 5
    // therefore reaches the face at z = 0 after exactly 5.
    get_entity(get_entity(entity)->transform)->rotation = quaternion_from_axis_angle({0, 1, 0}, 90);
    // Turned a quarter about +Y, the box spans x 10..12 and z -2..0.
    Raycast_Hits hits = raycast_brushes({{11, 1, 5}, {0, 0, -1}}, 100);
    ASSERT_EQ(hits.results.count, 2);
    f32 nearest = std::fmin(hits.results[0].distance_along_ray, hits.results[1].distance_along_ray);
    EXPECT_NEAR(nearest, 5.0f, 1e-4f);
    const Raycast_Result& first = hits.results[0].distance_along_ray == nearest ? hits.results[0] : hits.results[1];
    EXPECT_NEAR(first.normal.z, -1.0f, 1e-5f);  // inward normal of the face it enters
}

// The tree must give what the scan of every brush gives, bit for bit and in the
// same order, for rays along faces, through corners, from inside, parallel to
// axes and at random; after brushes are added, moved, turned and removed.
TEST_F(Brush_World, TreeQueriesMatchTheScanAsBrushesChange) {
    Random_State random;
    random_seed(&random, 23);
    auto uniform = [&](f32 lo, f32 hi) { return random_uniform(&random, lo, hi); };
    std::vector<Entity_Reference<Brush_Entity>> brushes;
    auto add_brush = [&](int i) {
        // Brushes sit on a lattice of 12 columns spaced 2 apart in x and 4 rows in y, with a new z
        // layer every 48. For i = 150 the position is (12, 0, 6).
        Vector3 position{f32(i % 12) * 2, f32((i / 12) % 4), f32(i / 48) * 2};
        Brush brush = i % 5 == 0 ? box_from({0, 0, 0}, {uniform(0.5f, 3), uniform(0.5f, 3), uniform(0.5f, 3)}) : make_box_brush(1);
        auto entity = place_brush(brush, position);
        // Every third one turned; the rest stay axis-aligned so that rays run along their faces.
        if (i % 3 == 0) get_entity(get_entity(entity)->transform)->rotation = quaternion_from_axis_angle({0, 1, 0}, uniform(0, 90));
        brushes.push_back(entity);
    };
    for (int i = 0; i < 150; i += 1) add_brush(i);

    std::vector<std::pair<Ray, f32>> rays;
    const Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 60; i += 1) {
        // Along the lattice's faces and edges (whole and half coordinates), along an axis.
        Vector3 origin{f32(int(uniform(-2, 26))), f32(int(uniform(-1, 5))) * 0.5f, f32(int(uniform(-2, 28))) * 0.5f};
        rays.push_back({{origin, axes[i % 6]}, i % 2 ? 0.5f : 100.0f});
    }
    for (int i = 0; i < 300; i += 1) {
        Vector3 origin{uniform(-3, 27), uniform(-1, 5), uniform(-3, 29)};
        Vector3 direction = normalize(Vector3{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)});
        // Reaches cycle through 0.5, 5 and infinity, covering rays cut short, rays of middling
        // length and rays with no limit.
        rays.push_back({{origin, direction}, i % 3 == 0 ? 0.5f : i % 3 == 1 ? 5.0f : INFINITY});
    }
    rays.push_back({{{0.5f, 0.5f, 0.5f}, {1, 0, 0}}, 100});  // from inside the first brush
    rays.push_back({{{1, 1, 1}, {1, 1, 1}}, 50});            // through corners

    auto compare_all = [&](const char* stage) {
        int total = 0;
        // The tree must return the same number of hits in the same order with identical floats.
        // Temporary storage is reset after each ray so that 400-odd queries do not pile up.
        for (const auto& [ray, reach] : rays) {
            std::vector<Raycast_Result> scan;
            for (const Raycast_Result& r : raycast_brushes_by_scan(ray, reach).results) scan.push_back(r);
            Raycast_Hits tree = raycast_brushes(ray, reach);
            ASSERT_EQ(tree.results.count, s64(scan.size())) << stage;
            EXPECT_EQ(tree.hit, !scan.empty()) << stage;
            for (size_t i = 0; i < scan.size(); i += 1) {
                const Raycast_Result& r = tree.results[s64(i)];
                EXPECT_EQ(r.distance_along_ray, scan[i].distance_along_ray) << stage;
                EXPECT_EQ(r.position, scan[i].position) << stage;
                EXPECT_EQ(r.normal, scan[i].normal) << stage;
            }
            total += int(scan.size());
            reset_temporary_storage();
        }
        EXPECT_GT(total, 100) << stage;  // the table does meet brushes
    };
    compare_all("as placed");

    for (size_t i = 0; i < brushes.size(); i += 7) {
        Transform* transform = get_entity(get_entity(brushes[i])->transform);
        transform->position += Vector3{uniform(-3, 3), uniform(-1, 1), uniform(-3, 3)};
        transform->rotation = quaternion_from_axis_angle(normalize(Vector3{1, 1, 0}), uniform(0, 180));
    }
    frame_count += 1;  // moves between frames need no call
    compare_all("moved and turned");

    // Destroyed entities leave the world only once apply_pending_creations runs. The removed
    // references stay in brushes, but only brushes.back() is used afterwards, and it was added
    // later.
    for (size_t i = 0; i < brushes.size(); i += 4) destroy_entity(brushes[i]);
    apply_pending_creations();
    for (int i = 150; i < 200; i += 1) add_brush(i);
    compare_all("removed and added");

    Transform* last = get_entity(get_entity(brushes.back())->transform);
    last->position = {40, 0, 40};
    invalidate_brush_queries();  // a move within the frame
    // Without invalidate_brush_queries above, the tree could still place this brush at its old
    // position within the same frame.
    rays.push_back({{{40.5f, 0.5f, 38}, {0, 0, 1}}, 5});
    compare_all("moved within the frame");
    EXPECT_TRUE(raycast_brushes({{40.5f, 0.5f, 38}, {0, 0, 1}}, 5).hit);
}

TEST_F(Brush_World, ServiceSendsOneSnapshotPerConnection) {
    place_brush(make_box_brush(1), {1, 2, 3});
    place_brush(box_from({0, 0, 0}, {1, 2, 1}), {0, 0, 0});
    // Each brush's mesh is built before the expected message is made, so the message carries real
    // vertices and indices.
    for (Slot& slot : world.slots)
        if (slot.occupied && slot.data.type == &TYPE_Brush_Entity) rebuild_brush(&slot.data.data.brush.brush);
    std::string expected = build_brush_snapshot_message();

    // The port is fixed, so the test fails if another process already holds it.
    const u16 port = 36001;
    ASSERT_TRUE(start_brush_geometry_service(port));
    for (int connection = 0; connection < 2; connection += 1) {
        int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The reader owns `received` until it says it is done; the main thread reads it after the join.
        std::string received;
        std::atomic<bool> reader_done{false};
        // recv returns 0 once the service closes the connection after its single send, which ends
        // the loop. A negative return also ends it.
        std::thread reader([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0) received.append(buffer, size_t(n));
            reader_done.store(true, std::memory_order_release);
        });
        // The service only answers when the main thread calls it, so the main thread keeps pumping
        // requests until the reader has seen the end of the stream.
        while (!reader_done.load(std::memory_order_acquire)) {
            serve_brush_snapshot_requests();  // the main thread's part
            std::this_thread::yield();
        }
        reader.join();  // the service closes the connection after its send
        ::close(client);
        ASSERT_EQ(received.size(), expected.size());
        EXPECT_EQ(received, expected);
    }
    stop_brush_geometry_service();

    // The message opens with three s64 values: the brush count, then the first brush's vertex and
    // index counts. The first brush's position follows at offset 24. A y of 2 shows that the brush
    // placed at (1,2,3) comes first.
    s64 count, vertices, indices;
    std::memcpy(&count, expected.data(), 8);
    std::memcpy(&vertices, expected.data() + 8, 8);
    std::memcpy(&indices, expected.data() + 16, 8);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(vertices, 36);
    EXPECT_EQ(indices, 36);
    f32 position[3];
    std::memcpy(position, expected.data() + 24, 12);
    EXPECT_EQ(position[1], 2.0f);
    // Per brush there are 16 bytes of counts, a 28-byte block starting with the position, 36
    // vertices of 48 bytes and 36 indices of 4 bytes, which is 1916 bytes. Two brushes plus the
    // 8-byte count make 3840 bytes.
    EXPECT_EQ(expected.size(), 8u + 2 * (16 + 28 + 36 * 48 + 36 * 4));
}
