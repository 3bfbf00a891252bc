/*
 * Pins the degree conversion, the great-circle distance and the station entry to the values that
 * single-precision arithmetic gives, which differ from exact geography on short distances.
 * ToDegMinSec drops signs while GreatCircleDistance honours them, so a position that passes from
 * one to the other loses its hemisphere. The distances worked out in the three units are compared
 * as text with three decimals; the results 0 and -1 are compared exactly.
 */
#include "solvaire/core/great_circle.h"

#include <gtest/gtest.h>

#include "platform/fortran_format.h"
#include "solvaire/core/station_entry.h"

namespace kestrand::solvaire {
namespace {

std::string f3(float v) {
  return fixed_minimal(static_cast<double>(v), 3);
}

// The longitude is fixed at 100 degrees, so two such positions share a meridian and their distance
// depends on latitude alone.
DegMinSec latitude_only(int deg, int min, int sec) {
  return DegMinSec{deg, min, sec, 100, 0, 0};
}

TEST(ToDegMinSec, TruncatesTheMagnitudesOfTheFloats) {
  struct Case {
    float lat, lon;
    DegMinSec want;
  };
  const Case cases[] = {
      {45.1f, -93.5f, {45, 5, 59, 93, 30, 0}},      // 45.1 is held as 45.0999985
      {-0.5f, 0.0f, {0, 30, 0, 0, 0, 0}},           // the sign under one degree is lost too
      {40.0f, -112.0125f, {40, 0, 0, 112, 0, 44}},  // 112.0124969: 44 seconds, not 45
      {-10.0f, 10.0f, {10, 0, 0, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lat << ", " << c.lon);
    EXPECT_EQ(ToDegMinSec(c.lat, c.lon), c.want);
  }
}

TEST(GreatCircleDistance, SinglePrecisionCosineGivesStepsOnAMeridian) {
  const DegMinSec at40 = latitude_only(40, 0, 0);
  EXPECT_EQ(f3(GreatCircleDistance(at40, latitude_only(41, 0, 0), 'm')), "69.164");
  EXPECT_EQ(f3(GreatCircleDistance(at40, latitude_only(41, 0, 0), 'k')), "111.312");
  EXPECT_EQ(f3(GreatCircleDistance(at40, latitude_only(41, 0, 0), 'n')), "60.106");
  // One minute is 0.000291 radians, whose cosine lies 4.2e-8 under 1. The nearest float lies
  // 2^-24, about 6.0e-8, under 1, and its arc is 0.000345 radians, which gives 1.368 miles.
  EXPECT_EQ(f3(GreatCircleDistance(at40, latitude_only(40, 1, 0), 'm')), "1.368");  // not 1.153
  // The cosine of one second differs from 1 by about 1e-11 and rounds to 1, so the distance is
  // exactly zero.
  EXPECT_EQ(GreatCircleDistance(at40, latitude_only(40, 0, 1), 'm'), 0.0f);
  for (char unit : {'k', 'm', 'n'}) EXPECT_EQ(GreatCircleDistance(at40, at40, unit), 0.0f);
}

TEST(GreatCircleDistance, SignsLiveInDegreesOrInMinutesUnderOneDegree) {
  // 0 degrees -30 minutes is -0.5 degrees; 0 degrees 30 minutes is +0.5: one degree apart.
  const float one_degree = GreatCircleDistance(latitude_only(40, 0, 0), latitude_only(41, 0, 0), 'm');
  EXPECT_EQ(GreatCircleDistance(latitude_only(0, -30, 0), latitude_only(0, 30, 0), 'm'), one_degree);
  // Positions made by ToDegMinSec are magnitudes: 10 N and 10 S on one meridian are 0 apart.
  EXPECT_EQ(GreatCircleDistance(ToDegMinSec(10.0f, -100.0f), ToDegMinSec(-10.0f, -100.0f), 'm'), 0.0f);
  // Given with their signs, they are 20 degrees apart.
  EXPECT_GT(GreatCircleDistance(latitude_only(10, 0, 0), latitude_only(-10, 0, 0), 'm'), 19 * one_degree);
}

TEST(GreatCircleDistance, UnknownUnitLettersGiveMinusOne) {
  const DegMinSec a = latitude_only(40, 0, 0);
  // Both positions are the same, so an accepted letter would give 0 here.
  for (char unit : {'K', 'M', 'N', 'x', '\0'}) EXPECT_EQ(GreatCircleDistance(a, a, unit), -1.0f) << unit;
}

TEST(StationEntry, HoldsItsOwnCopiesAndThePositionOfTheMagnitudes) {
  std::string name = "SOME PLACE MN";
  std::string number = "215433";
  CStationEntry e(45.1f, -93.5f, 0.25f, name, number, nullptr);
  // Changed after construction: an entry that merely referred to these strings would now show
  // "XOME PLACE MN" and an empty id.
  name[0] = 'X';
  number.clear();
  EXPECT_EQ(e.m_name, "SOME PLACE MN");
  EXPECT_EQ(e.m_stationId, "215433");
  EXPECT_EQ(e.m_position, (DegMinSec{45, 5, 59, 93, 30, 0}));
  EXPECT_EQ(e.m_longitude, -93.5f);
  EXPECT_EQ(e.m_latitude, 45.1f);
  EXPECT_EQ(e.m_distance, 0.25f);
  EXPECT_EQ(e.m_pStation, nullptr);
}

}  // namespace
}  // namespace kestrand::solvaire
