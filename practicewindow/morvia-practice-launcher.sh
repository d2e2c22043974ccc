#!/bin/sh
# Starts the practice window of Morvia from its program folder.
exec "$(dirname "$(readlink -f "$0")")/../lib/morvia/morvia-practice" "$@"
