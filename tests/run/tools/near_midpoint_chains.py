#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Chains whose exact value lies next to a binary32 midpoint, so that the order of the operations
and the precision of each decide the last bit of the result.

Random chains almost never come that close, so these are built:
- calibrate, cancelling scales: s - signal_min is a midpoint exactly (signal_min is half a unit
  in the last place of s), and sigma = curve_factor, so that only the roundings of the division
  and the product move the value off the midpoint; the other order (product first) lands on it.
- calibrate, a fine-tuned product: s * response lies within 2^-36 of a midpoint and a tiny
  signal_min moves the exact (s - signal_min) * response to within about 2^-60 of it, where a
  53-bit rounding of the product lands on the midpoint and a 64-bit one does not.
- interpolate: t1 * y1 / 5 lies within 2^-36 of a midpoint and a tiny y0 moves the line's exact
  value to within about 2^-60 of it.
A row is kept only when the 64-bit chain rounds differently from a variant: the other order, or
every operation or one product in binary64. Every row's expected value is then computed by
extended_chains.py, like any other row.

Usage: near_midpoint_chains.py SEED COUNT > operand lines (appended to chain_operands.txt)
"""
import random
import struct
import sys
from fractions import Fraction

sys.path.insert(0, __import__("os").path.dirname(__file__))
from extended_chains import round_significand, to_binary32_bits  # noqa: E402


def bits_hex(value):
    return "%08X" % struct.unpack("<I", struct.pack("<f", float(value)))[0]


def as_single(x):
    """x rounded to binary32 (to nearest, ties to even), as a Fraction."""
    return Fraction(struct.unpack("<f", struct.pack("<I", to_binary32_bits(Fraction(x))))[0])


def r(x, bits):
    return round_significand(x, bits)


def calibrate_variants(s, smin, resp, cs, sg, cf, dv):
    def chain(bits, swapped=False, product_bits=None):
        u = r(s - smin, bits)
        u = r(u * resp, product_bits or bits)
        u = r(u * cs, bits)
        if swapped:
            u = r(r(u * cf, bits) / sg, bits)
        else:
            u = r(r(u / sg, bits) * cf, bits)
        return to_binary32_bits(r(u / dv, bits))
    return chain(64), [chain(64, swapped=True), chain(53), chain(64, product_bits=53)]


def interpolate_variants(w, x0, x1, y0, y1):
    def chain(bits, product_bits=None, reassociated=False):
        t1 = r(w - x0, bits)
        t2 = r(y1 - y0, bits)
        t4 = r(x1 - x0, bits)
        if reassociated:
            t5 = r(t1 * r(t2 / t4, bits), bits)
        else:
            t5 = r(r(t1 * t2, product_bits or bits) / t4, bits)
        return to_binary32_bits(r(y0 + t5, bits))
    return chain(64), [chain(53), chain(64, product_bits=53), chain(64, reassociated=True)]


def single_step(f, steps):
    """The binary32 value steps places above the positive binary32 value f."""
    return Fraction(struct.unpack("<f", struct.pack("<I", to_binary32_bits(f) + steps))[0])


def midpoint_below(x):
    """The binary32 midpoint just below the positive value x (x lies between the midpoints on
    either side of its nearest binary32 value)."""
    f = as_single(x)
    return (single_step(f, -1) + f) / 2


def single_in(rng, low, high):
    return as_single(Fraction(rng.uniform(low, high)))


def cancelling_scales(rng):
    s = as_single(Fraction(rng.randrange(1000, 60000)))
    e = s.numerator.bit_length() - s.denominator.bit_length()
    smin = Fraction(2) ** (e - 24)  # half a unit in the last place of s
    x = single_in(rng, 1.5, 60)
    ops = [s, smin, Fraction(1), Fraction(1), x, x, Fraction(1)]
    return "calibrate", ops, calibrate_variants(*ops)


def fine_tuned_product(rng):
    resp = single_in(rng, 0.05, 3)
    while True:
        s = as_single(Fraction(rng.randrange(100, 60000)))
        p = s * resp
        m = midpoint_below(p)
        if (p - m) / m < Fraction(1, 2 ** 36):
            break
    smin = as_single((p - m) / resp)
    if smin <= 0:
        return None
    ops = [s, smin, resp, Fraction(1), Fraction(1), Fraction(1), Fraction(1)]
    return "calibrate", ops, calibrate_variants(*ops)


def fine_tuned_line(rng):
    x0 = Fraction(400 + 5 * rng.randrange(66))
    x1 = x0 + 5
    y1 = single_in(rng, 0.3, 3)
    while True:
        w = single_in(rng, float(x0), float(x1))
        t1 = w - x0
        v = t1 * y1 / 5
        if v <= 0:
            continue
        m = midpoint_below(v)
        gap = v - m
        if gap / m < Fraction(1, 2 ** 36) and t1 < 5:
            break
    # y0 * (1 - t1 / 5) + t1 * y1 / 5 = m, with y0 as the tiny knob (negative: v lies above m).
    y0 = as_single((m - v) / (1 - t1 / 5))
    ops = [w, x0, x1, y0, y1]
    return "interpolate", ops, interpolate_variants(*ops)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    for make in (cancelling_scales, fine_tuned_product, fine_tuned_line):
        found = 0
        while found < count:
            row = make(rng)
            if row is None:
                continue
            kind, ops, (extended, variants) = row
            if all(v == extended for v in variants):
                continue
            print(kind, " ".join(bits_hex(x) for x in ops))
            found += 1


if __name__ == "__main__":
    main()
