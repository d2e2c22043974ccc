#!/bin/sh
# Starts Morvia from its program folder.
exec "$(dirname "$(readlink -f "$0")")/../lib/morvia/morvia" "$@"
