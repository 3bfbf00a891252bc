/*
 * Loads whole data folders into a document and checks the states, outlines, counties and stations
 * that result, or the message box that a failed load leaves. One fixture writes generated sample
 * data in a chosen variant; the other writes small files by hand, so that byte offsets and odd
 * blocks can be set exactly. In both, the index names 49 states, and its offsets lead into the
 * outline and county files. Stations come from a text file and are attached to states by the code
 * at the end of their name. A failed load must leave the document empty.
 */
#include "solvaire/core/map_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/endian.h"
#include "solvaire/core/map_files.h"
#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_services.h"
#include "solvaire/core/sample_data.h"
#include "solvaire/core/state_entries.h"
#include "tests/support/temp_dir.h"

namespace kestrand::solvaire {
namespace {

using Box = RecordingMessageBox::Box;

// Takes the stored degrees, not the projected points, so the comparison does not depend on the
// view's scale.
std::vector<CoordinateRecord> geo_list(const CMapPolygon& poly) {
  std::vector<CoordinateRecord> r;
  for (const CGeoPoint& v : poly.vertices()) r.push_back(CoordinateRecord{v.m_lon, v.m_lat});
  return r;
}

// The ring of a rectangle as the outline stores it: clockwise from its south-west corner, closed.
std::vector<CoordinateRecord> clockwise_from_south_west(const std::vector<CoordinateRecord>& ring) {
  // Works from the extremes, so it fits rectangles along the axes and needs at least one record.
  // The corners (-100, 40) and (-99, 41) give (-100, 40), (-100, 41), (-99, 41), (-99, 40) and
  // (-100, 40) again.
  float w = ring[0].lon, e = ring[0].lon, s = ring[0].lat, n = ring[0].lat;
  for (const auto& r : ring) {
    w = std::min(w, r.lon);
    e = std::max(e, r.lon);
    s = std::min(s, r.lat);
    n = std::max(n, r.lat);
  }
  return {{w, s}, {w, n}, {e, n}, {e, s}, {w, s}};
}

// Writes a variant of the sample into a temporary folder and loads it into the one document of the
// test. A test may load more than once; the boxes and cursor events of earlier loads stay in their
// recorders until cleared.
class SampleLoad : public ::testing::Test {
 protected:
  bool load(SampleVariant variant) {
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(write_sample_data(dir.path(), variant, &error)) << error;
    return doc.OnNewDocument(dir.path(), &view, boxes, &wait);
  }

  kestrand::testing::TempDir dir;
  CSolvaireView view;
  RecordingMessageBox boxes;
  RecordingWaitCursor wait;
  // Declared last and so destroyed first, while the view that its stations point to still exists.
  CSolvaireDoc doc;
};

TEST_F(SampleLoad, GeneratedDataBuildsWhatTheSampleDescribes) {
  ASSERT_TRUE(load(SampleVariant::Good));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(wait.events(), (std::vector<std::string>{"begin", "end"}));
  const SampleMap sample = make_sample_map();
  // Sizes are asserted before lists are indexed, here and in the loops below, so that a short list
  // ends the test instead of being read past its end.
  ASSERT_EQ(doc.m_stateList.size(), 49u);
  size_t all_stations = 0;
  for (size_t i = 0; i < 49; ++i) {
    CStateRecord& rec = *doc.m_stateList[i];
    const SampleState& want = sample.states[i];
    SCOPED_TRACE(want.code);
    EXPECT_EQ(rec.GetCode(), state_entry_code(kStateEntries[i]));  // in file order
    EXPECT_EQ(rec.county_code(), want.countyCode);

    // Outline parts: the negative count of one state reads as its size, the small-letter header of
    // the first state continues it, and every ring is stored clockwise from its first corner.
    ASSERT_EQ(rec.outline_parts().size(), want.parts.size());
    for (size_t p = 0; p < want.parts.size(); ++p) {
      EXPECT_EQ(geo_list(*rec.outline_parts()[p]), clockwise_from_south_west(want.parts[p]));
      EXPECT_EQ(rec.outline_parts()[p]->county_line_style(), 0);
    }
    const StateBounds b = rec.GetOutlineBounds(0);
    EXPECT_EQ(b.west, want.west);
    EXPECT_EQ(b.east, want.east);
    EXPECT_EQ(b.south, want.south);
    EXPECT_EQ(b.north, want.north);

    // Counties, with their rings, matched on the county code's case.
    ASSERT_EQ(rec.counties().size(), want.counties.size());
    for (size_t c = 0; c < want.counties.size(); ++c) {
      const CMapCounty& county = *rec.counties()[c];
      EXPECT_EQ(county.GetName(), want.counties[c].name);
      EXPECT_EQ(county.code(), want.counties[c].code);
      ASSERT_EQ(county.parts().size(), want.counties[c].rings.size());
      for (size_t r = 0; r < county.parts().size(); ++r) {
        EXPECT_EQ(geo_list(*county.parts()[r]), clockwise_from_south_west(want.counties[c].rings[r]));
        EXPECT_EQ(county.parts()[r]->county_line_style(), 1);
      }
    }

    // Stations in file order, projected with the view.
    ASSERT_EQ(rec.stations().size(), want.stations.size());
    for (size_t s = 0; s < want.stations.size(); ++s) {
      const CMapObject& st = *rec.stations()[s];
      EXPECT_EQ(st.m_name, want.stations[s].name);
      EXPECT_EQ(st.m_number, want.stations[s].number);
      EXPECT_EQ(st.m_lat, want.stations[s].latitude);
      EXPECT_EQ(st.m_lon, want.stations[s].longitude);
      EXPECT_EQ(st.m_pView, &view);
      // A new view has scale 1, so the station must sit where the two projection functions put it
      // at 1.0f.
      EXPECT_EQ(st.GetPosition(), (POINT{project_x(st.m_lon, 1.0f), project_y(st.m_lat, 1.0f)}));
    }
    all_stations += want.stations.size();
  }
  ASSERT_EQ(doc.m_stationList.size(), all_stations);
  // The document's list holds plain pointers to objects that the states own. It is valid only as
  // long as the states are, so the two lists have to be emptied and refilled together.
  EXPECT_EQ(doc.m_stationList.front(), doc.m_stateList[0]->stations()[0].get());
  EXPECT_EQ(doc.m_stationList.back()->m_name, "OLD MILL WA");  // cut at the apostrophe
}

TEST_F(SampleLoad, TrapsOfTheGeneratedData) {
  ASSERT_TRUE(load(SampleVariant::Good));
  const CStateRecord* dc = doc.find_state("DC");
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->county_code(), "Xa");
  // The run of a state's county blocks ends at the first code that does not start with the state's
  // county code. "xa003" differs from "Xa" in case, so it ends the run after Xa002.
  ASSERT_EQ(dc->counties().size(), 2u);  // the "xa003" block that follows is not DC's
  EXPECT_EQ(dc->counties().back()->code(), "Xa002");
  // Looking up a state ignores case, unlike the matching of county codes and of station names.
  EXPECT_EQ(doc.find_state("al"), doc.m_stateList[0].get());
  EXPECT_EQ(doc.find_state("AL")->outline_parts().size(), 2u);
  EXPECT_EQ(doc.find_state("AK"), nullptr);
  for (const CMapObject* s : doc.m_stationList) {
    EXPECT_NE(s->m_name, "SOME PLACE co");
    // "O" is what remains of a name cut at its apostrophe. With no state code at its end it
    // belongs to no state and must not be listed.
    EXPECT_NE(s->m_name, "O");
    EXPECT_EQ(s->m_name, trim_trailing_space(s->m_name));
  }
  EXPECT_EQ(doc.find_state("AL")->stations()[0]->m_name, "ALABAMA 1 AL");  // trailing blanks removed
}

TEST_F(SampleLoad, ReloadingReplacesTheMapInsteadOfDoublingIt) {
  ASSERT_TRUE(load(SampleVariant::Good));
  const size_t stations = doc.m_stationList.size();
  // The same document is loaded again without being cleared by the caller, so OnNewDocument itself
  // has to drop the old states and stations.
  ASSERT_TRUE(doc.OnNewDocument(dir.path(), &view, boxes));
  EXPECT_EQ(doc.m_stateList.size(), 49u);
  EXPECT_EQ(doc.m_stationList.size(), stations);
}

TEST_F(SampleLoad, BrokenDataStopsWithItsMessageAndWhereTheFaultLies) {
  struct Case {
    SampleVariant variant;
    Box box;
  };
  // Messages join folder and file with a backslash on every platform, so the expected text does
  // the same.
  const std::string index_path = dir.path() + "\\mapdata.idx";
  const std::string stations_path = dir.path() + "\\cli_stat.txt";
  const std::string in_folder = "\nin the folder " + dir.path();
  // Texts, captions and icons are compared exactly: the caption for too many states is "error" in
  // small letters, and the icon is None except for the station file. The 49 states are a fixed
  // number, so 48 lines are reported as short and the 50th line is refused.
  const Case cases[] = {
      {SampleVariant::NoIndex, {"Can't open file mapdata.idx" + in_folder, "Error", MessageIcon::None}},
      {SampleVariant::ShortIndex,
       {"bad data\n" + index_path + ", 48 state lines of 49", "Error", MessageIcon::None}},
      {SampleVariant::BadIndexLine, {"bad data\n" + index_path + ", line 10", "Error", MessageIcon::None}},
      {SampleVariant::LongIndex,
       {"too many states\n" + index_path + ", line 50", "error", MessageIcon::None}},
      {SampleVariant::NoStates, {"Can't open file states.bin" + in_folder, "Error", MessageIcon::None}},
      {SampleVariant::NoCounties, {"Can't open file counties_n.bin" + in_folder, "Error", MessageIcon::None}},
      {SampleVariant::NoStations, {"Can't open file: '" + stations_path + "'", "Error", MessageIcon::Error}},
  };
  for (const Case& c : cases) {
    // The variant's value serves as an index, so the list of names has to keep the order of the
    // enum.
    SCOPED_TRACE(std::string(sample_variant_names()[static_cast<size_t>(c.variant)]));
    // The recorder adds up boxes over the rows; without this the second row would find two.
    boxes.clear();
    EXPECT_FALSE(load(c.variant));
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{c.box}));
    // The station file is read after the states exist, yet its failure too must leave no states
    // behind.
    EXPECT_TRUE(doc.m_stateList.empty());
    EXPECT_TRUE(doc.m_stationList.empty());
  }
}

TEST_F(SampleLoad, ShortBlockNamesTheByteOfItsHeader) {
  boxes.clear();
  EXPECT_FALSE(load(SampleVariant::ShortBlock));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const Box& box = boxes.boxes()[0];
  EXPECT_EQ(box.caption, "Error");
  const std::string lead = "bad data\n" + dir.path() + "\\states.bin, block at byte ";
  // Asserted before the cut below, because substr throws when the text is shorter than the lead.
  ASSERT_EQ(box.text.substr(0, lead.size()), lead) << box.text;
  const std::string rest = box.text.substr(lead.size());
  ASSERT_TRUE(rest.ends_with(" (state AL)")) << box.text;
  // The byte named is where the damaged block's header begins: its count asks for more records
  // than the file holds after it.
  const size_t at = std::stoul(rest);
  // The number is parsed from the front of the rest, and stoul stops at the blank before "(state
  // AL)".
  const std::string bytes = kestrand::testing::read_text_file(dir.file("states.bin"));
  ASSERT_LT(at, bytes.size());
  // A block is a header line ended by a line feed, followed by its records, so the records start
  // at lf + 1.
  const size_t lf = bytes.find('\n', at);
  ASSERT_NE(lf, std::string::npos);
  OutlineHeader header;
  ASSERT_TRUE(scan_outline_header(bytes.substr(at, lf - at), header));
  // A record takes 8 bytes, two floats, so a count of 4 would need 32 bytes after the line feed.
  EXPECT_GT(static_cast<size_t>(header.count) * 8, bytes.size() - lf - 1);
}

TEST_F(SampleLoad, MissingFolderIsNamedAsSuch) {
  // The folder is never created. The message is the one for a lacking index file, with a note
  // added that the folder itself is not there.
  const std::string missing = dir.path() + "/not-there";
  EXPECT_FALSE(doc.OnNewDocument(missing, &view, boxes));
  EXPECT_EQ(boxes.boxes(),
            (std::vector<Box>{{"Can't open file mapdata.idx\nin the folder " + missing + " (no such folder)",
                               "Error", MessageIcon::None}}));
}

TEST_F(SampleLoad, BlankIndexLinesAreIgnored) {
  ASSERT_TRUE(load(SampleVariant::BlankLines));
  EXPECT_TRUE(boxes.boxes().empty());
  // Blank lines do not count as states either; otherwise the number would pass 49 and the load
  // would fail.
  EXPECT_EQ(doc.m_stateList.size(), 49u);
}

TEST_F(SampleLoad, WindowsPathsAndLetterCaseOfTheDataFolder) {
  std::string error;
  ASSERT_TRUE(write_sample_data(dir.file("Data"), SampleVariant::Good, &error)) << error;
  for (const char* name : {"mapdata.idx", "states.bin", "counties_n.bin", "cli_stat.txt"}) {
    std::string upper(name);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The files are now in capitals while the loader asks for small letters, so on a file system
    // that heeds case the lookup has to find them regardless.
    std::filesystem::rename(dir.file("Data/") + name, dir.file("Data/") + upper);
  }
  dir.map_drive('Q');
  // The drive was mapped as Q and is asked for as q, so the drive letter ignores case as well.
  EXPECT_TRUE(doc.OnNewDocument("q:\\Data", &view, boxes));
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(doc.m_stateList.size(), 49u);
  EXPECT_EQ(data_file_path("", "mapdata.idx"), ".\\mapdata.idx");
  // The separator is added without looking at the folder's end, so a trailing backslash is
  // doubled. An empty folder becomes the current one.
  EXPECT_EQ(data_file_path("C:\\Data\\", "cli_stat.txt"), "C:\\Data\\\\cli_stat.txt");
}

// A hand-made data set: `index` lines, the two block files and the station file.
class HandMadeData : public ::testing::Test {
 protected:
  // Builds one block: the header line, then longitude and latitude of each record as little-endian
  // floats. The header `"AL","01",4` with its line feed takes 12 bytes and four records take 32,
  // so the block is 44 bytes long.
  static std::string block(const std::string& header, const std::vector<CoordinateRecord>& records) {
    std::string s = header + "\n";
    for (const auto& r : records) {
      unsigned char b[8];
      put_le<float>(b, r.lon);
      put_le<float>(b + 4, r.lat);
      // The length is given because the bytes of a float may be zero, as two of those of -100.0f
      // are, and a copy up to a zero byte would stop early.
      s.append(reinterpret_cast<const char*>(b), 8);
    }
    return s;
  }

  // 49 index lines: the given ones first, then filler states "Z0".."Z9", "Y0"... whose outline
  // offset is `filler_outline` and whose county offset is past the end of counties_n.bin.
  bool load(std::vector<std::string> index, const std::string& states, const std::string& counties,
            const std::string& stations, size_t filler_outline = 0) {
    // Fills the index up to the 49 lines that a load demands. The filler states read their outline
    // at filler_outline, so a load that is to succeed needs a sound block there, by default at
    // byte 0.
    for (size_t k = index.size(); k < 49; ++k) {
      // The letter goes down by one every ten lines: k 2 gives "Z2", k 10 gives "Y0" and the last,
      // k 48, gives "V8".
      index.push_back(std::string(1, static_cast<char>('Z' - k / 10)) + static_cast<char>('0' + k % 10) +
                      ",99," + std::to_string(filler_outline) + "," + std::to_string(counties.size() + 100));
    }
    std::string idx;
    for (const auto& line : index) idx += line + "\n";
    kestrand::testing::write_text_file(dir.file("mapdata.idx"), idx);
    kestrand::testing::write_text_file(dir.file("states.bin"), states);
    kestrand::testing::write_text_file(dir.file("counties_n.bin"), counties);
    kestrand::testing::write_text_file(dir.file("cli_stat.txt"), stations);
    return doc.OnNewDocument(dir.path(), &view, boxes);
  }

  const std::vector<CoordinateRecord> square{{-100, 40}, {-100, 41}, {-99, 41}, {-99, 40}};
  kestrand::testing::TempDir dir;
  CSolvaireView view;
  RecordingMessageBox boxes;
  // Last member again, so that it goes before the view it was loaded with.
  CSolvaireDoc doc;
};

TEST_F(HandMadeData, CountZeroBlocksAndTheFirstBlockWhateverItsCode) {
  // AL's offset points at a block filed under BB, followed by a count-0 block of AL's and a block of CC.
  const std::string bb = block("\"BB\",\"02\",4", square);
  const std::string al_block = block("\"AL\",\"01\",0", {});
  const std::string cc = block("\"CC\",\"03\",4", square);
  const std::string zero = block("\"01001\",\"Zero\",0", {});
  const std::string some = block("\"01002\",\"Some\",4", square);
  const std::string lower = block("\"a1001\",\"Lower\",4", square);
  // A1's outline offset points at CC's block, its county offset at the "a1001" block.
  const std::string a1 = "A1,A1," + std::to_string(bb.size() + al_block.size()) + "," +
                         std::to_string(zero.size() + some.size());
  // The sizes before CC's block are 44 and 12, those before "a1001" are 17 and 49, so the second
  // line reads "A1,A1,56,66". A failed load prints the text of its first box.
  ASSERT_TRUE(load({"AL,01,0,0", a1}, bb + al_block + cc, zero + some + lower, ""))
      << (boxes.boxes().empty() ? "" : boxes.boxes()[0].text);
  EXPECT_TRUE(boxes.boxes().empty());
  const CStateRecord& al = *doc.m_stateList[0];
  // BB's block counts as the first at the offset, AL's own block follows, and CC's code ends the
  // run. The four corners become five vertices with the closing one; the block of count 0 still
  // makes a part, but an empty one.
  ASSERT_EQ(al.outline_parts().size(), 2u);
  EXPECT_EQ(al.outline_parts()[0]->vertices().size(), 5u);
  EXPECT_TRUE(al.outline_parts()[1]->vertices().empty());
  // "01001" and "01002" start with AL's county code 01, and "a1001" ends the run. A county of
  // count 0 is kept with its name but without parts.
  ASSERT_EQ(al.counties().size(), 2u);
  EXPECT_TRUE(al.counties()[0]->parts().empty());
  EXPECT_EQ(al.counties()[1]->parts().size(), 1u);
  // The first block at an outline offset is taken whatever its code; "a1001" does not belong to the
  // county code "A1": case matters.
  EXPECT_EQ(doc.m_stateList[1]->outline_parts().size(), 1u);
  EXPECT_TRUE(doc.m_stateList[1]->counties().empty());
  // The filler states' county offsets lie past the end of the file: no counties, no error.
  EXPECT_TRUE(doc.m_stateList[48]->counties().empty());
}

TEST_F(HandMadeData, StationsGoToTheFirstStateWithTheirCodeExactly) {
  const std::string states = block("\"CO\",\"08\",4", square);
  // Three of these lines give stations: 123 loses its trailing blanks, 126 is cut at the
  // apostrophe to "TWO RIVERS CO", and 128 has its coordinates in exponent form. The others fail
  // on a small-letter code, an empty line, the name "O" left by the cut, a lacking name, and a
  // number beyond the range of a 32-bit int.
  const std::string stations =
      "40.5 -105.1 123 SOME PLACE CO  \n"
      "40.5 -105.1 124 SOME PLACE co\n"
      "\n"
      "40.25 -104.0 125 O'BRIEN CO\n"
      "40.25 -104.0 126 TWO RIVERS CO'S OLD SITE\r\n"
      "40 -104 127\n"
      "4.0e1 -1.04E2 128 EXPONENT CO\n"
      "40.0 -104.0 99999999999 TOO BIG CO\n";
  // Both index lines carry the code CO, so the second state shows that a station is given to one
  // state only.
  ASSERT_TRUE(load({"CO,08,0,0", "CO,09,0,0"}, states, "", stations));
  const CStateRecord& first = *doc.m_stateList[0];
  ASSERT_EQ(first.stations().size(), 3u);
  EXPECT_EQ(first.stations()[0]->m_name, "SOME PLACE CO");
  EXPECT_EQ(first.stations()[0]->m_number, 123);
  EXPECT_EQ(first.stations()[0]->m_lat, 40.5f);
  EXPECT_EQ(first.stations()[0]->m_lon, -105.1f);
  EXPECT_EQ(first.stations()[1]->m_name, "TWO RIVERS CO");
  EXPECT_EQ(first.stations()[2]->m_name, "EXPONENT CO");
  EXPECT_EQ(first.stations()[2]->m_lon, -104.0f);
  EXPECT_TRUE(doc.m_stateList[1]->stations().empty());
  EXPECT_EQ(doc.m_stationList.size(), 3u);
}

// A position no station can have is a line that does not scan: latitudes beyond ±90, longitudes
// beyond ±180, values a float cannot hold and values that are not numbers; the limits themselves
// are positions.
TEST_F(HandMadeData, StationsOutsideTheGlobeAreSkippedAsLinesThatDoNotScan) {
  const std::string states = block("\"CO\",\"08\",4", square);
  struct Case {
    const char* line;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"40.5 3e38 201 EAST CO", false},       {"40.5 -3e38 202 WEST CO", false},
      {"3e38 -105.0 203 NORTH CO", false},    {"-3e38 -105.0 204 SOUTH CO", false},
      {"40.5 1e39 205 HUGE CO", false},       {"nan -105.0 206 NAN CO", false},
      {"40.5 inf 207 INF CO", false},         {"90.5 -105.0 208 POLE CO", false},
      {"40.5 -180.5 209 DATELINE CO", false}, {"90 -180 210 CORNER CO", true},
      {"-90 180 211 OTHER CORNER CO", true},  {"40.5 -105.1 212 PLAIN CO", true},
  };
  std::string stations;
  for (const Case& c : cases) stations += std::string(c.line) + "\n";
  ASSERT_TRUE(load({"CO,08,0,0"}, states, "", stations));
  std::vector<std::string> kept, wanted;
  for (const auto& st : doc.m_stateList[0]->stations()) kept.push_back(st->m_name);
  for (const Case& c : cases) {
    StationLine s;
    // The scanner is also asked directly, which ties a missing station to its line failing to scan
    // and not to a later step.
    EXPECT_EQ(scan_station_line(c.line, s), c.kept) << c.line;
    // The numbers contain no capital letters, so the first capital starts the name: "90 -180 210
    // CORNER CO" gives "CORNER CO".
    if (c.kept)
      wanted.push_back(
          std::string(c.line).substr(std::string(c.line).find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ")));
  }
  EXPECT_EQ(kept, wanted);
  EXPECT_EQ(doc.m_stationList.size(), wanted.size());
}

TEST_F(HandMadeData, OutlineOffsetsThatDoNotLeadToABlockAreBadData) {
  const std::string states = block("\"AL\",\"01\",4", square);
  const std::string states_at = "bad data\n" + dir.path() + "\\states.bin, block at byte ";
  // The states file is 44 bytes long, so this offset is 54.
  const std::string past_end = std::to_string(states.size() + 10);
  struct Case {
    const char* what;
    std::string line;
    std::string text;
  };
  // Offset 20 is 8 bytes past the 12-byte header, at the second record, where no header can be
  // read. A negative offset is refused earlier, while the index is read, so that message names the
  // index line and not a block.
  const Case cases[] = {
      {"past the end", "AL,01," + past_end + ",0", states_at + past_end + " (state AL)"},
      {"into the records", "AL,01,20,0", states_at + "20 (state AL)"},
      {"negative", "AL,01,-4,0", "bad data\n" + dir.path() + "\\mapdata.idx, line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    EXPECT_FALSE(load({c.line}, states, "", ""));
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{c.text, "Error", MessageIcon::None}}));
  }
}

TEST_F(HandMadeData, CountyBlockShorterThanItsCountIsBadData) {
  const std::string states = block("\"AL\",\"01\",4", square);
  // A count of 9 asks for 72 bytes where 32 follow. The outline file is sound, so the load gets as
  // far as the counties before it stops.
  const std::string counties = block("\"01001\",\"Short\",9", square);
  EXPECT_FALSE(load({"AL,01,0,0"}, states, counties, ""));
  EXPECT_EQ(boxes.boxes(),
            (std::vector<Box>{{"bad data\n" + dir.path() + "\\counties_n.bin, block at byte 0 (county 01001)",
                               "Error", MessageIcon::None}}));
}

}  // namespace
}  // namespace kestrand::solvaire
