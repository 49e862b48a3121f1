#!/usr/bin/env python3
"""Prints one trip of a marked loop from a compiler's assembly output, for llvm-mca.

usage: extract_loop.py FILE.s

A "# LLVM-MCA-BEGIN name" comment sits inside the loop body (engine/plugin_frame.h puts one
there when compiled with -DVD_MCA_MARKERS). The compiler may rotate the loop, move
instructions across the comment or lay the body out in pieces, so the loop is found by
following the code: from the marker, unconditional jumps are followed and conditional ones
fall through, until a branch whose target leads back to the marker (the loop's back edge).
The trip is then that target's stretch up to the marker followed by the stretch from the
marker to the back edge, printed as one straight block between BEGIN and END markers, which
llvm-mca models as a loop whose registers carry over from trip to trip.
"""
import re
import sys

JUMP = re.compile(r"^(j[a-z]+)\s+([.\w$]+)$")
LABEL = re.compile(r"^([.\w$]+):")


def is_code(s):
    return bool(s) and not s.startswith(("#", ".", "//")) and not s.endswith(":")


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    lines = [l.strip() for l in open(sys.argv[1]).read().splitlines()]
    labels = {m.group(1): i for i, l in enumerate(lines) if (m := LABEL.match(l))}
    begin = next((i for i, l in enumerate(lines) if "LLVM-MCA-BEGIN" in l), None)
    if begin is None:
        sys.stderr.write("extract_loop.py: no LLVM-MCA-BEGIN marker\n")
        return 1

    def follow(start, stop_at_branch):
        """Code from start along the fall-through path. Returns (code, reached_marker, i)
        where i is the index of the first conditional branch met (if stop_at_branch)."""
        code = []
        i = start
        for _ in range(len(lines)):
            if i >= len(lines):
                return code, False, None
            if i == begin:
                return code, True, None
            s = lines[i]
            m = JUMP.match(s)
            if m and m.group(1) == "jmp" and m.group(2) in labels:
                i = labels[m.group(2)] + 1
                continue
            if m and stop_at_branch:
                return code, False, i
            if is_code(s) and not m:
                code.append(s)
            i += 1
        return code, False, None

    body = []
    i = begin + 1
    for _ in range(len(lines)):
        if i >= len(lines):
            break
        s = lines[i]
        m = JUMP.match(s)
        if m and m.group(1) == "jmp" and m.group(2) in labels:
            i = labels[m.group(2)] + 1
            continue
        if m and m.group(2) in labels:
            prefix, back, _ = follow(labels[m.group(2)] + 1, stop_at_branch=True)
            if back:
                print(lines[begin])
                for t in prefix + body:
                    print("\t" + t)
                print("# LLVM-MCA-END")
                return 0
        elif is_code(s) and "LLVM-MCA" not in s:
            body.append(s)
        i += 1
    sys.stderr.write("extract_loop.py: found no back edge to the marker\n")
    return 1


if __name__ == "__main__":
    sys.exit(main())
