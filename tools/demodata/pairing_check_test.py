"""The writer refuses a tree set whose trees point, in a table they are paired with, at a record that
the table lacks or that holds another parameter (python3 -m unittest, from tools/)."""

import os
import tempfile
import unittest

from demodata.trees import TreeError
from demodata.writer import write_data_directory

HEADER = (
    "name\tindex\taddr_index\tread_only\tscheme_link\ttype_code\tchanged\tattr_period\taccess\towner\ttype\t"
    "decimals\tlower\tupper\tvalue\tdefault\tstatus\tdev_value\tdev_rom\tdescription\n"
)


def row(name, index="-", type_code="-"):
    cells = [name, index, "-", "-", "-", type_code] + ["-"] * 4 + ["DEC_dot"] + ["-"] * 8 + [name]
    return "\t".join(cells) + "\n"


class PairingCheck(unittest.TestCase):
    def write(self, first_rows, second_rows, reference):
        """Writes tables a.zip and b.zip and one tree set referencing `reference`, paired with both."""
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "trees"))
            for name, rows in (("a.tsv", first_rows), ("b.tsv", second_rows)):
                with open(os.path.join(folder, name), "w", encoding="utf-8") as stream:
                    stream.write(HEADER + "".join(rows))
            with open(os.path.join(folder, "trees", "t.tree"), "w", encoding="utf-8") as stream:
                stream.write(f'branch "Корень"\n  param {reference}\n')
            with open(os.path.join(folder, "archives.txt"), "w", encoding="utf-8") as stream:
                stream.write(
                    "table a.zip plain=a.tsv\ntable b.zip plain=b.tsv\n"
                    "trees x table=a.zip,b.zip main=trees/t.tree op=trees/t.tree h=trees/t.tree\n"
                )
            write_data_directory(folder, os.path.join(folder, "out"))

    def test_the_same_records_in_both_tables_pass(self):
        rows = [row("Aa"), row("Bb", "0"), row("Bb", "1")]
        self.write(rows, rows + [row("Cc")], "Bb[1]")

    def test_what_a_paired_table_gets_wrong(self):
        cases = [
            ("record beyond the paired table", [row("Aa"), row("Bb")], [row("Aa")], "Bb",
             "record 1 of a.zip, beyond the 1 records of b.zip"),
            ("another parameter there", [row("Aa"), row("Bb")], [row("Bb"), row("Aa")], "Aa",
             "record 0 of a.zip, but b.zip (paired with these trees too) holds Bb there"),
            ("another index there", [row("Bb", "0"), row("Bb", "1")], [row("Bb", "1"), row("Bb", "0")], "Bb[0]",
             "holds Bb[1] there"),
            ("another slot-table kind", [row("Bb", "0", "3")], [row("Bb", "0", "4")], "Bb[0]",
             "holds Bb[0] of slot-table kind 4 there"),
        ]
        for what, first, second, reference, message in cases:
            with self.subTest(what):
                with self.assertRaises(TreeError) as caught:
                    self.write(first, second, reference)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
