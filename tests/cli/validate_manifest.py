#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Validates the lines of a fluxcal manifest (standard input) against the schema, and each
recorded digest against the file as it is now, computed here with hashlib.

Usage: validate_manifest.py SCHEMA

Relative directories are taken from the current directory. Prints one line per manifest line,
sorted: "DIRECTORY STATUS STATEMENT STDOUT_SHA256 NAME:ROLE ...", the directory's bytes as
Python's repr of them and "-" for an absent statement; ends with status 1 and the reason on
standard error for a line that is not JSON, does not follow the schema, or whose digest or size
is not that of its file.
"""
import hashlib
import json
import os
import sys

import jsonschema

from json_lines import validated_lines


def check_file(directory, entry):
    path = os.path.join(directory, entry["name"].encode("utf-8", "surrogateescape"))
    with open(path, "rb") as f:
        data = f.read()
    if entry["size"] != len(data) or entry["sha256"] != hashlib.sha256(data).hexdigest():
        sys.exit(f"{path!r}: recorded size {entry['size']} and digest {entry['sha256']}, "
                 f"the file has {len(data)} and {hashlib.sha256(data).hexdigest()}")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    shown = []
    for record in validated_lines(validator, "the manifest"):
        directory = record["directory"].encode("utf-8", "surrogateescape")
        for entry in record["files"]:
            check_file(directory, entry)
        files = " ".join(f"{e['name']}:{e['role']}" for e in record["files"])
        shown.append(f"{directory!r} {record['status']} {record.get('statement', '-')} "
                     f"{record['stdout_sha256']} {files}")
    print("\n".join(sorted(shown)))


if __name__ == "__main__":
    main()
