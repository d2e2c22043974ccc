#!/bin/sh
# Starts the question bank window of Morvia from its program folder.
exec "$(dirname "$(readlink -f "$0")")/../lib/morvia/morvia-bank" "$@"
