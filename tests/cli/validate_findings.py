#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Validates the JSON Lines of `fluxcal --check --json` (standard input) against the schema.

Usage: validate_findings.py SCHEMA STATEMENT...

The statements are those of the run's step table; the schema's list of statement numbers must be
the same. Prints one line per finding, "code severity file record first-last statement", with
"-" for a null, so that the caller can compare what was found; ends with status 1 and the reason
on standard error for a line that is not JSON or does not follow the schema.
"""
import json
import sys

import jsonschema

from json_lines import validated_lines


def text(value):
    if value is None:
        return "-"
    if isinstance(value, list):
        return "-".join(str(v) for v in value)
    return str(value)


def main():
    schema_path, statements = sys.argv[1], sorted(int(s) for s in sys.argv[2:])
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    listed = schema["definitions"]["finding"]["properties"]["statement"]["oneOf"][0]["enum"]
    if sorted(listed) != statements:
        sys.exit(f"the schema's statements {listed} are not the step table's {statements}")
    validator = jsonschema.Draft7Validator(schema)
    for document in validated_lines(validator, "the output"):
        for finding in document["findings"]:
            print(" ".join(text(finding[key]) for key in
                           ("code", "severity", "file", "record", "columns", "statement")))


if __name__ == "__main__":
    main()
