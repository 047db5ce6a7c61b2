#!/usr/bin/env python3
# rescan_bridge.py BRIDGE NOTES CONFIG_HOME CALLS: an unchanged rescan as the page asks for
# it: one quillnest-bridge that has opened NOTES, then CALLS `snapshot` calls (force
# false), each timed from the request line to the last byte of its answer line. Prints
# "rescan_ms V" per call and "pss_mib V" (the bridge's proportional set size after them).
import json, os, subprocess, sys, time

bridge, notes, config, calls = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=os.path.dirname(config), LANG='en_US.UTF-8')
proc = subprocess.Popen([bridge], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

def send(line):
    proc.stdin.write((json.dumps(line) + '\n').encode())
    proc.stdin.flush()

def answer(call_id):
    prefix = b'{"id":%d,' % call_id
    while True:
        line = proc.stdout.readline()
        if not line:
            sys.exit('the bridge ended early')
        if line.startswith(prefix):
            return line

send({'id': 0, 'harness': 'dialog', 'answer': notes})
send({'id': 1, 'cmd': 'open_root', 'args': {'mode': 'choose'}})
root = json.loads(answer(1))['ok']['root']
for i in range(calls):
    start = time.perf_counter()
    send({'id': 2 + i, 'cmd': 'snapshot', 'args': {'root': root, 'force': False}})
    line = answer(2 + i)
    print('rescan_ms %.1f' % ((time.perf_counter() - start) * 1000))
    if not line.startswith(b'{"id":%d,"ok":{' % (2 + i)):
        sys.exit('snapshot failed: ' + line[:200].decode(errors='replace'))
with open('/proc/%d/smaps_rollup' % proc.pid) as f:
    pss = next(int(l.split()[1]) for l in f if l.startswith('Pss:'))
print('pss_mib %.1f' % (pss / 1024))
proc.stdin.close()
proc.wait()
