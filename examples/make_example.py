#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the example run: a 67-point response curve, a 2048-pixel spectrum of a solar-type
star (a continuum with absorption lines, photon noise and a few bad negative pixels) and the
control file. Deterministic: the same files on every run."""
import math
import random

rng = random.Random(1987)

# Instrument response: the grating's blaze times the detector's sensitivity, 400 to 730.
with open("response.dat", "w") as out:
    for i in range(67):
        w = 400.0 + 5.0 * i
        response = 0.18 + 0.95 * math.exp(-((w - 560.0) / 120.0) ** 2) - 0.04 * math.sin(w / 23.0)
        if i == 0:
            out.write("%.1f %.5f 2.5 1.2\n" % (w, response))
        else:
            out.write("%.1f %.5f\n" % (w, response))

# Absorption lines: centre, depth, width (nm).
lines = [(656.28, 0.62, 0.55), (486.13, 0.55, 0.60), (434.05, 0.48, 0.55),
         (410.17, 0.42, 0.50), (589.00, 0.45, 0.15), (589.59, 0.40, 0.15),
         (518.36, 0.30, 0.12), (517.27, 0.28, 0.12), (527.04, 0.22, 0.10),
         (430.79, 0.35, 0.20), (438.36, 0.25, 0.10), (495.76, 0.18, 0.10),
         (396.85, 0.70, 0.60), (393.37, 0.72, 0.60), (643.85, 0.12, 0.08),
         (686.72, 0.50, 0.40), (718.00, 0.35, 1.20)]
start, step, pixels = 385.0, 0.17, 2048


def planck(w):
    return 1.0 / (w ** 5 * (math.exp(1.4388e7 / (w * 5800.0)) - 1.0))


def continuum(w):
    # A 5800 K star seen through a spectrograph that loses light at both ends: about 24000
    # counts at the peak.
    shape = 0.35 + 0.65 * math.exp(-((w - 560.0) / 210.0) ** 2)
    return 24000.0 * planck(w) / planck(550.0) * shape


with open("star.dat", "w") as out:
    out.write("%d HD_10700 NIGHT_042 EXP 1200.0 AIR 1.15 JDN 2453748.5 'tau Ceti grating B'\n"
              % pixels)
    bad = {311, 1206, 1207, 1890}
    for j in range(pixels):
        w = start + step * j
        flux = continuum(w)
        for centre, depth, width in lines:
            flux *= 1.0 - depth * math.exp(-0.5 * ((w - centre) / width) ** 2)
        counts = flux + rng.gauss(0.0, math.sqrt(max(flux, 1.0))) + 120.0
        if j in bad:
            counts = -rng.uniform(5.0, 40.0)
        out.write("%8.3f %10.2f\n" % (w, counts))

with open("fluxcal.in", "w") as out:
    out.write("response.dat   ! response curve, 67 points from 400 to 730\n")
    out.write("star.dat       ! the measured spectrum\n")
    out.write("1.5            ! sigma\n")
    out.write("star_cal.dat   ! the calibrated spectrum\n")
    out.write("1000.0         ! divisor\n")
