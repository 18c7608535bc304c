/*
 * Checks three things about materials. load_material returns the same handle when a path is loaded
 * twice, fills fields the file leaves out with defaults, and gives an invalid id or a None type
 * for files it cannot use. get_asset returns null for a handle whose generation no longer matches.
 */
#include <gtest/gtest.h>

#include "assets/asset_registry.h"
#include "assets/material.h"

TEST(Material, PackedMaterialReadsWithDefaultsAndIsLoadedOnce) {
    Generic_Asset pine = load_material("materials/pine_tree_01.mat");
    ASSERT_EQ(pine.type, Asset_Type::Material);
    EXPECT_EQ(load_material("materials/pine_tree_01.mat"), pine);
    const Material* material = get_asset(&material_storage, pine);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->type, Material_Type::LIT);
    EXPECT_EQ(material->normal_strength, 1.0f);

    const Material* tree = get_asset(&material_storage, load_material("materials/tree.mat"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->normal_strength, 0.0f);  // not named in the file: the default
    EXPECT_EQ(tree->texture_normal.id, INVALID_HANDLE_ID);  // the file names none

    EXPECT_EQ(load_material("materials/none.mat").id, INVALID_HANDLE_ID);
    EXPECT_EQ(load_material("missing").type, Asset_Type::None);
    Generic_Asset stale = pine;
    stale.gen += 1;
    EXPECT_EQ(get_asset(&material_storage, stale), nullptr);
}
