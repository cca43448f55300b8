#!/bin/sh
# Starts quorvel from the working directory from which its relative font
# path, ../../../data/DIN.otf, reaches the data of this installation.
# Relocatable: everything is found from where this script lies.
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
cd "$prefix/share/quorvel/apps/quorvel/bin" || exit 1
# The program takes this process's place: its exit status is the command's.
exec "$prefix/libexec/quorvel/quorvel" "$@"
