/*
 * Checks how a `DEM_TYPE` turns a path, an ID or a file name into a full set of names, reads the
 * grid header, loads its layers and frees them again. The fixture tests write small grids under a
 * temporary folder mapped to drive C:, so resolving and reading run against real files; the later
 * tests build grids in memory. Results are checked through the `status` field, where 0 is success
 * and -1 failure, and through the exact console text held by a capture object. Names or a header
 * must be set before a layer is fetched, and the unit setting decides whether feet are turned into
 * meters on the way.
 */
#include "dem/dem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using testing::write_tiny_flt;
using Lines = std::vector<std::string>;

// The last `n` console lines.
Lines tail(const ConsoleCapture& cap, size_t n) {
  // One local copy supplies both iterators below. With fewer than `n` lines the whole list is
  // returned, so `end() - n` never points before the beginning and a short output shows up as a
  // failed comparison.
  const Lines all = cap.lines();
  if (all.size() < n) return all;
  return Lines(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
}

// A data folder standing for drive C: with a 3 x 2 DEM "elev_5" (10 m cells at (100, 200)) and
// its "accum_5" and "ang_5" layers in the folder "d".
class DemFiles : public ::testing::Test {
 protected:
  // Runs before each fixture test, so a test may delete or add files without affecting the next
  // one.
  void SetUp() override {
    dir.map_drive('C');
    testing::make_dirs(dir.file("d"));
    // Cells are read back as `val(column, row)`, counted from 1 with the first list as row 1:
    // `val(3, 2)` is 60 and `val(3, 1)` is the nodata cell. All values within a layer differ, so a
    // swapped or shifted index is noticed.
    write_tiny_flt(dir.file("d/elev_5"), {{10.0f, 20.0f, -9999.0f}, {40.0f, 50.0f, 60.0f}}, 100.0, 200.0,
                   10.0);
    write_tiny_flt(dir.file("d/accum_5"), {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, 100.0, 200.0, 10.0);
    write_tiny_flt(dir.file("d/ang_5"), {{0.5f, 1.0f, 1.5f}, {2.0f, 2.5f, 3.0f}}, 100.0, 200.0, 10.0);
  }
  TempDir dir;
};

// The file name is split into folder and ID, and the empty reference names are then filled from
// the DEM's own. A reference that ends up naming the same file does not count as in use.
TEST_F(DemFiles, ResolveFromTheDemFileAlone) {
  DEM_TYPE dem;
  dem.DEMfile = "C:\\d\\elev_5";
  dem.resolveDEMname();
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(dem.path, "C:\\d\\");
  EXPECT_EQ(dem.DEMID, "5");
  EXPECT_EQ(dem.refPath, "C:\\d\\");
  EXPECT_EQ(dem.refID, "5");
  EXPECT_EQ(dem.refFile, "C:\\d\\elev_5");
  EXPECT_FALSE(dem.referenceInUse());
  EXPECT_EQ(dem.ncols, 3);
  EXPECT_EQ(dem.nrows, 2);
  EXPECT_DOUBLE_EQ(dem.xmin, 100.0);
  EXPECT_DOUBLE_EQ(dem.cellsize, 10.0);
}

TEST_F(DemFiles, ResolveNamesFromPathIdOrReference) {
  struct Case {
    const char* path;
    const char* id;
    const char* demFile;
    const char* refPath;
    const char* refId;
    const char* refFile;
    const char* wantPath;
    const char* wantId;
    const char* wantDemFile;
    const char* wantRefFile;
  } cases[] = {
      // A path without its closing separator gets one; one that has it is unchanged.
      {"C:\\d", "5", "", "", "", "", "C:\\d\\", "5", "C:\\d\\elev_5", "C:\\d\\elev_5"},
      {"C:\\d\\", "5", "", "", "", "", "C:\\d\\", "5", "C:\\d\\elev_5", "C:\\d\\elev_5"},
      // Only the reference keywords: the reference file becomes the DEM file.
      {"", "", "", "C:\\d", "5", "", "C:\\d\\", "5", "C:\\d\\elev_5", "C:\\d\\elev_5"},
      {"", "", "", "", "", "C:\\d\\elev_5", "C:\\d\\", "5", "C:\\d\\elev_5", "C:\\d\\elev_5"},
  };
  for (const Case& c : cases) {
    DEM_TYPE dem;
    dem.path = c.path;
    dem.DEMID = c.id;
    dem.DEMfile = c.demFile;
    dem.refPath = c.refPath;
    dem.refID = c.refId;
    dem.refFile = c.refFile;
    // The names alone (twice: completing them again changes nothing) read no header.
    DEM_TYPE named;
    // A second object gets the same inputs but goes through `completeDEMnames` first, so that both
    // routes can be compared name by name.
    named.path = c.path;
    named.DEMID = c.id;
    named.DEMfile = c.demFile;
    named.refPath = c.refPath;
    named.refID = c.refId;
    named.refFile = c.refFile;
    EXPECT_TRUE(named.completeDEMnames());
    EXPECT_TRUE(named.completeDEMnames());
    // Still 0 columns, although the file exists: completing the names must not touch the header.
    // The header arrives only with `resolveDEMname` further down.
    EXPECT_EQ(named.ncols, 0);
    dem.resolveDEMname();
    EXPECT_EQ(dem.status, 0) << c.wantDemFile;
    EXPECT_EQ(dem.path, c.wantPath);
    EXPECT_EQ(dem.DEMID, c.wantId);
    EXPECT_EQ(dem.DEMfile, c.wantDemFile);
    EXPECT_EQ(dem.refFile, c.wantRefFile);
    EXPECT_FALSE(dem.referenceInUse());
    for (const auto& [got, want] :
         {std::pair{named.path, dem.path}, std::pair{named.DEMID, dem.DEMID},
          std::pair{named.DEMfile, dem.DEMfile}, std::pair{named.refPath, dem.refPath},
          std::pair{named.refID, dem.refID}, std::pair{named.refFile, dem.refFile}})
      EXPECT_EQ(got, want);
    // Resolving must also accept an object whose names are all filled in already, and then load
    // the 3-column header.
    named.resolveDEMname();
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.ncols, 3);
  }
}

// The reference name is rebuilt from folder and ID instead of being copied from the DEM file. For
// `elev_a_b` the ID is `b`, so the reference becomes `elev_b`, and the status is 0 even though the
// test writes no such file.
TEST_F(DemFiles, AnIdHoldingAnUnderscoreIsCutAtTheLastOne) {
  write_tiny_flt(dir.file("d/elev_a_b"), {{1.0f}}, 0.0, 0.0, 1.0);
  DEM_TYPE dem;
  dem.DEMfile = "C:\\d\\elev_a_b";
  dem.resolveDEMname();
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(dem.DEMID, "b");
  EXPECT_EQ(dem.refFile, "C:\\d\\elev_b");
}

TEST_F(DemFiles, ResolveFailures) {
  // The message names as much of the file meant as the keywords gave; only trailing blanks are
  // dropped, as in the file names built from the data directory and the DEM ID.
  struct Case {
    const char* path;
    const char* id;
    const char* message;
  };
  const Case cases[] = {
      {"", "", " No DEM file, data directory or DEM ID given"},
      {"C:\\d", "", " DEM ID not given for C:\\d\\elev_<DEM ID>"},
      {"", "jb", " Data directory not given for elev_jb"},
      {"", " jb  ", " Data directory not given for elev_ jb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("path '") + c.path + "', DEM ID '" + c.id + "'");
    ConsoleCapture cap;
    DEM_TYPE dem;
    dem.path = c.path;
    dem.DEMID = c.id;
    dem.resolveDEMname();
    EXPECT_EQ(dem.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " DEM FILE unresolved", c.message}));
  }
  // The same inputs must give the same three lines when only the names are completed; here failure
  // is told by the return value.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("names alone: path '") + c.path + "', DEM ID '" + c.id + "'");
    ConsoleCapture cap;
    DEM_TYPE dem;
    dem.path = c.path;
    dem.DEMID = c.id;
    EXPECT_FALSE(dem.completeDEMnames());
    EXPECT_EQ(cap.lines(), (Lines{"", " DEM FILE unresolved", c.message}));
  }
  {
    // Here the names are complete but the header file is absent. Only the last two lines are
    // compared, so anything printed earlier during the header read does not matter.
    ConsoleCapture cap;
    DEM_TYPE dem;
    dem.DEMfile = "C:\\d\\elev_9";
    dem.resolveDEMname();
    EXPECT_EQ(dem.status, -1);
    EXPECT_EQ(tail(cap, 2), (Lines{"", " readheader failed for C:\\d\\elev_9"}));
  }
}

// `ReadDEMHeader` works without a prior `resolveDEMname`: it joins path and ID into the file name
// itself. An empty ID and an absent `.hdr` file give different messages.
TEST_F(DemFiles, ReadDEMHeaderBuildsTheNameOrReportsIt) {
  DEM_TYPE dem;
  dem.path = "C:\\d\\";
  dem.DEMID = "5";
  dem.ReadDEMHeader();
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(dem.DEMfile, "C:\\d\\elev_5");
  EXPECT_EQ(dem.ncols, 3);

  struct Case {
    const char* path;
    const char* id;
    Lines want;
  } cases[] = {
      {"C:\\d\\", "", {"", " ERROR: ReadDEMHeader in DEM_Module", " Path and/or DEM ID not set"}},
      {"C:\\d\\", "7", {"", " ERROR: ReadDEMHeader in DEM_Module", " C:\\d\\elev_7.hdr not found"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    DEM_TYPE bad;
    bad.path = c.path;
    bad.DEMID = c.id;
    bad.ReadDEMHeader();
    EXPECT_EQ(bad.status, -1);
    EXPECT_EQ(cap.lines(), c.want);
  }
}

TEST_F(DemFiles, FeetDemConvertsElevationsAndLayerHeaders) {
  DEM_TYPE dem;
  dem.DEMfile = "C:\\d\\elev_5";
  dem.units = 'f';
  dem.resolveDEMname();
  ASSERT_EQ(dem.status, 0);
  // Resolving leaves the header in feet, so this call makes the one conversion: 10 * 0.3048 =
  // 3.048.
  dem.ConvertHeaderToMeters();
  EXPECT_DOUBLE_EQ(dem.cellsize, 3.048);
  EXPECT_TRUE(dem.convertedToMeters);

  // For elevations it is the cell values that are converted, and nodata must be skipped: a scaled
  // -9999 would no longer match the nodata marker.
  dem.GetElev();
  ASSERT_EQ(dem.status, 0);
  EXPECT_FLOAT_EQ(dem.elev.val(1, 1), 10.0f * 0.3048f);
  EXPECT_FLOAT_EQ(dem.elev.val(3, 2), 60.0f * 0.3048f);
  EXPECT_FLOAT_EQ(dem.elev.val(3, 1), -9999.0f) << "nodata is not converted";
  EXPECT_DOUBLE_EQ(dem.elev.cellsize, 10.0) << "the elevation header stays as read";

  // The other way round from elevations: the layer's header is scaled and its values stay as read,
  // since they are not heights.
  dem.GetArea();
  ASSERT_EQ(dem.status, 0);
  EXPECT_DOUBLE_EQ(dem.area.cellsize, 3.048);
  EXPECT_DOUBLE_EQ(dem.area.xmin, 100.0 * 0.3048);
  EXPECT_TRUE(dem.area.convertedToMeters);
  EXPECT_FLOAT_EQ(dem.area.val(1, 1), 1.0f) << "layer values are not converted";

  dem.GetAspect();
  ASSERT_EQ(dem.status, 0);
  EXPECT_DOUBLE_EQ(dem.aspect.ymin, 200.0 * 0.3048);
  EXPECT_FLOAT_EQ(dem.aspect.val(2, 1), 1.0f);

  // A second GetArea keeps the layer (no second conversion, no second read).
  std::remove(dir.file("d/accum_5.flt").c_str());
  // With the `.flt` file gone a fresh read would fail, so status 0 proves that the layer in memory
  // was kept. A second conversion would show as a cell size of about 0.929.
  dem.GetArea();
  EXPECT_EQ(dem.status, 0);
  EXPECT_DOUBLE_EQ(dem.area.cellsize, 3.048);
  EXPECT_FLOAT_EQ(dem.area.val(3, 2), 6.0f);
}

// Unlike `GetArea`, these two getters replace a layer that is already loaded, so changes made to
// it in memory are lost on the next call.
TEST_F(DemFiles, ElevAndAspectAreReadAnewEachCall) {
  DEM_TYPE dem;
  dem.DEMfile = "C:\\d\\elev_5";
  dem.resolveDEMname();
  dem.GetElev();
  dem.GetAspect();
  ASSERT_EQ(dem.status, 0);
  dem.elev.val(1, 1) = 999.0f;
  dem.aspect.val(1, 1) = 999.0f;
  dem.GetElev();
  dem.GetAspect();
  EXPECT_FLOAT_EQ(dem.elev.val(1, 1), 10.0f);
  EXPECT_FLOAT_EQ(dem.aspect.val(1, 1), 0.5f);
}

TEST_F(DemFiles, ReferenceSetResamplesLayersOntoTheDemFrame) {
  // The working DEM covers the eastern 2 x 2 cells of the reference DEM's frame.
  testing::make_dirs(dir.file("w"));
  // The working DEM's own elevations are all zero, so any other elevation seen later must come
  // from the reference.
  write_tiny_flt(dir.file("w/elev_1"), {{0.0f, 0.0f}, {0.0f, 0.0f}}, 110.0, 200.0, 10.0);
  DEM_TYPE dem;
  dem.DEMfile = "C:\\w\\elev_1";
  dem.refPath = "C:\\d";
  dem.refID = "5";
  dem.units = 'f';  // a reference read is not converted
  dem.resolveDEMname();
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(dem.refFile, "C:\\d\\elev_5");
  EXPECT_TRUE(dem.referenceInUse());

  // Reference columns lie at x = 100, 110 and 120, and the DEM starts at 110, so DEM column 1 is
  // reference column 2. Cell (1, 1) therefore takes 2.0 from reference cell (2, 1), and (2, 2)
  // takes 6.0 from (3, 2).
  dem.GetArea();
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(dem.area.ncols, 2);
  EXPECT_DOUBLE_EQ(dem.area.xmin, 110.0);
  EXPECT_DOUBLE_EQ(dem.area.cellsize, 10.0);
  EXPECT_FALSE(dem.area.convertedToMeters);
  EXPECT_FLOAT_EQ(dem.area.val(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(dem.area.val(2, 2), 6.0f);

  dem.GetAspect();
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(dem.aspect.ncols, 2);
  EXPECT_FLOAT_EQ(dem.aspect.val(1, 2), 2.5f);

  // Elevations come from the reference too: cell (1, 2) is reference cell (2, 2), which holds 50.
  // Their values are still converted from feet, although the layer headers above are not.
  dem.GetElev();
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(dem.elev.ncols, 2);
  EXPECT_FLOAT_EQ(dem.elev.val(1, 2), 50.0f * 0.3048f);
}

// The layer names are built in lower case from path and ID, so both the header and the data must
// be found by a lookup that ignores case.
TEST_F(DemFiles, LayerFilesWrittenInAnotherLetterCaseAreFound) {
  testing::make_dirs(dir.file("e"));
  write_tiny_flt(dir.file("e/ELEV_2"), {{1.0f, 2.0f}}, 0.0, 0.0, 1.0);
  write_tiny_flt(dir.file("e/Accum_2"), {{3.0f, 4.0f}}, 0.0, 0.0, 1.0);
  write_tiny_flt(dir.file("e/ANG_2"), {{0.25f, 0.5f}}, 0.0, 0.0, 1.0);
  DEM_TYPE dem;
  dem.path = "C:\\e";
  dem.DEMID = "2";
  dem.resolveDEMname();
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(dem.ncols, 2);
  dem.GetElev();
  EXPECT_EQ(dem.status, 0);
  dem.GetArea();
  EXPECT_EQ(dem.status, 0);
  dem.GetAspect();
  ASSERT_EQ(dem.status, 0);
  EXPECT_FLOAT_EQ(dem.elev.val(2, 1), 2.0f);
  EXPECT_FLOAT_EQ(dem.area.val(2, 1), 4.0f);
  EXPECT_FLOAT_EQ(dem.aspect.val(2, 1), 0.5f);
}

TEST_F(DemFiles, MissingLayerFilesAreReportedByTheGetter) {
  DEM_TYPE dem;
  dem.path = "C:\\d\\";
  dem.DEMID = "8";
  // The header is set by hand because no `elev_8` exists to resolve; this lets each getter get as
  // far as its own file read.
  dem.SetHeader(3, 2, 100.0, 200.0, 10.0);
  struct Case {
    void (DEM_TYPE::*getter)();
    Lines want;
  } cases[] = {
      {&DEM_TYPE::GetElev,
       {"", " ERROR: GetElev in DEM_Module", " ReadGridFile failed for C:\\d\\elev_8.flt"}},
      {&DEM_TYPE::GetArea, {"", " ERROR: GetArea in DEM_Module", " ReadGridFile failed for C:\\d\\accum_8"}},
      {&DEM_TYPE::GetAspect,
       {"", " ERROR: GetAspect in DEM_Module", " ReadGridFile failed for C:\\d\\ang_8"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    // Cleared each time, so that the -1 left by the previous getter cannot pass for this one's
    // result.
    dem.status = 0;
    (dem.*c.getter)();
    EXPECT_EQ(dem.status, -1);
    EXPECT_EQ(tail(cap, 3), c.want);
  }
  EXPECT_FALSE(dem.area.exists());
}

// These getters read the file named in their own field, so no path, ID or DEM header is set here.
// The table pairs each getter with its name field and its layer through member pointers, which
// lets one loop cover them all.
TEST_F(DemFiles, StoredNameLayers) {
  write_tiny_flt(dir.file("d/slope"), {{0.1f, 0.2f}}, 0.0, 0.0, 10.0);
  struct Case {
    void (DEM_TYPE::*getter)();
    std::string DEM_TYPE::*name;
    R4GRID_TYPE DEM_TYPE::*layer;
    const char* routine;
  } cases[] = {
      {&DEM_TYPE::GetGrad, &DEM_TYPE::gradFile, &DEM_TYPE::grad, "GetGrad in DEM_Module"},
      {&DEM_TYPE::GetPlan, &DEM_TYPE::planFile, &DEM_TYPE::plan, "GetPlan in DEM_Module"},
      {&DEM_TYPE::GetBcon, &DEM_TYPE::bconFile, &DEM_TYPE::bcon, "GetBcon in DEM_Module"},
  };
  for (const Case& c : cases) {
    DEM_TYPE dem;
    dem.units = 'f';
    {
      // A blank stored name fails silently.
      ConsoleCapture cap;
      dem.status = 0;
      (dem.*c.getter)();
      EXPECT_EQ(dem.status, -1);
      EXPECT_TRUE(cap.lines().empty());
    }
    dem.*c.name = "C:\\d\\slope";
    (dem.*c.getter)();
    ASSERT_EQ(dem.status, 0) << c.routine;
    const R4GRID_TYPE& layer = dem.*c.layer;
    EXPECT_FLOAT_EQ(layer.val(2, 1), 0.2f);
    EXPECT_DOUBLE_EQ(layer.cellsize, 3.048) << "feet header converted";
    // Read again: replaced, not converted twice.
    (dem.*c.getter)();
    EXPECT_DOUBLE_EQ((dem.*c.layer).cellsize, 3.048);

    dem.*c.name = "C:\\d\\nothing";
    ConsoleCapture cap;
    (dem.*c.getter)();
    EXPECT_EQ(dem.status, -1);
    EXPECT_EQ(tail(cap, 3),
              (Lines{"", std::string(" ERROR: ") + c.routine, " ReadGrid failed for C:\\d\\nothing"}));
  }
}

TEST(DestroyLayer, FreesTheNamedLayerOnly) {
  DEM_TYPE dem;
  dem.SetHeader(2, 2, 0.0, 0.0, 1.0);
  // Creates only the layers that are absent, so calling it again restores just what the last
  // `DestroyLayer` freed. `D8` is handled apart because it is not an `R4GRID_TYPE`.
  auto fill = [&dem]() {
    for (R4GRID_TYPE* g : {&dem.elev, &dem.area, &dem.aspect, &dem.grad, &dem.plan, &dem.bcon, &dem.prof})
      if (!g->exists()) CreateGrid(*g, {.templateHeader = &dem});
    if (!dem.D8.exists()) CreateGrid(dem.D8, {.templateHeader = &dem});
  };
  fill();
  {
    ConsoleCapture cap;
    // 7 is an arbitrary marker: an unknown name is reported on the console but must leave `status`
    // alone.
    dem.status = 7;
    dem.DestroyLayer("Area");
    EXPECT_EQ(cap.lines(), (Lines{" Unknown DEM grid type: Area"}));
    // Names are case-sensitive and lose their trailing blanks. `prof` is a real layer, yet not one
    // that can be freed by name.
    dem.DestroyLayer("prof  ");
    EXPECT_EQ(cap.lines(), (Lines{" Unknown DEM grid type: Area", " Unknown DEM grid type: prof"}));
    EXPECT_TRUE(dem.area.exists());
    EXPECT_TRUE(dem.prof.exists());
    EXPECT_EQ(dem.status, 7);
  }
  // `DA` and `area` are two names for one layer, and `aspect ` shows that a trailing blank is
  // accepted. Base-class pointers let both grid types share the table.
  const std::pair<const char*, GRID_HEADER*> named[] = {
      {"elev", &dem.elev}, {"grad", &dem.grad}, {"plan", &dem.plan}, {"aspect ", &dem.aspect},
      {"bcon", &dem.bcon}, {"DA", &dem.area},   {"area", &dem.area}, {"D8", &dem.D8},
  };
  for (const auto& [name, layer] : named) {
    fill();
    ConsoleCapture cap;
    dem.DestroyLayer(name);
    EXPECT_FALSE(layer->sized) << name;
    // Seven layers are counted, without `prof`, so exactly one freed leaves 6.
    int present = 0;
    for (const GRID_HEADER* g : std::initializer_list<const GRID_HEADER*>{
             &dem.elev, &dem.area, &dem.aspect, &dem.grad, &dem.plan, &dem.bcon, &dem.D8})
      present += g->sized;
    EXPECT_EQ(present, 6) << name;
    EXPECT_TRUE(cap.lines().empty());
    dem.DestroyLayer(name);  // absent: nothing happens
  }
}

TEST(DestroyDEM, FreesLayersButKeepsProfAndReferenceNames) {
  DEM_TYPE dem;
  dem.SetHeader(2, 2, 5.0, 6.0, 1.0);
  dem.path = "p\\";
  dem.DEMID = "3";
  dem.DEMfile = "p\\elev_3";
  dem.refFile = "r\\elev_3";
  dem.gradFile = "g";
  dem.lengthScale = 12.0;
  for (R4GRID_TYPE* g : {&dem.elev, &dem.area, &dem.aspect, &dem.grad, &dem.plan, &dem.bcon, &dem.prof})
    CreateGrid(*g, {.templateHeader = &dem});
  CreateGrid(dem.D8, {.templateHeader = &dem});
  DestroyDEM(dem);
  EXPECT_FALSE(dem.sized);
  EXPECT_DOUBLE_EQ(dem.xmin, 0.0);
  EXPECT_DOUBLE_EQ(dem.ymin, 0.0);
  EXPECT_DOUBLE_EQ(dem.cellsize, 0.0);
  EXPECT_TRUE(dem.path.empty());
  EXPECT_TRUE(dem.DEMID.empty());
  EXPECT_TRUE(dem.DEMfile.empty());
  for (const GRID_HEADER* g : std::initializer_list<const GRID_HEADER*>{
           &dem.elev, &dem.area, &dem.aspect, &dem.grad, &dem.plan, &dem.bcon, &dem.D8})
    EXPECT_FALSE(g->sized);
  // What survives is carried over if the object is used again: `prof`, the reference file, the
  // stored layer names and the length scale are not reset with the DEM's own names.
  EXPECT_TRUE(dem.prof.exists());
  EXPECT_EQ(dem.refFile, "r\\elev_3");
  EXPECT_EQ(dem.gradFile, "g");
  EXPECT_DOUBLE_EQ(dem.lengthScale, 12.0);
}

TEST(DemHeader, UnitConversionsAndCellArea) {
  DEM_TYPE dem;
  dem.SetHeader(2, 2, 1000.0, 2000.0, 10.0);
  // The cell size is taken as meters whatever the flag says: 10 * 10 = 100 square meters, or
  // 0.0001 square kilometers.
  EXPECT_DOUBLE_EQ(dem.CellAreaKm2(), 1.0e-4);
  dem.ConvertHeaderToMeters();
  EXPECT_DOUBLE_EQ(dem.xmin, 304.8);
  // `ymax` lies one cell step above `ymin` for two rows: 2000 + (2 - 1) * 10 = 2010, then scaled
  // like the other coordinates.
  EXPECT_DOUBLE_EQ(dem.ymax, 2010.0 * 0.3048);
  EXPECT_TRUE(dem.convertedToMeters);
  // Going there and back rounds twice, hence the tolerances. As the flag stays true, it tells that
  // a conversion to meters took place, not which unit the header holds now.
  dem.ConvertHeaderToFeet();
  EXPECT_NEAR(dem.xmin, 1000.0, 1e-9);
  EXPECT_NEAR(dem.cellsize, 10.0, 1e-12);
  EXPECT_TRUE(dem.convertedToMeters) << "the flag is not changed back";
}

// The module state is one object shared by all callers, so the value set through one call is seen
// by the next. The reset also keeps the changed flag from reaching other tests.
TEST(DemModuleState, ResetRestoresDefaults) {
  dem_module_state().calcD8OnDisk = true;
  dem_module_state().reset();
  EXPECT_FALSE(dem_module_state().calcD8OnDisk);
}

}  // namespace
}  // namespace kestrand
