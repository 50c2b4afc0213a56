"""Writer of the demo data directory: readable description in, binary archives out.

Build tooling only. The byte layouts are written here from the record tables on purpose, separately from
the program's readers, so that a misreading on either side shows up against the golden records.
"""
