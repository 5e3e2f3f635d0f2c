# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
"""The package's surface: stubs that match the extension, documentation on every name."""

import ast
import inspect
import pathlib

import ruv
from ruv import _ruv


def stub_names():
    tree = ast.parse((pathlib.Path(_ruv.__file__).parent / "_ruv.pyi").read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
        elif isinstance(node, ast.ImportFrom):
            names.update((alias.asname or alias.name, node) for alias in node.names)
    return names


def test_stubs_name_every_function_and_class_of_the_extension():
    stubs = stub_names()
    for name, value in vars(_ruv).items():
        if name.startswith("__") or inspect.ismodule(value):
            continue
        assert name in stubs, f"_ruv.{name} has no stub"
        if isinstance(value, type) and name in stubs and isinstance(stubs[name], ast.ClassDef):
            members = {n.name for n in stubs[name].body if isinstance(n, ast.FunctionDef)}
            for member in vars(value):
                if not member.startswith("_"):
                    assert member in members, f"_ruv.{name}.{member} has no stub"


def test_every_public_name_is_documented():
    for name in ruv.__all__:
        value = getattr(ruv, name)
        if callable(value):
            assert (value.__doc__ or "").strip(), f"ruv.{name} has no docstring"
