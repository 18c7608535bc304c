#!/usr/bin/env python3
"""Checks that includes under source/ point one way, down the layers, and that the
simulation folders never reach a Vulkan header, even through another header.

Prints what it finds and a summary; exits 1 when a rule is broken. With --counts it
only prints the figures (upward includes, folder circles, extern globals) and exits 0.
"""
import os
import re
import sys

# Highest first: a folder may include its own files and those of any folder below it.
LAYERS = ["app", "editor", "net", "game", "render", "audio", "assets", "entity", "platform", "core"]
RANK = {name: len(LAYERS) - i for i, name in enumerate(LAYERS)}
# These build into the headless server and must compile without Vulkan.
WITHOUT_VULKAN = ["core", "platform", "entity", "game", "net"]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
EXTERN = re.compile(r'^\s*extern\s+(?!"C")(?!template)[^;(]*;', re.M)


def source_files(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def folder_of(root, path):
    return os.path.relpath(path, root).split(os.sep)[0]


def main():
    counts_only = "--counts" in sys.argv
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", "source"))
    files = list(source_files(root))
    includes = {}
    externs = 0
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        includes[path] = INCLUDE.findall(text)
        if path.endswith(".h"):
            externs += len(EXTERN.findall(text))

    upward = []
    edges = set()
    for path, found in includes.items():
        mine = folder_of(root, path)
        for kind, name in found:
            if kind != '"' or "/" not in name:
                continue
            theirs = name.split("/")[0]
            if theirs not in RANK or theirs == mine:
                continue
            edges.add((mine, theirs))
            if RANK[theirs] > RANK[mine]:
                upward.append(f"{os.path.relpath(path, root)} includes {name}")
    circles = sorted({tuple(sorted(edge)) for edge in edges if (edge[1], edge[0]) in edges})

    # Which headers reach Vulkan, following our own includes.
    reaches = {}

    def reaches_vulkan(path, seen):
        if path in reaches:
            return reaches[path]
        if path in seen:
            return None
        seen.add(path)
        result = None
        for kind, name in includes.get(path, []):
            if kind == "<" and name.startswith("vulkan/"):
                result = [name]
                break
            if kind == '"':
                target = os.path.join(root, name)
                if target in includes:
                    chain = reaches_vulkan(target, seen)
                    if chain:
                        result = [name] + chain
                        break
        reaches[path] = result
        return result

    vulkan = []
    for path in files:
        if folder_of(root, path) in WITHOUT_VULKAN:
            chain = reaches_vulkan(path, set())
            if chain:
                vulkan.append(f"{os.path.relpath(path, root)} reaches " + " -> ".join(chain))

    print(f"upward includes: {len(upward)}")
    print(f"folder circles: {len(circles)}")
    print(f"files of {', '.join(WITHOUT_VULKAN)} that reach a Vulkan header: {len(vulkan)}")
    print(f"extern declarations in headers: {externs}")
    if counts_only:
        return 0
    for line in upward:
        print("  upward: " + line)
    for a, b in circles:
        print(f"  circle: {a} <-> {b}")
    for line in vulkan:
        print("  vulkan: " + line)
    return 1 if upward or circles or vulkan else 0


if __name__ == "__main__":
    sys.exit(main())
