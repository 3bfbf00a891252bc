#include "mirrabel/class_grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "hillslope_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

// VEGCNT(-1..NFUEL) of whole cells of the given models (-1: no model), with `partial` cells of
// model `partial_model` weighing 0.4 each.
std::vector<float> weights(std::int32_t nfuel, const std::vector<std::int32_t>& models,
                           std::int32_t partial_model = 0, std::int32_t partial = 0) {
  std::vector<float> v(static_cast<std::size_t>(nfuel) + 2, 0.0f);
  for (std::int32_t m : models) v[static_cast<std::size_t>(m + 1)] += 1.0f;
  for (std::int32_t k = 0; k < partial; ++k) v[static_cast<std::size_t>(partial_model + 1)] += 0.4f;
  return v;
}

TEST(VegetationClass, LargestWeightLowestModelOnTies) {
  EXPECT_EQ(vegetation_class(weights(6, {2, 2, 3, 3, 3, 0})), 3);
  EXPECT_EQ(vegetation_class(weights(6, {2, 3, 2, 3})), 2);
  EXPECT_EQ(vegetation_class(weights(6, {0, 4, 0, 4})), 0);
  EXPECT_EQ(vegetation_class(weights(6, {5}, 6, 2)), 5);  // 1 against 0.8
  EXPECT_EQ(vegetation_class(weights(6, {-1, -1, -1})), 0);
  EXPECT_EQ(vegetation_class(weights(6, {-1, -1, 6})), 6);
}

TEST(ClassGrids, EachOfeGivesItsCellsItsClassAndVegetationClass) {
  MirrabelData d = hillslope_data(4, 1);
  d.FUELGRID = CodeGrid(4, 1, -1, 3, 0);
  d.FUELGRID.set_row(1, std::vector<std::int32_t>{2, 3, 3, -1});
  d.TA.val(1, 1) = 0.5f;
  keep_hillslope_fractions(d);
  d.VEGCNT.assign(5, 0.0f);  // NFUEL 3
  // Cells 1..4 of the bank in columns 4, 3, 2, 1; ORDER takes them 4, 3, 2, 1 (columns 1 to 4).
  d.RIGHT.COL = {4, 3, 2, 1};
  d.RIGHT.ROW = {1, 1, 1, 1};
  for (std::int32_t c = 1; c <= 4; ++c) d.IDGRID.claim(d.IDGRID.frame_index(c, 1), 7);
  BankProfile p;
  p.ORDER = {4, 3, 2, 1, 5};
  p.FIREPOLY = {{1.5f, 0.0f, 2, 5}, {2.0f, 0.0f, 2, 1}};
  d.SLOPE[7].OFE.assign(2, OfeRecord());
  class_grids(d, d.RIGHT, p, 7);
  // OFE 1, columns 1 and 2: model 2 weighs 0.5, model 3 weighs 1: class 3. OFE 2: model 3 and none.
  EXPECT_EQ(d.SLOPE[7].OFE[0].OVEG, 3);
  EXPECT_EQ(d.SLOPE[7].OFE[1].OVEG, 3);

  // OFE 1 one segment, OFE 2 two of one cell each.
  d.SLOPE[7].OFE[0].SLOPE = {0.25f};
  d.SLOPE[7].OFE[1].SLOPE = {0.5f, 0.75f};
  std::vector<SegmentEnds> ends(2);
  ends[0].SPOINT[1] = 2;
  ends[1].NPOINT = 2;
  ends[1].SPOINT[1] = 1;
  ends[1].SPOINT[2] = 2;
  mark_class_grids(d, d.RIGHT, p, 7, ends);
  const std::vector<std::int32_t> want_class = {5, 5, 1, 1}, want_veg = {3, 3, 3, 3};
  const std::vector<float> want_slope = {0.25f, 0.25f, 0.5f, 0.75f};
  for (std::int32_t c = 1; c <= 4; ++c) {
    const auto k = static_cast<std::size_t>(c - 1);
    EXPECT_EQ(d.IDGRID.fire_class(c, 1), want_class[k]) << c;
    EXPECT_EQ(d.IDGRID.fire_veg(c, 1), want_veg[k]) << c;
    EXPECT_EQ(d.IDGRID.fire_slope(c, 1), want_slope[k]) << c;
    EXPECT_EQ(d.IDGRID.hillslope_id(c, 1), 7) << c;
  }

  // The weights of the first OFE do not carry into the second.
  d.FUELGRID.set_row(1, std::vector<std::int32_t>{3, 3, 2, -1});
  class_grids(d, d.RIGHT, p, 7);
  EXPECT_EQ(d.SLOPE[7].OFE[1].OVEG, 2);
}

TEST(ClassGrids, CellsOutsideEveryProfileKeepTheStartValues) {
  MirrabelData d = hillslope_data(3, 2);
  for (std::int32_t r = 1; r <= 2; ++r)
    for (std::int32_t c = 1; c <= 3; ++c) {
      EXPECT_EQ(d.IDGRID.fire_class(c, r), -9999);
      EXPECT_EQ(d.IDGRID.fire_veg(c, r), -9999);
      EXPECT_EQ(d.IDGRID.fire_slope(c, r), -1.0f);
      EXPECT_EQ(d.IDGRID.hillslope_id(c, r), 0);
    }
  EXPECT_EQ(d.IDGRID.hillslope_id(0, 1), kRingHillslope);
  EXPECT_EQ(d.IDGRID.hillslope_id(4, 3), kRingHillslope);
}

// The one grid of hillslope cells against four plain grids written as IDGRID and the class grids
// were: per reach both banks traced (each trace claiming its cells for its bank, cells claimed again
// now and then), then the right bank and the left bank profiled cell by cell, FIRESLOPE per segment,
// then FIRECLASS and FIREVEG per OFE; random profiles over a small grid that hold cells twice
// (within a profile, across the banks of a reach and across reaches).
TEST(ClassGrids, OneGridOfHillslopeCellsEqualsFourPlainGrids) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 300; ++round) {
    const std::int32_t ncols = 1 + static_cast<std::int32_t>(rng() % 6),
                       nrows = 1 + static_cast<std::int32_t>(rng() % 5);
    const auto cells = static_cast<unsigned>(ncols * nrows);
    MirrabelData d = hillslope_data(ncols, nrows);
    std::vector<std::int32_t> plain_id(cells, 0), plain_class(cells, -9999), plain_veg(cells, -9999);
    std::vector<float> plain_slope(cells, -1.0f);
    const auto flat = [&](std::int32_t c, std::int32_t r) {
      return static_cast<std::size_t>((r - 1) * ncols + c - 1);
    };
    const int reaches = 1 + static_cast<int>(rng() % 4);
    for (std::int32_t reach = 1; reach <= reaches; ++reach) {
      // The two banks' samples, claimed in one random interleaving of the traces.
      BankArrays banks[2];
      const std::int32_t ids[2] = {reach, -reach};
      const int samples = 1 + static_cast<int>(rng() % 16);
      for (int k = 0; k < samples; ++k) {
        const int b = static_cast<int>(rng() % 2);
        const std::int32_t c = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(ncols));
        const std::int32_t r = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(nrows));
        banks[b].COL.push_back(c);
        banks[b].ROW.push_back(r);
        d.IDGRID.claim(d.IDGRID.frame_index(c, r), ids[b]);
        plain_id[flat(c, r)] = ids[b];
      }
      for (int b = 0; b < 2; ++b) {
        BankArrays& bank = banks[b];
        const auto n = static_cast<std::int32_t>(bank.COL.size());
        if (n == 0) continue;
        BankProfile p;
        for (std::int32_t k = 1; k <= n; ++k) p.ORDER.push_back(k);
        std::shuffle(p.ORDER.begin(), p.ORDER.end(), rng);
        p.ORDER.push_back(n + 1);
        HillslopeRecord& h = d.SLOPE[ids[b]];
        std::vector<SegmentEnds> ends;
        for (std::int32_t left = n; left > 0;) {
          const std::int32_t m = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(left));
          left -= m;
          p.FIREPOLY.push_back({1.0f, 0.0f, m, static_cast<std::int32_t>(rng() % 5)});
          OfeRecord ofe;
          ofe.OVEG = static_cast<std::int32_t>(rng() % 7);
          SegmentEnds e;
          // Sorted segment ends 0 <= ... <= m, ending at m: an empty segment now and then.
          e.NPOINT = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(std::min(m, 4)));
          for (std::int32_t i = 1; i < e.NPOINT; ++i)
            e.SPOINT[static_cast<std::size_t>(i)] =
                static_cast<std::int32_t>(rng() % static_cast<unsigned>(m + 1));
          e.SPOINT[static_cast<std::size_t>(e.NPOINT)] = m;
          std::sort(e.SPOINT.begin() + 1, e.SPOINT.begin() + e.NPOINT + 1);
          for (std::int32_t i = 1; i <= e.NPOINT; ++i)
            ofe.SLOPE.push_back(static_cast<float>(rng() % 1000) / 100.0f);
          h.OFE.push_back(ofe);
          ends.push_back(e);
        }
        // The plain grids, in the order the class grids were written.
        const auto at = [&](std::int32_t k) {
          const auto cell = static_cast<std::size_t>(p.ORDER[static_cast<std::size_t>(k)] - 1);
          return flat(bank.COL[cell], bank.ROW[cell]);
        };
        std::int32_t ICNT = 0;
        for (std::size_t o = 0; o < ends.size(); ++o) {
          for (std::int32_t i = 1; i <= ends[o].NPOINT; ++i)
            for (std::int32_t j = ends[o].SPOINT[static_cast<std::size_t>(i - 1)] + 1;
                 j <= ends[o].SPOINT[static_cast<std::size_t>(i)]; ++j)
              plain_slope[at(ICNT + j - 1)] = h.OFE[o].SLOPE[static_cast<std::size_t>(i - 1)];
          ICNT += p.FIREPOLY[o].PNCELL;
        }
        ICNT = 0;
        for (std::size_t o = 0; o < ends.size(); ++o) {
          for (std::int32_t k = ICNT; k < ICNT + p.FIREPOLY[o].PNCELL; ++k)
            plain_class[at(k)] = p.FIREPOLY[o].PSEV;
          for (std::int32_t k = ICNT; k < ICNT + p.FIREPOLY[o].PNCELL; ++k) plain_veg[at(k)] = h.OFE[o].OVEG;
          ICNT += p.FIREPOLY[o].PNCELL;
        }
        mark_class_grids(d, bank, p, ids[b], ends);
      }
      for (std::int32_t r = 1; r <= nrows; ++r)
        for (std::int32_t c = 1; c <= ncols; ++c) {
          const std::size_t i = flat(c, r);
          ASSERT_EQ(d.IDGRID.hillslope_id(c, r), plain_id[i]) << round << ": " << c << "," << r;
          ASSERT_EQ(d.IDGRID.fire_class(c, r), plain_class[i]) << round << ": " << c << "," << r;
          ASSERT_EQ(d.IDGRID.fire_veg(c, r), plain_veg[i]) << round << ": " << c << "," << r;
          ASSERT_EQ(d.IDGRID.fire_slope(c, r), plain_slope[i]) << round << ": " << c << "," << r;
        }
    }
  }
}

// A grid of codes holds every value of its range, at each of its three widths, and the width is the
// fewest bytes that hold the range.
TEST(CodeGrid, HoldsEveryValueOfItsRangeInTheFewestBytes) {
  struct Case {
    std::int32_t lowest, highest;
    int width;
  };
  const std::vector<Case> cases = {
      {0, 0, 1},     {-1, 254, 1},       {-1, 255, 2},  {-9999, -9745, 1},
      {0, 65535, 2}, {-32768, 32767, 2}, {0, 65536, 4}, {-2147483647 - 1, 2147483647, 4},
      {5, 9, 1}};
  std::mt19937 rng(7);
  for (const Case& k : cases) {
    CodeGrid g(5, 3, k.lowest, k.highest, k.lowest);
    EXPECT_EQ(g.width(), k.width) << k.lowest << ".." << k.highest;
    std::vector<std::int32_t> want(15, k.lowest);
    EXPECT_EQ(g.values(), want);
    // The ends of the range, and values between them.
    const std::int64_t span = static_cast<std::int64_t>(k.highest) - k.lowest;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::int64_t off =
          i == 0   ? 0
          : i == 1 ? span
                   : static_cast<std::int64_t>(rng() % (static_cast<std::uint64_t>(span) + 1));
      want[i] = static_cast<std::int32_t>(k.lowest + off);
    }
    for (std::int32_t r = 1; r <= 3; ++r)
      g.set_row(r, std::span<const std::int32_t>(want).subspan(static_cast<std::size_t>((r - 1) * 5), 5));
    EXPECT_EQ(g.values(), want);
    EXPECT_EQ(g.val(2, 1), want[1]);
    std::vector<std::int32_t> row(5);
    g.get_row(3, row);
    EXPECT_EQ(row, std::vector<std::int32_t>(want.begin() + 10, want.end()));
    g.set(1, 1, k.highest);
    EXPECT_EQ(g.get(0), k.highest);
    g.release();
    EXPECT_FALSE(g.allocated());
  }
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
