/*
 * Exercises the entity world through its public calls. Creations are queued with ids taken from
 * the slot count and reach type queries only after apply_pending_creations. Destroyed slots come
 * back with a higher generation, and lookups check both generation and type. Further tests pin
 * down referrer order, deep copies from duplicate_entity, snapshot restore, pointer stability of
 * queued entities while another thread creates, and the abort on overwriting an occupied slot. The
 * fixture resets the global world before and after each test, so a test's first creation lands in
 * slot 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "entity/world.h"

namespace {

// Each test starts from an empty world and leaves one behind.
struct World_Test : testing::Test {
    void SetUp() override { replace_world({}); }
    void TearDown() override { replace_world({}); }
};

// Occupies ids 0 to count-1 with flushed Transforms, so the next creation gets id count:
// fill_slots(4) makes the next id 4.
void fill_slots(int count) {
    for (int i = 0; i < count; i += 1) create_entity<Transform>();
    apply_pending_creations();
}

// Two planes and two colours, so tests can compare both data pointers and element values after
// copies and restores.
Brush two_plane_brush() {
    Brush brush;
    array_add(&brush.planes, Plane{{0, 0, 0}, {0, 1, 0}});
    array_add(&brush.planes, Plane{{0, 1, 0}, {0, -1, 0}});
    array_add(&brush.colors, Color{1, 1, 1, 1});
    array_add(&brush.colors, Color{1, 0, 0, 1});
    return brush;
}

}  // namespace

TEST_F(World_Test, CreationsInOneFrameGetConsecutiveIdsAndResolveBeforeTheFlush) {
    fill_slots(4);
    auto a = create_entity<Transform>();
    auto b = create_entity<Mesh_Entity>();
    auto c = create_entity<Transform>();
    // Ids continue from the slot count whatever the type and count still-queued creations: 4
    // filled slots give 4, 5 and 6, each with generation 0.
    EXPECT_EQ(a.id, 4u);
    EXPECT_EQ(b.id, 5u);
    EXPECT_EQ(c.id, 6u);
    EXPECT_EQ(a.gen, 0u);
    // get_entity already resolves a queued entity, so its creator can fill in fields before the
    // flush.
    ASSERT_NE(get_entity(b), nullptr);
    get_entity(b)->transparent = true;  // the creator fills in its entity at once
    EXPECT_TRUE(entities_of_type<Mesh_Entity>().empty());  // queued entities are not in the slots yet
    apply_pending_creations();
    // The 4 filled slots plus the 3 flushed here.
    EXPECT_EQ(world.slots.size(), 7u);
    EXPECT_TRUE(get_entity(b)->transparent);
    EXPECT_EQ(get_entity(a)->rotation.w, 1.0f);  // declared defaults
    EXPECT_EQ(entities_of_type<Mesh_Entity>().size(), 1u);
}

TEST_F(World_Test, DestroyedSlotIsReusedWithTheNextGeneration) {
    fill_slots(10);
    Entity_Reference<Transform> old{TYPE_OF<Transform>, 5, 0};
    destroy_entity(Entity_Reference<Transform>{TYPE_OF<Transform>, 5, 7});  // stale generation: nothing happens
    EXPECT_NE(get_entity(old), nullptr);
    destroy_entity(old);
    // The destroyed entity stops resolving at once, before any flush.
    EXPECT_EQ(get_entity(old), nullptr);
    apply_pending_creations();
    auto reused = create_entity<Transform>();
    // After the flush, slot 5 is handed out again with its generation raised from 0 to 1.
    EXPECT_EQ(reused.id, 5u);
    EXPECT_EQ(reused.gen, 1u);
    apply_pending_creations();
    EXPECT_NE(get_entity(reused), nullptr);
    EXPECT_EQ(get_entity(old), nullptr);
    // The untyped form also compares the type.
    destroy_entity(Generic_Entity_Reference{&TYPE_Mesh_Entity, 5, 1});
    // Slot 5 with generation 1 but type Mesh_Entity does not match the Transform there, so it
    // survives.
    EXPECT_NE(get_entity(reused), nullptr);
    Entity_Reference<Transform> invalid;
    EXPECT_EQ(get_entity(invalid), nullptr);
}

TEST_F(World_Test, FindReferrersInIdOrderWithOwnedOnlyFlag) {
    auto transform = create_entity<Transform>();
    auto mesh = create_entity<Mesh_Entity>();
    auto brush = create_entity<Brush_Entity>();
    auto player = create_entity<Player_1st_Person>();
    get_entity(mesh)->transform = transform;
    get_entity(brush)->transform = transform;
    get_entity(player)->transform = transform;
    apply_pending_creations();

    // With owned-only false every referrer comes back in id order; with true only the
    // Player_1st_Person remains, and its type is carried along.
    auto all = find_referrers(transform, false);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, mesh.id);
    EXPECT_EQ(all[1].id, brush.id);
    EXPECT_EQ(all[2].id, player.id);
    auto owned = find_referrers(transform, true);
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(owned[0].id, player.id);
    EXPECT_EQ(owned[0].type, &TYPE_Player_1st_Person);
}

TEST_F(World_Test, DuplicateCopiesDataAndOwnsItsOwnArrays) {
    auto brush = create_entity<Brush_Entity>();
    get_entity(brush)->brush = two_plane_brush();
    apply_pending_creations();
    // duplicate_entity returns an untyped reference; typed_reference turns it back into a
    // Brush_Entity reference.
    auto copy = typed_reference<Brush_Entity>(duplicate_entity(brush));
    apply_pending_creations();
    ASSERT_NE(get_entity(copy), nullptr);
    EXPECT_NE(get_entity(copy)->brush.planes.data, get_entity(brush)->brush.planes.data);
    EXPECT_EQ(get_entity(copy)->brush.colors[1], (Color{1, 0, 0, 1}));
    destroy_entity(brush);  // frees the source's arrays only
    // Reading the copy after the source is destroyed would touch freed memory if the arrays were
    // shared.
    EXPECT_EQ(get_entity(copy)->brush.planes[1].normal.y, -1.0f);
}

// Entities created, changed and destroyed during play leave the restored world as it
// was; under AddressSanitizer this also proves no array is freed twice or leaked.
TEST_F(World_Test, SnapshotRestoreUndoesCreationsChangesAndDestructions) {
    auto transform = create_entity<Transform>();
    auto brush = create_entity<Brush_Entity>();
    get_entity(brush)->brush = two_plane_brush();
    get_entity(brush)->transform = transform;
    auto agent = create_entity<AI_Agent>();
    array_add(&get_entity(agent)->current_path, u64(3));
    apply_pending_creations();

    World_Snapshot snapshot = take_world_snapshot();
    array_add(&get_entity(brush)->brush.planes, Plane{});  // may move the array
    array_add(&get_entity(brush)->brush.colors, Color{});
    get_entity(transform)->position = {5, 5, 5};
    destroy_entity(agent);
    auto made_in_play = create_entity<Brush_Entity>();
    get_entity(made_in_play)->brush = two_plane_brush();
    apply_pending_creations();
    create_entity<Transform>();  // still queued when play ends

    restore_world_snapshot(&snapshot);
    // Restore also drops creations still queued, such as the Transform above.
    EXPECT_TRUE(world.pending_creations.empty());
    // made_in_play took slot 3 and is gone, leaving the three slots the snapshot held.
    EXPECT_EQ(world.slots.size(), 3u);
    EXPECT_EQ(get_entity(transform)->position, (Vector3{0, 0, 0}));
    ASSERT_NE(get_entity(brush), nullptr);
    EXPECT_EQ(get_entity(brush)->brush.planes.count, 2);
    EXPECT_EQ(get_entity(brush)->brush.planes[1].position.y, 1.0f);
    ASSERT_NE(get_entity(agent), nullptr);
    EXPECT_EQ(get_entity(agent)->current_path[0], 3u);
    EXPECT_EQ(get_entity(made_in_play), nullptr);
}

TEST_F(World_Test, DuplicatingAQueuedEntityWhileTheQueueGrowsCopiesIt) {
    auto brush = create_entity<Brush_Entity>();
    get_entity(brush)->brush = two_plane_brush();
    // Each copy joins the queue its source is in; many copies make any growable
    // storage move.
    std::vector<Entity_Reference<Brush_Entity>> copies;
    // Each duplicate reads a source that is itself still queued; all 200 copies and the source are
    // flushed together.
    for (int i = 0; i < 200; i += 1) copies.push_back(typed_reference<Brush_Entity>(duplicate_entity(brush)));
    apply_pending_creations();
    for (auto copy : copies) {
        ASSERT_NE(get_entity(copy), nullptr);
        EXPECT_EQ(get_entity(copy)->brush.planes.count, 2);
        EXPECT_NE(get_entity(copy)->brush.planes.data, get_entity(brush)->brush.planes.data);
    }
}

TEST_F(World_Test, QueuedEntitiesStayReachableWhileAnotherThreadCreates) {
    auto mine = create_entity<Transform>();
    Transform* queued = get_entity(mine);
    std::atomic<bool> done{false};
    std::thread creator([&] {
        for (int i = 0; i < 2000; i += 1) create_entity<Transform>();
        done = true;
    });
    do {
        ASSERT_EQ(get_entity(mine), queued);  // neither moved nor lost
        // Writes through the saved pointer; the do-while runs at least once, so x is at least 1
        // and the check after the flush shows the writes reached the slot.
        queued->position.x += 1;
    } while (!done);
    creator.join();
    apply_pending_creations();
    EXPECT_GT(get_entity(mine)->position.x, 0);
    // One entity from this thread plus 2000 from the creator.
    EXPECT_EQ(world.slots.size(), 2001u);
}

TEST(World_Invariants, OverwritingAnOccupiedSlotIsABrokenInvariant) {
    // Runs in a child process and resets the world itself instead of using a fixture; a pending
    // creation aimed at the occupied index 0 must end the process with code 1 and this message.
    EXPECT_EXIT(
        {
            replace_world({});
            create_entity<Transform>();
            apply_pending_creations();
            world.pending_creations.push_back({0, {}});
            apply_pending_creations();
        },
        testing::ExitedWithCode(1), "Trying to overwrite entity of type Transform at index 0, count 1");
}
