"""Prints what it was given and exits with the status it was asked for."""

import json
import sys

print(json.dumps(sys.argv))
sys.exit(int(sys.argv[-1]))
