#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the ruv authors
# SPDX-License-Identifier: BSD-3-Clause
#
# Renders docs/architecture.dot (the targets and who links whom) as
# docs/architecture.svg. Needs graphviz's dot.
set -euo pipefail
cd "$(dirname "$0")/.."
dot -Tsvg docs/architecture.dot -o docs/architecture.svg
echo "wrote docs/architecture.svg"
