#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# A real single-node Slurm cluster on loopback, with its configuration and state in a scratch
# directory: the example job array runs a few hundred generated run directories, and every file
# it leaves must equal what the same batch gives on this machine alone. Every daemon started
# here is stopped by its process id, also when the check fails.
#   check_slurm.sh FLUXCAL
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
runs=300
tasks=4
started=$(date +%s.%N)

fail() { echo "check-slurm: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "the daemons need root; run it as root"
for program in munged slurmctld slurmd sbatch squeue scontrol sinfo scancel; do
    command -v "$program" > /dev/null || fail "$program is missing (apt-get install munge slurmctld slurmd slurm-client)"
done

scratch=$(mktemp -d /tmp/fluxcal-slurm.XXXXXX)
chmod 755 "$scratch"
daemons=()
job=

# The state of a process: empty when it is gone; Z while a dead one waits to be reaped.
state_of() { [ -r "/proc/$1/stat" ] && sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1 || true; }

stop_daemon() {
    local pid=$1 state i
    kill -TERM "$pid" 2> /dev/null || return 0
    for i in $(seq 100); do
        state=$(state_of "$pid")
        if [ -z "$state" ] || [ "$state" = Z ]; then wait "$pid" 2> /dev/null || true; return 0; fi
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
}

cleanup() {
    local status=$? i
    if [ -n "$job" ]; then
        scancel "$job" 2> /dev/null || true
        for i in $(seq 50); do
            [ -z "$(squeue -h -j "$job" 2> /dev/null)" ] && break
            sleep 0.1
        done
    fi
    # The last started first: slurmd, then slurmctld, then munged.
    for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do stop_daemon "${daemons[i]}"; done
    if [ "$status" != 0 ]; then
        for log in "$scratch"/*.log; do [ -f "$log" ] && { echo "== $log"; tail -n 20 "$log"; }; done >&2
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A port nothing listens on, from a range of its own.
free_port() {
    local port
    for port in $(seq "$1" "$(($1 + 200))"); do
        if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then echo "$port"; return; fi
    done
    fail "no free port from $1"
}

# munged with its own key, socket, pid and log files.
mkdir -p "$scratch/munge" "$scratch/state" "$scratch/spool"
chmod 700 "$scratch/munge"
dd if=/dev/urandom of="$scratch/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$scratch/munge/munge.key"
socket=$scratch/munge/munge.socket
munged -F --force --key-file="$scratch/munge/munge.key" --socket="$socket" \
    --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/munged.log" \
    --seed-file="$scratch/munge/munge.seed" > "$scratch/munged.out" 2>&1 &
daemons+=($!)
for i in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || fail "munged did not start"

host=$(hostname -s)
node=$(slurmd -C | head -n 1 | sed 's/^NodeName=[^ ]* //; s/ UpTime=.*//')
export SLURM_CONF=$scratch/slurm.conf
cat > "$SLURM_CONF" << CONF
ClusterName=fluxcalcheck
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port 26817)
SlurmdPort=$(free_port 27818)
SrunPortRange=$(free_port 28100)-$(($(free_port 28100) + 50))
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
MailProg=/bin/true
ReturnToService=2
SchedulerType=sched/builtin
SchedulerParameters=sched_min_interval=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
NodeName=fluxcalnode NodeAddr=127.0.0.1 NodeHostname=$host $node State=UNKNOWN
PartitionName=check Nodes=fluxcalnode Default=YES MaxTime=INFINITE State=UP
CONF

slurmctld -D -i -f "$SLURM_CONF" > "$scratch/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -N fluxcalnode -f "$SLURM_CONF" > "$scratch/slurmd.out" 2>&1 &
daemons+=($!)
for i in $(seq 300); do
    case $(sinfo -h -o %T 2> /dev/null) in idle*) break ;; esac
    sleep 0.1
done
case $(sinfo -h -o %T 2> /dev/null) in idle*) ;; *) fail "the node did not become idle" ;; esac

# The run directories: the example with a different sigma in each, and one without fluxcal.in,
# which fails; two identical trees, one for the cluster and one for this machine.
for tree in cluster local; do
    mkdir -p "$scratch/$tree"
    for i in $(seq -f "%03g" 1 "$runs"); do
        dir=$scratch/$tree/runs/r$i
        mkdir -p "$dir"
        cp "$repo/examples/response.dat" "$repo/examples/star.dat" "$dir/"
        if [ "$i" != 150 ]; then
            sed "3s/^[^ ]*/$((10#$i % 17 + 1)).$i/" "$repo/examples/fluxcal.in" > "$dir/fluxcal.in"
        fi
        echo "runs/r$i" >> "$scratch/$tree/runs.txt"
    done
done

mkdir "$scratch/out"
job=$(sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=2 --chdir="$scratch/cluster" \
    --output="$scratch/out/task-%a.out" --export=ALL,FLUXCAL="$tool",MANIFEST=m \
    "$repo/examples/slurm/fluxcal-array.sbatch" runs.txt)
for i in $(seq 1200); do
    [ -z "$(squeue -h -j "$job" 2> /dev/null)" ] && break
    sleep 0.1
done
[ -z "$(squeue -h -j "$job")" ] || fail "job $job did not end"

# Job states without accounting: the array's records, still held by the controller.
states=$(scontrol show job "$job" | grep -o 'JobState=[A-Z]* .*\|ExitCode=[0-9:]*' | tr '\n' ' ')
finished=$(scontrol -o show job "$job" | grep -c 'JobState=\(COMPLETED\|FAILED\)' || true)
[ "$finished" = "$tasks" ] || fail "expected $tasks finished tasks: $states"
job_done=$job
job=

# Each task's manifest, joined, verifies every run (the failed one with its status); the
# verification adds no file to the directories.
[ "$(ls "$scratch/cluster"/m-*.jsonl | wc -l)" = "$tasks" ] || fail "not one manifest per task"
cat "$scratch/cluster"/m-*.jsonl > "$scratch/m.jsonl"
rm "$scratch/cluster"/m-*.jsonl
(cd "$scratch/cluster" && "$tool" --verify "$scratch/m.jsonl" -j 4 > "$scratch/verified") ||
    fail "the array's runs did not verify: $(grep -v ': verified$' "$scratch/verified" | head -3)"
[ "$(grep -c ': verified$' "$scratch/verified")" = "$runs" ] || fail "not every run was verified"

(cd "$scratch/local" && "$tool" -j 2 --dirs-from runs.txt > "$scratch/local.out") || local_status=$?
diff -r "$scratch/cluster/runs" "$scratch/local/runs" || fail "the cluster's files differ"
[ "$(grep -c . "$scratch/cluster/runs/r001/star_cal.dat")" -gt 1000 ] || fail "no calibrated file"

# The tasks' failure lines together are the single batch's; their totals add up to it.
cat "$scratch"/out/task-*.out | grep -v '^total ' | sort > "$scratch/cluster.failed"
grep -v '^total ' "$scratch/local.out" | sort > "$scratch/local.failed"
diff "$scratch/cluster.failed" "$scratch/local.failed" || fail "the failure lines differ"
[ "$(cat "$scratch/cluster.failed")" = "'runs/r150': status 2 at statement 29 (reading the response curve file name from fluxcal.in): End of file" ] ||
    fail "unexpected failure lines"
total=$(cat "$scratch"/out/task-*.out | sed -n 's/^total \([0-9]*\),.*/\1/p' | paste -sd+ | bc)
[ "$total" = "$runs" ] || fail "the tasks ran $total directories, not $runs"
[ "${local_status:-0}" = 2 ] || fail "the single batch ended with ${local_status:-0}, not 2"
# The records are taken whole first: grep -q would stop reading at its match, and under pipefail
# the records still being written would fail the check.
task_states=$(scontrol -o show job "$job_done")
grep -q 'JobState=FAILED.*ExitCode=2:0' <<< "$task_states" ||
    fail "the task with the failed run did not end with status 2: $states"

printf 'check-slurm: %s runs in %s array tasks match the single batch (%.1f s)\n' \
    "$runs" "$tasks" "$(echo "$(date +%s.%N) - $started" | bc)"
