# Writes the preset shape definitions (INPUT) as a C++ source (OUTPUT) that the engine reads its preset
# geometries from. Run as a build step: cmake -DINPUT=... -DOUTPUT=... -P embed_preset_shapes.cmake
file(READ "${INPUT}" TESS_PRESET_XML)
string(LENGTH "${TESS_PRESET_XML}" TESS_PRESET_LEN)
set(TESS_PRESET_CHUNKS "")
set(TESS_OFFSET 0)
while(TESS_OFFSET LESS TESS_PRESET_LEN)
  string(SUBSTRING "${TESS_PRESET_XML}" ${TESS_OFFSET} 16000 TESS_CHUNK)
  string(APPEND TESS_PRESET_CHUNKS "R\"tessxml(${TESS_CHUNK})tessxml\"\n")
  math(EXPR TESS_OFFSET "${TESS_OFFSET} + 16000")
endwhile()
file(WRITE "${OUTPUT}.tmp" "// Generated from presetShapeDefinitions.xml; do not edit.
#include <string_view>

namespace workbook {
namespace {
const char kPresetShapeDefinitions[] =
${TESS_PRESET_CHUNKS};
}  // namespace

std::string_view PresetShapeDefinitionsXml() {
  return {kPresetShapeDefinitions, sizeof(kPresetShapeDefinitions) - 1};
}
}  // namespace workbook
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
