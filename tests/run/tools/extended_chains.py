#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Expected results of the correction arithmetic, by exact rational arithmetic.

Each operation of a chain is computed exactly with fractions and rounded once to a 64-bit
significand (to nearest, ties to even), as the extended format does; the chain's result is then
rounded once to binary32. The same chain with every operation rounded to a 53-bit significand
gives the double-precision column, which shows where a double chain would differ.

Input lines:  calibrate S SIGNAL_MIN RESPONSE CURVE_SCALE SIGMA CURVE_FACTOR DIVISOR
              interpolate W X0 X1 Y0 Y1
with every operand as the hexadecimal bits of a binary32. Lines starting with "random N SEED"
add N chains of each kind with operands drawn from typical ranges. Output: the operand line,
then the expected binary32 bits and the double chain's binary32 bits.

Usage: extended_chains.py < chain_operands.txt > extended_chains.txt
(both in tests/data/extended-chains/)
"""
import random
import struct
import sys
from fractions import Fraction


def from_bits(text):
    return Fraction(struct.unpack("<f", struct.pack("<I", int(text, 16)))[0])


def round_significand(x, bits, min_exponent=None):
    """x rounded to the nearest value with the given significand width, ties to even."""
    if x == 0:
        return x
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    if min_exponent is not None and e < min_exponent:
        e = min_exponent
    quantum = Fraction(2) ** (e - bits + 1)
    scaled = x / quantum
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * whole * quantum


def to_binary32_bits(x):
    value = round_significand(x, 24, min_exponent=-126)
    if abs(value) >= Fraction(2) ** 128:
        return 0x7F800000 | (0x80000000 if value < 0 else 0)
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def chain(operations, bits):
    def step(value):
        return round_significand(value, bits)
    return operations(step)


def calibrate(ops, bits):
    s, smin, r, cs, sg, cf, dv = ops
    def run(step):
        u = step(s - smin)
        u = step(u * r)
        u = step(u * cs)
        u = step(u / sg)
        u = step(u * cf)
        return step(u / dv)
    return chain(run, bits)


def interpolate(ops, bits):
    w, x0, x1, y0, y1 = ops
    def run(step):
        t1 = step(w - x0)
        t2 = step(y1 - y0)
        t3 = step(t1 * t2)
        t4 = step(x1 - x0)
        t5 = step(t3 / t4)
        return step(y0 + t5)
    return chain(run, bits)


KINDS = {"calibrate": calibrate, "interpolate": interpolate}


def binary32_hex(value):
    return "%08X" % struct.unpack("<I", struct.pack("<f", value))[0]


def random_lines(count, seed):
    rng = random.Random(seed)
    def f(lo, hi):
        return binary32_hex(rng.uniform(lo, hi))
    for _ in range(count):
        yield "calibrate " + " ".join([f(0, 60000), f(0, 2000), f(0.05, 3), f(0.5, 4),
                                       f(0.5, 4), f(0.5, 4), f(0.5, 100)])
    for _ in range(count):
        x0 = 400.0 + 5 * rng.randrange(66)
        yield "interpolate " + " ".join([f(x0, x0 + 5), binary32_hex(x0), binary32_hex(x0 + 5),
                                         f(0.05, 3), f(0.05, 3)])


def main():
    for line in sys.stdin:
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        lines = random_lines(int(words[1]), int(words[2])) if words[0] == "random" else [line]
        for operand_line in lines:
            kind, *operands = operand_line.split()
            values = [from_bits(text) for text in operands]
            extended = to_binary32_bits(KINDS[kind](values, 64))
            double = to_binary32_bits(KINDS[kind](values, 53))
            print(kind, " ".join(operands), "%08X" % extended, "%08X" % double)


if __name__ == "__main__":
    main()
