#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""The expected outputs of a run on simple inputs, computed independently of the tool.

Reads fluxcal.in, the response curve and the spectrum from a directory whose files hold plain
whitespace-separated values (the header's last text may be quoted), computes the correction
with exact rational arithmetic rounded as the extended format rounds, renders reals with the
shortest digits found by direct search, and writes the calibrated file, minimum.out and the
terminal line into the output directory (terminal line as terminal.out).

Usage: expected_run.py INPUT_DIR OUTPUT_DIR
"""
import math
import os
import shlex
import struct
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(__file__))
from extended_chains import calibrate, interpolate, to_binary32_bits  # noqa: E402


def binary32(text):
    """The binary32 nearest the decimal text (Python reads doubles correctly; the binary32 is
    then found exactly from the text's own value)."""
    exact = Fraction(text)
    return bits_value(to_binary32_bits(exact))


def bits_value(bits):
    return Fraction(struct.unpack("<f", struct.pack("<I", bits))[0])


def neighbours(v):
    bits = to_binary32_bits(v)
    return bits_value(bits - 1), bits_value(bits + 1)


def shortest(v):
    """(digits, k): fewest significant digits inside v's rounding interval, nearest to v, the
    larger on a tie."""
    below, above = neighbours(v)
    low, high = (below + v) / 2, (v + above) / 2
    even = to_binary32_bits(v) % 2 == 0
    k = math.floor(math.log10(v))
    while Fraction(10) ** k > v:
        k -= 1
    while Fraction(10) ** (k + 1) <= v:
        k += 1
    for n in range(1, 12):
        for exponent in (k, k + 1):
            unit = Fraction(10) ** (exponent - n + 1)
            base = math.floor(v / unit)
            best = None
            for m in (base, base + 1):
                c = m * unit
                inside = (low <= c <= high) if even else (low < c < high)
                if not inside or m == 0 or len(str(m)) != n:
                    continue
                if best is None or abs(c - v) < abs(best[1] - v) or \
                        (abs(c - v) == abs(best[1] - v) and c > best[1]):
                    best = (m, c)
            if best is not None:
                digits = str(best[0]).rstrip("0")
                return digits, exponent
    raise ValueError(v)


def free_real(v):
    if v == 0:
        return "0."
    sign = "-" if v < 0 else ""
    digits, k = shortest(abs(v))
    n = len(digits)
    if -6 <= k <= -1:
        return sign + "0." + "0" * (-k - 1) + digits
    if 0 <= k <= 6:
        if n > k + 1:
            return sign + digits[:k + 1] + "." + digits[k + 1:]
        return sign + digits + "0" * (k + 1 - n) + "."
    return sign + digits[0] + "." + digits[1:] + "E" + ("+" if k > 0 else "-") + str(abs(k))


def round_half_even(x):
    whole = math.floor(x)
    rest = x - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return whole


def e_field(v, w, d):
    sign = "-" if v < 0 else ""
    v = abs(v)
    if v == 0:
        digits, p = "0" * d, 0
    else:
        k = math.floor(math.log10(v))
        while Fraction(10) ** k > v:
            k -= 1
        while Fraction(10) ** (k + 1) <= v:
            k += 1
        m = round_half_even(v / Fraction(10) ** (k - d + 1))
        if m == 10 ** d:
            m, k = 10 ** (d - 1), k + 1
        digits, p = str(m), k + 1
    text = "%s0.%sE%s%02d" % (sign, digits, "+" if p >= 0 else "-", abs(p))
    return text.rjust(w)


def f_field(v, w, d):
    sign = "-" if v < 0 else ""
    m = round_half_even(abs(v) * 10 ** d)
    text = "%s%d.%0*d" % (sign, m // 10 ** d, d, m % 10 ** d)
    return text.rjust(w) if len(text) <= w else "*" * w


def i_field(n, w):
    text = str(n)
    return text.rjust(w) if len(text) <= w else "*" * w


def truncate(x):
    if not (-2147483649 < x < 2147483648):
        return -2147483648
    return int(x)


def down_to_ten(n):
    q = abs(n) // 10
    return (q if n >= 0 else -q) * 10


def first_words(path):
    with open(path) as f:
        return [line.split() for line in f]


def main(input_dir, output_dir):
    control = [words[0] for words in first_words(os.path.join(input_dir, "fluxcal.in"))]
    curve_name, spectrum_name, sigma, output_name, divisor = control
    sigma, divisor = binary32(sigma), binary32(divisor)
    curve = first_words(os.path.join(input_dir, curve_name))
    first_response, curve_scale, curve_factor = (binary32(x) for x in curve[0][1:4])
    xs = [None] + [binary32(r[0]) for r in curve[:67]]
    ys = [None] + [binary32(r[1]) for r in curve[:67]]
    terminal = " %s %s\n" % (free_real(first_response), free_real(curve_scale))
    if curve_scale == -1:
        curve_scale = sigma = Fraction(1)
    with open(os.path.join(input_dir, spectrum_name)) as f:
        header = shlex.split(f.readline())
        points = [tuple(binary32(x) for x in line.split()[:2]) for line in f]
    count = int(header[0])
    points = points[:max(count, 0)]
    signal_min, signal_max, start, end = Fraction(65536), Fraction(0), 1, count
    for j, (w, s) in enumerate(points, 1):
        if s >= 0:
            if signal_min > s and j >= 3:
                signal_min = s
            if s > signal_max and j >= 3:
                signal_max = s
        if w > 400 and start == 1:
            start = j
        if w >= 730 and end == count:
            end = j - 1
    texts = [t.ljust(n)[:n] for t, n in zip(header[1:3] + header[3:9:2] + header[9:10],
                                             (9, 9, 3, 3, 3, 20))]
    values = [binary32(x) for x in header[4:9:2]]
    line = "%s %s %s %s %s %s %s %s %s %s sigma(pixel)= %s\n" % (
        i_field(end - start, 3), texts[0], texts[1], texts[2], e_field(values[0], 12, 4),
        texts[3], e_field(values[1], 12, 4), texts[4], e_field(values[2], 12, 4), texts[5],
        f_field(sigma, 7, 4))
    lines = [line]
    for i in range(start, start + max(end - start, 0)):
        w, s = points[i - 1]
        q = (w - 400) / 5
        index = min(max(int(q) + 1 if q > -1 else 1, 1), 66)
        r = bits_value(to_binary32_bits(interpolate([w, xs[index], xs[index + 1], ys[index],
                                                      ys[index + 1]], 64)))
        value = bits_value(to_binary32_bits(calibrate([s, signal_min, r, curve_scale, sigma,
                                                       curve_factor, divisor], 64)))
        lines.append(" %s %s\n" % (free_real(w), free_real(value)))
    os.makedirs(output_dir, exist_ok=True)
    with open(os.path.join(output_dir, output_name), "w") as f:
        f.writelines(lines)
    with open(os.path.join(output_dir, "minimum.out"), "w") as f:
        f.write(" %d %d\n" % (down_to_ten(truncate(signal_min)),
                              down_to_ten(truncate(signal_max + 10))))
    with open(os.path.join(output_dir, "terminal.out"), "w") as f:
        f.write(terminal)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
