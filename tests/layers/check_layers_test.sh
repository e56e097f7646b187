#!/usr/bin/env bash
# The layer check passes on the source tree and catches each kind of upward
# include in a planted tree.
set -euo pipefail
source_root=$1
check="$source_root/scripts/check-layers"

if ! out=$("$check" "$source_root"); then
  echo "the source tree includes upward:"
  echo "$out"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# folder/file, the include line, whether the check must refuse it.
cases=(
  "protocol/a.h|#include \"host/dispatcher.h\"|refuse"
  "protocol/a.cpp|#include \"scene/request/request.h\"|refuse"
  "protocol/b.cpp|  #  include \"engine/analysis.h\"|refuse"
  "protocol/c.cpp|#include \"json/value.h\"|accept"
  "protocol/d.cpp|#include \"platform/standard_streams.h\"|accept"
  "engine/a.cpp|#include \"host/messages.h\"|refuse"
  "tactics/a.h|#include \"scene/tracking/tracker.h\"|refuse"
  "json/a.h|#include \"scene/request/request.h\"|refuse"
  "scene/a.cpp|#include \"host/errors.h\"|refuse"
  "scene/b.cpp|#include \"protocol/errors.h\"|accept"
  "scene/c.cpp|#include \"wire/scene_json.h\"|refuse"
  "scene/d.cpp|#include \"json/value.h\"|refuse"
  "engine/c.cpp|#include \"wire/scene_request.h\"|refuse"
  "wire/a.cpp|#include \"host/dispatcher.h\"|refuse"
  "wire/b.cpp|#include \"scene/model/scene.h\"|accept"
  "wire/c.cpp|#include \"json/value.h\"|accept"
  "host/b.cpp|#include \"wire/scene_writer.h\"|accept"
  "engine/b.cpp|#include \"protocol/errors.h\"|accept"
  "host/a.cpp|#include \"scene/coordinator/coordinator.h\"|accept"
  "scene/tracking/a.h|#include \"scene/request/request.h\"|accept"
  "scene/request/a.h|#include \"scene/tracking/tracker.h\"|refuse"
  "scene/verdicts/a.cpp|#include \"scene/overlay/primitives.h\"|refuse"
  "scene/cards/a.cpp|#include \"scene/overlay/primitives.h\"|accept"
  "scene/analysis/a.cpp|#include \"scene/coordinator/job_queue.h\"|refuse"
  "chess/a.cpp|// #include \"host/x.h\" in a comment|accept"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  rm -rf "${work:?}"/*
  mkdir -p "$work/$(dirname "$file")"
  printf '%s\n' "$line" >"$work/$file"
  if out=$("$check" "$work"); then got=accept; else got=refuse; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $file: '$line' was ${got}ed, expected $expected"
    failures=$((failures + 1))
  elif [[ $got == refuse && $out != *"$file"* ]]; then
    echo "FAIL: $file: the refusal does not name the file: $out"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
