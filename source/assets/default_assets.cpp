/*
 * Holds the single global set of built-in asset handles.
 */
#include "assets/default_assets.h"

Default_Assets default_assets;
