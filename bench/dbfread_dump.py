#!/usr/bin/python3
"""Writes every live record of a dBase table as CSV to standard output with dbfread, the way
a Python user would convert a table; one of the peers bench/compare times."""
import csv
import sys

import dbfread


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: dbfread_dump.py TABLE.dbf ENCODING", file=sys.stderr)
        return 64
    table = dbfread.DBF(sys.argv[1], encoding=sys.argv[2], char_decode_errors="replace")
    out = csv.writer(sys.stdout)
    out.writerow(table.field_names)
    for record in table:
        out.writerow(record.values())
    return 0


if __name__ == "__main__":
    sys.exit(main())
