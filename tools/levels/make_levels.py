#!/usr/bin/env python3
"""Writes the shipped levels into root/resource/levels/ as entity files.

Run from the repository root: python3 tools/levels/make_levels.py
Every number is written in the program's own float notation and checked to read
back to the same text through single precision, so loading and saving a level
leaves its files byte for byte as they are.
"""
import math
import os
import shutil
import struct
import sys

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "root", "resource", "levels")


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def notation(value):
    text = "%.6f" % value
    text = text.rstrip("0").rstrip(".") if "." in text else text
    return text


def num(value):
    text = notation(f32(value))
    if notation(f32(float(text))) != text:
        sys.exit("value %r does not survive a round trip" % value)
    return text


def vec(*values):
    return " ".join(num(v) for v in values)


def yaw_quaternion(degrees):
    half = math.radians(degrees) / 2
    return (0.0, round(math.sin(half), 6), 0.0, round(math.cos(half), 6))


def normalize(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(round(c / length, 6) for c in v)


class Level:
    def __init__(self, name):
        self.name = name
        self.files = []

    def add(self, type_name, fields):
        entity_id = len(self.files)
        text = "%d|0\nTYPE(%s)\n" % (entity_id, type_name)
        text += "".join("%s = %s\n" % (k, v) for k, v in fields)
        self.files.append(text)
        return entity_id

    def transform(self, position, yaw=0.0):
        return self.add("Transform", [("position", vec(*position)), ("rotation", vec(*yaw_quaternion(yaw)))])

    def brush(self, position, planes, color=(0.9, 0.93, 1.0, 1.0), yaw=0.0):
        t = self.transform(position, yaw)
        text = " ".join("P(%s) N(%s) C(%s)" % (vec(*p), vec(*n), vec(*color)) for p, n in planes)
        return self.add("Brush_Entity", [("transform", "E(%d,0)" % t), ("brush", text)])

    def box(self, position, size, color=(0.9, 0.93, 1.0, 1.0), yaw=0.0):
        sx, sy, sz = size
        planes = [
            ((sx, sy / 2, sz / 2), (-1, -0.0, -0.0)), ((0, sy / 2, sz / 2), (1, -0.0, -0.0)),
            ((sx / 2, sy, sz / 2), (-0.0, -1, -0.0)), ((sx / 2, 0, sz / 2), (-0.0, 1, -0.0)),
            ((sx / 2, sy / 2, sz), (-0.0, -0.0, -1)), ((sx / 2, sy / 2, 0), (-0.0, -0.0, 1)),
        ]
        return self.brush(position, planes, color, yaw)

    def ramp(self, position, width, length, height, yaw=0.0):
        # A wedge rising along +Z: floor, back wall, two sides and the slope through
        # the front bottom edge and the back top edge, all normals pointing inwards.
        slope = normalize((0, length, -height))
        planes = [
            ((width / 2, 0, length / 2), (0, 1, 0)),
            ((width / 2, height / 2, length), (0, 0, -1)),
            ((0, height / 2, length / 2), (1, 0, 0)),
            ((width, height / 2, length / 2), (-1, 0, 0)),
            ((width / 2, 0, 0), (0, -slope[1], -slope[2])),
        ]
        return self.brush(position, planes, (0.85, 0.9, 1.0, 1.0), yaw)

    def pillar(self, position, radius, height, sides=6):
        planes = [((0, 0, 0), (0, 1, 0)), ((0, height, 0), (0, -1, 0))]
        for i in range(sides):
            angle = 2 * math.pi * i / sides
            outward = (math.cos(angle), 0, math.sin(angle))
            point = (round(radius * outward[0], 2), height / 2, round(radius * outward[2], 2))
            planes.append((point, normalize((-outward[0], 0, -outward[2]))))
        return self.brush(position, planes, (0.6, 0.65, 0.75, 1.0))

    def spawn(self, position, yaw=0.0):
        t = self.transform(position, yaw)
        return self.add("Player_Spawn_Point", [("transform", "E(%d,0)" % t)])

    def mesh(self, position, mesh, material="missing", yaw=0.0, color=(1, 1, 1)):
        t = self.transform(position, yaw)
        return self.add("Mesh_Entity", [
            ("transform", "E(%d,0)" % t), ("local_position", vec(0, 0, 0)), ("local_rotation", vec(0, 0, 0)),
            ("mesh", "A(%s)" % mesh), ("material", "A(%s)" % material), ("transparent", ""), ("color", vec(*color)),
        ])

    def emitter(self, position, max_count=500):
        t = self.transform(position)
        return self.add("Particle_Emitter", [("transform", "E(%d,0)" % t), ("max_count", str(max_count))])

    def sound_2d(self, clip, channel, volume):
        return self.add("Audio_Source_2D", [("clip", "A(%s)" % clip), ("channel", str(channel)), ("volume", num(volume))])

    def sound_3d(self, position, clip, channel, volume, range_):
        t = self.transform(position)
        return self.add("Audio_Source_3D", [
            ("transform", "E(%d,0)" % t), ("clip", "A(%s)" % clip), ("channel", str(channel)),
            ("volume", num(volume)), ("range", num(range_)),
        ])

    def write(self):
        directory = os.path.join(ROOT, self.name)
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        for entity_id, text in enumerate(self.files):
            with open(os.path.join(directory, "%d_0.txt" % entity_id), "w", newline="\n") as f:
                f.write(text)


def arena(name, with_extras):
    level = Level(name)
    level.box((-20, -1, -20), (40, 1, 40), (0.95, 0.97, 1.0, 1.0))  # snow floor
    wall = (0.7, 0.75, 0.85, 1.0)
    level.box((-21, -1, -21), (42, 4, 1), wall)
    level.box((-21, -1, 20), (42, 4, 1), wall)
    level.box((-21, -1, -20), (1, 4, 40), wall)
    level.box((20, -1, -20), (1, 4, 40), wall)
    level.box((-6, 0, -6), (4, 2, 4))  # central platforms
    level.box((2, 0, 2), (4, 1, 4))
    level.ramp((-6, 0, -12), 4, 6, 2)
    level.ramp((2, 0, 6), 4, 5, 1, yaw=180)
    level.pillar((10, 0, -10), 1.5, 3)
    level.pillar((-12, 0, 10), 1.0, 2.5, sides=8)
    level.box((12, 0, 8), (3, 1.5, 3), yaw=30)
    for position, yaw in [((-15, 0, -15), 45), ((15, 0, -15), -45), ((15, 0, 15), -135), ((-15, 0, 15), 135)]:
        level.spawn(position, yaw)
    for position in [(-8, 0, 14), (6, 0, -14), (16, 0, 0), (-16, 0, -4), (0, 0, 16)]:
        level.mesh(position, "meshes/cone.glb", color=(1, 0.45, 0.1))
    if with_extras:
        level.mesh((-17, 0, 6), "meshes/pine_tree_01.glb", "materials/pine_tree_01.mat", yaw=20)
        level.mesh((17, 0, -8), "meshes/tree_01.glb", "materials/tree.mat", yaw=75)
        level.emitter((0, 3, 0))
        level.sound_2d("audio/wind_loop.opus", 1, 0.3)
        level.sound_3d((10, 1, -10), "audio/snow_cannon.opus", 2, 0.8, 15)
    return level


def main():
    arena("testing", True).write()
    arena("testing_backup", True).write()
    backup = arena("testing_backup_2", False)
    backup.write()
    default = Level("editor_default")
    default.box((-5, -1, -5), (10, 1, 10))
    default.spawn((0, 0, 0))
    default.write()


if __name__ == "__main__":
    main()
