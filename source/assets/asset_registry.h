#pragma once
// Typed asset storages and the one registry from names to handles.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/asset_handle.h"

template <typename T>
struct Asset_Storage {
    std::string source;  // the name the asset was loaded or registered under
    T value;
};

template <typename T>
struct Asset_Slot {
    Asset_Storage<T> storage;
    u64 gen = 0;
    bool in_use = false;
};

// One storage per kind of asset.
template <typename T>
struct Asset_Storage_Array {
    std::vector<Asset_Slot<T>> slots;
};

// Puts the value into the first slot not in use (or a new one) and returns its index.
template <typename T>
u64 store_asset(Asset_Storage_Array<T>* storage, T value, std::string_view source) {
    if (storage->slots.empty()) storage->slots.reserve(4);
    for (u64 i = 0; i < storage->slots.size(); i += 1) {
        Asset_Slot<T>& slot = storage->slots[i];
        if (!slot.in_use) {
            slot.storage = {std::string(source), value};
            slot.in_use = true;
            return i;
        }
    }
    storage->slots.push_back({{std::string(source), value}, 0, true});
    return storage->slots.size() - 1;
}

template <typename T>
Generic_Asset handle_of_slot(const Asset_Storage_Array<T>& storage, Asset_Type type, u64 index) {
    return {type, index, storage.slots[index].gen};
}

// The stored value, or null when the handle is not valid.
template <typename T>
T* get_asset(Asset_Storage_Array<T>* storage, Generic_Asset handle) {
    if (handle.id >= storage->slots.size()) return nullptr;
    Asset_Slot<T>& slot = storage->slots[handle.id];
    if (!slot.in_use || slot.gen != handle.gen) return nullptr;
    return &slot.storage.value;
}

// Lets go of the slot the handle names: later handles to it are invalid and its
// value is left to the caller. False when the handle is not valid.
template <typename T>
bool free_asset(Asset_Storage_Array<T>* storage, Generic_Asset handle) {
    if (handle.id >= storage->slots.size()) return false;
    Asset_Slot<T>& slot = storage->slots[handle.id];
    if (!slot.in_use || slot.gen != handle.gen) return false;
    slot.storage = {};
    slot.gen += 1;
    slot.in_use = false;
    return true;
}

struct Asset_Registry {
    std::unordered_map<std::string, Generic_Asset> by_name;
};

extern Asset_Registry asset_registry;

void register_asset(std::string_view name, Generic_Asset handle);
// The registered handle, or the invalid handle.
Generic_Asset find_asset(std::string_view name);
// The name of a registry entry holding the same kind, id and gen, or "missing".
std::string asset_name(Generic_Asset handle);
// Logs "Unknown sprite atlas name '%'." / "Unknown sprite name '%'." when absent.
Generic_Asset find_sprite_atlas(std::string_view name);
Generic_Asset find_sprite(std::string_view name);

// A dedicated server has no graphics device: meshes, textures and materials named
// by its level are then left as invalid handles instead of failing to upload.
extern bool graphics_assets_disabled;

// By-name loaders: each returns the registered handle when the name is known and
// otherwise loads, stores and registers the asset; the invalid handle on failure.
Generic_Asset load_texture(std::string_view name);
Generic_Asset load_mesh(std::string_view name);
Generic_Asset load_material(std::string_view name);
Generic_Asset load_audio_clip(std::string_view name);
