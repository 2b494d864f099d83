#!/usr/bin/env python3
"""Writes src/stage/turn_table.cpp: the cosine and sine the boss's cross turns by, for each of the
360 whole degrees, worked to 80 digits and rounded once to double and then to float, as the game
would have them from a correctly rounded cos and sin. No libm is asked, so the table is the same
whatever machine makes it; tests/stage/turn_table_test.cpp compares it with this machine's libm.

    tools/turn_table/turn_table.py > src/stage/turn_table.cpp
"""
import decimal
import struct

decimal.getcontext().prec = 80


def to_float(x):
    """Rounds a double to the nearest float, ties to even, as a C++ static_cast<float> does."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def deg_to_rad(degrees):
    # The game's own steps: degrees / 180.0 in double, to float; times pi in double, to float.
    half_turns = to_float(degrees / 180.0)
    return to_float(half_turns * 3.141592653589793)


def cos_sin(x):
    """cos and sin of the double x by their series, far past double precision."""
    x = decimal.Decimal(x)  # exact: a double is a finite binary fraction
    limit = decimal.Decimal(10) ** -85
    cos = sin = decimal.Decimal(0)
    term, n = decimal.Decimal(1), 0  # term = x^n / n!
    while abs(term) > limit or n < 4:
        if n % 2 == 0:
            cos += term if n % 4 == 0 else -term
        else:
            sin += term if n % 4 == 1 else -term
        n += 1
        term = term * x / n
    # float() of a Decimal rounds its digits to the nearest double.
    return float(cos), float(sin)


def literal(value):
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    mantissa, exponent = float.hex(value).split("p")
    return "%sp%sf /* %08x */" % (mantissa.rstrip("0").rstrip("."), exponent, bits)


def main():
    rows = [cos_sin(deg_to_rad(float(n))) for n in range(360)]
    print("// The boss's turning: cos and sin of deg_to_rad(n) for n = 0..359, rounded to float.")
    print("// Written by tools/turn_table/turn_table.py (correctly rounded, no libm); do not edit.")
    print('#include "stage.h"')
    print()
    for name, index in (("turn_cos", 0), ("turn_sin", 1)):
        print("const float %s[360] = {" % name)
        for n, row in enumerate(rows):
            print("    %s,  // %d" % (literal(to_float(row[index])), n))
        print("};")
        if index == 0:
            print()


main()
