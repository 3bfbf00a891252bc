// Compass direction of a line of points from a least-squares polynomial fit (`AzimuthDeg`).
// Points carry the caller's index numbers first..last (negative numbers and 0 allowed); the spans
// hold them from index `first` on. The result is in degrees clockwise from north, 0 <= a < 360.
// An empty range is reported ("AzimuthDeg in Utilities", printed at once) and gives 0.
#pragma once

#include <span>

#include "platform/least_squares.h"

namespace kestrand {

// The direction, from the first point toward the last, of the tangent at point 0 (at the
// coordinate origin when 0 is outside first..last) of a polynomial of degree `order` (1 when
// below 1) fitted through the points: the coordinate with the larger extent is the independent
// one (x on a tie). The degree is lowered to the number of points less one, and to the number of
// distinct values of the independent coordinate less one, so the fit always has full rank.
// `solver`, when given, is reused between calls so that a loop over many nodes allocates
// nothing; without it the call uses a solver of its own.
float AzimuthDeg(int first, int last, std::span<const double> x, std::span<const double> y, int order,
                 LeastSquaresD* solver = nullptr);

}  // namespace kestrand
