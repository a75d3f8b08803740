"""``python3 -m quorbel``: the command line (see ``quorbel.cli``)."""

import sys

from .cli import main

sys.exit(main())
