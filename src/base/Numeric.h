#pragma once

#include <cstdint>
#include <memory>

namespace Corvanta {

// The angle reported when none can be computed.
inline constexpr double kHalfPi = 1.5707963268;

// Sparse vectors are single blocks: 16-bit form int16 count, then count pairs
// (id, weight) with ids strictly ascending; 32-bit form the same in int32.
// Null is the empty vector.

// A factor strictly between 1 - spread and 1 + spread, values near 1 most
// frequent; drawn from the project random source. spread must be positive
// (1.0 is answered otherwise).
double randomJitter(double spread);

// Angle in radians between two 16-bit sparse vectors; kHalfPi when either is
// null or they share no id.
double sparseVectorAngle(const int16_t* a, const int16_t* b);
// Angle in radians between two dense vectors of n components; kHalfPi when
// either is zero (a NaN component of the double form gives NaN).
double vectorAngle(const int16_t* a, const int16_t* b, int n);
double vectorAngle(const double* a, const double* b, int n);

// Copies of a whole sparse vector block; null for null.
std::unique_ptr<int16_t[]> copySparseVector16(const int16_t* v);
std::unique_ptr<int32_t[]> copySparseVector32(const int32_t* v);

}  // namespace Corvanta
