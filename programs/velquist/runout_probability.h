// The local probability model of the debris-flow routing: the scour, deposition and junction
// stopping probabilities of a flow at one cell, their per-class coefficient tables (runout classes
// 1..4) and the runout class of a cell. Pure functions of their arguments; nothing fails here.
// Gradients are rise over run, valley widths metres, junction angles degrees.
#pragma once

#include <array>
#include <cstdint>

namespace kestrand::velquist {

struct LandslideModuleState;

// The class every cell takes without runout classes, and in place of a class outside 1..4.
inline constexpr std::int32_t kDefaultRunoutClass = 3;

// Coefficients by runout class (index 1..4; index 0 unused).
struct RunoutTables {
  using Column = std::array<double, 5>;
  Column scourLower{0.0, 0.05, 0.05, 0.05, 0.05};
  Column scourUpper{0.0, 0.8, 0.8, 2.3, 0.8};
  Column scourSlope{0.0, 4.0 / 3.0, 4.0 / 3.0, 4.0 / 9.0, 4.0 / 3.0};
  Column scourOffset{0.0, -1.0 / 15.0, -1.0 / 15.0, -1.0 / 45.0, -1.0 / 15.0};
  Column scourExponent{0.0, 0.72, 0.72, 0.5198, 0.72};
  Column depositLower{0.0, -0.14685, -0.14685, -0.08577, -0.14685};
  Column depositUpper{0.0, 0.7, 0.7, 0.7, 0.7};
  Column depositSlope{0.0, -1.1808466670602822, -1.1808466670602822, -1.2726370311923336,
                      -1.1808466670602822};
  Column depositOffset{0.0, 0.8265926669421975, 0.8265926669421975, 0.8908459218346335, 0.8265926669421975};
  Column depositExponent{0.0, 2.343947, 2.343947, 2.36625, 2.343947};
  Column depositFactor{0.0, 0.254181, 0.254181, 0.254181, 0.254181};
};
inline constexpr RunoutTables kRunoutTables{};

// One node of the 20-node serendipity brick of the junction stopping probability.
struct JunctionNode {
  double x, y, z, value;
};
// The twelve nodes off the face X = -1 (the eight on that face hold 0 and are left out).
inline constexpr std::array<JunctionNode, 12> junctionNodeValues{{
    {0, +1, -1, 0.006839},
    {0, +1, +1, 0.658223},
    {0, -1, -1, 0.650002},
    {0, -1, +1, 0.803432},
    {+1, +1, -1, 0.014591},
    {+1, +1, +1, 0.777935},
    {+1, -1, -1, 0.690835},
    {+1, -1, +1, 1.0},
    {+1, 0, -1, 0.560131},
    {+1, 0, +1, 0.845141},
    {+1, +1, 0, 0.667847},
    {+1, -1, 0, 0.903384},
}};

// The confinement divisor of a valley width w: 1 - atan(1 - w/12).
double confinement_divisor(double width);
// The slope ratio max(0, sin(atan(gradient)) / divisor).
double slope_ratio(double gradient, double divisor);

// Scour probability of slope ratio `ratio` in class `runoutClass` (1..4).
double ScourProbability(double ratio, std::int32_t runoutClass);
// Deposition probability of slope ratio `ratio` (the body of RunoutProbability).
double deposition_probability(double ratio, std::int32_t runoutClass);
// Deposition probability of a cell from its gradient and confinement divisor.
double RunoutProbability(double gradient, double divisor, std::int32_t runoutClass);

// The junction coordinates X (from the junction angle) and Y (from the flow's scour sum V and
// deposit sum Q), each clamped to -1..1.
double junction_angle_coordinate(double angleDegrees);
double junction_volume_coordinate(double scourSum, double depositSum);
// The stopping probability at junction coordinates (X, Y, Z), clamped to 0..1.
double JunctionStopProbability(double x, double y, double z);

// The runout class of a cell whose vegetation code is `code` (runout classes in use): the class
// the vegetation crosswalk gives the code, and 3 for a code outside the crosswalk's range, a code no
// line lists and a class outside 1..4.
std::int32_t runout_class_of_code(const LandslideModuleState& m, std::int64_t code);

}  // namespace kestrand::velquist
