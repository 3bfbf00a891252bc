// Solvaire's map harness: the four data files of the station picker (the index, the state and
// county outlines and the station list) through the document's loader, then every state, county
// and station drawn on a recording canvas, as the window paints them.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "harnesses.h"
#include "solvaire/core/map_document.h"
#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_canvas.h"
#include "solvaire/core/recording_services.h"
#include "solvaire/core/state_record.h"
#include "solvaire_support.h"

namespace kestrand::fuzz {

namespace {

constexpr const char* kMapFiles[] = {"mapdata.idx", "states.bin", "counties_n.bin", "cli_stat.txt"};

}  // namespace

void load_and_draw_solvaire_map() {
  solvaire::CSolvaireView view;
  solvaire::RecordingMessageBox boxes;
  solvaire::CSolvaireDoc doc;
  if (!doc.OnNewDocument(work_folder(), &view, boxes)) return;
  solvaire::RecordingCanvas dc;
  solvaire::RecordingCanvas symbol;
  for (const auto& record : doc.m_stateList) {
    record->Draw(dc, 0);
    record->DrawCounties(dc, 0);
    record->DrawStations(dc, &symbol);
    dc.clear();
  }
}

int fuzz_solvaire_map(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  const std::vector<std::string_view> parts = split_parts(data, size, 4);
  for (size_t k = 0; k < 4; ++k) {
    if (k < parts.size())
      put_file(kMapFiles[k], parts[k]);
    else
      drop_file(kMapFiles[k]);
  }
  load_and_draw_solvaire_map();
  return 0;
}

}  // namespace kestrand::fuzz
