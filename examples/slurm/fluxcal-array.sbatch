#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# A Slurm job array over a list of run directories (one per line, each holding its fluxcal.in and
# inputs). Task K of N runs the directories at positions K, K+N, K+2N, ... of the list, with as
# many runs at once as the task has processors. Submit from the directory the list's paths are
# relative to:
#     sbatch --array=0-(N-1) --cpus-per-task=C fluxcal-array.sbatch LIST
# Each run's output is in fluxcal.log in its directory; the task's output file holds a line for
# each failed run and the task's summary. FLUXCAL names another fluxcal than the one on PATH.
# With MANIFEST=NAME (sbatch --export=ALL,MANIFEST=m) each task appends its runs' records to a
# manifest of its own, NAME-K.jsonl: appends from several machines to one file over NFS are not
# atomic. After the array, `cat NAME-*.jsonl > NAME.jsonl` and `fluxcal --verify NAME.jsonl`.
#SBATCH --job-name=fluxcal
#SBATCH --output=fluxcal-%A_%a.out
set -eu
list=${1:?usage: sbatch --array=0-(N-1) fluxcal-array.sbatch LIST}
set -- --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --dirs-from "$list" \
    -j "${SLURM_CPUS_PER_TASK:-1}"
[ -z "${MANIFEST:-}" ] || set -- "$@" --manifest "$MANIFEST-$SLURM_ARRAY_TASK_ID.jsonl"
exec "${FLUXCAL:-fluxcal}" "$@"
