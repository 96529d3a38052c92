#!/usr/bin/python3
"""Builds the configuration database from its schema and one tab-separated file per table.

Each .tsv file is named after its table; its first line names the columns. A cell that is exactly \\N
is NULL, an empty cell is empty text; inside a cell \\r, \\n, \\t and \\\\ stand for CR, LF, tab and a
backslash. The database is written to a temporary file and renamed over the
output, so a failed build never leaves a half-filled database behind.
"""
import os
import sqlite3
import sys


ESCAPES = {"r": "\r", "n": "\n", "t": "\t", "\\": "\\"}


def cell_value(cell):
    if cell == "\\N":
        return None
    out = []
    i = 0
    while i < len(cell):
        if cell[i] == "\\" and i + 1 < len(cell) and cell[i + 1] in ESCAPES:
            out.append(ESCAPES[cell[i + 1]])
            i += 2
        else:
            out.append(cell[i])
            i += 1
    return "".join(out)


def load_table(con, table, path):
    with open(path, encoding="utf-8", newline="") as f:
        lines = [line.rstrip("\r\n") for line in f]
    lines = [line for line in lines if line != ""]
    if not lines:
        raise SystemExit(f"{path}: no header line")
    header = lines[0].split("\t")
    columns = {row[1] for row in con.execute(f'PRAGMA table_info("{table}")')}
    if not columns:
        raise SystemExit(f"{path}: no table {table} in the schema")
    unknown = [c for c in header if c not in columns]
    if unknown:
        raise SystemExit(f"{path}: columns not in {table}: {', '.join(unknown)}")
    cols = ", ".join(f'"{c}"' for c in header)
    marks = ", ".join("?" for _ in header)
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        cells = line.split("\t")
        if len(cells) != len(header):
            raise SystemExit(f"{path}:{number}: {len(cells)} cells, {len(header)} columns")
        rows.append([cell_value(c) for c in cells])
    con.executemany(f'INSERT INTO "{table}" ({cols}) VALUES ({marks})', rows)


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: build_config_db.py SCHEMA.sql DATA_DIR OUTPUT.db")
    schema, data_dir, output = sys.argv[1:]
    temp = output + ".tmp"
    if os.path.exists(temp):
        os.remove(temp)
    con = sqlite3.connect(temp)
    try:
        with open(schema, encoding="utf-8") as f:
            con.executescript(f.read())
        for name in sorted(os.listdir(data_dir)):
            if name.endswith(".tsv"):
                load_table(con, name[:-4], os.path.join(data_dir, name))
        con.commit()
    except BaseException:
        con.close()
        os.remove(temp)
        raise
    con.close()
    os.replace(temp, output)


if __name__ == "__main__":
    main()
