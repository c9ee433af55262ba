"""Prints the live records of a dBase table as dbfread reads them, one line per record, in the
form of zevgen::expectedLine: values joined by tabs, with backslash, tab, CR and LF escaped.

Text is decoded as Latin-1 so that every stored byte comes back as the same byte, whatever the
table's code page. N, F, D and L values are handed back as stored text without blanks, so that
the comparison is of bytes, not of parsed numbers.
"""
import sys

import dbfread
from dbfread.field_parser import FieldParser

ESCAPES = {'\\': '\\\\', '\t': '\\t', '\r': '\\r', '\n': '\\n'}


class StoredTextParser(FieldParser):
    def _stripped(self, field, data):
        return self.decode_text(data.split(b'\0', 1)[0].strip(b' '))

    parseN = parseF = parseD = parseL = _stripped

    def parseM(self, field, data):
        index = self._parse_memo_index(data)
        memo = self.get_memo(index) if index else None
        if memo is None:
            return ''
        # dbfread's dBase IV memo reader takes the stored length, which counts the block's 8
        # header bytes, as the length of the text behind them: it reads 8 bytes too many.
        if self.dbversion != 0x83:
            memo = memo[:-8]
        return self.decode_text(memo)


def escape(text):
    return ''.join(ESCAPES.get(c, c) for c in text)


def main():
    table = dbfread.DBF(sys.argv[1], encoding='latin-1', parserclass=StoredTextParser)
    out = sys.stdout.buffer
    for record in table:
        line = '\t'.join(escape(value) for value in record.values())
        out.write(line.encode('latin-1') + b'\n')


if __name__ == '__main__':
    main()
