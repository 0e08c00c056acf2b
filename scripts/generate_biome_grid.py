#!/usr/bin/env python3
"""Writes host/content/biome_grid.bin, the biome grid of the headless host's sample world.

The file is what the world reads through chunks_loadBiomeGridFromPath: a little-endian
i32 N, then N x N little-endian u64 biome ids, row by row (0: no biome). A biome's id is
the game's identifier hash of "biome_" + its identifier, as host/SampleContent.cpp
registers it.

Usage: python3 scripts/generate_biome_grid.py > host/content/biome_grid.bin
"""
import struct
import sys

MASK = (1 << 64) - 1

# Rows from the top; M meadow, D dunes. Rows give the grid's y, columns its x.
LAYOUT = [
    "MMMM",
    "MMMM",
    "MMDD",
    "MMDD",
]
BIOMES = {"M": "_base_meadow", "D": "_base_dunes"}


def rotl(value, bits):
    return ((value << bits) | (value >> (64 - bits))) & MASK


def case_insensitive_string_hash(text):
    a = 3653144551261183
    b = 2526055270775151
    for byte in text.encode("utf-8"):
        c = byte - 256 if byte >= 128 else byte
        if ord("A") <= byte <= ord("Z"):
            c += 32
        c &= MASK
        a = rotl((a + c) & MASK, 7)
        b = rotl((b + c) & MASK, 3)
    return a ^ b


def main():
    side = len(LAYOUT)
    data = struct.pack("<i", side)
    for row in LAYOUT:
        assert len(row) == side
        for cell in row:
            data += struct.pack("<Q", case_insensitive_string_hash("biome_" + BIOMES[cell]))
    sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
