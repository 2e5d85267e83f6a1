// The position bar's ends, computed in extended precision: a 64-bit significand, every
// operation rounded to nearest with ties to even. Where long double is that format the
// hardware does it; elsewhere each rounded operation is emulated exactly with integers.
#include <bit>
#include <cstdint>
#include <limits>

#include "pages/pages.h"

namespace pages {

namespace {

constexpr long double kSpan = 627.0L;
constexpr long double kStart = 6.0L;

std::int16_t low16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFFu));
}

// P = pageInChain - 1, formed in 16 bits.
std::int16_t partBefore(std::int16_t pageInChain) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(pageInChain) - 1u));
}

// ---- Exact emulation ----
// Every rounded value here is a multiple of 2^-78 (|P / L| and |1 / L| are at least 2^-15)
// and below 2^26 in magnitude, so it is held exactly as an integer count of 2^-96 units
// in 128 bits, with its sign apart.

struct Unsigned128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

bool isZero(Unsigned128 v) { return v.hi == 0 && v.lo == 0; }

int compare(Unsigned128 a, Unsigned128 b) {
  if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
  if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
  return 0;
}

Unsigned128 add(Unsigned128 a, Unsigned128 b) {
  Unsigned128 sum{a.hi + b.hi, a.lo + b.lo};
  if (sum.lo < a.lo) ++sum.hi;
  return sum;
}

Unsigned128 subtract(Unsigned128 a, Unsigned128 b) {  // a >= b
  Unsigned128 difference{a.hi - b.hi, a.lo - b.lo};
  if (a.lo < b.lo) --difference.hi;
  return difference;
}

Unsigned128 shiftLeft(Unsigned128 v, int n) {
  if (n <= 0) return v;
  if (n >= 128) return {};
  if (n >= 64) return {v.lo << (n - 64), 0};
  return {(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
}

Unsigned128 shiftRight(Unsigned128 v, int n) {
  if (n <= 0) return v;
  if (n >= 128) return {};
  if (n >= 64) return {0, v.hi >> (n - 64)};
  return {v.hi >> n, (v.lo >> n) | (v.hi << (64 - n))};
}

int bitLength(Unsigned128 v) {
  if (v.hi != 0) return 128 - std::countl_zero(v.hi);
  return 64 - std::countl_zero(v.lo);
}

bool isOdd(Unsigned128 v) { return (v.lo & 1u) != 0; }

// v * m for a small m (the products here stay below 2^122).
Unsigned128 multiplySmall(Unsigned128 v, std::uint32_t m) {
  const std::uint64_t limbs[4] = {v.lo & 0xFFFFFFFFu, v.lo >> 32, v.hi & 0xFFFFFFFFu, v.hi >> 32};
  std::uint64_t out[4] = {};
  std::uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t t = limbs[i] * m + carry;
    out[i] = t & 0xFFFFFFFFu;
    carry = t >> 32;
  }
  return {(out[3] << 32) | out[2], (out[1] << 32) | out[0]};
}

// v / d and v % d for 0 < d < 2^32.
Unsigned128 divideSmall(Unsigned128 v, std::uint32_t d, std::uint64_t& remainder) {
  const std::uint64_t limbs[4] = {v.hi >> 32, v.hi & 0xFFFFFFFFu, v.lo >> 32, v.lo & 0xFFFFFFFFu};
  std::uint64_t out[4] = {};
  std::uint64_t rest = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t t = (rest << 32) | limbs[i];
    out[i] = t / d;
    rest = t % d;
  }
  remainder = rest;
  return {(out[0] << 32) | out[1], (out[2] << 32) | out[3]};
}

constexpr int kFractionBits = 96;
constexpr int kSignificandBits = 64;

struct Exact {
  bool negative = false;
  Unsigned128 units;  // magnitude in 2^-96 units
};

Exact fromInteger(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude = negative ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return {negative, shiftLeft(Unsigned128{0, magnitude}, kFractionBits)};
}

// Rounds (units + remainder / divisor) to 64 significant bits, ties to even.
Unsigned128 roundMagnitude(Unsigned128 units, std::uint64_t remainder, std::uint64_t divisor) {
  const int shift = bitLength(units) > kSignificandBits ? bitLength(units) - kSignificandBits : 0;
  const Unsigned128 kept = shiftLeft(shiftRight(units, shift), shift);
  const Unsigned128 dropped = subtract(units, kept);
  int versusHalf;  // the dropped part (with the remainder) against half a unit of the last place
  if (shift == 0) {
    const std::uint64_t twice = remainder * 2;
    versusHalf = twice < divisor ? -1 : (twice == divisor ? 0 : 1);
  } else {
    const Unsigned128 half = shiftLeft(Unsigned128{0, 1}, shift - 1);
    versusHalf = compare(dropped, half);
    if (versusHalf == 0 && remainder != 0) versusHalf = 1;
  }
  const bool lastKeptOdd = isOdd(shiftRight(units, shift));
  if (versusHalf > 0 || (versusHalf == 0 && lastKeptOdd)) return add(kept, shiftLeft(Unsigned128{0, 1}, shift));
  return kept;
}

Exact rounded(Exact value) { return {value.negative, roundMagnitude(value.units, 0, 1)}; }

Exact quotient(std::int64_t numerator, std::int64_t denominator) {
  const Exact n = fromInteger(numerator);
  const std::uint64_t d =
      denominator < 0 ? 0u - static_cast<std::uint64_t>(denominator) : static_cast<std::uint64_t>(denominator);
  std::uint64_t remainder = 0;
  const Unsigned128 whole = divideSmall(n.units, static_cast<std::uint32_t>(d), remainder);
  return {(numerator < 0) != (denominator < 0), roundMagnitude(whole, remainder, d)};
}

Exact product(Exact value, std::uint32_t factor) {
  return rounded({value.negative, multiplySmall(value.units, factor)});
}

Exact sum(Exact a, Exact b) {
  if (a.negative == b.negative) return rounded({a.negative, add(a.units, b.units)});
  if (compare(a.units, b.units) >= 0) return rounded({a.negative, subtract(a.units, b.units)});
  return rounded({b.negative, subtract(b.units, a.units)});
}

std::int64_t truncated(Exact value) {
  const auto whole = static_cast<std::int64_t>(shiftRight(value.units, kFractionBits).lo);
  return value.negative && !isZero(value.units) ? -whole : whole;
}

}  // namespace

bool positionBarLongDouble(std::int16_t pageInChain, std::int16_t chainLength, BarEnds& ends) {
  if (chainLength == 0) return false;
  const long double p = partBefore(pageInChain);
  const long double l = chainLength;
  const long double q = p / l;
  const long double a = q * kSpan;
  const long double left = a + kStart;
  const long double r = 1.0L / l;
  const long double b = r * kSpan;
  const long double whole = a + b;
  const long double right = whole + kStart;
  ends.x1 = low16(static_cast<std::int64_t>(left));
  ends.x2 = low16(static_cast<std::int64_t>(right));
  return true;
}

bool positionBarEmulated(std::int16_t pageInChain, std::int16_t chainLength, BarEnds& ends) {
  if (chainLength == 0) return false;
  const Exact q = quotient(partBefore(pageInChain), chainLength);
  const Exact a = product(q, 627);
  const Exact left = sum(a, fromInteger(6));
  const Exact r = quotient(1, chainLength);
  const Exact b = product(r, 627);
  const Exact right = sum(sum(a, b), fromInteger(6));
  ends.x1 = low16(truncated(left));
  ends.x2 = low16(truncated(right));
  return true;
}

bool positionBar(std::int16_t pageInChain, std::int16_t chainLength, BarEnds& ends) {
  if constexpr (kLongDoubleIsExtended) {
    return positionBarLongDouble(pageInChain, chainLength, ends);
  } else {
    return positionBarEmulated(pageInChain, chainLength, ends);
  }
}

}  // namespace pages
