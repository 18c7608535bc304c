// Loaders whose asset kinds are not built yet: they find what is registered and
// load nothing else, so unknown names give the invalid handle.
#include "assets/asset_registry.h"

Generic_Asset load_texture(std::string_view name) { return find_asset(name); }
Generic_Asset load_mesh(std::string_view name) { return find_asset(name); }
