#!/usr/bin/python3
"""Finds call circles between the source files under src/: two files that call each
other's functions, directly or through a chain of files.

It reads the object files of a build (build/ by default, or the folder named): for each
object made from a source under src/, the functions it defines and the symbols it leaves
undefined (nm). A file that leaves a function undefined which another file defines calls
that file (a call, or its address taken for a table of operations); a circle of such
calls is reported with the functions along it, and the check fails. Weak symbols (inline
functions and templates, which every file that uses them defines) and globals are no
calls. The layer check programs (layer_check.cpp) are
left out: each is an empty program linked once per layer; so is an object whose source
is no longer there (a build folder keeps the objects of files since moved).

    scripts/check-calls.py [BUILD_FOLDER]
"""

import os
import subprocess
import sys


def source_of(build_src, object_path):
    """The source a CMake object file was made from: src/DIR/CMakeFiles/T.dir/X.cpp.o is
    src/DIR/X.cpp ("__" stands for ".."); a generated source keeps its build-folder path."""
    relative = os.path.relpath(object_path, build_src)
    parts = relative.split(os.sep)
    at = parts.index("CMakeFiles")
    inner = [".." if p == "__" else p for p in parts[at + 2:]]
    path = os.path.normpath(os.path.join("src", *parts[:at], *inner))
    return path[:-2] if path.endswith(".o") else path


def symbols(object_path):
    """(defined, undefined): the functions the object defines (strong, global) and the
    symbols it needs."""
    out = subprocess.run(["nm", "-P", object_path], check=True, capture_output=True,
                         text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind == "T":
            defined.add(name)
    return defined, undefined


def circles(edges):
    """The strongly connected components with more than one file (Tarjan's algorithm)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build")
    build_src = os.path.join(build, "src")
    if not os.path.isdir(build_src):
        print(f"check-calls: no build in {build} (build it first)", file=sys.stderr)
        return 2
    defined_by, needs = {}, {}
    for folder, _, names in os.walk(build_src):
        for name in names:
            if not name.endswith(".o"):
                continue
            path = os.path.join(folder, name)
            source = source_of(build_src, path)
            if os.path.basename(source) == "layer_check.cpp":
                continue
            if not (os.path.exists(os.path.join(top, source)) or
                    os.path.exists(os.path.join(build, source))):
                continue  # left by a source since moved or removed
            defined, undefined = symbols(path)
            for symbol in defined:
                defined_by.setdefault(symbol, set()).add(source)
            needs.setdefault(source, set()).update(undefined)
    edges, why = {}, {}
    for source, undefined in needs.items():
        for symbol in undefined:
            for target in defined_by.get(symbol, ()):
                if target != source:
                    edges.setdefault(source, set()).add(target)
                    why.setdefault((source, target), set()).add(symbol)
    found = circles(edges)
    if not found:
        print(f"check-calls: no call circle among {len(needs)} source files")
        return 0
    demangled = {}

    def shown(symbol):
        if symbol not in demangled:
            demangled[symbol] = subprocess.run(["c++filt", symbol], capture_output=True,
                                               text=True).stdout.strip() or symbol
        return demangled[symbol]

    for component in found:
        print("check-calls: these files call each other in a circle:", file=sys.stderr)
        members = set(component)
        for source in component:
            for target in sorted(edges.get(source, ()) & members):
                names = ", ".join(sorted(shown(s) for s in why[(source, target)]))
                print(f"  {source} -> {target}: {names}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
