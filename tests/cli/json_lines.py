# SPDX-License-Identifier: BSD-3-Clause
"""JSON Lines on standard input, each line read strictly and checked against a schema: shared by
the validators of the check's findings and of the manifest."""
import json
import sys


def validated_lines(validator, what):
    """Yields each line's document; ends the process with status 1 and the reason for input
    without its last line feed (`what` names the input), a line that is not JSON, or one that
    does not follow the schema."""
    raw = sys.stdin.buffer.read()
    if not raw.endswith(b"\n"):
        sys.exit(f"{what} does not end with a line feed")
    for number, line in enumerate(raw.split(b"\n")[:-1], 1):
        try:
            document = json.loads(line.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            sys.exit(f"line {number} is not JSON: {error}")
        errors = sorted(validator.iter_errors(document), key=str)
        if errors:
            sys.exit(f"line {number} does not follow the schema: {errors[0].message}")
        yield document
