#!/usr/bin/python3
"""Prints a dBase table as JSON Lines the way zevimport delivers it, read with dbfread.

The filter's documented conversions are applied to dbfread's raw values: dates as yyyy-MM-dd,
trailing blanks cut (and for N and F leading blanks too), a value ends at its first NUL, CR LF
inside memos as a line break, a byte the code page does not define as "*", memo fields left out
when the memo file is missing, deleted records left out. Usage: dbfread_reference.py TABLE ENCODING
"""
import json
import sys

import dbfread


class MemoTextParser(dbfread.FieldParser):
    """Memo fields as their text, every other field as its stored bytes."""

    def parse(self, field, data):
        if field.type == "M":
            text = self.parseM(field, data)
            return text.encode(self.encoding, errors="replace") if isinstance(text, str) else text
        return data


def convert(field, raw, encoding):
    if raw is None:
        return ""
    if field.type != "M":
        raw = raw.split(b"\0", 1)[0]
    # A byte the code page leaves undefined arrives from the filter as "*".
    text = raw.decode(encoding, errors="replace").replace("\ufffd", "*")
    if field.type == "M":
        text = text.replace("\r\n", "\n").replace("\r", "\n")
        return text.rstrip(" ")
    text = text.rstrip(" ")
    if field.type in "NF":
        text = text.lstrip(" ")
    if field.type == "D" and len(raw) >= 8:
        text = raw[0:4].decode("ascii", "replace") + "-" + raw[4:6].decode("ascii", "replace") + "-" + \
            raw[6:8].decode("ascii", "replace")
        text = text.rstrip(" ")
    return text


def main():
    table, encoding = sys.argv[1], sys.argv[2]
    dbf = dbfread.DBF(table, encoding=encoding, parserclass=MemoTextParser, char_decode_errors="replace",
                      ignore_missing_memofile=True)
    # Without its memo file the memo fields are left out, as the filter does.
    memo = dbf.memofilename is not None
    fields = [f for f in dbf.fields if f.type in "CNFLD" or (f.type == "M" and memo)]
    for record in dbf:
        values = {}
        for field in fields:
            values[field.name] = convert(field, record.get(field.name), encoding)
        print(json.dumps(values, ensure_ascii=False, separators=(",", ":")))


main()
