#include "mirrabel/gradient_segments.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrand::mirrabel {
namespace {

// The breaks found (SPOINT(2..NPOINT)) of whole cells of gradients `theta`, area = cell count.
std::vector<std::int32_t> breaks(const std::vector<float>& theta, float pwidth) {
  const std::vector<float> area(theta.size(), 1.0f);
  const SegmentEnds e = gradient_breaks(theta, area, static_cast<float>(theta.size()), pwidth);
  EXPECT_EQ(e.SPOINT[0], 0);
  EXPECT_EQ(e.SPOINT[1], static_cast<std::int32_t>(theta.size()));
  for (std::int32_t k = e.NPOINT + 1; k <= 20; ++k) EXPECT_EQ(e.SPOINT[static_cast<std::size_t>(k)], 0);
  return std::vector<std::int32_t>(e.SPOINT.begin() + 2, e.SPOINT.begin() + 1 + e.NPOINT);
}

// Gradient `low` for positions 1..p, `high` after.
std::vector<float> step(std::size_t n, std::size_t p, float low, float high) {
  std::vector<float> v(n, high);
  for (std::size_t k = 0; k < p; ++k) v[k] = low;
  return v;
}

TEST(GradientBreaks, SmallOrUniformElementsKeepOneSegment) {
  EXPECT_TRUE(breaks({0.1f}, 1.0f).empty());
  EXPECT_TRUE(breaks({0.1f, 0.9f}, 1.0f).empty());
  EXPECT_TRUE(breaks(std::vector<float>(30, 0.25f), 1.0f).empty());
  // Area equal to 1.5 x LAMIN (PWIDTH 2: LAMIN 3, so 4.5) keeps one segment; a larger one is searched.
  const std::vector<float> theta = step(10, 5, 0.0f, 1.0f), area(10, 0.45f);
  EXPECT_EQ(gradient_breaks(theta, area, 4.5f, 2.0f).NPOINT, 1);
  EXPECT_EQ(gradient_breaks(theta, std::vector<float>(10, 1.0f), 10.0f, 2.0f).NPOINT, 2);
}

TEST(GradientBreaks, AStepBreaksOnceAtItsPosition) {
  EXPECT_EQ(breaks(step(20, 8, 0.1f, 0.3f), 1.0f), (std::vector<std::int32_t>{8}));
  EXPECT_EQ(breaks(step(20, 12, 0.3f, 0.1f), 1.0f), (std::vector<std::int32_t>{12}));
  // A change of exactly DMEANMIN breaks; 0.0199 does not, in either pass.
  EXPECT_EQ(breaks(step(20, 9, 0.0f, 0.02f), 1.0f), (std::vector<std::int32_t>{9}));
  EXPECT_TRUE(breaks(step(20, 9, 0.0f, 0.0199f), 1.0f).empty());
}

TEST(GradientBreaks, ASteadyDriftBreaksWhereTheMeanPassesTheMiddle) {
  std::vector<float> theta;
  for (int k = 0; k < 11; ++k) theta.push_back(0.100f + 0.005f * static_cast<float>(k));
  EXPECT_EQ(breaks(theta, 1.0f), (std::vector<std::int32_t>{6}));
}

TEST(GradientBreaks, WindowLengthFollowsTheWidth) {
  // PWIDTH 1: LAMIN 1.5, DN 2: four cells have one candidate (2); three have none.
  EXPECT_EQ(breaks(step(4, 2, 0.0f, 1.0f), 1.0f), (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(breaks(step(3, 2, 0.0f, 1.0f), 1.0f).empty());
  // PWIDTH 3: LAMIN 4.5, DN 5: ten cells have the candidate 5; nine have none.
  EXPECT_EQ(breaks(step(10, 5, 0.0f, 1.0f), 3.0f), (std::vector<std::int32_t>{5}));
  EXPECT_TRUE(breaks(step(9, 4, 0.0f, 1.0f), 3.0f).empty());
}

TEST(GradientBreaks, NeverMoreThanTwentySegments) {
  std::vector<float> theta;
  for (int k = 0; k < 300; ++k) theta.push_back((k / 4) % 2 == 0 ? 0.1f : 0.9f);
  const std::vector<std::int32_t> b = breaks(theta, 1.0f);
  EXPECT_EQ(b.size(), 19u);
}

TEST(SegmentValues, AreaWeightedMeansAreasAndRelativePositions) {
  OfeRecord ofe;
  SegmentEnds e;
  e.SPOINT[1] = 5;
  e.SPOINT[2] = 3;
  e.NPOINT = 2;
  const SegmentEnds sorted =
      segment_values(e, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, std::vector<float>(5, 1.0f), ofe);
  EXPECT_EQ(sorted.SPOINT[1], 3);
  EXPECT_EQ(sorted.SPOINT[2], 5);
  EXPECT_EQ(ofe.NSEGS, 2);
  ASSERT_EQ(ofe.SLOPE.size(), 2u);
  EXPECT_FLOAT_EQ(ofe.SLOPE[0], 0.2f);
  EXPECT_FLOAT_EQ(ofe.SLOPE[1], 0.45f);
  EXPECT_EQ(ofe.ASEG, (std::vector<float>{3.0f, 2.0f}));
  EXPECT_EQ(ofe.LSUM, (std::vector<float>{0.0f, 0.6f, 1.0f}));

  // Part cells weigh by their area; one segment is not sorted and spans the OFE.
  OfeRecord one;
  SegmentEnds whole;
  whole.SPOINT[1] = 2;
  segment_values(whole, std::vector<float>{0.2f, 0.8f}, std::vector<float>{1.0f, 0.5f}, one);
  EXPECT_FLOAT_EQ(one.SLOPE[0], 0.4f);
  EXPECT_EQ(one.ASEG, (std::vector<float>{1.5f}));
  EXPECT_EQ(one.LSUM, (std::vector<float>{0.0f, 1.0f}));

  // Breaks found as 7, then 3: segments of cells 1-3, 4-7 and 8-10.
  OfeRecord three;
  SegmentEnds found;
  found.SPOINT = {0, 10, 7, 3};
  found.NPOINT = 3;
  const SegmentEnds s3 =
      segment_values(found, std::vector<float>(10, 0.5f), std::vector<float>(10, 1.0f), three);
  EXPECT_EQ(std::vector<std::int32_t>(s3.SPOINT.begin(), s3.SPOINT.begin() + 4),
            (std::vector<std::int32_t>{0, 3, 7, 10}));
  EXPECT_EQ(three.ASEG, (std::vector<float>{3.0f, 4.0f, 3.0f}));
}

}  // namespace
}  // namespace kestrand::mirrabel
