// tools/make-solvaire-us-map converts the US state and county outlines of R's "maps" package into
// the station picker's data files; the picker's own loader reads them back. Skipped where R or the
// package is not installed (`make demo` installs both; `make test` does not need them).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "solvaire/core/map_document.h"
#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_services.h"
#include "solvaire/core/state_entries.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::run_command;
using testing::shell_quote;

const std::string kTools = KESTRAND_TOOLS_DIR;

bool r_maps_available() {
  return run_command("Rscript -e 'suppressPackageStartupMessages(library(maps))' >/dev/null 2>&1").status ==
         0;
}

TEST(SolvaireUsMap, GivesFortyNineStatesAndColoradosSixtyFourCounties) {
  if (!r_maps_available()) GTEST_SKIP() << "Rscript with the maps package (r-cran-maps) is not installed";
  testing::TempDir dir;
  const auto result =
      run_command("bash " + shell_quote(kTools + "/make-solvaire-us-map") + " " + shell_quote(dir.path()));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("49 states, "), std::string::npos) << result.output;

  solvaire::CSolvaireView view;
  solvaire::RecordingMessageBox boxes;
  solvaire::CSolvaireDoc doc;
  ASSERT_TRUE(doc.OnNewDocument(dir.path(), &view, boxes))
      << (boxes.boxes().empty() ? "" : boxes.boxes()[0].text);
  EXPECT_TRUE(boxes.boxes().empty());
  // The index holds the toolbar list's states in its order, each with outlines, counties and stations.
  ASSERT_EQ(doc.m_stateList.size(), solvaire::kStateEntries.size());
  for (size_t i = 0; i < doc.m_stateList.size(); ++i) {
    const solvaire::CStateRecord& s = *doc.m_stateList[i];
    SCOPED_TRACE(s.GetCode());
    EXPECT_EQ(s.GetCode(), solvaire::state_entry_code(solvaire::kStateEntries[i]));
    EXPECT_FALSE(s.outline_parts().empty());
    EXPECT_FALSE(s.counties().empty());
    EXPECT_FALSE(s.stations().empty());
  }

  const solvaire::CStateRecord* co = doc.find_state("CO");
  ASSERT_NE(co, nullptr);
  EXPECT_EQ(co->county_code(), "08");
  std::set<std::string> codes;
  std::set<std::string> names;
  for (const auto& county : co->counties()) {
    EXPECT_EQ(county->code().size(), 5u);
    EXPECT_EQ(county->code().substr(0, 2), "08");
    EXPECT_FALSE(county->parts().empty()) << county->code();
    codes.insert(county->code());
    names.insert(county->GetName());
  }
  EXPECT_EQ(co->counties().size(), 64u);
  EXPECT_EQ(codes.size(), 64u);
  EXPECT_TRUE(codes.count("08001") == 1 && names.count("Adams") == 1);  // Adams County, FIPS 08001
  EXPECT_TRUE(codes.count("08014") == 1 && names.count("Broomfield") == 1);
  EXPECT_TRUE(names.count("El Paso") == 1);

  // Colorado's outline is its rectangle, 109.05 to 102.04 degrees west and 37 to 41 north.
  float west = 0, east = -180, south = 90, north = 0;
  for (const auto& part : co->outline_parts()) {
    for (const auto& v : part->vertices()) {
      west = std::min(west, v.m_lon);
      east = std::max(east, v.m_lon);
      south = std::min(south, v.m_lat);
      north = std::max(north, v.m_lat);
    }
  }
  EXPECT_NEAR(west, -109.05f, 0.05f);
  EXPECT_NEAR(east, -102.04f, 0.05f);
  EXPECT_NEAR(south, 36.99f, 0.05f);
  EXPECT_NEAR(north, 41.0f, 0.05f);
  // Every Colorado station lies inside that rectangle.
  ASSERT_GE(co->stations().size(), 3u);
  for (const auto& s : co->stations()) {
    EXPECT_TRUE(s->m_lon > west && s->m_lon < east && s->m_lat > south && s->m_lat < north) << s->m_name;
    EXPECT_TRUE(s->m_name.ends_with(" CO")) << s->m_name;
  }
}

}  // namespace
}  // namespace kestrand
