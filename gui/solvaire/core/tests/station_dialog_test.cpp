/*
 * Runs the station dialog from opening to writing its file and compares its list, marks, weights,
 * file text and message boxes with worked values. Most tests build a CClimateStationDialog over a
 * list of station pointers, call OnInitDialog to gather and weigh the candidates, and then call
 * OnSelchangeStationList or OnOK. The listed and selected marks live on the CMapObject stations,
 * not in the dialog, so the stations have to outlive it. RecordingMessageBox and RecordingRepaint
 * stand where windows would be and keep what the dialog asked for. The last test covers the
 * conversion between numbers and edit text that the dialog's coordinates pass through.
 */
#include "solvaire/core/station_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "platform/fortran_format.h"
#include "solvaire/core/map_document.h"
#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_services.h"
#include "solvaire/core/sample_data.h"
#include "tests/support/temp_dir.h"

namespace kestrand::solvaire {
namespace {

using Box = RecordingMessageBox::Box;

// Stations the test owns, in a list as the document keeps them.
class Stations {
 public:
  // The object stays at its address when owned_ grows, because the vector moves only the
  // unique_ptr. Pointers returned earlier and those in list_ therefore stay valid. The order of
  // the calls is the list order, which decides ties in the trim tests.
  CMapObject* add(float lat, float lon, int number, const std::string& name) {
    owned_.push_back(std::make_unique<CMapObject>(lat, lon, number, name, &view_));
    list_.push_back(owned_.back().get());
    return owned_.back().get();
  }
  const std::vector<CMapObject*>& list() const { return list_; }

 private:
  // Declared before owned_ so that it is destroyed after the stations, which were given its
  // address.
  CSolvaireView view_;
  std::vector<std::unique_ptr<CMapObject>> owned_;
  std::vector<CMapObject*> list_;
};

std::vector<std::string> names_of(const CClimateStationDialog& d) {
  std::vector<std::string> r;
  for (const auto& e : d.entries()) r.push_back(e->m_name);
  return r;
}

// The generated sample: AL's first station stands at 46.5 N 127 W, its second at 47.0 N 125.75 W,
// and no other station lies within two degrees of them.
class SampleStations : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running. The position checks matter because
  // the tests place their points relative to 46.5, -127.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(write_sample_data(dir.path(), SampleVariant::Good, &error)) << error;
    ASSERT_TRUE(doc.OnNewDocument(dir.path(), &view, boxes));
    al1 = doc.find_state("AL")->stations()[0].get();
    ASSERT_EQ(al1->m_lat, 46.5f);
    ASSERT_EQ(al1->m_lon, -127.0f);
  }

  kestrand::testing::TempDir dir;
  CSolvaireView view;
  RecordingMessageBox boxes;
  RecordingRepaint repaint;
  CSolvaireDoc doc;
  CMapObject* al1 = nullptr;
};

TEST_F(SampleStations, SquaredOffsetOfExactlyOneIsNoCandidate) {
  // The point lies one degree north of the station: 1.0 * 1.0 + 0 * 0 = 1.0. The limit is strict,
  // so this station is left out.
  CClimateStationDialog exactly(47.5f, -127.0f, "AL", &doc.m_stationList, 0, boxes, &repaint);
  ASSERT_TRUE(exactly.OnInitDialog());
  EXPECT_TRUE(exactly.entries().empty());
  EXPECT_FALSE(exactly.ok_enabled());
  // With an empty list OnOK refuses and creates no file, even though the path could be written.
  EXPECT_FALSE(exactly.OnOK(dir.file("never.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.txt")));

  // Now 0.9999 squared is about 0.9998, just under the limit. AL's second station is 1.25 degrees
  // of longitude away, 1.5625 when squared, and stays out.
  CClimateStationDialog inside(47.4999f, -127.0f, "AL", &doc.m_stationList, 0, boxes, &repaint);
  ASSERT_TRUE(inside.OnInitDialog());
  EXPECT_EQ(names_of(inside), (std::vector<std::string>{"ALABAMA 1 AL"}));
  EXPECT_TRUE(inside.ok_enabled());
}

TEST_F(SampleStations, StationAtThePointListsNoMilesAndWritesTheLeastDistance) {
  CClimateStationDialog d(46.5f, -127.0f, "AL", &doc.m_stationList, 1, boxes, &repaint);
  ASSERT_TRUE(d.OnInitDialog());
  // The list shows the distance as 0.000 while the file below holds 0.010 for the same station. A
  // lone candidate gets weight 0.5, not 1.
  EXPECT_EQ(d.list_lines(), (std::vector<std::string>{"ALABAMA 1 AL ( 0.000, 0.500 )"}));
  EXPECT_EQ(d.latitude_text(), "46.5");
  EXPECT_EQ(d.longitude_text(), "-127");
  EXPECT_TRUE(d.interpolation_enabled());
  EXPECT_EQ(al1->m_bListed, 1);
  // Opening the dialog asks for one repaint of the whole map; a change of selection repaints
  // single marks instead.
  EXPECT_EQ(repaint.whole_map(), 1);
  d.m_outputChoice = 1;
  const std::string out = dir.file("station.txt");
  ASSERT_TRUE(d.OnOK(out));
  EXPECT_EQ(kestrand::testing::read_text_file(out),
            "46.500, -127.000, AL, 1\r\n"
            "AL, 101, 0.010, 0.500,ALABAMA 1 AL\r\n");
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(SampleStations, MarksFollowTheDialog) {
  {
    // Between AL's two stations: both are candidates.
    CClimateStationDialog d(46.75f, -126.5f, "AL", &doc.m_stationList, 0, boxes, &repaint);
    // The squared offsets are 0.25² + 0.5² = 0.3125 and 0.25² + 0.75² = 0.625, both below 1.
    ASSERT_TRUE(d.OnInitDialog());
    ASSERT_EQ(d.entries().size(), 2u);
    CMapObject* first = d.entries()[0]->m_pStation;
    CMapObject* second = d.entries()[1]->m_pStation;
    EXPECT_EQ(first->m_bListed, 1);
    EXPECT_EQ(second->m_bListed, 1);
    // Both stations are listed on opening, but neither is selected until a line is chosen.
    EXPECT_EQ(first->m_bSelected + second->m_bSelected, 0);

    repaint.clear();
    d.OnSelchangeStationList(1);
    EXPECT_EQ(second->m_bSelected, 1);
    EXPECT_EQ(first->m_bSelected, 0);
    // Nothing was selected before, so only the new station is repainted. Marks are reported with
    // the map's y negated.
    EXPECT_EQ(repaint.marks(), (std::vector<POINT>{{second->m_mapX, -second->m_mapY}}));

    repaint.clear();
    d.OnSelchangeStationList(0);
    EXPECT_EQ(first->m_bSelected, 1);
    EXPECT_EQ(second->m_bSelected, 0);
    // The order counts in this comparison: first the station that loses its ring, then the one
    // that gains it.
    EXPECT_EQ(repaint.marks(),
              (std::vector<POINT>{{second->m_mapX, -second->m_mapY}, {first->m_mapX, -first->m_mapY}}));

    repaint.clear();
    d.OnSelchangeStationList(-1);  // no selection: nothing changes
    // Valid indexes here are 0 and 1, so 7 is past the end and is ignored just as -1 is.
    d.OnSelchangeStationList(7);
    EXPECT_EQ(first->m_bSelected, 1);
    EXPECT_TRUE(repaint.marks().empty());
  }
  // The block above ends the dialog's life, which has to clear both marks: the stations live on in
  // the document and would otherwise still carry them.
  for (const CMapObject* s : doc.m_stationList) {
    EXPECT_EQ(s->m_bListed, 0) << s->m_name;
    EXPECT_EQ(s->m_bSelected, 0) << s->m_name;
  }
}

TEST(StationDialog, SelectionRingsTheChosenLinesStationAlsoWhenNamesRepeatOrHoldBrackets) {
  // The first two share a name, so finding the station by name could ring the wrong one. The third
  // has an opening bracket in its name, the same character that starts the numbers in a list line.
  Stations st;
  CMapObject* a = st.add(40.0f, -100.0f, 1, "TWIN CO");
  CMapObject* b = st.add(40.5f, -100.0f, 2, "TWIN CO");
  CMapObject* c = st.add(40.25f, -100.0f, 3, "FORT (OLD) CO");
  RecordingMessageBox boxes;
  CClimateStationDialog d(40.0f, -100.0f, "CO", &st.list(), 0, boxes);
  ASSERT_TRUE(d.OnInitDialog());
  ASSERT_EQ(d.entries()[0]->m_pStation, a);  // nearest first
  d.OnSelchangeStationList(0);
  EXPECT_EQ(a->m_bSelected, 1);
  EXPECT_EQ(b->m_bSelected, 0);
  // The line is looked up by station pointer, since the dialog orders its entries by weight and
  // not as they were added.
  const auto it =
      std::find_if(d.entries().begin(), d.entries().end(), [&](const auto& e) { return e->m_pStation == c; });
  d.OnSelchangeStationList(static_cast<int>(it - d.entries().begin()));
  EXPECT_EQ(c->m_bSelected, 1);
  EXPECT_EQ(a->m_bSelected, 0);
}

TEST(StationDialog, WeightsCapTheNearestAtHalfAndShareTheRest) {
  // On one meridian north of the point, at 1.0, 0.1 and 0.5 km: weights 0.167, 0.500, 0.333,
  // listed by falling weight.
  Stations st;
  const float lat = 45.0f;
  st.add(lat + static_cast<float>(1.0 / 111.7), -100.0f, 1, "FAR ID");
  st.add(lat + static_cast<float>(0.1 / 111.7), -100.0f, 2, "NEAR ID");
  st.add(lat + static_cast<float>(0.5 / 111.7), -100.0f, 3, "MIDDLE ID");
  RecordingMessageBox boxes;
  CClimateStationDialog d(lat, -100.0f, "ID", &st.list(), 1, boxes);
  ASSERT_TRUE(d.OnInitDialog());
  ASSERT_EQ(d.list_lines().size(), 3u);
  EXPECT_EQ(d.list_lines()[0].substr(0, 7), "NEAR ID");
  // Only the start and end of the line are compared; the distance between them is checked through
  // m_distance below.
  EXPECT_TRUE(d.list_lines()[0].ends_with(", 0.500 )")) << d.list_lines()[0];
  // The inverse distances are 10, 2 and 1, with sum 13. The nearest would get 10 / 13 = 0.769 and
  // is cut to 0.5; the others split the remaining half 2 to 1, giving 0.333 and 0.167.
  EXPECT_EQ(fixed_minimal(d.entries()[0]->m_weight, 3), "0.500");
  EXPECT_EQ(fixed_minimal(d.entries()[1]->m_weight, 3), "0.333");
  EXPECT_EQ(fixed_minimal(d.entries()[2]->m_weight, 3), "0.167");
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"NEAR ID", "MIDDLE ID", "FAR ID"}));
  EXPECT_EQ(fixed_minimal(d.entries()[0]->m_distance, 3), "0.100");
}

TEST(StationDialog, NormalizeWeightsTable) {
  struct Case {
    const char* what;
    std::vector<float> distances;
    std::vector<std::string> weights;
  };
  // In the second row the inverses 0.5 and 0.143 would give the nearer station 0.778, so it is cut
  // to half and the other takes all the rest. In the last row the inverses 1, 1, 0.5 and 0.25 add
  // up to 2.75, so the largest share is 0.364 and no cap applies.
  const Case cases[] = {
      {"capped nearest, the rest share half", {0.1f, 0.5f, 1.0f}, {"0.500", "0.333", "0.167"}},
      {"two stations at different distances", {2.0f, 7.0f}, {"0.500", "0.500"}},
      {"a single station keeps half", {3.0f}, {"0.500"}},
      {"no station above half", {1.0f, 1.0f, 2.0f, 4.0f}, {"0.364", "0.364", "0.182", "0.091"}},
  };
  // The list stays empty and OnInitDialog is not called, so the dialog holds just the entries
  // pushed by hand.
  Stations st;
  RecordingMessageBox boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CClimateStationDialog d(40.0f, -100.0f, "CO", &st.list(), 1, boxes);
    float sum = 0.0f;
    for (float dist : c.distances) {
      d.m_entries.push_back(std::make_unique<CStationEntry>(40.0f, -100.0f, dist, "X CO", "1", nullptr));
      // NormalizeWeights relies on its caller for the sum of the inverse distances. Each addition
      // is done in double and narrowed to float.
      sum = static_cast<float>(sum + 1.0 / dist);
    }
    d.NormalizeWeights(sum);
    std::vector<std::string> got;
    for (const auto& e : d.m_entries) got.push_back(fixed_minimal(e->m_weight, 3));
    EXPECT_EQ(got, c.weights);
  }
}

TEST(StationDialog, OrderByFallingWeightExchangesPlaces) {
  // A and B weigh 0.25 each, C 0.5: C comes first by exchanging places with A, after which B stays
  // before A (the exchange does not keep equal weights in list order).
  Stations st;
  st.add(40.0f, -99.5f, 1, "A CO");
  st.add(40.0f, -100.5f, 2, "B CO");
  st.add(40.0f, -99.75f, 3, "C CO");
  RecordingMessageBox boxes;
  CClimateStationDialog d(40.0f, -100.0f, "CO", &st.list(), 1, boxes);
  ASSERT_TRUE(d.OnInitDialog());
  EXPECT_EQ(names_of(d), (std::vector<std::string>{"C CO", "B CO", "A CO"}));
  // Compared exactly: if the two weights differed in the last bit, the order of B and A would come
  // from the weights and not from the exchange.
  EXPECT_EQ(d.entries()[1]->m_weight, d.entries()[2]->m_weight);
}

TEST(StationDialog, KeepsTheTwentyNearestDroppingTheFirstOfEqualOffsetsFirst) {
  Stations st;
  // 25 stations due north: 23 at 1 to 23 steps of 0.03 degrees, and two that repeat the offsets of
  // the 19th and the 16th.
  std::vector<CMapObject*> all;
  // The farthest is 23 * 0.03 = 0.69 degrees away, about 0.476 squared, so all 25 stations are
  // candidates and only the trim removes some.
  for (int k = 0; k < 23; ++k)
    all.push_back(st.add(40.0f + 0.03f * static_cast<float>(k + 1), -100.0f, k, "N CO"));
  // The same float expression as in the loop, so the two offsets are equal to the last bit and
  // really tie.
  CMapObject* tie_late = st.add(40.0f + 0.03f * 19.0f, -100.0f, 90, "TIE1 CO");  // equals all[18]
  CMapObject* tie_kept = st.add(40.0f + 0.03f * 16.0f, -100.0f, 91, "TIE2 CO");  // equals all[15]
  RecordingMessageBox boxes;
  CClimateStationDialog d(40.0f, -100.0f, "CO", &st.list(), 1, boxes);
  ASSERT_TRUE(d.OnInitDialog());
  ASSERT_EQ(d.entries().size(), 20u);
  std::set<const CMapObject*> kept;
  for (const auto& e : d.entries()) kept.insert(e->m_pStation);
  // Dropped: 23, 22, 21 and 20 steps, then of the two at 19 steps the one earlier in the list.
  for (int k : {18, 19, 20, 21, 22}) EXPECT_EQ(kept.count(all[static_cast<size_t>(k)]), 0u) << k;
  EXPECT_EQ(kept.count(tie_late), 1u);
  // Five deletions bring 25 down to 20 and end at 19 steps, so the pair at 16 steps is not
  // reached.
  EXPECT_EQ(kept.count(tie_kept), 1u);
  EXPECT_EQ(kept.count(all[17]), 1u);
  // Candidates dropped by the trim must not be marked as listed on the map.
  for (const CMapObject* s : st.list())
    EXPECT_EQ(s->m_bListed, static_cast<int>(kept.count(s))) << s->m_number;
}

// The trim as the dialog describes it: while more than 20 remain, delete the first entry with the
// greatest offset.
std::set<const CMapObject*> reference_trim(const std::vector<CMapObject*>& stations, float lat, float lon) {
  std::vector<std::pair<float, const CMapObject*>> list;
  for (const CMapObject* s : stations) {
    const double dlat = double(lat) - s->m_lat;
    const double dlon = double(lon) - s->m_lon;
    const double q = dlat * dlat + dlon * dlon;
    // The limit is tested in double but the ranking uses the value narrowed to float, so offsets
    // that differ only beyond float precision count as equal.
    if (q < 1.0) list.push_back({static_cast<float>(q), s});
  }
  while (list.size() > 20) {
    // The strict comparison below keeps the lowest index among equals. Erasing leaves the others
    // in list order, so the rule holds in the next round too.
    size_t worst = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].first > list[worst].first) worst = i;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(worst));
  }
  std::set<const CMapObject*> r;
  for (const auto& p : list) r.insert(p.second);
  return r;
}

TEST(StationDialog, TrimAndWeightsAgreeWithThePlainFormOnRandomStations) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> count(1, 60);
    std::uniform_int_distribution<int> step(-6, 6);  // coarse offsets, so that many are equal
    Stations st;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
      // Multiples of 0.125 are exact in binary, so equal steps give equal offsets. Six steps both
      // ways give 0.5625 + 0.5625 = 1.125, so some stations are no candidates.
      st.add(40.0f + 0.125f * static_cast<float>(step(rng)), -100.0f + 0.125f * static_cast<float>(step(rng)),
             k, "S" + std::to_string(k) + " CO");
    }
    RecordingMessageBox boxes;
    CClimateStationDialog d(40.0f, -100.0f, "CO", &st.list(), 1, boxes);
    ASSERT_TRUE(d.OnInitDialog());
    std::set<const CMapObject*> kept;
    for (const auto& e : d.entries()) kept.insert(e->m_pStation);
    EXPECT_EQ(kept, reference_trim(st.list(), 40.0f, -100.0f));
    double sum = 0.0;
    for (size_t i = 0; i < d.entries().size(); ++i) {
      EXPECT_LE(d.entries()[i]->m_weight, 0.5f);
      if (i > 0) {
        EXPECT_GE(d.entries()[i - 1]->m_weight, d.entries()[i]->m_weight);
      }
      sum += d.entries()[i]->m_weight;
    }
    // From two entries up, the weight cut from a capped station goes to the others and the sum
    // stays 1. A lone entry has nobody to pass it to and keeps 0.5.
    if (d.entries().size() > 1) {
      EXPECT_NEAR(sum, 1.0, 1e-5);
    } else if (d.entries().size() == 1) {
      EXPECT_EQ(d.entries()[0]->m_weight, 0.5f);
    }
  }
}

class StationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    st.add(46.5f, -117.0f, 2, "RIVER WA");
    st.add(46.6f, -117.0f, 1, "NORTH FIELD WA");
    st.add(46.5f, -117.5f, 3, "EAST HILL WA");
  }
  Stations st;
  RecordingMessageBox boxes;
  kestrand::testing::TempDir dir;
};

TEST_F(StationFile, NearestWritesTheFirstLineInterpolationEveryLine) {
  // NORTH FIELD WA, added second, is nearest to this point, so the first line written is not that
  // of the first station in the list.
  CClimateStationDialog d(46.73254f, -117.0f, "WA", &st.list(), 1, boxes);
  ASSERT_TRUE(d.OnInitDialog());
  EXPECT_EQ(d.latitude_text(), "46.7325");  // six significant digits
  ASSERT_EQ(d.entries().size(), 3u);
  std::string lines;
  // The expected lines come from the dialog's own entries, so this test checks layout and choice
  // of lines, not the distances themselves.
  for (const auto& e : d.entries()) {
    lines += std::string(e->m_name.substr(e->m_name.size() - 2)) + ", " + e->m_stationId + ", " +
             fixed_minimal(e->m_distance, 3) + ", " + fixed_minimal(e->m_weight, 3) + "," + e->m_name +
             "\r\n";
  }
  const std::string first_line = lines.substr(0, lines.find("\r\n") + 2);

  ASSERT_TRUE(d.OnOK(dir.file("nearest.txt")));
  // 46.7325 read back from the edit prints 46.732; the picked value itself would print 46.733.
  EXPECT_EQ(kestrand::testing::read_text_file(dir.file("nearest.txt")),
            "46.732, -117.000, WA, 1\r\n" + first_line);
  // OnOK stores the value it read back from the edit text, replacing the picked 46.73254.
  EXPECT_EQ(d.m_latitude, 46.7325f);

  d.m_outputChoice = 1;
  ASSERT_TRUE(d.OnOK(dir.file("all.txt")));
  EXPECT_EQ(kestrand::testing::read_text_file(dir.file("all.txt")), "46.732, -117.000, WA, 3\r\n" + lines);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(StationFile, HeaderFieldsAndLineForm) {
  std::vector<std::unique_ptr<CStationEntry>> entries;
  entries.push_back(std::make_unique<CStationEntry>(46.5f, -117.0f, 0.0f, "RIVER WA", "2", nullptr));
  entries.back()->m_distance = 2.712f;
  entries.back()->m_weight = 0.5f;
  entries.push_back(std::make_unique<CStationEntry>(46.6f, -117.0f, 0.0f, "X", "-7", nullptr));
  entries.back()->m_distance = 13.5525f;
  entries.back()->m_weight = 0.4064f;
  // The state in the header is padded on the left to two characters: an empty code prints as two
  // blanks, and WASH below is not cut. A station line starts with the last two characters of the
  // name, or with the whole name when it is shorter, as for X.
  EXPECT_EQ(station_file_text(46.5f, -117.0f, "", entries, false),
            "46.500, -117.000,   , 2\r\n"
            "WA, 2, 2.712, 0.500,RIVER WA\r\n"
            "X, -7, 13.552, 0.406,X\r\n");
  // With true only the first entry is written, and the header counts 1 although two were passed.
  EXPECT_EQ(station_file_text(46.5f, -117.0f, "W", entries, true),
            "46.500, -117.000,  W, 1\r\n"
            "WA, 2, 2.712, 0.500,RIVER WA\r\n");
  EXPECT_EQ(station_file_text(46.5f, -117.0f, "WASH", {}, false), "46.500, -117.000, WASH, 0\r\n");
}

TEST_F(StationFile, DefaultNameInTheCurrentFolderReplacesTheFile) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  kestrand::testing::write_text_file(dir.file("WeppClimate.txt"),
                                     "old content that is longer than the new\n");
  CClimateStationDialog d(46.5f, -117.0f, "WA", &st.list(), 0, boxes);
  ASSERT_TRUE(d.OnInitDialog());
  // An empty path means WeppClimate.txt in the current folder. That folder belongs to the whole
  // process, so it is set back before the result is checked.
  const bool ok = d.OnOK("");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(ok);
  const std::string text = kestrand::testing::read_text_file(dir.file("WeppClimate.txt"));
  // The 24 characters include the carriage return, which shows that the count is 1 and not the
  // start of a longer number.
  EXPECT_EQ(text.substr(0, 24), "46.500, -117.000, WA, 1\r");
  EXPECT_EQ(text.find("old content"), std::string::npos);
}

TEST_F(StationFile, FailuresNameThePathKeepTheDialogOpenAndLeaveNoFile) {
  CClimateStationDialog d(46.5f, -117.0f, "WA", &st.list(), 0, boxes);
  ASSERT_TRUE(d.OnInitDialog());
  const std::string missing_folder = dir.file("no such folder/stations.txt");
  EXPECT_FALSE(d.OnOK(missing_folder));
  EXPECT_EQ(boxes.boxes(),
            (std::vector<Box>{{"Can't open file " + missing_folder, "Error", MessageIcon::None}}));
  EXPECT_FALSE(std::filesystem::exists(missing_folder));

  boxes.clear();
  EXPECT_FALSE(d.OnOK(dir.path()));  // a folder cannot be written as a file
  EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"Can't open file " + dir.path(), "Error", MessageIcon::None}}));

  // This device exists on Linux only, hence the check. It separates the two messages: a failed
  // open says "Can't open", a failed write "Can't write".
  if (std::filesystem::exists("/dev/full")) {
    boxes.clear();
    EXPECT_FALSE(d.OnOK("/dev/full"));  // opens, but every write fails
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{"Can't write file /dev/full", "Error", MessageIcon::None}}));
    // Cleaning up after a failed write must not remove a target that is a device.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }

  // The dialog is still whole: a good path afterwards succeeds.
  boxes.clear();
  EXPECT_TRUE(d.OnOK(dir.file("ok.txt")));
  EXPECT_TRUE(boxes.boxes().empty());
  // Neither the failures nor the successful write clear the marks; they stay while the dialog
  // exists.
  for (const auto& e : d.entries()) EXPECT_EQ(e->m_pStation->m_bListed, 1);
}

TEST(EditText, SixSignificantDigitsInTheCLocale) {
  EXPECT_EQ(edit_text(46.73254f), "46.7325");
  EXPECT_EQ(edit_text(-117.0f), "-117");
  EXPECT_EQ(edit_text(-95.0f), "-95");
  EXPECT_EQ(edit_text(35.0f), "35");
  // Small values switch to exponent form, still without trailing zeros.
  EXPECT_EQ(edit_text(0.000012345f), "1.2345e-05");
  float v = 0.0f;
  EXPECT_TRUE(parse_edit_text("46.7325", v));
  EXPECT_EQ(v, 46.7325f);
  EXPECT_TRUE(parse_edit_text(" -117 ", v));
  EXPECT_EQ(v, -117.0f);
  EXPECT_FALSE(parse_edit_text("abc", v));
  // A failed parse leaves the output alone: v still holds -117 from the call before.
  EXPECT_EQ(v, -117.0f);
}

}  // namespace
}  // namespace kestrand::solvaire
