// The frame's patch table (march_parts.h), in a file of its own: the four-lane march in
// ray_caster.cpp fills and reads it, the eight-lane one in ray_march_avx2.cpp reads it,
// and neither of the two files needs the other for it.
#include "render/march_parts.h"

namespace ray_march {
namespace {

PatchTable patch_table;

}  // namespace

PatchTable& frame_patch_table() { return patch_table; }

}  // namespace ray_march
