# Writes the preset table styles (INPUT) as a C++ source (OUTPUT) that the engine reads its built-in
# table styles from. Run as a build step: cmake -DINPUT=... -DOUTPUT=... -P embed_preset_table_styles.cmake
file(READ "${INPUT}" TESS_STYLES_XML)
string(LENGTH "${TESS_STYLES_XML}" TESS_STYLES_LEN)
set(TESS_STYLES_CHUNKS "")
set(TESS_OFFSET 0)
while(TESS_OFFSET LESS TESS_STYLES_LEN)
  string(SUBSTRING "${TESS_STYLES_XML}" ${TESS_OFFSET} 16000 TESS_CHUNK)
  string(APPEND TESS_STYLES_CHUNKS "R\"tessxml(${TESS_CHUNK})tessxml\"\n")
  math(EXPR TESS_OFFSET "${TESS_OFFSET} + 16000")
endwhile()
file(WRITE "${OUTPUT}.tmp" "// Generated from presetTableStyles.xml; do not edit.
#include <string_view>

namespace workbook {
namespace {
const char kPresetTableStyles[] =
${TESS_STYLES_CHUNKS};
}  // namespace

std::string_view PresetTableStylesXml() {
  return {kPresetTableStyles, sizeof(kPresetTableStyles) - 1};
}
}  // namespace workbook
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
