#include "mirrabel/class_grids.h"

#include <gtest/gtest.h>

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
  d.FIRECLASS = FullGrid<std::int32_t>(4, 1, -9999);
  d.FIREVEG = FullGrid<std::int32_t>(4, 1, -9999);
  d.FUELGRID = FullGrid<std::int32_t>(4, 1, 0);
  d.FUELGRID.cells() = {2, 3, 3, -1};
  d.TA.val(1, 1) = 0.5f;
  d.VEGCNT.assign(5, 0.0f);  // NFUEL 3
  // Cells 1..4 of the bank in columns 4, 3, 2, 1; ORDER takes them 4, 3, 2, 1 (columns 1 to 4).
  d.RIGHT.COL = {4, 3, 2, 1};
  d.RIGHT.ROW = {1, 1, 1, 1};
  BankProfile p;
  p.ORDER = {4, 3, 2, 1, 5};
  p.FIREPOLY = {{1.5f, 0.0f, 2, 5}, {2.0f, 0.0f, 2, 1}};
  d.SLOPE[7].OFE.assign(2, OfeRecord());
  class_grids(d, d.RIGHT, p, 7);
  // OFE 1, columns 1 and 2: model 2 weighs 0.5, model 3 weighs 1: class 3. OFE 2: model 3 and none.
  EXPECT_EQ(d.FIRECLASS.cells(), (std::vector<std::int32_t>{5, 5, 1, 1}));
  EXPECT_EQ(d.FIREVEG.cells(), (std::vector<std::int32_t>{3, 3, 3, 3}));
  EXPECT_EQ(d.SLOPE[7].OFE[0].OVEG, 3);
  EXPECT_EQ(d.SLOPE[7].OFE[1].OVEG, 3);
  // The weights of the first OFE do not carry into the second.
  d.FUELGRID.cells() = {3, 3, 2, -1};
  class_grids(d, d.RIGHT, p, 7);
  EXPECT_EQ(d.SLOPE[7].OFE[1].OVEG, 2);
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
