#!/usr/bin/env python3
"""Compiles a Python source to the marshalled code object the module runs at import.

Usage: marshalpy.py SOURCE OUTPUT FILENAME. The interpreter running this script is the
one the module is built for, so the code object matches it.
"""
import marshal
import sys


def main():
    source, output, filename = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        code = compile(f.read(), filename, "exec", dont_inherit=True, optimize=0)
    with open(output, "wb") as f:
        f.write(marshal.dumps(code))


if __name__ == "__main__":
    main()
