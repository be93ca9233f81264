// The one source of the targets that only build a precompiled header for others to load
// (cmake/TessHelpers.cmake, tess_apply_precompiled_headers).
